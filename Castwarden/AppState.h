// The window's model: the library session and the window state, and the actions that need both.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/state/FeedLoadState.h"
#include "Castwarden/state/LibrarySession.h"
#include "Castwarden/state/LocalFileWatcher.h"
#include "Castwarden/state/WindowSelection.h"
#include "Castwarden/state/WindowState.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"
#include "CastwardenKit/VerificationResults.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace Castwarden {

class CommandTable;

using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

// Lives on the GUI thread. What the library knows (apps, loads, checks, health) is `library()`'s; what
// the window shows (modes, search, selection, sheet, banner) is `window()`'s. Views listen to the signals
// of the two, which say what changed; this object carries out the actions that touch both, such as
// selecting an app (the window shows it, the library loads it, the draft watcher follows it).
class AppState final : public QObject {
    Q_OBJECT

public:
    using EphemeralApps = LibrarySession::InMemory;

    // The window's instance over the default store file.
    explicit AppState(QObject* parent = nullptr);
    // The same over the store file at `storePath` (a local path).
    explicit AppState(const QString& storePath, QObject* parent = nullptr);
    // The same, with the read of that store begun before (LibrarySession::startReadingStore).
    AppState(const QString& storePath, LibrarySession::StoreReading reading, QObject* parent = nullptr);
    // Where the window's library is kept.
    static QString defaultStorePath();
    // The capture mode's library: never reads or writes the store.
    explicit AppState(EphemeralApps ephemeral, QObject* parent = nullptr);
    ~AppState() override;

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    LibrarySession& library() { return m_library; }
    const LibrarySession& library() const { return m_library; }
    WindowState& window() { return m_window; }
    const WindowState& window() const { return m_window; }
    // The read side for views that show both the library and the window.
    const WindowSelection& selection() const { return m_selection; }
    // Every command of the window, with its effect on this state; made on first use and owned here.
    CommandTable& commands();

    const std::vector<TrackedApp>& apps() const { return m_library.apps(); }
    FeedLoadState feedLoadState(const UUID& appID) const { return m_library.feedLoadState(appID); }
    void showTemporaryBanner(const QString& text) { m_window.showTemporaryBanner(text); }

    // --- Search and the visible list ---------------------------------------------------------

    // Stores the text and, when it is not blank, selects the first visible match.
    void setSearchText(const QString& text);
    // Valid until the library or the search (or, for the visible list, the filter) changes.
    const std::vector<const TrackedApp*>& filteredApps(CastwardenKit::FeedCategory category) const {
        return m_selection.filteredApps(category);
    }
    const std::vector<const TrackedApp*>& visibleApps() const { return m_selection.visibleApps(); }
    std::vector<UUID> visibleAppIDs() const { return m_selection.visibleAppIDs(); }

    // --- Selection and release navigation ----------------------------------------------------

    const std::optional<UUID>& selectedAppID() const { return m_window.selectedAppID(); }
    // Shows the app, sets the notes source to automatic, points the draft watcher at it and loads its feed
    // when it has none yet.
    void selectApp(const TrackedApp& app);
    std::optional<TrackedApp> selectedApp() const { return m_selection.selectedApp(); }
    FeedLoadState currentLoadState() const { return m_selection.currentLoadState(); }
    int currentReleaseIndex() const { return m_selection.currentReleaseIndex(); }
    const CastwardenKit::SparkleRelease* currentRelease() const { return m_selection.currentRelease(); }
    const CastwardenKit::FeedHealthSummary* currentHealth() const { return m_selection.currentHealth(); }
    bool canGoOlder() const { return m_selection.canGoOlder(); }
    bool canGoNewer() const { return m_selection.canGoNewer(); }
    void goOlder();
    void goNewer();
    void selectRelease(int index);

    static QString releaseKey(const UUID& appID, const std::string& releaseID) {
        return LibrarySession::releaseKey(appID, releaseID);
    }
    std::optional<QString> currentReleaseKey() const { return m_selection.currentReleaseKey(); }
    const LibrarySession::LinkReport* currentLinkVerification() const {
        return m_selection.currentLinkVerification();
    }
    const LibrarySession::EdDSAResult* currentEdDSAResult() const { return m_selection.currentEdDSAResult(); }

    // --- Loading, refresh and hot reload -----------------------------------------------------

    QFuture<void> loadFeed(const UUID& appID, bool force) { return m_library.loadFeed(appID, force); }
    // Reads ahead the local feeds of the apps listed next to the selected one, so that a step to either
    // shows it at once; nothing shown changes.
    void readAheadNextToSelection();
    void refreshSelected();
    // Reloads the visible apps' feeds; requests during a running refresh are absorbed.
    void refreshAllVisible();
    // Watches the app's local draft (or nothing); the LIVE badge shows for any app whose feed is a
    // local file, also one that is missing and so cannot be watched.
    void updateLocalFileWatcher(const std::optional<TrackedApp>& app);
    bool isWatchingLocalFile() const { return m_window.isWatchingLocalFile(); }
    const LocalFileWatcher& localFileWatcher() const { return m_localFileWatcher; }

    // --- Live verification -------------------------------------------------------------------

    // Also while a check runs: each check keeps its own result, and the running state ends with the last.
    void verifyCurrentReleaseLinks();
    void verifyCurrentReleaseEdDSA(const std::optional<QString>& publicKeyOverride = std::nullopt);

    // --- Library editing ---------------------------------------------------------------------

    // Merges by trimmed, lower-cased feed URL; returns how many entries were appended; selects the first.
    int importApps(const std::vector<TrackedApp>& incoming);
    void addOrUpdateApp(const TrackedApp& app);
    void deleteApp(const TrackedApp& app);
    void moveApp(const TrackedApp& app, CastwardenKit::FeedCategory category);
    void restoreFamousDefaults();

    // --- Reports and drafts ------------------------------------------------------------------

    struct Report {
        // None when there is nothing to copy; the banner then says why.
        std::optional<QString> text;
        QString banner;
    };
    // The Markdown brief or the JSON audit of the shown release.
    Report currentReportForAI(bool asJSON) const;
    // The JSON array of the visible loaded apps' audits at their first release.
    Report allAppsReportForAI() const;
    // Tracks the local file as a draft (or finds its entry), shows and reloads it, and watches it.
    void openLocalAppcastFile(const QUrl& url);

private:
    friend class StateSeeding;

    void bindParts();
    void selectStartupApp();
    void autoJumpToFirstMatchIfNeeded();
    // Selects without loading; the caller loads.
    void showApp(const TrackedApp& app);
    void showSaveError();
    void wireCommands(CommandTable& table);

    LibrarySession m_library;
    WindowState m_window;
    LocalFileWatcher m_localFileWatcher;
    WindowSelection m_selection{m_library, m_window};
    CommandTable* m_commands = nullptr;
};

} // namespace Castwarden
