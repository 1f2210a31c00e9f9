// The thirteen reference feeds, built once from constants.
#include "CastwardenKit/FamousFeedsCatalog.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace CastwardenKit::FamousFeedsCatalog {

namespace {

// The fields are views of string literals, which live for the whole program, so the views never
// dangle.
struct Row {
    std::string_view id;
    std::string_view name;
    std::string_view feedURL;
    std::string_view company;
    std::string_view notes;
};

// The array size fixes the number of rows at thirteen; listing more rows than that fails to
// compile. Each id must be text that UUID::fromString accepts, or build() aborts.
constexpr std::array<Row, 13> kRows = {{
    {"A1000001-0000-4000-8000-000000000001", "iTerm2", "https://iterm2.com/appcasts/final_modern.xml",
     "George Nachman",
     "Gold-standard indie appcast with thorough release notes, EdDSA signing, and version history."},
    {"A1000001-0000-4000-8000-000000000002", "NetNewsWire",
     "https://ranchero.com/downloads/netnewswire-release.xml", "Ranchero Software",
     "Clean, readable classic indie Mac appcast with crisp HTML release notes."},
    {"A1000001-0000-4000-8000-000000000003", "Ghostty", "https://release.files.ghostty.org/appcast.xml",
     "Mitchell Hashimoto", "Modern Sparkle 2 feed featuring rich release notes and EdDSA signatures."},
    {"A1000001-0000-4000-8000-000000000004", "Raycast", "https://releases.raycast.com/appcast.xml", "Raycast",
     "Polished commercial Mac launcher feed with styled release notes."},
    {"A1000001-0000-4000-8000-000000000005", "Cyberduck", "https://version.cyberduck.io/changelog.rss",
     "iterate GmbH", "Long-running Sparkle feed with extensive version history and clean changelogs."},
    {"A1000001-0000-4000-8000-000000000006", "IINA", "https://www.iina.io/appcast.xml", "IINA",
     "Popular open-source macOS media player with well-structured Sparkle updates."},
    {"A1000001-0000-4000-8000-000000000007", "Rectangle", "https://rectangleapp.com/downloads/updates.xml",
     "Ryan Hanson",
     "Minimal, super-clean indie utility appcast \u2014 great reference for concise release notes."},
    {"A1000001-0000-4000-8000-000000000008", "CotEditor", "https://coteditor.com/appcast.xml",
     "CotEditor Project",
     "Native Mac text editor with tidy Sparkle 2 metadata and external release note links."},
    {"A1000001-0000-4000-8000-000000000009", "Maccy",
     "https://raw.githubusercontent.com/p0deje/Maccy/master/appcast.xml", "Alex Rodionov",
     "Great example of a lightweight GitHub-hosted Sparkle appcast."},
    {"A1000001-0000-4000-8000-000000000010", "Latest", "https://max.codes/latest/update.xml", "Max Langer",
     "The open-source macOS Sparkle update checker's own Sparkle feed."},
    {"A1000001-0000-4000-8000-000000000011", "VLC (Apple Silicon)",
     "https://update.videolan.org/vlc/sparkle/vlc-arm64.xml", "VideoLAN",
     "Architecture-specific Sparkle feed with external release notes."},
    {"A1000001-0000-4000-8000-000000000012", "HandBrake", "https://handbrake.fr/appcast.x86_64.xml",
     "HandBrake Team", "Detailed multi-section changelog inside Sparkle's update feed."},
    {"A1000001-0000-4000-8000-000000000013", "Transmission", "https://transmissionbt.com/appcast.xml",
     "Transmission Project", "Classic Mac BitTorrent client using Sparkle with minimumSystemVersion tags."},
}};

// Turns each constant row into a TrackedApp, keeping the order of kRows. The views are copied into
// the app's own strings, so the result does not depend on the table.
std::vector<TrackedApp> build() {
    std::vector<TrackedApp> apps;
    // Reserving the thirteen slots up front means push_back never reallocates while the vector is
    // filled.
    apps.reserve(kRows.size());
    for (const Row& row : kRows) {
        const std::optional<UUID> id = UUID::fromString(row.id);
        if (!id)
            std::abort(); // the ids are constants of this file
        TrackedApp app;
        app.id = *id;
        app.name = row.name;
        app.feedURL = row.feedURL;
        // Every entry gets the same category, whatever its row says.
        app.category = FeedCategory::famous;
        app.company = row.company;
        app.notes = row.notes;
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace

const std::vector<TrackedApp>& defaultFamousApps() {
    // A function-local static: built by the first caller while any others wait.
    static const std::vector<TrackedApp> apps = build();
    // Every call returns a reference to the same vector, which lasts until the program exits.
    return apps;
}

} // namespace CastwardenKit::FamousFeedsCatalog
