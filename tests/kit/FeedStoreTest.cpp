// Tests of the tracked-app records, the feeds.json store, bulk list parsing and name inference.
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/support/Text.h"
#include "support/InPlaceWriter.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace CastwardenKit;
namespace fs = std::filesystem;

namespace {

using CastwardenTest::TemporaryFolder;

// Reads the file's bytes in binary mode, with no newline translation, so stored text can be
// compared byte for byte with what was written.
std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream out;
    out << stream.rdbuf();
    return out.str();
}

// Writes exactly the given bytes and truncates any earlier file. This lets a test plant any store
// content, including empty text, invalid UTF-8 or text that is not JSON.
void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream stream(path, std::ios::binary);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Sorts the names so a listing can be compared with a fixed vector whatever order the directory
// gives. Many tests use it to show that no temporary file or leftover copy remains beside the
// store.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the copies the loader set aside beside a store named feeds.json, which are recognised
// by the "feeds.json.corrupt-" prefix. They come back in directory order, so a caller that finds
// more than one sorts their contents rather than their paths.
std::vector<fs::path> keptAside(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (Text::startsWith(entry.path().filename().string(), "feeds.json.corrupt-"))
            found.push_back(entry.path());
    }
    return found;
}

// Builds a record with only the required members set. Each call draws a fresh random id, so two
// sample apps with the same name are still unequal, and every optional member is left empty.
TrackedApp sampleApp(std::string name) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = std::move(name);
    app.feedURL = "https://example.com/appcast.xml";
    app.category = FeedCategory::myApps;
    return app;
}

// One stored element holding exactly the members a load requires. The damaged variants in the load
// tests are made from it by text replacement, so each fragment they replace must occur in it.
const std::string kValidElement = R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "Tool",
 "feedURL": "https://example.com/a.xml", "category": "My Apps", "company": "", "notes": ""})";

// Returns a copy of the valid element with one member text replaced.
std::string elementWith(std::string_view from, std::string_view to) {
    // Only the first match is replaced. For example, elementWith("C964FF", "C964F") shortens the
    // id to 35 characters. A fragment that does not occur gives npos, and replace then throws
    // std::out_of_range.
    std::string element = kValidElement;
    element.replace(element.find(from), from.size(), to);
    return element;
}

// --- Records ------------------------------------------------------------------------------------

TEST(FeedCategory, RawValuesAreExactAndCaseSensitive) {
    // The raw values are the category texts written to and read from the store. Parsing accepts
    // only exact matches, so a different case, a partial word or stray spaces all give none.
    EXPECT_EQ(rawValue(FeedCategory::myApps), "My Apps");
    EXPECT_EQ(rawValue(FeedCategory::famous), "Famous Feeds");
    EXPECT_EQ(feedCategoryFromRawValue("My Apps"), FeedCategory::myApps);
    EXPECT_EQ(feedCategoryFromRawValue("Famous Feeds"), FeedCategory::famous);
    for (const char* text : {"my apps", "My Apps ", " My Apps", "Famous", ""})
        EXPECT_FALSE(feedCategoryFromRawValue(text).has_value()) << text;
    // allFeedCategories lists My Apps first and Famous Feeds second.
    EXPECT_EQ(allFeedCategories[0], FeedCategory::myApps);
    EXPECT_EQ(allFeedCategories[1], FeedCategory::famous);
}

// Equality and hashing must both see every member, including the optional ones.
TEST(TrackedApp, EqualityAndHashCoverEveryField) {
    const TrackedApp a = sampleApp("A");
    TrackedApp b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TrackedApp>{}(a), std::hash<TrackedApp>{}(b));
    // Changing one optional member from none to "42" must change both the comparison and the hash.
    b.localBuildVersion = "42";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<TrackedApp>{}(a), std::hash<TrackedApp>{}(b));
    // An empty text is not the same as none.
    b.localBuildVersion = "";
    EXPECT_NE(a, b);
}

// --- Location -----------------------------------------------------------------------------------

#ifndef __APPLE__
TEST(FeedStoreLocation, FollowsXDGDataHomeOnlyWhenAbsolute) {
    // Saves HOME and XDG_DATA_HOME so they can be restored at the end. These variables are
    // process-wide, so other tests would otherwise see the values set here.
    const char* savedHome = std::getenv("HOME");
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string home = savedHome ? savedHome : "";
    const std::optional<std::string> data = savedData ? std::optional<std::string>(savedData) : std::nullopt;

    ::setenv("HOME", "/home/tester", 1);
    ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
    // An absolute XDG_DATA_HOME is used as the base, with Castwarden/feeds.json appended.
    EXPECT_EQ(FeedStore::defaultFileURL().path(), "/data/xdg/Castwarden/feeds.json");
    ::setenv("XDG_DATA_HOME", "relative/xdg", 1);
    // A relative XDG_DATA_HOME is ignored, and HOME/.local/share is used instead. The next two
    // checks show that an empty value and an unset variable fall back the same way.
    EXPECT_EQ(FeedStore::defaultFileURL().path(), "/home/tester/.local/share/Castwarden/feeds.json");
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(FeedStore::defaultFileURL().path(), "/home/tester/.local/share/Castwarden/feeds.json");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(FeedStore::defaultFileURL().path(), "/home/tester/.local/share/Castwarden/feeds.json");
    // The location comes back as a file URL, not as a bare path.
    EXPECT_TRUE(FeedStore::defaultFileURL().isFileURL());

    ::setenv("HOME", home.c_str(), 1);
    if (data)
        ::setenv("XDG_DATA_HOME", data->c_str(), 1);
}

// Working out the default location only computes a path. The XDG folder stays empty afterwards, so
// the Castwarden folder is not made until a save needs it.
TEST(FeedStoreLocation, CreatesNothingOnDisk) {
    TemporaryFolder folder;
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> data = savedData ? std::optional<std::string>(savedData) : std::nullopt;
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(FeedStore::defaultFileURL().path(), (folder.path() / "Castwarden" / "feeds.json").string());
    EXPECT_TRUE(namesIn(folder.path()).empty());
    if (data)
        ::setenv("XDG_DATA_HOME", data->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}
#endif

// --- Saving -------------------------------------------------------------------------------------

TEST(FeedStoreSave, WritesSortedMembersEscapedSlashesAndOnlyPresentOptionals) {
    // The Castwarden folder does not exist yet, so the save must create the parent folder before
    // it writes.
    TemporaryFolder folder;
    const fs::path file = folder.path() / "Castwarden" / "feeds.json";
    TrackedApp app;
    app.id = *UUID::fromString("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    app.name = "Tool";
    app.feedURL = "https://example.com/a.xml";
    app.category = FeedCategory::famous;
    // Saves one record with no optional members set; company and notes are still written because
    // they are plain strings.
    FeedStore::save({app}, URL::fileURL(file.string()));

    const std::string text = readFile(file);
    // The expected layout has a two-space indent, " : " between key and value, and members in
    // sorted key order. Forward slashes are escaped as \/, the id is upper case, and there is no
    // final newline.
    const std::string expected = "[\n"
                                 "  {\n"
                                 "    \"category\" : \"Famous Feeds\",\n"
                                 "    \"company\" : \"\",\n"
                                 "    \"feedURL\" : \"https:\\/\\/example.com\\/a.xml\",\n"
                                 "    \"id\" : \"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\n"
                                 "    \"name\" : \"Tool\",\n"
                                 "    \"notes\" : \"\"\n"
                                 "  }\n"
                                 "]";
    EXPECT_EQ(text, expected);

    // bundleIdentifier sorts before category, and publicEDKey sorts after notes. publicEDKey is
    // written even though it is empty, because it is present. localAppPath is never set, so it
    // must not appear at all.
    app.bundleIdentifier = "com.example.tool";
    app.publicEDKey = "";
    FeedStore::save({app}, URL::fileURL(file.string()));
    const std::string withOptionals = readFile(file);
    EXPECT_LT(withOptionals.find("\"bundleIdentifier\""), withOptionals.find("\"category\""));
    EXPECT_LT(withOptionals.find("\"notes\""), withOptionals.find("\"publicEDKey\" : \"\""));
    EXPECT_EQ(withOptionals.find("localAppPath"), std::string::npos);
}

// Round trip with awkward text: non-ASCII letters, quotes, backslashes, slashes, a tab, a newline,
// surrounding spaces, a duplicate and an empty name. load must give back an equal vector in the
// same order.
TEST(FeedStoreSave, RoundTripKeepsEveryFieldAndTheOrder) {
    TemporaryFolder folder;
    const URL url = URL::fileURL((folder.path() / "feeds.json").string());
    std::vector<TrackedApp> apps;
    TrackedApp full = sampleApp("Ünïcode — \"quoted\" \\ / tab\there");
    full.company = "Café GmbH";
    full.notes = "line one\nline two";
    full.bundleIdentifier = "com.example.full";
    full.localAppPath = "/Applications/Full.app";
    full.localShortVersion = "1.2";
    full.localBuildVersion = "120";
    full.publicEDKey = "pN+/key=";
    full.category = FeedCategory::famous;
    apps.push_back(full);
    apps.push_back(sampleApp("  untrimmed  "));
    // The same record twice, with the same id, must survive the round trip; save does not remove
    // duplicates.
    apps.push_back(apps.front()); // duplicates stay
    apps.push_back(sampleApp(""));

    FeedStore::save(apps, url);
    EXPECT_EQ(FeedStore::load(url), apps);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"feeds.json"}); // no temporary left
}

// The old file is made 0600 and the umask is set to 022. Afterwards the mode must be 0644, which
// is 0666 masked by 022. This shows the store is replaced by a newly created file, not rewritten
// in place with its old permissions.
TEST(FeedStoreSave, ReplacesTheFileWithAnOrdinaryUserFile) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "feeds.json";
    writeFile(file, "old");
    ::chmod(file.c_str(), 0600);
    // umask is process-wide, so the previous mask is put back straight after the save.
    const mode_t previous = ::umask(022);
    FeedStore::save({sampleApp("New")}, URL::fileURL(file.string()));
    ::umask(previous);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(FeedStore::load(URL::fileURL(file.string())).front().name, "New");
}

// A save that cannot complete must throw std::system_error and leave everything it found as it
// was.
TEST(FeedStoreSave, FailureThrowsAndLeavesTheOldFile) {
    TemporaryFolder folder;
    // The store's place is taken by a folder: nothing can replace it.
    const fs::path blocked = folder.path() / "feeds.json";
    fs::create_directory(blocked);
    writeFile(blocked / "inside.txt", "keep");
    // The save throws, inside.txt keeps its text, and the listing shows no temporary file left
    // next to the blocked path.
    EXPECT_THROW(FeedStore::save({sampleApp("A")}, URL::fileURL(blocked.string())), std::system_error);
    EXPECT_EQ(readFile(blocked / "inside.txt"), "keep");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"feeds.json"});

    // The parent is a file, so the folder cannot be created.
    const fs::path plain = folder.path() / "plain";
    // A regular file named plain stands where the store's parent folder would go, so the folder
    // cannot be created under it.
    writeFile(plain, "x");
    EXPECT_THROW(FeedStore::save({sampleApp("A")}, URL::fileURL((plain / "feeds.json").string())),
                 std::system_error);

    if (::geteuid() != 0) { // root writes through permissions
        const fs::path locked = folder.path() / "locked";
        fs::create_directory(locked);
        const URL url = URL::fileURL((locked / "feeds.json").string());
        FeedStore::save({sampleApp("Old")}, url);
        const std::string before = readFile(locked / "feeds.json");
        // With only read and search permission on the folder, no new entry can be made there, so
        // the save fails. The earlier feeds.json must still hold exactly its old bytes.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(FeedStore::save({sampleApp("New")}, url), std::system_error);
        // Write permission is restored before reading and before the temporary folder is removed,
        // because removing entries needs it.
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_EQ(readFile(locked / "feeds.json"), before);
        EXPECT_EQ(namesIn(locked), std::vector<std::string>{"feeds.json"});
    }
}

// A store kept as a symbolic link into another folder, as a dotfile manager keeps it.
struct LinkedStore {
    // The link sits under data/Castwarden and its target lives in dotfiles. The constructor
    // creates both folders but neither the link nor the target file, so each test decides what the
    // link leads to.
    TemporaryFolder folder;
    fs::path link = folder.path() / "data" / "Castwarden" / "feeds.json";
    fs::path dotfiles = folder.path() / "dotfiles";
    fs::path target = dotfiles / "castwarden.json";

    LinkedStore() {
        fs::create_directories(link.parent_path());
        fs::create_directories(dotfiles);
    }
    // The store is always addressed through the link, never through the target.
    URL url() const { return URL::fileURL(link.string()); }
};

// stat follows symbolic links, so for a link this gives the inode of the file it leads to. A path
// that cannot be stat'ed gives 0.
ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Each row builds a new LinkedStore. SCOPED_TRACE labels any failure with the row's name.
TEST(FeedStoreSave, AStoreThatIsALinkIsReplacedBehindTheLinkAndStaysALink) {
    const struct {
        const char* name;
        bool relative;
        bool chained; // the link leads to a second link, which leads to the file
    } rows[] = {
        {"absolute link", false, false}, {"relative link", true, false}, {"chain of links", true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LinkedStore store;
        writeFile(store.target, "[]");
        // A relative link is resolved from the link's own folder, data/Castwarden. "../../" climbs
        // to the temporary folder, and from there the path goes into dotfiles.
        fs::path pointsTo = row.relative ? fs::path("../../dotfiles/castwarden.json") : store.target;
        if (row.chained) {
            // In the chained row, current.json in dotfiles leads to castwarden.json beside it. The
            // store link then leads to current.json, so a save has to follow two links to reach
            // the file.
            fs::create_symlink("castwarden.json", store.dotfiles / "current.json");
            pointsTo =
                row.relative ? fs::path("../../dotfiles/current.json") : store.dotfiles / "current.json";
        }
        fs::create_symlink(pointsTo, store.link);
        const ino_t before = inodeOf(store.target);

        const std::vector<TrackedApp> apps = {sampleApp("Linked")};
        FeedStore::save(apps, store.url());
        // After the save, the store path must still be a link whose text is unchanged, and reading
        // through it gives what was saved.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store.link)));
        EXPECT_EQ(fs::read_symlink(store.link), pointsTo);
        EXPECT_EQ(FeedStore::load(store.url()), apps);
        EXPECT_EQ(readFile(store.target), readFile(store.link));
        // Replaced by a rename in the file's own folder, with nothing left over in either folder.
        EXPECT_NE(inodeOf(store.target), before);
        EXPECT_EQ(namesIn(store.link.parent_path()), std::vector<std::string>{"feeds.json"});
        // dotfiles holds only the target, plus current.json in the chained row, so no temporary
        // file was left there.
        EXPECT_EQ(namesIn(store.dotfiles).size(), row.chained ? 2u : 1u);
    }
}

TEST(FeedStoreSave, ALinkThatLeadsNowhereIsASaveErrorNamingBoth) {
    // Two dangling links are tried: one to a missing file in an existing folder, and one into a
    // folder that does not exist.
    for (const char* missing : {"dotfiles/gone.json", "no-such-folder/feeds.json"}) {
        SCOPED_TRACE(missing);
        LinkedStore store;
        const fs::path pointsTo = store.folder.path() / missing;
        fs::create_symlink(pointsTo, store.link);
        try {
            FeedStore::save({sampleApp("Lost")}, store.url());
            ADD_FAILURE() << "saved";
        } catch (const std::system_error& error) {
            // The error must carry ENOENT, and its message must name both the link path and the
            // path the link leads to.
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
            const std::string what = error.what();
            EXPECT_NE(what.find(store.link.string()), std::string::npos) << what;
            EXPECT_NE(what.find(pointsTo.string()), std::string::npos) << what;
        }
        // The save must create neither the missing file nor its folder, and it must leave the link
        // in place.
        EXPECT_FALSE(fs::exists(pointsTo));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store.link)));
        EXPECT_EQ(namesIn(store.link.parent_path()), std::vector<std::string>{"feeds.json"});
        EXPECT_TRUE(namesIn(store.dotfiles).empty());
    }
}

// --- Loading ------------------------------------------------------------------------------------

TEST(FeedStoreLoad, UnusableStoresGiveTheCatalogueAndUndecodableOnesAreKeptAside) {
    struct Row {
        const char* name;
        std::optional<std::string> content; // none: no file at all
        bool keptAside;
    };
    // 100000 nested arrays. Decoding this must fail cleanly and set the file aside rather than
    // exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Only a missing file, an empty file and an empty array count as holding nothing, and none of
    // them is set aside. Whitespace alone, wrong types, a missing member, an inexact category, a
    // malformed id, invalid UTF-8 or trailing text after the array each make the whole file
    // undecodable, even when only one element is bad.
    const std::vector<Row> rows = {
        {"missing file", std::nullopt, false},
        {"empty file", "", false},
        {"empty array", "[]", false},
        {"empty array with spaces", " [ ]\n", false},
        {"white space only", "  \n", true},
        {"not JSON", "hello", true},
        {"truncated", "[" + kValidElement.substr(0, 40), true},
        {"top level object", kValidElement, true},
        {"array of strings", R"(["a"])", true},
        {"nested too deep", deep, true},
        {"category Famous", "[" + elementWith("My Apps", "Famous") + "]", true},
        {"notes missing", "[" + elementWith(R"(, "notes": "")", "") + "]", true},
        {"name null", "[" + elementWith(R"("Tool")", "null") + "]", true},
        {"company a number", "[" + elementWith(R"("company": "")", R"("company": 3)") + "]", true},
        {"id of 35 characters", "[" + elementWith("C964FF", "C964F") + "]", true},
        {"id without hyphens", "[" + elementWith("6F9619FF-8B86", "6F9619FF08B86") + "]", true},
        {"optional of wrong type",
         "[" + elementWith(R"("notes": "")", R"("notes": "", "publicEDKey": 1)") + "]", true},
        {"one bad element among good", "[" + kValidElement + "," + elementWith("My Apps", "my apps") + "]",
         true},
        {"name an object", "[" + elementWith(R"("Tool")", R"({"text": "Tool"})") + "]", true},
        {"name given twice, the last a list",
         "[" + elementWith(R"("Tool")", R"("Tool", "name": ["Tool"])") + "]", true},
        {"null element", "[" + kValidElement + ", null]", true},
        {"element a list", "[[" + kValidElement + "]]", true},
        {"invalid UTF-8", "[" + elementWith("Tool", "To\xC3\x28l") + "]", true},
        {"trailing garbage", "[" + kValidElement + "] x", true},
    };
    for (const Row& row : rows) {
        TemporaryFolder folder;
        const fs::path file = folder.path() / "feeds.json";
        if (row.content)
            writeFile(file, *row.content);
        // loadReporting returns the apps and, when the file was set aside, the path of the copy.
        const FeedStore::LoadResult loaded = FeedStore::loadReporting(URL::fileURL(file.string()));
        // Every row, even the empty array, must give exactly the default famous catalogue.
        EXPECT_EQ(loaded.apps, FamousFeedsCatalog::defaultFamousApps()) << row.name;
        const std::vector<fs::path> aside = keptAside(folder.path());
        if (row.keptAside) {
            ASSERT_EQ(aside.size(), 1u) << row.name;
            // The copy holds the original bytes, and the store path no longer exists, so the file
            // was moved aside rather than copied.
            EXPECT_EQ(readFile(aside.front()), *row.content) << row.name;
            EXPECT_FALSE(fs::exists(file)) << row.name;
            // The caller learns the copy's name, to tell the user.
            EXPECT_EQ(loaded.keptAsidePath, aside.front().string()) << row.name;
        } else {
            EXPECT_TRUE(aside.empty()) << row.name;
            EXPECT_EQ(loaded.keptAsidePath, std::nullopt) << row.name;
            EXPECT_EQ(fs::exists(file), row.content.has_value()) << row.name;
        }
    }
}

// Two loads of undecodable text each set a copy aside. They run back to back, possibly within one
// second, yet both copies must survive, so the second copy cannot take the first one's name.
TEST(FeedStoreLoad, KeptAsideNameCarriesTheTimeAndNeverOverwritesAnEarlierCopy) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "feeds.json";
    writeFile(file, "first");
    FeedStore::load(URL::fileURL(file.string()));
    writeFile(file, "second");
    FeedStore::load(URL::fileURL(file.string()));

    std::vector<fs::path> aside = keptAside(folder.path());
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents;
    for (const fs::path& path : aside) {
        const std::string name = path.filename().string();
        // The 15 characters after the prefix must be eight digits, a hyphen at index 8, then six
        // digits.
        const std::string stamp = name.substr(std::string("feeds.json.corrupt-").size(), 15);
        EXPECT_EQ(stamp.size(), 15u) << name;
        for (std::size_t i = 0; i < stamp.size(); ++i)
            EXPECT_TRUE(i == 8 ? stamp[i] == '-' : std::isdigit(static_cast<unsigned char>(stamp[i])))
                << name;
        contents.push_back(readFile(path));
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

// resize_file pads the one-byte file to 65 MiB. The load must give the catalogue and set the file
// aside without decoding it.
TEST(FeedStoreLoad, OversizedStoreIsKeptAsideUnread) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "feeds.json";
    writeFile(file, "[");
    fs::resize_file(file, 65ull * 1024 * 1024); // sparse: costs no disk
    EXPECT_EQ(FeedStore::load(URL::fileURL(file.string())), FamousFeedsCatalog::defaultFamousApps());
    EXPECT_EQ(keptAside(folder.path()).size(), 1u);
}

// A folder at the store path is renamed aside with its contents. This frees the path, so the next
// save can create a plain file there.
TEST(FeedStoreLoad, FolderInPlaceOfTheStoreIsKeptAsideSoTheNextSaveWorks) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "feeds.json";
    const URL url = URL::fileURL(file.string());
    fs::create_directory(file);
    writeFile(file / "inside.txt", "kept");
    EXPECT_EQ(FeedStore::load(url), FamousFeedsCatalog::defaultFamousApps());
    const std::vector<fs::path> aside = keptAside(folder.path());
    ASSERT_EQ(aside.size(), 1u);
    // The copy set aside is the folder itself, with inside.txt still inside it.
    EXPECT_EQ(readFile(aside.front() / "inside.txt"), "kept");
    EXPECT_FALSE(fs::exists(file));

    const std::vector<TrackedApp> apps = {sampleApp("Tool")};
    FeedStore::save(apps, url);
    EXPECT_EQ(FeedStore::load(url), apps);
}

// When the file behind a link cannot be decoded, the copy goes beside the target in dotfiles and
// is named after the target. The link itself stays in place.
TEST(FeedStoreLoad, AnUndecodableStoreBehindALinkIsKeptAsideAndTheLinkKept) {
    LinkedStore store;
    writeFile(store.target, "not json");
    fs::create_symlink(store.target, store.link);
    EXPECT_EQ(FeedStore::load(store.url()), FamousFeedsCatalog::defaultFamousApps());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store.link)));
    std::vector<std::string> names = namesIn(store.dotfiles);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "castwarden.json");
    EXPECT_TRUE(Text::startsWith(names[1], "castwarden.json.corrupt-")) << names[1];
    const fs::path aside = store.dotfiles / names[1];
    EXPECT_EQ(readFile(aside), "not json");

    const std::vector<TrackedApp> apps = {sampleApp("After")};
    // A later save through the link must succeed, load back equal, and leave the copy set aside
    // untouched.
    FeedStore::save(apps, store.url());
    EXPECT_EQ(FeedStore::load(store.url()), apps);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store.link)));
    EXPECT_EQ(readFile(aside), "not json");
}

TEST(FeedStoreLoad, ToleratesNullOptionalsUnknownKeysLowerCaseIdsAndTakesARepeatedMemberLast) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "feeds.json";
    const URL url = URL::fileURL(file.string());
    writeFile(file, R"([{"id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "name": "Tool", "color": "red",
        "layout": {"pinned": [1, {"row": [2, 3]}], "tags": []},
        "feedURL": "https://example.com/a.xml", "category": "Famous Feeds", "company": "Other",
        "notes": "n", "publicEDKey": null, "localAppPath": "/Applications/Tool.app", "company": 3,
        "company": "Acme"},
        {"id": "A1000001-0000-4000-8000-000000000002", "name": "Two", "feedURL": "file:///tmp/x.xml",
        "category": "My Apps", "company": "", "notes": ""}])");

    const std::vector<TrackedApp> apps = FeedStore::load(url);
    ASSERT_EQ(apps.size(), 2u);
    // The id is parsed without regard to case and printed in upper case.
    EXPECT_EQ(apps[0].id.uuidString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(apps[0].category, FeedCategory::famous);
    EXPECT_EQ(apps[0].company, "Acme");
    EXPECT_FALSE(apps[0].publicEDKey.has_value());
    EXPECT_EQ(apps[0].localAppPath, "/Applications/Tool.app");
    EXPECT_EQ(apps[1].name, "Two");
    EXPECT_TRUE(keptAside(folder.path()).empty());

    // Saving again writes only known members. Unknown keys and the null publicEDKey are dropped,
    // the id is written in upper case, and the result loads back equal.
    FeedStore::save(apps, url);
    const std::string text = readFile(file);
    EXPECT_EQ(text.find("color"), std::string::npos);
    EXPECT_EQ(text.find("layout"), std::string::npos);
    EXPECT_EQ(text.find("publicEDKey"), std::string::npos);
    EXPECT_NE(text.find("6F9619FF-8B86-D011-B42D-00C04FC964FF"), std::string::npos);
    EXPECT_EQ(FeedStore::load(url), apps);
}

// --- Bulk parsing -------------------------------------------------------------------------------

TEST(FeedStoreInterruptedSaves, OnlyOurOwnOldTemporaryFilesGo) {
    // Only names of the form "." + store name + ".tmp-" + exactly eight hex digits, in either
    // case, count as leftovers, and only when they are older than the given time. Shorter, longer,
    // non-hex or differently prefixed names are left alone.
    TemporaryFolder folder;
    const fs::path store = folder.path() / "feeds.json";
    FeedStore::save({sampleApp("Kept")}, URL::fileURL(store.string()));
    // The current time is passed in, so the test controls the age of each file. The recent files
    // are given a time one second after it.
    const auto now = fs::file_time_type::clock::now();
    const auto hourAgo = now - std::chrono::hours(1);
    const struct {
        const char* name;
        bool old;
        bool removed;
    } rows[] = {
        {".feeds.json.tmp-0123ABCD", true, true},
        {".feeds.json.tmp-89abcdef", true, true},
        // A save running right now in another program keeps its file.
        {".feeds.json.tmp-FEDC4321", false, false},
        // Names no save of this store makes.
        {".feeds.json.tmp-0123ABC", true, false},
        {".feeds.json.tmp-0123ABCDE", true, false},
        {".feeds.json.tmp-0123ABCZ", true, false},
        {".other.json.tmp-0123ABCD", true, false},
        {"feeds.json.tmp-0123ABCD", true, false},
    };
    for (const auto& row : rows) {
        writeFile(folder.path() / row.name, std::string(row.old ? 7 * 1024 * 1024 : 10, 'x'));
        fs::last_write_time(folder.path() / row.name, row.old ? hourAgo : now + std::chrono::seconds(1));
    }
    // A link under our name is not a file of ours, whatever it leads to.
    fs::create_symlink(store, folder.path() / ".feeds.json.tmp-AAAABBBB");

    // removeInterruptedSaves returns the paths it deleted.
    const std::vector<std::string> removed =
        FeedStore::removeInterruptedSaves(URL::fileURL(store.string()), now);
    // Exactly the two old, well-formed names are removed.
    EXPECT_EQ(removed.size(), 2u);
    for (const auto& row : rows)
        EXPECT_EQ(fs::exists(folder.path() / row.name), !row.removed) << row.name;
    // The link named like a leftover survives, and the store it leads to is intact.
    EXPECT_TRUE(fs::is_symlink(folder.path() / ".feeds.json.tmp-AAAABBBB"));
    EXPECT_EQ(FeedStore::load(URL::fileURL(store.string())).front().name, "Kept");
    // Nothing to look at is no error.
    EXPECT_TRUE(
        FeedStore::removeInterruptedSaves(URL::fileURL((folder.path() / "none/feeds.json").string()), now)
            .empty());
}

// The store path is a link into dotfiles. Leftovers are looked for beside the file the link leads
// to, and the full path of each removed one is returned.
TEST(FeedStoreInterruptedSaves, LeftoversBesideTheFileBehindALinkGoToo) {
    TemporaryFolder folder;
    fs::create_directories(folder.path() / "dotfiles");
    const fs::path real = folder.path() / "dotfiles" / "feeds.json";
    FeedStore::save({sampleApp("Kept")}, URL::fileURL(real.string()));
    const fs::path link = folder.path() / "feeds.json";
    fs::create_symlink(real, link);
    const fs::path leftover = folder.path() / "dotfiles" / ".feeds.json.tmp-0123ABCD";
    writeFile(leftover, "partial");
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(
        FeedStore::removeInterruptedSaves(URL::fileURL(link.string()), fs::file_time_type::clock::now()),
        std::vector<std::string>{leftover.string()});
}

// readStored gives none for a missing file and an empty vector for "[]". loadReporting reports
// storeHeldNothing for both, because the catalogue it returns came from neither.
TEST(FeedStoreStored, TellsAMissingStoreFromAnEmptyLibrary) {
    TemporaryFolder folder;
    const fs::path store = folder.path() / "feeds.json";
    const URL url = URL::fileURL(store.string());
    EXPECT_EQ(FeedStore::readStored(url).apps, std::nullopt);
    EXPECT_TRUE(FeedStore::loadReporting(url).storeHeldNothing);
    writeFile(store, "[]");
    EXPECT_EQ(FeedStore::readStored(url).apps, std::vector<TrackedApp>{});
    // The catalogue loaded for it stands in for nothing the store held.
    EXPECT_TRUE(FeedStore::loadReporting(url).storeHeldNothing);
    // Damaged: kept aside only when asked.
    writeFile(store, "[{");
    // Passing false reads without setting a damaged file aside. The default call does set it aside
    // and returns the copy's path.
    EXPECT_EQ(FeedStore::readStored(url, false).apps, std::nullopt);
    EXPECT_TRUE(keptAside(folder.path()).empty());
    const FeedStore::StoredLibrary damaged = FeedStore::readStored(url);
    EXPECT_EQ(damaged.apps, std::nullopt);
    ASSERT_TRUE(damaged.keptAsidePath);
    EXPECT_EQ(readFile(*damaged.keptAsidePath), "[{");

    const std::vector<TrackedApp> apps = {sampleApp("One")};
    FeedStore::save(apps, url);
    // After a real save, readStored returns the apps, and storeHeldNothing is false.
    EXPECT_EQ(FeedStore::readStored(url).apps, apps);
    EXPECT_FALSE(FeedStore::loadReporting(url).storeHeldNothing);
}

// --- Saving while another program saves ------------------------------------------------------------

namespace {

// Reduces a library to its names, keeping their order, so order and membership can be compared in
// a single expectation.
std::vector<std::string> namesOf(const std::vector<TrackedApp>& apps) {
    std::vector<std::string> names;
    for (const TrackedApp& app : apps)
        names.push_back(app.name);
    return names;
}

// Gives each app a feed URL built from its name, so apps with different names also differ in their
// feed.
TrackedApp appWithFeed(std::string name) {
    TrackedApp app = sampleApp(name);
    app.feedURL = "https://example.com/" + name + "/appcast.xml";
    return app;
}

// Another program's save: read, add one app at the end, write a temporary file and rename it in.
void anotherProgramAdds(const fs::path& store, const std::string& name) {
    std::vector<TrackedApp> apps =
        FeedStore::readStored(URL::fileURL(store.string()), false).apps.value_or(std::vector<TrackedApp>{});
    apps.push_back(appWithFeed(name));
    FeedStore::save(apps, URL::fileURL(store.string()));
}

// Replaces the store in one rename with arbitrary text. The temporary file is made in the store's
// own folder, so the rename stays within one folder.
void anotherProgramWrites(const fs::path& store, std::string_view content) {
    const fs::path temporary = store.parent_path() / "other-program.tmp";
    writeFile(temporary, content);
    fs::rename(temporary, store);
}

// Both ways of replacing the store: by exchange, and where the file system has none.
const std::vector<bool> kWithoutExchange = {false, true};

// A store holding `base`, and another program that races our save's first round: it adds `added` just
// before our file takes the store's place, and reads our file in the instant it is the store.
struct RacedStore {
    // folder is declared first because store and url are built from it in member order. Moving it
    // below them would use the folder before it exists.
    TemporaryFolder folder;
    const fs::path store = folder.path() / "feeds.json";
    const URL url = URL::fileURL(store.string());
    std::vector<TrackedApp> readInTheInstant;
    FeedStore::SaveTestSeam seam;

    // The hooks capture this, so a RacedStore must stay where it was built; a copy or move would
    // leave them pointing at the old object.
    RacedStore(const std::vector<TrackedApp>& base, const std::string& added) {
        FeedStore::save(base, url);
        // On the first round only, the other program adds its app just before our file takes the
        // store's place.
        seam.beforeReplace = [this, added](int attempt) {
            if (attempt == 1)
                anotherProgramAdds(store, added);
        };
        // On the first round only, records what a reader sees while our file briefly is the store.
        seam.afterExchange = [this](int attempt) {
            if (attempt == 1)
                readInTheInstant = FeedStore::read(url);
        };
    }
    // The other program saves what it read in that instant, with `name` added.
    void savesOnWhatItRead(const std::string& name) {
        // Saves the snapshot taken in that instant plus one app. The snapshot lacks anything our
        // file lacked, such as the app added in the first round.
        readInTheInstant.push_back(appWithFeed(name));
        FeedStore::save(readInTheInstant, url);
    }
    // The store holds `names` in that order, as the save said, and nothing was kept beside it.
    void expectHolds(const FeedStore::MergedSave& saved, const std::vector<std::string>& names) const {
        // The store's order must match names, the save's returned apps must equal the store, there
        // must be no conflict copies, and the folder must hold only feeds.json.
        EXPECT_EQ(namesOf(FeedStore::read(url)), names);
        EXPECT_EQ(saved.apps, FeedStore::read(url));
        EXPECT_TRUE(saved.conflictCopies.empty());
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"feeds.json"});
    }
};

// A merging save by a writer that keeps nothing from one save to the next.
FeedStore::MergedSave saveOnce(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                               const URL& url, const FeedStore::SaveTestSeam& seam) {
    // A fresh ExposedLibraries and no earlier file stamp, so nothing is carried over from any
    // previous save.
    FeedStore::ExposedLibraries exposed;
    return FeedStore::saveMerging(base, ours, url, exposed, std::nullopt, seam);
}

} // namespace

// Nothing writes during the save. beforeReplace runs once, nothing is recorded as exposed, and
// both the store and the result equal ours.
TEST(FeedStoreMergingSave, ASaveNothingRacesReplacesTheStoreInOneRoundWhateverItHolds) {
    TemporaryFolder folder;
    const URL url = URL::fileURL((folder.path() / "feeds.json").string());
    const std::vector<TrackedApp> base = {appWithFeed("Caf\u00e9 \u2014 \u00dcber"),
                                          appWithFeed("\u65e5\u672c")};
    FeedStore::save(base, url);
    std::vector<TrackedApp> ours = base;
    ours[1].notes = "\u2713 noted";
    int rounds = 0;
    FeedStore::SaveTestSeam seam;
    seam.beforeReplace = [&](int) { ++rounds; };
    FeedStore::ExposedLibraries exposed;
    EXPECT_EQ(FeedStore::saveMerging(base, ours, url, exposed, std::nullopt, seam).apps, ours);
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(exposed.empty());
    EXPECT_EQ(FeedStore::read(url), ours);
}

// Beta lands in round 1, so a second round is needed. Beta followed Three in the other program's
// file, and the expected result places it right after Three in our sorted order, before Two.
TEST(FeedStoreMergingSave, ASaveLandingMidSaveIsTakenInAndOurSortKept) {
    for (const bool withoutExchange : kWithoutExchange) {
        SCOPED_TRACE(withoutExchange ? "without exchange" : "by exchange");
        TemporaryFolder folder;
        const fs::path store = folder.path() / "Castwarden" / "feeds.json";
        const URL url = URL::fileURL(store.string());
        const std::vector<TrackedApp> base = {appWithFeed("One"), appWithFeed("Two"), appWithFeed("Three")};
        FeedStore::save(base, url);
        // An import: one new app, then the list sorted by name.
        const std::vector<TrackedApp> ours = {appWithFeed("Alpha"), base[0], base[2], base[1]};

        std::vector<int> rounds;
        FeedStore::SaveTestSeam seam;
        seam.withoutExchange = withoutExchange;
        seam.beforeReplace = [&](int attempt) {
            rounds.push_back(attempt);
            if (attempt == 1)
                anotherProgramAdds(store, "Beta");
        };
        const FeedStore::MergedSave saved = saveOnce(base, ours, url, seam);

        // Round numbers start at 1, and each round calls beforeReplace once.
        EXPECT_EQ(rounds, (std::vector<int>{1, 2}));
        const std::vector<std::string> expected = {"Alpha", "One", "Three", "Beta", "Two"};
        EXPECT_EQ(namesOf(FeedStore::read(url)), expected);
        EXPECT_EQ(saved.apps, FeedStore::read(url));
        EXPECT_TRUE(saved.conflictCopies.empty());
        EXPECT_EQ(saved.keptAsidePath, std::nullopt);
        // The store's folder holds only feeds.json, so no temporary file from either round
        // remains.
        EXPECT_EQ(namesIn(store.parent_path()), std::vector<std::string>{"feeds.json"});
    }
}

// With an empty base, both first saves must survive: our Alpha first, then Beta.
TEST(FeedStoreMergingSave, AFirstSaveRacingAnotherFirstSaveKeepsBoth) {
    for (const bool withoutExchange : kWithoutExchange) {
        SCOPED_TRACE(withoutExchange ? "without exchange" : "by exchange");
        TemporaryFolder folder;
        const fs::path store = folder.path() / "feeds.json";
        FeedStore::SaveTestSeam seam;
        seam.withoutExchange = withoutExchange;
        seam.beforeReplace = [&](int attempt) {
            if (attempt == 1)
                anotherProgramAdds(store, "Beta");
        };
        const FeedStore::MergedSave saved =
            saveOnce({}, {appWithFeed("Alpha")}, URL::fileURL(store.string()), seam);
        EXPECT_EQ(namesOf(saved.apps), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(saved.apps, FeedStore::read(URL::fileURL(store.string())));
    }
}

// Beta lands before our file goes in. Gamma's program reads our file (Alpha, One) and adds Gamma
// while it is the store. The expected store is Alpha, One, Gamma, Beta.
TEST(FeedStoreMergingSave, ASaveReplacingOursInTheInstantItIsTheStoreIsTakenInToo) {
    TemporaryFolder folder;
    const fs::path store = folder.path() / "feeds.json";
    const URL url = URL::fileURL(store.string());
    const std::vector<TrackedApp> base = {appWithFeed("One")};
    FeedStore::save(base, url);
    const std::vector<TrackedApp> ours = {appWithFeed("Alpha"), base[0]};
    FeedStore::SaveTestSeam seam;
    seam.beforeReplace = [&](int attempt) {
        if (attempt == 1)
            anotherProgramAdds(store, "Beta");
    };
    // A third program reads our file while it is the store and saves its own change on top.
    seam.afterExchange = [&](int attempt) {
        if (attempt == 1)
            anotherProgramAdds(store, "Gamma");
    };
    const FeedStore::MergedSave saved = saveOnce(base, ours, url, seam);
    EXPECT_EQ(namesOf(FeedStore::read(url)), (std::vector<std::string>{"Alpha", "One", "Gamma", "Beta"}));
    EXPECT_EQ(saved.apps, FeedStore::read(url));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"feeds.json"});
}

// In round 2 the third program saves what it read in the instant plus Gamma. That write lacks Beta
// because our file did, yet all four apps must end up stored.
TEST(FeedStoreMergingSave, AWriterThatReadOurFileInItsInstantRemovesNothingByItsLaterSave) {
    const std::vector<TrackedApp> base = {appWithFeed("One")};
    RacedStore race(base, "Beta");
    // The third program saves what it read, plus its own app, but not Beta, which it never saw.
    race.seam.beforeReplace = [&, first = race.seam.beforeReplace](int attempt) {
        first(attempt);
        if (attempt == 2)
            race.savesOnWhatItRead("Gamma");
    };
    saveOnce(base, {base[0], appWithFeed("Mine")}, race.url, race.seam);
    std::vector<std::string> stored = namesOf(FeedStore::read(race.url));
    // Only membership is checked here, so the names are sorted first.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"Beta", "Gamma", "Mine", "One"}));
}

// Both sides change the first app. Our name wins, their note on the untouched Two is kept, and
// their whole file is kept as one conflict copy.
TEST(FeedStoreMergingSave, ChangesToTheSameAppMidSaveKeepTheirFileAside) {
    for (const bool withoutExchange : kWithoutExchange) {
        SCOPED_TRACE(withoutExchange ? "without exchange" : "by exchange");
        TemporaryFolder folder;
        const fs::path store = folder.path() / "feeds.json";
        const URL url = URL::fileURL(store.string());
        const std::vector<TrackedApp> base = {appWithFeed("One"), appWithFeed("Two")};
        FeedStore::save(base, url);
        std::vector<TrackedApp> ours = base;
        ours[0].name = "One by us";
        std::string theirFile;
        FeedStore::SaveTestSeam seam;
        seam.withoutExchange = withoutExchange;
        seam.beforeReplace = [&](int attempt) {
            if (attempt != 1)
                return;
            std::vector<TrackedApp> theirs = base;
            theirs[0].name = "One by them";
            theirs[1].notes = "noted by them";
            FeedStore::save(theirs, url);
            theirFile = readFile(store);
        };
        const FeedStore::MergedSave saved = saveOnce(base, ours, url, seam);
        const std::vector<TrackedApp> stored = FeedStore::read(url);
        EXPECT_EQ(namesOf(stored), (std::vector<std::string>{"One by us", "Two"}));
        EXPECT_EQ(stored[1].notes, "noted by them");
        ASSERT_EQ(saved.conflictCopies.size(), 1u);
        // The conflict copy holds exactly the bytes their save wrote.
        EXPECT_EQ(readFile(saved.conflictCopies[0]), theirFile);
    }
}

// Undecodable text lands mid-save. The save first waits through pauses in case it is still being
// written, then sets it aside and writes ours.
TEST(FeedStoreMergingSave, ADamagedFileLandingMidSaveIsKeptAside) {
    for (const bool withoutExchange : kWithoutExchange) {
        SCOPED_TRACE(withoutExchange ? "without exchange" : "by exchange");
        TemporaryFolder folder;
        const fs::path store = folder.path() / "feeds.json";
        const URL url = URL::fileURL(store.string());
        const std::vector<TrackedApp> base = {appWithFeed("One")};
        FeedStore::save(base, url);
        const std::vector<TrackedApp> ours = {base[0], appWithFeed("Two")};
        FeedStore::SaveTestSeam seam;
        seam.withoutExchange = withoutExchange;
        seam.beforeReplace = [&](int attempt) {
            if (attempt == 1)
                anotherProgramWrites(store, "not a library");
        };
        // It may be a write in progress, so it is given its pauses first.
        int pauses = 0;
        seam.duringPause = [&](int) { ++pauses; };
        const FeedStore::MergedSave saved = saveOnce(base, ours, url, seam);
        EXPECT_EQ(FeedStore::read(url), ours);
        ASSERT_TRUE(saved.keptAsidePath);
        EXPECT_EQ(readFile(*saved.keptAsidePath), "not a library");
        // More than one pause is required before the text is judged damaged.
        EXPECT_GT(pauses, 1);
    }
}

// Another program rewrites the store in place. The save must wait until that writer is done, then
// merge its finished file with ours.
TEST(FeedStoreMergingSave, AStoreRewrittenInPlaceIsReadAgainOnceItsWriterIsDone) {
    struct Row {
        const char* name;
        // How much of its file the other program has written when the save finds it.
        std::size_t firstPart;
        // It begins just before our file takes the store's place, rather than before the save.
        bool midSave;
    };
    const Row rows[] = {{"cut, before the save", 0, false},
                        {"half written, before the save", 40, false},
                        {"cut, mid-save", 0, true},
                        {"half written, mid-save", 40, true}};
    for (const Row& row : rows) {
        for (const bool withoutExchange : kWithoutExchange) {
            SCOPED_TRACE(std::string(row.name) + (withoutExchange ? ", without exchange" : ", by exchange"));
            TemporaryFolder folder;
            const fs::path store = folder.path() / "feeds.json";
            const URL url = URL::fileURL(store.string());
            const std::vector<TrackedApp> base = {appWithFeed("One")};
            FeedStore::save(base, url);
            const fs::path theirFile = folder.path() / "theirs" / "feeds.json";
            // The other program's finished file is prepared in a separate folder, so its bytes can
            // be replayed into the store.
            FeedStore::save({base[0], appWithFeed("Theirs")}, URL::fileURL(theirFile.string()));
            std::optional<CastwardenTest::InPlaceWriter> writer;
            // InPlaceWriter gets the store path, the full content and how many bytes to write at
            // first (0 or 40).
            const auto startWriting = [&] { writer.emplace(store, readFile(theirFile), row.firstPart); };

            FeedStore::SaveTestSeam seam;
            seam.withoutExchange = withoutExchange;
            seam.beforeReplace = [&](int attempt) {
                if (row.midSave && attempt == 1)
                    startWriting();
            };
            // Each pause lets the writer finish. This needs the writer to exist by the first
            // pause.
            seam.duringPause = [&](int) { writer->finish(); };
            if (!row.midSave)
                startWriting();
            const FeedStore::MergedSave saved = saveOnce(base, {base[0], appWithFeed("Ours")}, url, seam);
            // The writer must have finished, which shows the save paused before it took the
            // store's content.
            ASSERT_TRUE(writer->finished());
            EXPECT_EQ(namesOf(FeedStore::read(url)), (std::vector<std::string>{"One", "Ours", "Theirs"}));
            EXPECT_EQ(saved.apps, FeedStore::read(url));
            EXPECT_EQ(saved.keptAsidePath, std::nullopt);
            EXPECT_TRUE(saved.conflictCopies.empty());
            EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"feeds.json", "theirs"}));
        }
    }
}

// A writer that never completes. The save must give up with std::runtime_error and leave the
// partial file exactly as the writer left it.
TEST(FeedStoreMergingSave, AStoreStillBeingWrittenAfterThePausesIsLeftToItsWriter) {
    TemporaryFolder folder;
    const fs::path store = folder.path() / "feeds.json";
    const URL url = URL::fileURL(store.string());
    const std::vector<TrackedApp> base = {appWithFeed("One")};
    FeedStore::save(base, url);
    const std::string theirs = readFile(store);
    // It writes a byte in every pause, and never gets to the end.
    std::ofstream writer(store, std::ios::binary | std::ios::trunc);
    std::size_t written = 0;
    FeedStore::SaveTestSeam seam;
    // Writes one byte per pause and flushes it, so the file grows on every pause but never reaches
    // its full content.
    seam.duringPause = [&](int) { writer.put(theirs[written++]).flush(); };
    EXPECT_THROW(saveOnce(base, {base[0], appWithFeed("Ours")}, url, seam), std::runtime_error);
    // More than one pause ran, and the store holds exactly the bytes written so far.
    ASSERT_GT(written, 1u);
    EXPECT_EQ(readFile(store), theirs.substr(0, written));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"feeds.json"});
}

// The file stamp is taken after writing, so it matches the store as it was read. An empty or
// undecodable store known this way is replaced without any pause, and only the undecodable one is
// set aside.
TEST(FeedStoreMergingSave, AStoreWithoutALibraryAsItWasReadIsReplacedWithoutAPause) {
    for (const std::string_view content : {std::string_view(), std::string_view("[{")}) {
        SCOPED_TRACE(content.empty() ? "empty" : "undecodable");
        TemporaryFolder folder;
        const fs::path store = folder.path() / "feeds.json";
        const URL url = URL::fileURL(store.string());
        writeFile(store, content);
        const FileStamp seen = fileStampOf(store.string());
        int pauses = 0;
        FeedStore::SaveTestSeam seam;
        seam.duringPause = [&](int) { ++pauses; };
        FeedStore::ExposedLibraries exposed;
        const std::vector<TrackedApp> ours = {appWithFeed("Mine")};
        const FeedStore::MergedSave saved = FeedStore::saveMerging({}, ours, url, exposed, seen, seam);
        EXPECT_EQ(pauses, 0);
        EXPECT_EQ(FeedStore::read(url), ours);
        EXPECT_EQ(saved.keptAsidePath.has_value(), !content.empty());
    }
}

// Another program adds an app before every replacement, so every round is overtaken. The save
// throws SaveInterrupted, and the store holds only their apps in order.
TEST(FeedStoreMergingSave, ASaveOvertakenEveryRoundFailsAndLosesNothing) {
    for (const bool withoutExchange : kWithoutExchange) {
        SCOPED_TRACE(withoutExchange ? "without exchange" : "by exchange");
        TemporaryFolder folder;
        const fs::path store = folder.path() / "feeds.json";
        const URL url = URL::fileURL(store.string());
        const std::vector<TrackedApp> base = {appWithFeed("One")};
        FeedStore::save(base, url);
        std::vector<std::string> added;
        FeedStore::SaveTestSeam seam;
        seam.withoutExchange = withoutExchange;
        seam.beforeReplace = [&](int attempt) {
            added.push_back("Other " + std::to_string(attempt));
            anotherProgramAdds(store, added.back());
        };
        std::vector<std::string> expected = {"One"};
        try {
            saveOnce(base, {base[0], appWithFeed("Mine")}, url, seam);
            ADD_FAILURE() << "the save reported success";
        } catch (const FeedStore::SaveInterrupted& error) {
            // error.seen is the store as last read, and error.merged holds One, every added app
            // and Mine. The test compares the merged names sorted.
            EXPECT_TRUE(Text::startsWith(error.what(), "Another program kept replacing the library file"))
                << error.what();
            // What it took in, handed back: our app and all of theirs, over the store as last seen.
            expected.insert(expected.end(), added.begin(), added.end());
            EXPECT_EQ(error.seen, FeedStore::read(url));
            std::vector<std::string> merged = namesOf(error.merged);
            std::sort(merged.begin(), merged.end());
            std::vector<std::string> all = expected;
            all.push_back("Mine");
            std::sort(all.begin(), all.end());
            EXPECT_EQ(merged, all);
        }
        EXPECT_EQ(namesOf(FeedStore::read(url)), expected);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"feeds.json"});
    }
}

// After Echo's file is put back, the writer that read our file saves Foxtrot on top of it. Echo
// now exists only in the file as it was put back, and it must still reach the store.
TEST(FeedStoreMergingSave, ASaveOnTopOfTheFileWePutBackIsTakenInWithIt) {
    const std::vector<TrackedApp> base = {appWithFeed("One")};
    RacedStore race(base, "Echo");
    // Echo's file is back in the store's place, and at once the writer that read our file saves on
    // top of it, before the save looks again: only the file as it was put back holds Echo now.
    race.seam.afterPutBack = [&](int attempt) {
        if (attempt == 1)
            race.savesOnWhatItRead("Foxtrot");
    };
    FeedStore::ExposedLibraries exposed;
    const FeedStore::MergedSave saved = FeedStore::saveMerging(base, {base[0], appWithFeed("Mine")}, race.url,
                                                               exposed, std::nullopt, race.seam);
    race.expectHolds(saved, {"One", "Mine", "Echo", "Foxtrot"});
}

// Our file was exposed for an instant. Whatever we removed or renamed stays removed or renamed in
// the result, while Beta is still taken in.
TEST(FeedStoreMergingSave, WhatWeRemovedOrChangedStaysSoWhenOurFileWasExposed) {
    struct Row {
        const char* name;
        std::function<void(std::vector<TrackedApp>&)> edit;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"removed", [](std::vector<TrackedApp>& apps) { apps.pop_back(); }, {"One", "Beta"}},
        {"renamed",
         [](std::vector<TrackedApp>& apps) { apps.back().name = "Two by us"; },
         {"One", "Two by us", "Beta"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<TrackedApp> base = {appWithFeed("One"), appWithFeed("Two")};
        // Beta lands after the last look, so our file is the store for an instant before it goes back.
        RacedStore race(base, "Beta");
        std::vector<TrackedApp> ours = base;
        row.edit(ours);
        FeedStore::ExposedLibraries exposed;
        race.expectHolds(FeedStore::saveMerging(base, ours, race.url, exposed, std::nullopt, race.seam),
                         row.expected);
        // exposed records one library: our file while it was the store.
        EXPECT_EQ(exposed.count(), 1u);
    }
}

// Alpha, Bravo and Charlie are sorted and Delta is appended. Echo lands mid-save and is placed
// after Bravo.
TEST(FeedStoreMergingSave, AWriterThatReadOurFileInItsInstantAndSavesAfterOurSaveLosesNothing) {
    const std::vector<TrackedApp> base = {appWithFeed("Charlie"), appWithFeed("Alpha"), appWithFeed("Bravo")};
    RacedStore race(base, "Echo");
    // An import: one new app, then the list sorted by name.
    const std::vector<TrackedApp> ours = {base[1], base[2], base[0], appWithFeed("Delta")};
    // The same exposed object is passed to both saves, which lets the second save recognise a
    // write based on our exposed file.
    FeedStore::ExposedLibraries exposed;
    const FeedStore::MergedSave first =
        FeedStore::saveMerging(base, ours, race.url, exposed, std::nullopt, race.seam);
    EXPECT_EQ(namesOf(first.apps), (std::vector<std::string>{"Alpha", "Bravo", "Echo", "Charlie", "Delta"}));

    // The other writer saves what it read then, less an app it removes, plus one of its own: Echo, its
    // own earlier app, is missing only because our file lacked it.
    std::erase_if(race.readInTheInstant, [](const TrackedApp& app) { return app.name == "Bravo"; });
    race.savesOnWhatItRead("Foxtrot");
    // Our next merge, a save of the library as we left it, puts Echo back and keeps the removal.
    const FeedStore::MergedSave next = FeedStore::saveMerging(first.apps, first.apps, race.url, exposed);
    race.expectHolds(next, {"Alpha", "Echo", "Charlie", "Delta", "Foxtrot"});
}

// One line per row. countBulkInput must accept exactly the lines that parseBulkInput turns into
// apps.
TEST(FeedStoreBulk, LinesGiveNamesAndURLs) {
    struct Row {
        const char* name;
        const char* line;
        std::optional<std::pair<std::string, std::string>> expected; // name, feed URL; none: dropped
    };
    using E = std::pair<std::string, std::string>;
    // A pipe gives the name verbatim, even empty, and the rest must be a single URL. Otherwise the
    // URL is found in the line, with https preferred. Bullets, " - " and ":" are stripped from the
    // name, and a missing name is inferred. ftp URLs, URLs with no host and plain words are
    // dropped.
    const std::vector<Row> rows = {
        {"blank", "", std::nullopt},
        {"white space", " \t\u3000", std::nullopt},
        {"comment", "# https://a.com/x.xml", std::nullopt},
        {"comment after spaces", "   # Foo | https://a.com/x.xml", std::nullopt},
        {"pipe pair", "My Tool | https://a.com/x.xml", E{"My Tool", "https://a.com/x.xml"}},
        {"pipe with empty name does not infer", "| https://a.com/cool.xml", E{"", "https://a.com/cool.xml"}},
        {"pipe then a bare file name", "Tool | feed.xml", std::nullopt},
        {"pipe URL with an inner space", "Tool | https://a.com/x.xml (beta)", std::nullopt},
        {"name dash URL", "My Tool - https://a.com/x.xml", E{"My Tool", "https://a.com/x.xml"}},
        {"bullet name colon URL", "\u2022 My Tool: https://a.com/x.xml", E{"My Tool", "https://a.com/x.xml"}},
        {"star name colon URL", "* My Tool: https://a.com/x.xml", E{"My Tool", "https://a.com/x.xml"}},
        {"bare URL with a remark", "https://a.com/cool-tool.xml (beta channel)",
         E{"Cool Tool", "https://a.com/cool-tool.xml"}},
        {"http URL", "http://a.com/x.xml", E{"X", "http://a.com/x.xml"}},
        {"https wins over an earlier http", "see http://old.com/a.xml or https://new.com/b.xml",
         E{"see http://old.com/a.xml or", "https://new.com/b.xml"}},
        {"upper-case scheme", "HTTPS://A.com/Tool.xml", E{"Tool", "HTTPS://A.com/Tool.xml"}},
        {"ftp URL", "ftp://a.com/x.xml", std::nullopt},
        {"no host", "https:///x.xml", std::nullopt},
        {"plain words", "just some words", std::nullopt},
        {"only decoration before the URL", " - : https://a.com/x.xml", E{"X", "https://a.com/x.xml"}},
        {"unicode space around the name", "\u00a0Caf\u00e9\u00a0- https://a.com/x.xml",
         E{"Caf\u00e9", "https://a.com/x.xml"}},
    };
    for (const Row& row : rows) {
        const std::vector<TrackedApp> apps = FeedStore::parseBulkInput(row.line, FeedCategory::myApps, "");
        // The status line's count takes the same lines.
        EXPECT_EQ(FeedStore::countBulkInput(row.line), row.expected ? 1u : 0u) << row.name;
        if (!row.expected) {
            EXPECT_TRUE(apps.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(apps.size(), 1u) << row.name;
        EXPECT_EQ(apps[0].name, row.expected->first) << row.name;
        EXPECT_EQ(apps[0].feedURL, row.expected->second) << row.name;
    }
}

// CRLF, U+2028, a vertical tab and U+0085 all end a line. The category and company are applied to
// every app, and optionals stay empty.
TEST(FeedStoreBulk, EveryLineBreakSplitsAndEntriesAreFresh) {
    const std::string text =
        "A | https://a.com/1.xml\r\nB | https://a.com/2.xml\u2028C | https://a.com/3.xml\x0b"
        "D | https://a.com/4.xml\u0085A | https://a.com/1.xml";
    const std::vector<TrackedApp> apps = FeedStore::parseBulkInput(text, FeedCategory::famous, "Acme Inc");
    ASSERT_EQ(apps.size(), 5u);
    EXPECT_EQ(FeedStore::countBulkInput(text), 5u);
    const std::vector<std::string> names = {"A", "B", "C", "D", "A"};
    for (std::size_t i = 0; i < apps.size(); ++i) {
        EXPECT_EQ(apps[i].name, names[i]);
        EXPECT_EQ(apps[i].category, FeedCategory::famous);
        EXPECT_EQ(apps[i].company, "Acme Inc");
        EXPECT_TRUE(apps[i].notes.empty());
        EXPECT_FALSE(apps[i].bundleIdentifier || apps[i].localAppPath || apps[i].localShortVersion ||
                     apps[i].localBuildVersion || apps[i].publicEDKey);
    }
    // The same line twice gives two entries with different ids.
    EXPECT_EQ(apps[0].feedURL, apps[4].feedURL);
    // The repeated line is not merged. Each parsed app gets its own new id.
    EXPECT_NE(apps[0].id, apps[4].id);
}

// Bytes that are not valid UTF-8 must neither throw nor reach a name or URL. Here each of \xff and
// \xfe becomes one U+FFFD.
TEST(FeedStoreBulk, MalformedTextNeverThrowsAndYieldsValidUTF8) {
    const std::string text =
        "Bad\xff\xfe name | https://a.com/x.xml\n\xc3\n\x80\x80 https://b.com/\xe2\x82.xml";
    std::vector<TrackedApp> apps;
    ASSERT_NO_THROW(apps = FeedStore::parseBulkInput(text, FeedCategory::myApps, ""));
    ASSERT_FALSE(apps.empty());
    EXPECT_EQ(FeedStore::countBulkInput(text), apps.size());
    for (const TrackedApp& app : apps) {
        EXPECT_TRUE(Text::isValidUTF8(app.name)) << app.name;
        EXPECT_TRUE(Text::isValidUTF8(app.feedURL)) << app.feedURL;
    }
    EXPECT_EQ(apps[0].name, "Bad\uFFFD\uFFFD name");
}

// --- Name inference -----------------------------------------------------------------------------

TEST(FeedStoreInferName, FileFolderThenHost) {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"https://a.com/my_great-app.xml", "My Great App"},
        {"https://a.com/x/cool-tool/appcast.xml", "Cool Tool"},
        {"https://a.com/snake_case/appcast.xml", "Snake_case"},
        {"https://a.com/MyApp.xml", "Myapp"},
        {"https://a.com/APPCAST.XML", "A"},
        {"https://a.com/Downloads/appcast.xml", "A"},
        {"https://a.com/appcasts/updates.xml", "A"},
        {"https://a.com/releases/feed.xml", "A"},
        {"https://www.acme.com/appcast.xml", "Acme"},
        {"https://myupdates.acme.com/appcast.xml", "Myacme"},
        {"https://updates.www.tool.io/sparkle.xml", "Tool"},
        {"https://releases.raycast.com/appcast.xml", "Raycast"},
        {"https://localhost/appcast.xml", "Localhost"},
        {"https://acme.com/", "Acme"},
        {"https://acme.com", "Acme"},
        {"https://www./appcast.xml", "App Feed"},
        {"https://a.com/-.xml", "A"},
        {"file:///Users/me/Downloads/appcast.xml", "App Feed"},
        {"file:///Users/me/My%20Tool/appcast.xml", "My Tool"},
        {"file:///Users/me/%C3%A9clair-app.xml", "\u00c9clair App"},
    };
    for (const auto& [text, expected] : rows) {
        const std::optional<URL> url = URL::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(FeedStore::inferAppName(*url), expected) << text;
    }
}

} // namespace
