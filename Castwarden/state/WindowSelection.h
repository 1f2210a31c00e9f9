// What a window shows of the library: the visible list, the selected app, its load state and shown release.
#pragma once

#include "Castwarden/state/FeedLoadState.h"
#include "Castwarden/state/LibrarySession.h"
#include "Castwarden/state/WindowState.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Castwarden {

// Read-only answers that need both the library and the window, for the views that show them. It holds
// references only, so it is as current as the two it reads; it changes neither.
class WindowSelection final {
public:
    WindowSelection(const LibrarySession& library, const WindowState& window)
        : m_library(library), m_window(window) {}

    const LibrarySession& library() const { return m_library; }
    const WindowState& window() const { return m_window; }
    bool isWatchingLocalFile() const { return m_window.isWatchingLocalFile(); }

    // The apps of one category filtered and ordered by the search query. Worked out once for each state
    // of the library and the search, and handed out by reference: the list and the apps it points to stay
    // valid until the library or the search changes.
    const std::vector<const CastwardenKit::TrackedApp*>&
    filteredApps(CastwardenKit::FeedCategory category) const;
    // The apps the sidebar lists for the current filter and search, My Apps before Famous; valid as above,
    // and until the filter changes.
    const std::vector<const CastwardenKit::TrackedApp*>& visibleApps() const;
    std::vector<CastwardenKit::UUID> visibleAppIDs() const;
    // The visible apps just above and below the selected one, null where there is none; valid as above.
    std::array<const CastwardenKit::TrackedApp*, 2> selectionNeighbours() const;

    const std::optional<CastwardenKit::UUID>& selectedAppID() const { return m_window.selectedAppID(); }
    std::optional<CastwardenKit::TrackedApp> selectedApp() const;
    FeedLoadState currentLoadState() const;
    int currentReleaseIndex() const;
    // The release shown; null unless the selected feed is loaded with items. Valid until its feed changes.
    const CastwardenKit::SparkleRelease* currentRelease() const;
    // The audit of the selected feed at the shown release; null unless loaded.
    const CastwardenKit::FeedHealthSummary* currentHealth() const;
    bool canGoOlder() const;
    bool canGoNewer() const;

    std::optional<QString> currentReleaseKey() const;
    const LibrarySession::LinkReport* currentLinkVerification() const;
    const LibrarySession::EdDSAResult* currentEdDSAResult() const;
    // The key the EdDSA check uses: the selected app's own when it has one, else the pasted one.
    QString eddsaVerificationKey() const;

private:
    using AppPointers = std::vector<const CastwardenKit::TrackedApp*>;
    // What a search compares, per app in stored order, for one revision of the library.
    struct SearchTexts {
        std::uint64_t revision = 0;
        bool valid = false;
        // Lower-cased name, company, feed URL and bundle id (empty when there is none).
        std::vector<std::array<std::string, 4>> fields;
        // The place of each app's name in name order; equal names share a place.
        std::vector<std::size_t> nameRank;
    };
    struct CachedList {
        std::uint64_t revision = 0;
        QString search;
        CategoryFilter filter = CategoryFilter::all;
        bool valid = false;
        AppPointers apps;
        bool isFor(std::uint64_t currentRevision, const QString& currentSearch,
                   CategoryFilter currentFilter) const {
            return valid && revision == currentRevision && search == currentSearch && filter == currentFilter;
        }
    };
    const SearchTexts& searchTexts() const;
    AppPointers computeFilteredApps(CastwardenKit::FeedCategory category) const;

    const LibrarySession& m_library;
    const WindowState& m_window;
    mutable SearchTexts m_searchTexts;
    mutable std::array<CachedList, 2> m_filtered;
    mutable CachedList m_visible;
};

} // namespace Castwarden
