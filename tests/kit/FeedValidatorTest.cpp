// The release audit rules: every outcome of every rule on small feeds built in code.
#include "CastwardenKit/FeedValidator.h"

#include "support/AuditSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <unordered_set>

namespace CastwardenKit {
// Google Test finds this overload by argument-dependent lookup, so it has to sit in the
// CastwardenKit namespace beside ValidationIssue. Failed EXPECT_EQ checks on issues then print all
// five fields instead of raw bytes.
void PrintTo(const ValidationIssue& issue, std::ostream* out) {
    *out << "{" << issue.id << ", " << rawValue(issue.severity) << ", " << issue.category << ", "
         << issue.title << ", " << issue.detail << "}";
}
} // namespace CastwardenKit

using namespace CastwardenKit;
using CastwardenTest::healthyFeed;
using CastwardenTest::healthyRelease;
using CastwardenTest::validEdSignature;

namespace {

// Keeps the ids in summary order, so a single vector comparison checks both which rules reported
// and the order in which validate ran them.
std::vector<std::string> idsOf(const FeedHealthSummary& summary) {
    std::vector<std::string> ids;
    for (const auto& issue : summary.issues)
        ids.push_back(issue.id);
    return ids;
}

// Returns the first issue with a matching id, or nullptr when no rule reported it. The pointer
// aims into summary.issues, so it is only valid while that summary is alive and unchanged;
// LocalBuildTable relies on this when it compares addresses.
const ValidationIssue* find(const FeedHealthSummary& summary, const std::string& id) {
    for (const auto& issue : summary.issues)
        if (issue.id == id)
            return &issue;
    return nullptr;
}

// Raw values are exact and case-sensitive: mixed case, a leading space and the empty string are
// all rejected. The declared order pass < warning < error is what lets overallSeverity pick the
// worst issue.
TEST(FeedValidatorTest, SeverityRawValuesAndOrder) {
    EXPECT_EQ(rawValue(ValidationSeverity::pass), "pass");
    EXPECT_EQ(rawValue(ValidationSeverity::warning), "warning");
    EXPECT_EQ(rawValue(ValidationSeverity::error), "error");
    EXPECT_EQ(validationSeverityFromRawValue("warning"), ValidationSeverity::warning);
    EXPECT_EQ(validationSeverityFromRawValue("Warning"), std::nullopt);
    EXPECT_EQ(validationSeverityFromRawValue(" pass"), std::nullopt);
    EXPECT_EQ(validationSeverityFromRawValue(""), std::nullopt);
    EXPECT_LT(ValidationSeverity::pass, ValidationSeverity::warning);
    EXPECT_LT(ValidationSeverity::warning, ValidationSeverity::error);
    // The severity hash is expected to equal the hash of its raw string, so a severity and its
    // text hash the same way.
    EXPECT_EQ(std::hash<ValidationSeverity>{}(ValidationSeverity::error),
              std::hash<std::string_view>{}("error"));
}

// A healthy feed yields ten pass issues, one per rule. It produces no "enclosure" issue, which
// only appears when the enclosure is missing, and no "local-compare" issue, which needs a tracked
// app.
TEST(FeedValidatorTest, HealthyFeedPassesEveryRuleInOrder) {
    const FeedHealthSummary summary = FeedValidator::validate(healthyFeed());
    EXPECT_EQ(idsOf(summary),
              (std::vector<std::string>{"feed-https", "feed-items", "unique-builds", "version-fields",
                                        "pubdate", "enclosure-https", "enclosure-length", "signature",
                                        "release-notes", "min-os"}));
    EXPECT_EQ(summary.passCount(), 10);
    EXPECT_EQ(summary.warningCount(), 0);
    EXPECT_EQ(summary.errorCount(), 0);
    EXPECT_EQ(summary.overallSeverity(), ValidationSeverity::pass);
    // The detail of the item-count rule comes from the channel title; the RuleCase row that clears
    // the title shows the fallback text.
    EXPECT_EQ(summary.issues[1], (ValidationIssue{"feed-items", ValidationSeverity::pass, "Structure",
                                                  "2 release items parsed", "Channel: Acme App"}));
    // The bullet separator is U+2022 between single spaces.
    EXPECT_EQ(summary.issues[3].detail, "Short version 2.1 \xE2\x80\xA2 Build 210");
}

// With zero items, validation ends after the item-count error. This happens even when a selected
// release is supplied, so that release is never audited.
TEST(FeedValidatorTest, EmptyFeedStopsAfterItemCount) {
    SparkleFeed feed = healthyFeed();
    feed.items.clear();
    const SparkleRelease selected = healthyRelease();
    const FeedHealthSummary summary = FeedValidator::validate(feed, &selected);
    // ASSERT stops here if more issues appeared, so issues[1] below is never read out of range.
    ASSERT_EQ(summary.issues.size(), 2u);
    EXPECT_EQ(summary.issues[0].id, "feed-https");
    EXPECT_EQ(summary.issues[1], (ValidationIssue{"feed-items", ValidationSeverity::error, "Structure",
                                                  "No release items in feed",
                                                  "The appcast channel contains zero <item> elements."}));
    EXPECT_EQ(summary.overallSeverity(), ValidationSeverity::error);

    // A bare path has no URL scheme, so the transport rule reports nothing and only the item-count
    // error remains.
    feed.sourceURL = "/Users/me/appcast.xml";
    EXPECT_EQ(idsOf(FeedValidator::validate(feed)), std::vector<std::string>{"feed-items"});
}

// One row per rule outcome. Each row mutates a fresh healthy feed and names the single issue id it
// checks, leaving every other issue unchecked.
struct RuleCase {
    const char* name;
    std::function<void(SparkleFeed&, SparkleRelease&)> change; // the release is the feed's first item
    std::string id;
    std::optional<ValidationSeverity> severity; // none: the rule adds no issue
    std::string category;
    std::string title;
    std::string detail;
};

// No selected release is passed, so every row depends on the default audit landing on
// feed.items[0] of the healthy feed.
TEST(FeedValidatorTest, RuleOutcomesTable) {
    const auto pass = ValidationSeverity::pass;
    const auto warning = ValidationSeverity::warning;
    const auto error = ValidationSeverity::error;
    // Copied into a local so the [&] lambdas below can capture it and append a trailing character.
    // Each such row expects whitespace to make the signature malformed rather than being trimmed
    // away.
    const std::string signature = validEdSignature();
    const RuleCase cases[] = {
        // Rule 1: feed transport.
        {"https feed", [](auto&, auto&) {}, "feed-https", pass, "Transport", "Feed served over HTTPS",
         "https://acme.com/appcast.xml"},
        {"HTTPS in capitals passes", [](auto& f, auto&) { f.sourceURL = "HTTPS://acme.com/a.xml"; },
         "feed-https", pass, "Transport", "Feed served over HTTPS", "HTTPS://acme.com/a.xml"},
        {"HTTP in capitals is lower-cased in the detail",
         [](auto& f, auto&) { f.sourceURL = "HTTP://acme.com/a.xml"; }, "feed-https", error, "Transport",
         "Feed URL does not use HTTPS",
         "App Transport Security and Sparkle 2 strongly require HTTPS for SUFeedURL (http:// detected)."},
        {"file URL is a local draft, path decoded",
         [](auto& f, auto&) { f.sourceURL = "file:///Users/me/My%20Drafts/appcast.xml"; }, "feed-https", pass,
         "Transport", "Local draft appcast (preview mode)",
         "Inspecting local file /Users/me/My Drafts/appcast.xml. Deploy over HTTPS when publishing."},
        {"bare path has no scheme", [](auto& f, auto&) { f.sourceURL = "/Users/me/appcast.xml"; },
         "feed-https", std::nullopt, "", "", ""},
        {"unparsable text has no scheme", [](auto& f, auto&) { f.sourceURL = "not a url"; }, "feed-https",
         std::nullopt, "", "", ""},
        // Rule 2: item count.
        {"one item is singular",
         [](auto& f, auto&) {
             // Resizing to one item keeps only the first release, which gives the singular title.
             // Clearing the title switches the detail to its fallback sentence.
             f.items.resize(1);
             f.channelTitle.clear();
         },
         "feed-items", pass, "Structure", "1 release item parsed", "Channel has no <title> element."},
        // Rule 4: version fields.
        {"short version only from the enclosure",
         [](auto&, auto& r) {
             // With the item's own short version gone, the rule is expected to fall back to the
             // enclosure attribute and still pass, reporting "2.1.0".
             r.shortVersionString.reset();
             r.enclosure->sparkleShortVersionString = "2.1.0";
         },
         "version-fields", pass, "Versioning", "Version metadata complete",
         "Short version 2.1.0 \xE2\x80\xA2 Build 210"},
        {"missing short version", [](auto&, auto& r) { r.shortVersionString = ""; }, "version-fields",
         warning, "Versioning", "Missing sparkle:shortVersionString",
         "Build version is 210, but sparkle:shortVersionString is missing. Sparkle uses it for display."},
        {"missing build", [](auto&, auto& r) { r.version.reset(); }, "version-fields", error, "Versioning",
         "Missing sparkle:version",
         "Sparkle compares CFBundleVersion against sparkle:version to detect updates."},
        // Rule 5: publication date.
        {"empty pubDate", [](auto&, auto& r) { r.pubDateRaw = ""; }, "pubdate", warning, "Metadata",
         "Missing <pubDate>",
         "Including an RFC 2822 <pubDate> is recommended for phased rollouts and update sorting."},
        {"unparsed pubDate",
         [](auto&, auto& r) {
             // The raw text stays present while the parsed date is cleared. An empty raw value
             // gives "Missing <pubDate>", but this case must give the non-standard-format warning
             // that quotes the raw text.
             r.pubDateRaw = "2026-12-01";
             r.pubDate.reset();
         },
         "pubdate", warning, "Metadata", "Non-standard pubDate format",
         "Could not parse '2026-12-01' as RFC 2822 (expected e.g. 'Tue, 01 Dec 2026 12:00:00 +0000')."},
        {"valid pubDate", [](auto&, auto&) {}, "pubdate", pass, "Metadata", "Valid publication date",
         "Tue, 01 Dec 2026 12:00:00 +0000"},
        // Rule 6: download group.
        {"no enclosure", [](auto&, auto& r) { r.enclosure.reset(); }, "enclosure", error, "Download",
         "Missing <enclosure> element",
         "Standard update items require an <enclosure> pointing to the update archive."},
        {"plain http enclosure", [](auto&, auto& r) { r.enclosure->url = "http://acme.com/a.zip"; },
         "enclosure-https", error, "Download", "Enclosure URL is not HTTPS",
         "Download URL 'http://acme.com/a.zip' should use HTTPS."},
        {"file enclosure is not https", [](auto&, auto& r) { r.enclosure->url = "file:///tmp/a.zip"; },
         "enclosure-https", error, "Download", "Enclosure URL is not HTTPS",
         "Download URL 'file:///tmp/a.zip' should use HTTPS."},
        {"empty enclosure url", [](auto&, auto& r) { r.enclosure->url = ""; }, "enclosure-https", error,
         "Download", "Enclosure URL is empty", "The <enclosure> element has no url attribute."},
        {"length in file style", [](auto&, auto&) {}, "enclosure-length", pass, "Download",
         "Enclosure file size present", "1.2 MB (1234567 bytes)"},
        {"zero length", [](auto&, auto& r) { r.enclosure->length = 0; }, "enclosure-length", warning,
         "Download", "Missing or zero enclosure length",
         "Provide exact byte size in the length attribute for accurate download progress."},
        {"negative length", [](auto&, auto& r) { r.enclosure->length = -5; }, "enclosure-length", warning,
         "Download", "Missing or zero enclosure length",
         "Provide exact byte size in the length attribute for accurate download progress."},
        {"no length", [](auto&, auto& r) { r.enclosure->length.reset(); }, "enclosure-length", warning,
         "Download", "Missing or zero enclosure length",
         "Provide exact byte size in the length attribute for accurate download progress."},
        {"valid signature", [](auto&, auto&) {}, "signature", pass, "Security",
         "Valid EdDSA (Ed25519) signature format",
         "64-byte Base64 sparkle:edSignature present (Sparkle 2 standard)."},
        {"signature with trailing newline",
         [&](auto&, auto& r) { r.enclosure->edSignature = signature + "\n"; }, "signature", error, "Security",
         "Malformed sparkle:edSignature",
         "sparkle:edSignature is present but does not decode to a valid 64-byte Ed25519 signature."},
        {"signature with trailing space", [&](auto&, auto& r) { r.enclosure->edSignature = signature + " "; },
         "signature", error, "Security", "Malformed sparkle:edSignature",
         "sparkle:edSignature is present but does not decode to a valid 64-byte Ed25519 signature."},
        {"signature of 32 bytes",
         [](auto&, auto& r) { r.enclosure->edSignature = std::string(43, 'A') + "="; }, "signature", error,
         "Security", "Malformed sparkle:edSignature",
         "sparkle:edSignature is present but does not decode to a valid 64-byte Ed25519 signature."},
        {"empty EdDSA with DSA",
         [](auto&, auto& r) {
             // An empty EdDSA string counts as absent, so the legacy DSA value alone decides the
             // outcome, which is a warning rather than an error.
             r.enclosure->edSignature = "";
             r.enclosure->dsaSignature = "MC0CFQ==";
         },
         "signature", warning, "Security", "Legacy DSA signature only",
         "Only sparkle:dsaSignature is present. Sparkle 2 deprecates DSA in favor of EdDSA "
         "(sparkle:edSignature)."},
        {"no signature at all",
         [](auto&, auto& r) {
             // A reset EdDSA value and an empty DSA string are both treated as missing, which
             // gives the error. The 32-byte row above works because 44 Base64 characters decode to
             // 32 bytes, not the required 64.
             r.enclosure->edSignature.reset();
             r.enclosure->dsaSignature = "";
         },
         "signature", error, "Security", "Missing cryptographic signature",
         "Neither sparkle:edSignature nor sparkle:dsaSignature is present on the enclosure."},
        // Rule 7: release notes.
        {"no notes at all",
         [](auto&, auto& r) {
             // Both values are whitespace only and the row expects that to count as no notes. In
             // contrast, the blank-link row further down shows that a whitespace link beside real
             // inline notes still reaches the HTTPS check and is quoted verbatim.
             r.descriptionHTML = "  \n";
             r.releaseNotesLink = " ";
         },
         "release-notes", warning, "Release Notes", "No release notes provided",
         "Neither <description> nor <sparkle:releaseNotesLink> is populated for this release."},
        {"https link wins over inline notes",
         [](auto&, auto& r) { r.releaseNotesLink = "https://acme.com/notes.html"; }, "release-notes", pass,
         "Release Notes", "External release notes link (HTTPS)", "https://acme.com/notes.html"},
        {"file notes link is not https",
         [](auto&, auto& r) {
             // The inline notes are removed so only the link remains. A file link gets a warning,
             // unlike a file enclosure URL, which is an error.
             r.descriptionHTML.reset();
             r.releaseNotesLink = "file:///tmp/notes.html";
         },
         "release-notes", warning, "Release Notes", "External release notes link is not HTTPS",
         "file:///tmp/notes.html"},
        {"blank link next to inline notes", [](auto&, auto& r) { r.releaseNotesLink = "  "; },
         "release-notes", warning, "Release Notes", "External release notes link is not HTTPS", "  "},
        {"inline markdown notes", [](auto&, auto& r) { r.descriptionFormat = ReleaseNotesFormat::markdown; },
         "release-notes", pass, "Release Notes", "Inline release notes provided", "Format: markdown"},
        // Rule 8: minimum macOS.
        {"minimum macOS set", [](auto&, auto&) {}, "min-os", pass, "Compatibility",
         "Minimum macOS version set", "macOS 13.0 or later"},
        {"minimum macOS empty", [](auto&, auto& r) { r.minimumSystemVersion = ""; }, "min-os", warning,
         "Compatibility", "Missing <sparkle:minimumSystemVersion>",
         "Specify minimum macOS version so older Macs don't get offered incompatible updates."},
    };
    // Each row starts from a new healthy feed, so one row's change never leaks into the next.
    // SCOPED_TRACE labels any failure with the row name.
    for (const RuleCase& row : cases) {
        SCOPED_TRACE(row.name);
        SparkleFeed feed = healthyFeed();
        // Passing feed.items[0] by reference lets release-level changes land inside the feed that
        // is then validated.
        row.change(feed, feed.items[0]);
        const FeedHealthSummary summary = FeedValidator::validate(feed);
        const ValidationIssue* issue = find(summary, row.id);
        // Rows without a severity check that the rule stayed silent, for example the transport
        // rule when the source has no scheme.
        if (!row.severity) {
            EXPECT_EQ(issue, nullptr);
            continue;
        }
        // An ASSERT inside the loop returns from the whole test, so a missing issue also skips
        // every later row.
        ASSERT_NE(issue, nullptr);
        EXPECT_EQ(*issue, (ValidationIssue{row.id, *row.severity, row.category, row.title, row.detail}));
    }
}

// An informational update without an enclosure skips the download group entirely: no enclosure,
// enclosure-https, enclosure-length or signature issue, leaving seven ids.
TEST(FeedValidatorTest, DownloadGroupCounts) {
    SparkleFeed feed = healthyFeed();
    feed.items[0].enclosure.reset();
    feed.items[0].isInformationalUpdate = true;
    std::vector<std::string> ids = idsOf(FeedValidator::validate(feed));
    EXPECT_EQ(ids, (std::vector<std::string>{"feed-https", "feed-items", "unique-builds", "version-fields",
                                             "pubdate", "release-notes", "min-os"}));

    // As a standard update, the same feed gets exactly one "enclosure" error in place of the three
    // download checks, so seven ids plus one gives eight.
    feed.items[0].isInformationalUpdate = false;
    ids = idsOf(FeedValidator::validate(feed));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "enclosure"), 1);
    EXPECT_EQ(ids.size(), 8u);
}

// healthyRelease("999") builds a release with build 999 that is not one of the feed's items. The
// summary reporting Build 999 shows that the selected release, not a feed item, is audited.
TEST(FeedValidatorTest, SelectedReleaseIsAuditedEvenOutsideTheFeed) {
    const SparkleFeed feed = healthyFeed();
    SparkleRelease outsider = healthyRelease("999");
    outsider.minimumSystemVersion.reset();
    const FeedHealthSummary summary = FeedValidator::validate(feed, &outsider);
    EXPECT_EQ(find(summary, "version-fields")->detail, "Short version 2.1 \xE2\x80\xA2 Build 999");
    // Removing the minimum system version only warns, and with no errors elsewhere the overall
    // severity is warning.
    EXPECT_EQ(find(summary, "min-os")->severity, ValidationSeverity::warning);
    EXPECT_EQ(summary.overallSeverity(), ValidationSeverity::warning);
    // The optional form audits the same release.
    EXPECT_EQ(FeedValidator::validate(feed, std::optional<SparkleRelease>(outsider)), summary);
}

// items replaces the feed's releases. repeated holds the expected duplicate builds joined by ", ",
// and none means the pass issue.
struct DuplicateCase {
    const char* name;
    std::function<void(std::vector<SparkleRelease>&)> items;
    std::optional<std::string> repeated; // none: pass
};

TEST(FeedValidatorTest, DuplicateBuildsTable) {
    // Builds one healthy release per build string, so rows differ only in the builds and the
    // fields they then change.
    auto releases = [](std::initializer_list<const char*> builds) {
        std::vector<SparkleRelease> items;
        for (const char* build : builds)
            items.push_back(healthyRelease(build));
        return items;
    };
    const DuplicateCase cases[] = {
        {"three of one build listed once",
         [&](auto& items) {
             // Three copies of one build are expected to be listed once, not once per extra copy.
             items = releases({"100", "100", "100"});
         },
         "100"},
        {"code-point order puts 10 before 9",
         [&](auto& items) {
             // Builds 9 and 10 both repeat, while 11 appears once and is not listed. They sort as
             // strings by code point, and '1' comes before '9', so "10, 9" is expected rather than
             // numeric order.
             items = releases({"9", "10", "9", "10", "11"});
         },
         "10, 9"},
        {"upper case before lower case",
         [&](auto& items) {
             // Build strings compare case-sensitively, so b and B are separate builds that each
             // repeat. 'B' sorts before 'b' by code point.
             items = releases({"b", "B", "b", "B"});
         },
         "B, b"},
        {"beta channel never meets no channel",
         [&](auto& items) {
             items = releases({"100", "100"});
             // Duplicates are only counted within one channel, so a beta item never clashes with
             // an item that has no channel.
             items[0].channel = "beta";
         },
         std::nullopt},
        {"no channel collides with channel named default",
         [&](auto& items) {
             items = releases({"100", "100"});
             // A missing channel is grouped with a channel literally named "default".
             items[0].channel = "default";
         },
         "100"},
        {"empty channel differs from no channel",
         [&](auto& items) {
             items = releases({"100", "100"});
             // An empty channel string is not mapped to "default", so it stays apart from the item
             // with no channel.
             items[0].channel = "";
         },
         std::nullopt},
        {"different operating systems",
         [&](auto& items) {
             items = releases({"100", "100"});
             // The operating system is part of the grouping, so the same build for different
             // systems is not a duplicate.
             items[0].os = "windows";
         },
         std::nullopt},
        {"macos spelled out collides with no os",
         [&](auto& items) {
             items = releases({"100", "100"});
             // An enclosure naming macos is expected to collide with an item naming no os, so an
             // absent os is grouped as macos.
             items[0].enclosure->sparkleOS = "macos";
         },
         "100"},
        {"empty enclosure os stays empty",
         [&](auto& items) {
             items = releases({"100", "100"});
             // An empty enclosure os is kept as an empty value and is not defaulted to macos, so
             // these two items stay apart.
             items[0].enclosure->sparkleOS = "";
         },
         std::nullopt},
        {"build from the enclosure takes part",
         [&](auto& items) {
             items = releases({"100", "100"});
             // With no item-level build, the enclosure's sparkleVersion is used, which makes this
             // item a second "100".
             items[1].version.reset();
             items[1].enclosure->sparkleVersion = "100";
         },
         "100"},
        {"items without build are skipped",
         [&](auto& items) {
             items = releases({"100", "100", "101"});
             // A reset build and an empty build are both skipped. This leaves 100 and 101 once
             // each, which passes.
             items[0].version.reset();
             items[1].version = "";
         },
         std::nullopt},
    };
    for (const DuplicateCase& row : cases) {
        SCOPED_TRACE(row.name);
        SparkleFeed feed = healthyFeed();
        row.items(feed.items);
        const FeedHealthSummary summary = FeedValidator::validate(feed);
        const ValidationIssue* issue = find(summary, "unique-builds");
        // The unique-builds issue is expected in every row, whether it passes or warns.
        ASSERT_NE(issue, nullptr);
        if (row.repeated)
            EXPECT_EQ(*issue, (ValidationIssue{"unique-builds", ValidationSeverity::warning, "Versioning",
                                               "Duplicate build versions detected",
                                               "Repeated sparkle:version values: " + *row.repeated + "."}));
        else
            EXPECT_EQ(*issue, (ValidationIssue{"unique-builds", ValidationSeverity::pass, "Versioning",
                                               "Unique build numbers",
                                               "No duplicate sparkle:version values found within the same "
                                               "channel."}));
    }
}

// localBuild and localShort fill the tracked app, and feedBuild replaces the first item's build.
// An empty severity means no local-compare issue.
struct LocalCase {
    const char* name;
    std::optional<std::string> localBuild;
    std::optional<std::string> localShort;
    std::optional<std::string> feedBuild;
    std::optional<ValidationSeverity> severity;
    std::string title;
    std::string detail;
};

TEST(FeedValidatorTest, LocalBuildTable) {
    // In the "same build" row, "0210" matches "210", so the comparison is not plain string
    // equality. The detail then quotes the local text, 0210. An empty local build still counts as
    // present and is reported as older.
    const LocalCase cases[] = {
        {"installed build older", "205", "2.0.5", "210", ValidationSeverity::warning,
         "Update available vs. installed app", "Installed build 205 (2.0.5) is older than feed build 210."},
        {"no local short version shows ?", "205", std::nullopt, "210", ValidationSeverity::warning,
         "Update available vs. installed app", "Installed build 205 (?) is older than feed build 210."},
        {"installed build newer", "211", "2.2", "210", ValidationSeverity::pass,
         "Installed app is newer than feed",
         "Local build 211 is ahead of published feed build 210 (dev/beta build)."},
        {"same build", "0210", "2.1", "210", ValidationSeverity::pass, "Installed app matches feed build",
         "Both local app and feed are on build 0210."},
        {"empty local build counts as present", "", std::nullopt, "210", ValidationSeverity::warning,
         "Update available vs. installed app", "Installed build  (?) is older than feed build 210."},
        {"no local build", std::nullopt, "2.1", "210", std::nullopt, "", ""},
        {"release without build", "205", "2.0.5", std::nullopt, std::nullopt, "", ""},
    };
    for (const LocalCase& row : cases) {
        SCOPED_TRACE(row.name);
        SparkleFeed feed = healthyFeed();
        // Assigning the optional directly also covers the nullopt row, which removes the
        // item-level build.
        feed.items[0].version = row.feedBuild;
        TrackedApp app;
        app.name = "Acme";
        app.localBuildVersion = row.localBuild;
        app.localShortVersion = row.localShort;
        // No selected release is given, so only the tracked app argument changes the outcome.
        const FeedHealthSummary summary = FeedValidator::validate(feed, nullptr, &app);
        const ValidationIssue* issue = find(summary, "local-compare");
        if (!row.severity) {
            EXPECT_EQ(issue, nullptr);
            continue;
        }
        ASSERT_NE(issue, nullptr);
        // The local comparison is expected to be the last issue, after all the feed rules.
        EXPECT_EQ(&summary.issues.back(), issue);
        EXPECT_EQ(*issue,
                  (ValidationIssue{"local-compare", *row.severity, "Local App", row.title, row.detail}));
    }
    // Passing a null app yields no local-compare issue at all.
    EXPECT_EQ(find(FeedValidator::validate(healthyFeed(), nullptr, nullptr), "local-compare"), nullptr);
}

// An empty summary counts as pass. Adding a warning and then an error raises the overall severity
// to the highest severity present.
TEST(FeedValidatorTest, SummaryCountsAndOverallSeverity) {
    FeedHealthSummary summary;
    EXPECT_EQ(summary.overallSeverity(), ValidationSeverity::pass);
    summary.issues.push_back({"a", ValidationSeverity::pass, "C", "t", "d"});
    summary.issues.push_back({"b", ValidationSeverity::warning, "C", "t", "d"});
    EXPECT_EQ(summary.overallSeverity(), ValidationSeverity::warning);
    summary.issues.push_back({"c", ValidationSeverity::error, "C", "t", "d"});
    EXPECT_EQ(summary.overallSeverity(), ValidationSeverity::error);
    // Each issue is counted under exactly one severity, so the three counts add up to the number
    // of issues.
    EXPECT_EQ(summary.passCount() + summary.warningCount() + summary.errorCount(), 3);

    // Every field takes part in equality and hashing.
    const ValidationIssue base{"a", ValidationSeverity::pass, "C", "t", "d"};
    // Only detail differs, so the equality check and the hash check both show that this last field
    // is compared and hashed.
    ValidationIssue changed = base;
    changed.detail = "e";
    EXPECT_NE(base, changed);
    EXPECT_NE(std::hash<ValidationIssue>{}(base), std::hash<ValidationIssue>{}(changed));
}

} // namespace
