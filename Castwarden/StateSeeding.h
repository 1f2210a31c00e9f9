// What tests and the capture mode put into a state directly, past the actions that normally do it.
#pragma once

#include "Castwarden/AppState.h"

#include <map>
#include <utility>
#include <vector>

namespace Castwarden {

// The only way in for values the window's own code never sets by hand: a load state, a selection
// without a load, a stored check result.
class StateSeeding {
public:
    static void setApps(AppState& state, std::vector<TrackedApp> apps) {
        if (state.m_library.m_apps == apps)
            return;
        state.m_library.m_apps = std::move(apps);
        emit state.m_library.appsChanged();
    }
    // Hooks into every later save of the session's store, to race another writer against it.
    static void setSaveTestSeam(LibrarySession& library, CastwardenKit::FeedStore::SaveTestSeam seam) {
        library.m_saveTestSeam = std::move(seam);
    }
    static void setFeedLoadState(AppState& state, const UUID& appID, FeedLoadState loadState) {
        state.m_library.setFeedLoadStates({{appID, std::move(loadState)}});
    }
    // Many at once, told as one change, as a refresh-all applies its results.
    static void setFeedLoadStates(AppState& state, const std::map<UUID, FeedLoadState>& loadStates) {
        std::vector<std::pair<UUID, FeedLoadState>> batch(loadStates.begin(), loadStates.end());
        state.m_library.setFeedLoadStates(std::move(batch));
    }
    static void setSelectedAppID(AppState& state, std::optional<UUID> appID) {
        state.m_window.setSelectedAppID(appID);
    }
    static void setReleaseIndex(AppState& state, const UUID& appID, int index) {
        state.m_window.setReleaseIndex(appID, index);
    }
    static void setStatusBanner(AppState& state, std::optional<QString> banner) {
        state.m_window.setStatusBanner(std::move(banner));
    }
    static void setLinkVerification(AppState& state, const QString& key, LibrarySession::LinkReport report) {
        state.m_library.m_linkReports.insert_or_assign(key, std::move(report));
        emit state.m_library.verificationsChanged();
    }
    static void setEdDSAResult(AppState& state, const QString& key, LibrarySession::EdDSAResult result) {
        state.m_library.m_eddsaResults.insert_or_assign(key, std::move(result));
        emit state.m_library.verificationsChanged();
    }
};

} // namespace Castwarden
