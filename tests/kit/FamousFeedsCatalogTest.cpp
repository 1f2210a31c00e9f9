// Tests of the built-in famous-feeds catalogue.
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/support/URL.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace CastwardenKit;

namespace {

// First in the file so that it is the first use: every thread must see the one list.
TEST(FamousFeedsCatalog, FirstUseFromManyThreadsBuildsOneList) {
    std::vector<const std::vector<TrackedApp>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &FamousFeedsCatalog::defaultFamousApps(); });
    // Joining every thread before the checks makes sure each slot has been written, so the reads
    // below never overlap a write.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto* list : seen) {
        // Comparing addresses rather than contents is what shows every thread got the one list
        // object.
        EXPECT_EQ(list, seen.front());
        // 13 is the number of rows the next test lists.
        EXPECT_EQ(list->size(), 13u);
    }
}

TEST(FamousFeedsCatalog, EntriesMatchTheTableInOrder) {
    struct Row {
        const char* id;
        const char* name;
        const char* company;
        const char* feedURL;
    };
    // The expected catalogue, row for row in the order the list must keep; the ids differ only in
    // their last digits.
    const std::vector<Row> rows = {
        {"A1000001-0000-4000-8000-000000000001", "iTerm2", "George Nachman",
         "https://iterm2.com/appcasts/final_modern.xml"},
        {"A1000001-0000-4000-8000-000000000002", "NetNewsWire", "Ranchero Software",
         "https://ranchero.com/downloads/netnewswire-release.xml"},
        {"A1000001-0000-4000-8000-000000000003", "Ghostty", "Mitchell Hashimoto",
         "https://release.files.ghostty.org/appcast.xml"},
        {"A1000001-0000-4000-8000-000000000004", "Raycast", "Raycast",
         "https://releases.raycast.com/appcast.xml"},
        {"A1000001-0000-4000-8000-000000000005", "Cyberduck", "iterate GmbH",
         "https://version.cyberduck.io/changelog.rss"},
        {"A1000001-0000-4000-8000-000000000006", "IINA", "IINA", "https://www.iina.io/appcast.xml"},
        {"A1000001-0000-4000-8000-000000000007", "Rectangle", "Ryan Hanson",
         "https://rectangleapp.com/downloads/updates.xml"},
        {"A1000001-0000-4000-8000-000000000008", "CotEditor", "CotEditor Project",
         "https://coteditor.com/appcast.xml"},
        {"A1000001-0000-4000-8000-000000000009", "Maccy", "Alex Rodionov",
         "https://raw.githubusercontent.com/p0deje/Maccy/master/appcast.xml"},
        {"A1000001-0000-4000-8000-000000000010", "Latest", "Max Langer",
         "https://max.codes/latest/update.xml"},
        {"A1000001-0000-4000-8000-000000000011", "VLC (Apple Silicon)", "VideoLAN",
         "https://update.videolan.org/vlc/sparkle/vlc-arm64.xml"},
        {"A1000001-0000-4000-8000-000000000012", "HandBrake", "HandBrake Team",
         "https://handbrake.fr/appcast.x86_64.xml"},
        {"A1000001-0000-4000-8000-000000000013", "Transmission", "Transmission Project",
         "https://transmissionbt.com/appcast.xml"},
    };
    const std::vector<TrackedApp>& apps = FamousFeedsCatalog::defaultFamousApps();
    // ASSERT rather than EXPECT stops the test before apps[i] is read past its end when the counts
    // differ.
    ASSERT_EQ(apps.size(), rows.size());
    std::set<UUID> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TrackedApp& app = apps[i];
        EXPECT_EQ(app.id.uuidString(), rows[i].id);
        EXPECT_EQ(app.name, rows[i].name);
        EXPECT_EQ(app.company, rows[i].company);
        EXPECT_EQ(app.feedURL, rows[i].feedURL);
        EXPECT_EQ(app.category, FeedCategory::famous) << app.name;
        EXPECT_FALSE(app.notes.empty()) << app.name;
        // Catalogue entries carry no local install data and no signing key, so each of these
        // optional fields must be empty.
        EXPECT_FALSE(app.bundleIdentifier || app.localAppPath || app.localShortVersion ||
                     app.localBuildVersion || app.publicEDKey)
            << app.name;
        // Each feed URL must parse and use https; the scheme is compared in lower case, so its
        // case in the table does not matter.
        const std::optional<URL> url = URL::parse(app.feedURL);
        ASSERT_TRUE(url) << app.feedURL;
        EXPECT_EQ(url->lowercasedScheme(), "https");
        ids.insert(app.id);
    }
    // The set holds as many ids as there are rows only if no two entries share an id.
    EXPECT_EQ(ids.size(), rows.size());
}

TEST(FamousFeedsCatalog, NotesKeepTheirExactCharacters) {
    const std::vector<TrackedApp>& apps = FamousFeedsCatalog::defaultFamousApps();
    // Index 6 is the seventh row of the table, Rectangle.
    const std::string& rectangle = apps[6].notes;
    EXPECT_EQ(rectangle,
              "Minimal, super-clean indie utility appcast \u2014 great reference for concise release notes.");
    // The text has 87 characters, but the em dash takes three bytes in UTF-8, giving 89, so this
    // checks the dash is kept as those bytes.
    EXPECT_EQ(rectangle.size(), 89u);
    EXPECT_EQ(apps[9].notes, "The open-source macOS Sparkle update checker's own Sparkle feed.");
    EXPECT_EQ(apps[11].notes, "Detailed multi-section changelog inside Sparkle's update feed.");
    EXPECT_EQ(apps[0].notes,
              "Gold-standard indie appcast with thorough release notes, EdDSA signing, and version history.");
    EXPECT_EQ(apps[12].notes, "Classic Mac BitTorrent client using Sparkle with minimumSystemVersion tags.");
}

TEST(FamousFeedsCatalog, EveryReadGivesTheSameValues) {
    // A copy taken by value; renaming its first entry must leave the catalogue itself untouched.
    std::vector<TrackedApp> copy = FamousFeedsCatalog::defaultFamousApps();
    copy[0].name = "changed";
    EXPECT_EQ(FamousFeedsCatalog::defaultFamousApps()[0].name, "iTerm2");
    // Repeated calls hand back the same object, not a fresh list each time.
    EXPECT_EQ(&FamousFeedsCatalog::defaultFamousApps(), &FamousFeedsCatalog::defaultFamousApps());
}

} // namespace
