// The applications scanner: walk rules, Info.plist values, signer names, company, filter and order.
#include "CastwardenKit/ApplicationsScanner.h"

#include "support/BundleBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

using namespace CastwardenKit;
using namespace CastwardenTest;

namespace {

// Gathers bundle paths in the scanner's order, so a test can sort them or search them as plain
// strings.
std::vector<std::string> paths(const std::vector<DiscoveredApp>& apps) {
    std::vector<std::string> result;
    for (const DiscoveredApp& app : apps)
        result.push_back(app.bundlePath);
    return result;
}

// Gathers display names in result order; used where the order of names is itself what is checked.
std::vector<std::string> names(const std::vector<DiscoveredApp>& apps) {
    std::vector<std::string> result;
    for (const DiscoveredApp& app : apps)
        result.push_back(app.name);
    return result;
}

// Sets only the name and path and leaves every other member default-constructed, so each test
// starts from the same baseline.
DiscoveredApp appAt(const std::string& name, const std::string& bundlePath) {
    DiscoveredApp app;
    app.name = name;
    app.bundlePath = bundlePath;
    return app;
}

// Builds the expected path the way the scanner reports it: the root joined with the relative part,
// such as "A/B/Two.app" under the temporary folder.
std::string under(const TemporaryFolder& folder, const std::string& relative) {
    return (folder.path() / relative).string();
}

// Each row pairs a signer name with its cleaned form. Known prefixes are stripped once each, in a
// fixed order and with exact case; then a trailing parenthesised group is removed, and white space
// is trimmed. Example: "Developer ID Application: Acme Corp (ABCDE12345)" loses its prefix, then "
// (ABCDE12345)", leaving "Acme Corp". The row with only a code after the prefix keeps
// "(ABCDE12345)", so the group is not dropped when nothing would remain before it.
TEST(ApplicationsScannerTest, CleanDeveloperNameTable) {
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Row rows[] = {
        {"Developer ID with team code", "Developer ID Application: Acme Corp (ABCDE12345)", "Acme Corp"},
        {"Apple Distribution", "Apple Distribution: Acme Corp (ABCDE12345)", "Acme Corp"},
        {"Mac Developer", "Mac Developer: Jane Doe (XYZ)", "Jane Doe"},
        {"third-party Mac developer", "3rd Party Mac Developer Application: Acme (T1)", "Acme"},
        {"no prefix, team code", "Acme Corp (ABCDE12345)", "Acme Corp"},
        {"only a code after the prefix keeps it", "Developer ID Application: (ABCDE12345)", "(ABCDE12345)"},
        {"parenthesis not at the end", "Developer ID Application: Acme (EU) Ltd", "Acme (EU) Ltd"},
        {"last parenthesis wins", "Acme (EU) (T1)", "Acme (EU)"},
        {"prefixes each once, in order", "Developer ID Application: Mac Developer: Acme", "Acme"},
        {"a prefix does not repeat", "Mac Developer: Mac Developer: Acme", "Mac Developer: Acme"},
        {"earlier prefix after a later one stays", "Mac Developer: Developer ID Application: Acme",
         "Developer ID Application: Acme"},
        {"prefix needs its exact case", "developer id application: Acme", "developer id application: Acme"},
        {"tabs before the code are trimmed", "Acme\t (T1)", "Acme"},
        {"line break before the code survives the inner trim, not the final one", "Acme\n(T1)", "Acme"},
        {"outer white space trimmed", "  Acme Corp  ", "Acme Corp"},
        {"empty", "", ""},
    };
    // All rows share this one assertion, so the streamed row name is what identifies a failing
    // case.
    for (const Row& row : rows)
        EXPECT_EQ(ApplicationsScanner::cleanDeveloperName(row.input), row.expected) << row.name;
}

TEST(ApplicationsScannerTest, InferredCompanyTable) {
    struct Row {
        const char* name;
        std::optional<std::string> developer;
        std::string identifier;
        std::optional<std::string> copyright;
        std::string expected;
    };
    const Row rows[] = {
        {"signer first", "Acme Corp", "com.other.app", "© Other", "Acme Corp"},
        {"empty signer falls through", "", "com.acme.tool", std::nullopt, "acme"},
        {"second identifier piece", std::nullopt, "com.acme.tool", "© Other", "acme"},
        {"doubled dot is dropped", std::nullopt, "org..acme", std::nullopt, "acme"},
        {"leading dot is dropped", std::nullopt, ".org.acme", std::nullopt, "acme"},
        {"one piece falls to the copyright", std::nullopt, "acme", "© 2024 Acme", "© 2024 Acme"},
        {"no identifier, copyright", std::nullopt, "", "© 2024 Acme", "© 2024 Acme"},
        {"empty copyright gives Unknown", std::nullopt, "", "", "Unknown"},
        {"nothing gives Unknown", std::nullopt, "", std::nullopt, "Unknown"},
    };
    // A fresh app per row, so no member set by one row carries into the next.
    for (const Row& row : rows) {
        DiscoveredApp app = appAt("Tool", "/Applications/Tool.app");
        app.developerName = row.developer;
        app.bundleIdentifier = row.identifier;
        app.copyright = row.copyright;
        EXPECT_EQ(app.inferredCompany(), row.expected) << row.name;
    }
}

// Every searchable member is filled with distinct words so each row isolates one member. The rows
// show that queries are split on spaces only and every word must occur, case-insensitively with
// Unicode lower-casing, in some searched member. Blank queries match everything, and the bundle
// path, version and public key are never searched.
TEST(ApplicationsScannerTest, MatchesTable) {
    DiscoveredApp app = appAt("Super Tool", "/Applications/Hidden Path.app");
    app.bundleIdentifier = "com.acme.supertool";
    app.shortVersion = "9.9";
    app.copyright = "© 2024 Widgets GmbH";
    app.developerName = "Ünïcode Labs";
    app.feedURL = "https://updates.example.org/appcast.xml";
    app.publicEDKey = "SECRETKEY";
    struct Row {
        const char* name;
        std::string query;
        bool expected;
    };
    const Row rows[] = {
        {"empty query", "", true},
        {"spaces only", "   ", true},
        {"line breaks only", "\n\t", true},
        {"name word", "tool", true},
        {"two words in any order", "ACME tool", true},
        {"identifier", "supertool", true},
        {"copyright", "gmbh", true},
        {"developer, Unicode lower-casing", "ÜNÏCODE", true},
        {"feed address", "updates.example", true},
        {"repeated spaces between words", "acme    tool", true},
        {"across the joining space", "tool com", true},
        {"one word missing", "acme missing", false},
        {"bundle path is not searched", "hidden", false},
        {"version is not searched", "9.9", false},
        {"public key is not searched", "secretkey", false},
        {"tab is not a word separator", "acme\ttool", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(app.matches(row.query), row.expected) << row.name;

    // A bare app would infer the company "Unknown", yet "unknown" does not match, so the inferred
    // fallback is not part of the searched text.
    const DiscoveredApp bare = appAt("Bare", "/x/Bare.app");
    EXPECT_TRUE(bare.matches("bare"));
    EXPECT_FALSE(bare.matches("unknown"));
}

TEST(ApplicationsScannerTest, InfoPlistValueRules) {
    const PlistEntries base = {{"CFBundleName", std::string("Tool")},
                               {"CFBundleIdentifier", std::string("com.acme.tool")},
                               {"SUFeedURL", std::string("https://acme.com/appcast.xml")}};
    struct Row {
        const char* name;
        PlistEntries changes;
        std::function<void(DiscoveredApp&)> expect;
    };
    const Row rows[] = {
        {"plain bundle", {}, [](DiscoveredApp&) {}},
        {"display name first",
         {{"CFBundleDisplayName", std::string("Tool Pro")}},
         [](DiscoveredApp& a) { a.name = "Tool Pro"; }},
        {"empty display name goes to the file name",
         {{"CFBundleDisplayName", std::string("")}},
         [](DiscoveredApp& a) { a.name = "File Name"; }},
        {"display name of another type falls back to the bundle name",
         {{"CFBundleDisplayName", std::int64_t{5}}},
         [](DiscoveredApp&) {}},
        {"empty bundle name goes to the file name",
         {{"CFBundleName", std::string("")}},
         [](DiscoveredApp& a) { a.name = "File Name"; }},
        {"bundle name of another type",
         {{"CFBundleName", true}},
         [](DiscoveredApp& a) { a.name = "File Name"; }},
        {"no identifier",
         {{"CFBundleIdentifier", std::int64_t{1}}},
         [](DiscoveredApp& a) { a.bundleIdentifier = ""; }},
        {"versions and copyright as stored",
         {{"CFBundleShortVersionString", std::string(" 1.2 ")},
          {"CFBundleVersion", std::string("")},
          {"NSHumanReadableCopyright", std::string("© Acme")}},
         [](DiscoveredApp& a) {
             a.shortVersion = " 1.2 ";
             a.buildVersion = "";
             a.copyright = "© Acme";
         }},
        {"version of another type is missing",
         {{"CFBundleVersion", std::int64_t{42}}},
         [](DiscoveredApp&) {}},
        {"feed address trimmed",
         {{"SUFeedURL", std::string("\n  https://acme.com/feed.xml \t")}},
         [](DiscoveredApp& a) { a.feedURL = "https://acme.com/feed.xml"; }},
        {"key trimmed",
         {{"SUPublicEDKey", std::string(" a2V5 \n")}},
         [](DiscoveredApp& a) { a.publicEDKey = "a2V5"; }},
        {"blank key is missing", {{"SUPublicEDKey", std::string("  ")}}, [](DiscoveredApp&) {}},
        {"automatic checks as a flag",
         {{"SUEnableAutomaticChecks", false}},
         [](DiscoveredApp& a) { a.automaticChecksEnabled = false; }},
        {"automatic checks as the word YES",
         {{"SUEnableAutomaticChecks", std::string("YES")}},
         [](DiscoveredApp&) {}},
        {"non-ASCII text survives",
         {{"CFBundleName", std::string("Écrivain 日本")}},
         [](DiscoveredApp& a) { a.name = "Écrivain 日本"; }},
    };
    // Every row runs against both XML and binary encodings, so the value rules cannot depend on
    // the format.
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        const char* formatName = format == PlistFormat::xml ? "xml" : "binary";
        for (const Row& row : rows) {
            TemporaryFolder folder;
            PlistEntries entries = base;
            // A change first removes any base entry with its key and then appends, so the list
            // never holds a key twice.
            for (const auto& change : row.changes) {
                std::erase_if(entries, [&change](const auto& entry) { return entry.first == change.first; });
                entries.push_back(change);
            }
            // The file name "File Name" differs from the bundle name "Tool", which makes the
            // file-name fallback visible in the result.
            const auto bundle = makeBundle(folder.path(), "File Name.app", entries, format);
            DiscoveredApp expected = appAt("Tool", bundle.string());
            expected.bundleIdentifier = "com.acme.tool";
            expected.feedURL = "https://acme.com/appcast.xml";
            row.expect(expected);
            // Both flags are off: bundles without a feed or framework are not kept, and the signer
            // is not read, so the developer name stays empty.
            const auto app = ApplicationsScanner::inspectAppBundle(bundle, false, false);
            ASSERT_TRUE(app) << row.name << " (" << formatName << ")";
            EXPECT_EQ(*app, expected) << row.name << " (" << formatName << ")";
        }
    }
}

TEST(ApplicationsScannerTest, KeepsOnlyBundlesWithAFeedOrTheFramework) {
    TemporaryFolder folder;
    // The trailing true gives the bundle the framework folder, as the hasSparkleFramework check
    // below shows; it has no feed at all.
    const auto frameworkOnly = makeBundle(folder.path(), "Framework.app",
                                          {{"CFBundleName", std::string("F")}}, PlistFormat::xml, true);
    // A feed of only spaces and a feed stored as a boolean both count as no feed, so these bundles
    // are rejected unless inclusion is asked for.
    const auto blankFeed = makeBundle(folder.path(), "Blank.app", {{"SUFeedURL", std::string("   ")}});
    const auto wrongTypeFeed = makeBundle(folder.path(), "Typed.app", {{"SUFeedURL", true}});
    // This bundle and the next three each lack a readable dictionary: no plist file, a top-level
    // array, truncated XML, and a FIFO in place of the file.
    const auto noPlist = folder.path() / "NoPlist.app";
    std::filesystem::create_directories(noPlist / "Contents" / "Frameworks" / "Sparkle.framework");
    const auto arrayPlist = folder.path() / "Array.app";
    writeFile(arrayPlist / "Contents" / "Info.plist",
              std::string(
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"));
    const auto brokenPlist = folder.path() / "Broken.app";
    writeFile(brokenPlist / "Contents" / "Info.plist", std::string("<plist><dict><key>SUFeedURL</key>"));
    const auto fifoPlist = folder.path() / "Fifo.app";
    std::filesystem::create_directories(fifoPlist / "Contents");
    ASSERT_EQ(::mkfifo((fifoPlist / "Contents" / "Info.plist").c_str(), 0600), 0);

    const auto framework = ApplicationsScanner::inspectAppBundle(frameworkOnly, false, false);
    ASSERT_TRUE(framework);
    EXPECT_TRUE(framework->hasSparkleFramework);
    EXPECT_EQ(framework->feedURL, std::nullopt);

    EXPECT_FALSE(ApplicationsScanner::inspectAppBundle(blankFeed, false, false));
    EXPECT_FALSE(ApplicationsScanner::inspectAppBundle(wrongTypeFeed, false, false));
    // With the include flag on, the blank-feed bundle is listed with no feed and no framework. Its
    // name comes from the file, "Blank", because it has no CFBundleName.
    const auto included = ApplicationsScanner::inspectAppBundle(blankFeed, true, false);
    ASSERT_TRUE(included);
    EXPECT_EQ(included->feedURL, std::nullopt);
    EXPECT_FALSE(included->hasSparkleFramework);
    EXPECT_EQ(included->name, "Blank");

    // A zero character is no part of an XML list: a key or a text holding one makes it unreadable.
    using namespace std::string_literals;
    // The "s" suffix on the appended parts makes std::string literals that keep their embedded
    // zeros; plain literals would end at the first zero.
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    const auto zeroInKey = folder.path() / "ZeroKey.app";
    writeFile(zeroInKey / "Contents" / "Info.plist",
              head + "<key>CFBundleName\0hidden</key><string>Shown</string>"
                     "<key>SUFeedURL</key><string>https://acme.com/a.xml</string></dict></plist>"s);
    const auto zeroInFeed = folder.path() / "ZeroFeed.app";
    writeFile(zeroInFeed / "Contents" / "Info.plist",
              head + "<key>SUFeedURL</key><string>http://x/n\0\0\0\0\0\0\0\0\0\0\0</string></dict></plist>"s);

    // Without a readable dictionary a bundle is never listed, whatever the flags say.
    for (const auto& bundle : {noPlist, arrayPlist, brokenPlist, fifoPlist, zeroInKey, zeroInFeed})
        EXPECT_FALSE(ApplicationsScanner::inspectAppBundle(bundle, true, true)) << bundle;
}

TEST(ApplicationsScannerTest, AZeroInABinaryListHidesTheBundleOnlyInAKeyTheFeedOrTheKey) {
    using namespace std::string_literals;
    // A "#" in the entry's key or text is made the zero.
    const auto withZeroFor = [](Bytes bytes, const Bytes& placeholder) {
        // The check below fails the row if its placeholder does not appear in the encoded bytes.
        // Without it, the write through the iterator would land past the end.
        const auto at = std::search(bytes.begin(), bytes.end(), placeholder.begin(), placeholder.end());
        EXPECT_NE(at, bytes.end());
        *(at + static_cast<std::ptrdiff_t>(placeholder.size()) - 1) = 0;
        return bytes;
    };
    const PlistEntries base = {{"CFBundleName", std::string("Tool")},
                               {"SUFeedURL", std::string("https://acme.com/a.xml")}};
    const struct {
        const char* name;
        std::string key;
        std::string value;
        // Written as UTF-16 for its last letter, whose zero byte then comes before the "#".
        bool wide;
        bool listed;
    } rows[] = {
        {"a key", "Hidden#Key", "v", false, false},
        // Read up to the zero, the address would be the first one alone.
        {"the feed address", "SUFeedURL", "https://a.example/a.xml#https://evil.example/x.xml", false, false},
        {"the public key", "SUPublicEDKey", "AAAA#BBBB", false, false},
        {"the copyright", "NSHumanReadableCopyright", "Copyright 2024 Example#", false, true},
        {"the name, in UTF-16", "CFBundleName", "Nul#Hidd\xC3\xA9n", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        PlistEntries entries = base;
        // The row's key replaces the base entry of the same key, or is added when the base lacks
        // it.
        std::erase_if(entries, [&](const auto& entry) { return entry.first == row.key; });
        entries.push_back({row.key, row.value});
        const auto bundle = folder.path() / "Tool.app";
        writeFile(bundle / "Contents" / "Info.plist",
                  withZeroFor(propertyListBytes(entries, PlistFormat::binary),
                              row.wide ? Bytes{0, '#'} : Bytes{'#'}));
        const auto app = ApplicationsScanner::inspectAppBundle(bundle, false, false);
        ASSERT_EQ(app.has_value(), row.listed);
        if (!app)
            continue;
        // Listed rows keep the base feed, showing that a zero elsewhere does not disturb it.
        EXPECT_EQ(app->feedURL, "https://acme.com/a.xml");
        std::string shown = row.value;
        // Assigning the zero keeps the string's length, so the comparison expects the full text
        // with the zero in place and whatever follows it, not a value cut at the zero.
        shown[shown.find('#')] = '\0';
        EXPECT_EQ(row.key == "CFBundleName" ? app->name : app->copyright.value_or(""), shown);
    }
}

TEST(ApplicationsScannerTest, ReadsTheSignerOnlyWhenAsked) {
    TemporaryFolder folder;
    const SigningIdentity identity =
        makeSelfSignedIdentity("Developer ID Application: Acme Corp (ABCDE12345)");
    struct Row {
        const char* name;
        PlistEntries extra;
        std::string executableName;
        std::optional<Bytes> executable;
        std::optional<std::string> expected;
    };
    // The signer is read from the executable named by CFBundleExecutable, or from the bundle's own
    // name when that key is absent or not a string. An unsigned or ad-hoc signed file, a missing
    // file, or a path leaving the bundle gives no signer.
    const Row rows[] = {
        {"signed, named executable",
         {{"CFBundleExecutable", std::string("Main")}},
         "Main",
         signedExecutable(identity),
         "Acme Corp"},
        {"no executable key: the bundle's name", {}, "Row1", signedExecutable(identity), "Acme Corp"},
        {"executable key of another type: the bundle's name",
         {{"CFBundleExecutable", std::int64_t{3}}},
         "Row2",
         signedExecutable(identity),
         "Acme Corp"},
        {"unsigned executable",
         {{"CFBundleExecutable", std::string("Main")}},
         "Main",
         thinMachO({}),
         std::nullopt},
        {"ad-hoc signature",
         {{"CFBundleExecutable", std::string("Main")}},
         "Main",
         thinMachO({.signature = superBlob(Bytes{})}),
         std::nullopt},
        {"missing executable",
         {{"CFBundleExecutable", std::string("Main")}},
         "Other",
         signedExecutable(identity),
         std::nullopt},
        {"executable outside the bundle",
         {{"CFBundleExecutable", std::string("../../../Outside")}},
         "Main",
         signedExecutable(identity),
         std::nullopt},
    };
    // A validly signed file is placed where "../../../Outside" resolves from Contents/MacOS. The
    // outside row's empty result therefore comes from refusing the path, not from a missing file.
    writeFile(folder.path() / "Outside", signedExecutable(identity));
    int index = 0;
    for (const Row& row : rows) {
        // Each bundle gets a distinct name such as "Row1.app". The fallback rows rely on this,
        // since their executable file carries that same name.
        const std::string fileName = "Row" + std::to_string(index++) + ".app";
        PlistEntries info = {{"SUFeedURL", std::string("https://acme.com/a.xml")}};
        info.insert(info.end(), row.extra.begin(), row.extra.end());
        const auto bundle = makeBundle(folder.path(), fileName, info);
        // Every row supplies an executable, so dereferencing the optional is valid here.
        writeFile(bundle / "Contents" / "MacOS" / row.executableName, *row.executable);
        // The same bundle is inspected with the signer flag on and then off. The off call must
        // give no developer name, even though the file is signed.
        const auto withSigner = ApplicationsScanner::inspectAppBundle(bundle, false, true);
        ASSERT_TRUE(withSigner) << row.name;
        EXPECT_EQ(withSigner->developerName, row.expected) << row.name;
        EXPECT_EQ(ApplicationsScanner::inspectAppBundle(bundle, false, false)->developerName, std::nullopt)
            << row.name;
    }

    // A FIFO where the executable should be is not opened for reading.
    const auto fifoBundle = makeBundle(folder.path(), "Fifo.app", sparkleInfo("Fifo", "com.acme.fifo"));
    std::filesystem::create_directories(fifoBundle / "Contents" / "MacOS");
    ASSERT_EQ(::mkfifo((fifoBundle / "Contents" / "MacOS" / "Fifo").c_str(), 0600), 0);
    // With the executable replaced by a FIFO, the bundle is still listed but carries no signer.
    EXPECT_EQ(ApplicationsScanner::inspectAppBundle(fifoBundle, false, true)->developerName, std::nullopt);
}

// The expected list shows the walk rules. Bundles are found at the root and up to two folders
// down, so Three.app at A/B/C is missed. The suffix is matched without case. Hidden folders and
// dot-named bundles are skipped. Bundles, packages, links to folders and a self-referring link are
// not entered. A linked bundle is resolved and listed once, under the path met first.
TEST(ApplicationsScannerTest, WalkRules) {
    TemporaryFolder first;
    TemporaryFolder second;
    const auto info = [](const std::string& name) { return sparkleInfo(name, "com.acme." + name); };
    makeBundle(first.path(), "Top.app", info("Top"));
    makeBundle(first.path() / "A", "One.app", info("One"));
    makeBundle(first.path() / "A" / "B", "Two.app", info("Two"));
    makeBundle(first.path() / "A" / "B" / "C", "Three.app", info("Three"));
    makeBundle(first.path(), "Capital.APP", info("Capital"));
    makeBundle(first.path() / ".hidden", "Hidden.app", info("Hidden"));
    makeBundle(first.path(), ".Dot.app", info("Dot"));
    // A plain folder named like a bundle is neither listed nor entered.
    makeBundle(first.path() / "Fake.app" / "Contents", "Inner.app", info("Inner"));
    // A package and a bundle are never entered.
    makeBundle(first.path() / "Plugins.bundle", "InPackage.app", info("InPackage"));
    makeBundle(first.path() / "Top.app" / "Contents" / "Helpers", "Helper.app", info("Helper"));
    // Rejected: no feed and no framework.
    makeBundle(first.path(), "Plain.app", {{"CFBundleName", std::string("Plain")}});
    // A linked folder is not entered; a linked bundle is, once.
    makeBundle(second.path() / "Real", "Linked.app", info("Linked"));
    std::filesystem::create_directory_symlink(second.path() / "Real", first.path() / "FolderLink");
    std::filesystem::create_directory_symlink(first.path() / "Top.app", second.path() / "TopLink.app");
    // Loops: a link to its own folder and a bundle link to itself.
    std::filesystem::create_directory_symlink(first.path() / "A", first.path() / "A" / "Loop");
    std::filesystem::create_symlink(first.path() / "Self.app", first.path() / "Self.app");
    // Files and a FIFO among the entries.
    writeFile(first.path() / "notes.txt", std::string("x"));
    ASSERT_EQ(::mkfifo((first.path() / "Pipe.app").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((first.path() / "A" / "pipe").c_str(), 0600), 0);
    makeBundle(second.path(), "Second.app", info("Second"));

    // Scanning the first root before the second meets Top.app directly before its link, so
    // TopLink.app is dropped as a duplicate.
    const auto apps = ApplicationsScanner::scan({first.path(), second.path()}, false, false);
    std::vector<std::string> found = paths(apps);
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = {
        under(first, "A/B/Two.app"), under(first, "A/One.app"),        under(first, "Capital.APP"),
        under(first, "Top.app"),     under(second, "Real/Linked.app"), under(second, "Second.app"),
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    // Walked the other way round, the linked bundle is met first under the link's path.
    const auto reversed = paths(ApplicationsScanner::scan({second.path(), first.path()}, false, false));
    EXPECT_NE(std::find(reversed.begin(), reversed.end(), under(second, "TopLink.app")), reversed.end());
    EXPECT_EQ(std::find(reversed.begin(), reversed.end(), under(first, "Top.app")), reversed.end());

    // The same root twice yields each bundle once.
    EXPECT_EQ(ApplicationsScanner::scan({second.path(), second.path()}, false, false).size(), 3u);

    // With the include flag on, the feedless Plain.app is listed as well.
    const auto everything = paths(ApplicationsScanner::scan({first.path()}, true, false));
    EXPECT_NE(std::find(everything.begin(), everything.end(), under(first, "Plain.app")), everything.end());
}

TEST(ApplicationsScannerTest, UnlistableRootsContributeNothing) {
    TemporaryFolder folder;
    makeBundle(folder.path(), "Good.app", sparkleInfo("Good", "com.acme.good"));
    writeFile(folder.path() / "file", std::string("x"));
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    // A missing path, a file and a FIFO as roots add nothing, and the walk still goes on to the
    // valid root after them.
    const auto apps = ApplicationsScanner::scan(
        {folder.path() / "missing", folder.path() / "file", folder.path() / "fifo", folder.path()}, false,
        false);
    EXPECT_EQ(names(apps), std::vector<std::string>{"Good"});
    // An empty root list gives an empty result.
    EXPECT_TRUE(ApplicationsScanner::scan({}, false, false).empty());
}

TEST(ApplicationsScannerTest, UnreadableFolderIsSkipped) {
    TemporaryFolder folder;
    makeBundle(folder.path() / "Locked", "Inside.app", sparkleInfo("Inside", "com.acme.inside"));
    makeBundle(folder.path(), "Outside.app", sparkleInfo("Outside", "com.acme.outside"));
    // The root grants others read and execute, so an unprivileged child can still list it. Only
    // Locked is made unreadable.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    std::filesystem::permissions(folder.path() / "Locked", std::filesystem::perms::none);
    const auto scanned = [&folder] {
        return names(ApplicationsScanner::scan({folder.path()}, false, false)) ==
               std::vector<std::string>{"Outside"};
    };
    // An ordinary user is already bound by the permissions, so the scan can run in this process.
    if (::geteuid() != 0) {
        EXPECT_TRUE(scanned());
        return;
    }
    // Permissions do not stop the superuser: scan from a child that runs as nobody, without the
    // superuser's other groups too, of which the folder's own (root) may be one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups are dropped before the user id, because once the user id is no longer the
        // superuser's the process cannot change its groups.
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped ? (scanned() ? 0 : 1) : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong result, 2: could not drop privileges";
}

// A token stopped before the call gives an empty result even with a valid bundle present. A fresh,
// never-stopped token gives the full result.
TEST(ApplicationsScannerTest, RequestedStopEndsTheWalk) {
    TemporaryFolder folder;
    makeBundle(folder.path(), "One.app", sparkleInfo("One", "com.acme.one"));
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(ApplicationsScanner::scan({folder.path()}, false, false, stopped.get_token()).empty());
    EXPECT_EQ(names(ApplicationsScanner::scan({folder.path()}, false, false, std::stop_source().get_token())),
              std::vector<std::string>{"One"});
}

// The expected order puts "beta" after "Alpha" regardless of case, and "Émile" between "Eagle" and
// "Fox", so the accented letter sorts with its base letter. "Same", "Same" and "same" compare
// equal, so the sort must be stable.
TEST(ApplicationsScannerTest, SortsByLocalizedCaseInsensitiveName) {
    TemporaryFolder first;
    TemporaryFolder second;
    const auto add = [](const TemporaryFolder& root, const std::string& file, const std::string& name) {
        makeBundle(root.path(), file, sparkleInfo(name, "com.acme.x"));
    };
    add(first, "b.app", "beta");
    add(first, "a.app", "Alpha");
    add(first, "e.app", "Émile");
    add(first, "f.app", "Fox");
    add(first, "g.app", "Eagle");
    add(first, "s1.app", "Same");
    add(second, "s2.app", "Same");
    add(second, "s3.app", "same");

    const auto apps = ApplicationsScanner::scan({first.path(), second.path()}, false, false);
    EXPECT_EQ(names(apps),
              (std::vector<std::string>{"Alpha", "beta", "Eagle", "Émile", "Fox", "Same", "Same", "same"}));
    // Equal names keep the order in which the walk met them: the first root before the second.
    ASSERT_EQ(apps.size(), 8u);
    EXPECT_EQ(apps[5].bundlePath, under(first, "s1.app"));
    EXPECT_EQ(apps[6].bundlePath, under(second, "s2.app"));
    EXPECT_EQ(apps[7].bundlePath, under(second, "s3.app"));
}

TEST(ApplicationsScannerTest, DefaultDirectoriesFollowTheHomeFolder) {
    TemporaryFolder home;
    // HOME is saved first, so it can be restored after both calls, or unset if it had not been
    // set.
    const char* previous = std::getenv("HOME");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("HOME", home.path().c_str(), 1);
    // Before the folder exists only /Applications is returned; the home Applications folder is
    // added only once it exists.
    const auto without = ApplicationsScanner::defaultDirectories();
    std::filesystem::create_directory(home.path() / "Applications");
    const auto with = ApplicationsScanner::defaultDirectories();
    if (saved)
        ::setenv("HOME", saved->c_str(), 1);
    else
        ::unsetenv("HOME");

    // The checks run after HOME is restored, so a failure cannot leave the process environment
    // changed.
    EXPECT_EQ(without, std::vector<std::filesystem::path>{"/Applications"});
    EXPECT_EQ(with, (std::vector<std::filesystem::path>{"/Applications", home.path() / "Applications"}));
}

// A copy compares equal and hashes equal. Changing a single member breaks equality, and the set
// then keeps both values.
TEST(ApplicationsScannerTest, EqualityAndHashUseEveryMember) {
    DiscoveredApp app = appAt("Tool", "/A/Tool.app");
    app.bundleIdentifier = "com.acme.tool";
    DiscoveredApp other = app;
    EXPECT_EQ(app, other);
    EXPECT_EQ(std::hash<DiscoveredApp>{}(app), std::hash<DiscoveredApp>{}(other));
    // The id is the bundle path.
    EXPECT_EQ(app.id(), "/A/Tool.app");
    other.automaticChecksEnabled = false;
    EXPECT_NE(app, other);
    const std::unordered_set<DiscoveredApp> set = {app, other};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
