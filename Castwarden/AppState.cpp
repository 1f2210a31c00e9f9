// The window's model: search, selection and release navigation, loading and the draft watcher.
#include "Castwarden/AppState.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace Castwarden {

using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;

// --- Construction ---------------------------------------------------------------------------------

AppState::AppState(QObject* parent) : AppState(defaultStorePath(), parent) {}

// The one-argument constructor passes this path on, so the window's library is kept at the store's
// default file URL as a local path.
QString AppState::defaultStorePath() {
    return toQString(CastwardenKit::FeedStore::defaultFileURL().path());
}

// Passes a default-constructed StoreReading on, so the three-argument constructor does all the
// setup for both.
AppState::AppState(const QString& storePath, QObject* parent)
    : AppState(storePath, LibrarySession::StoreReading(), parent) {}

AppState::AppState(const QString& storePath, LibrarySession::StoreReading reading, QObject* parent)
    : QObject(parent), m_library(storePath, std::move(reading)) {
    // The connections are made before anything else, so notices, reloads and save errors that the
    // library reports from now on reach the window.
    bindParts();
    // Only sets the selected ID. It does not load a feed, read ahead or start the draft watcher
    // the way selectApp does.
    selectStartupApp();
    // Before the user wonders why every feed is a built-in one.
    if (const std::optional<QString>& keptAside = m_library.keptAsideStorePath())
        m_window.raiseAlert({Alert::Kind::storeKeptAside,
                             QStringLiteral("Your library file could not be read. It was kept aside as ") +
                                 *keptAside +
                                 QStringLiteral(", and the built-in famous feeds stand in for it.")});
}

// Capture mode has no startup preference for My Apps and no kept-aside alert. The front app is
// selected if there is one; otherwise nothing is selected.
AppState::AppState(EphemeralApps ephemeral, QObject* parent)
    : QObject(parent), m_library(std::move(ephemeral)) {
    bindParts();
    if (!m_library.apps().empty())
        m_window.setSelectedAppID(m_library.apps().front().id);
}

AppState::~AppState() = default;

void AppState::bindParts() {
    // Lambdas and member slots have the window or this object as their context, so each connection
    // ends when that receiver is destroyed.
    connect(&m_library, &LibrarySession::notice, &m_window, &WindowState::showTemporaryBanner);
    // A reloaded feed shows its newest release.
    connect(&m_library, &LibrarySession::feedsReloaded, &m_window, &WindowState::resetReleaseIndexes);
    // One slot for both directions: it reads saveError() again on every change, raising the alert
    // while an error is set and dismissing it once the error is gone.
    connect(&m_library, &LibrarySession::saveErrorChanged, this, &AppState::showSaveError);
    connect(&m_library, &LibrarySession::storeConflictKeptAside, &m_window, [this](const QString& path) {
        m_window.raiseAlert(
            {Alert::Kind::storeConflict,
             QStringLiteral("Another window or program changed the same apps in your library as "
                            "this window. Its version was kept aside as ") +
                 path +
                 QStringLiteral(", and this window's changes to those apps were saved; its other "
                                "changes were kept.")});
    });
    connect(&m_library, &LibrarySession::storeDamageKeptAside, &m_window, [this](const QString& path) {
        m_window.raiseAlert({Alert::Kind::storeKeptAside,
                             QStringLiteral("Your library file had been damaged. It was kept aside as ") +
                                 path + QStringLiteral(", and your library was saved in its place.")});
    });
}

// Prefers the first app in the My Apps category and falls back to the first app of any category.
// An empty library leaves the selection unset.
void AppState::selectStartupApp() {
    const std::vector<TrackedApp>& apps = m_library.apps();
    const auto mine = std::find_if(
        apps.begin(), apps.end(), [](const TrackedApp& app) { return app.category == FeedCategory::myApps; });
    if (mine != apps.end())
        m_window.setSelectedAppID(mine->id);
    else if (!apps.empty())
        m_window.setSelectedAppID(apps.front().id);
}

void AppState::showSaveError() {
    if (const std::optional<QString>& error = m_library.saveError()) {
        // The reason is a system's text, with or without a full stop of its own.
        QString reason = error->trimmed();
        // Only a trailing '.', '!' or '?' counts as a stop, and the text is trimmed first so
        // trailing spaces don't hide one. For example, "Disk full " becomes "Disk full." and
        // "Access denied!" stays as it is, so the message reads "...: Disk full. Your changes...".
        if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')) &&
            !reason.endsWith(QLatin1Char('?')))
            reason += QLatin1Char('.');
        m_window.raiseAlert({Alert::Kind::saveFailed,
                             QStringLiteral("Could not save your library to %1: %2 Your changes are kept and "
                                            "saved again with the next change.")
                                 .arg(m_library.storePath(), reason)});
    } else
        m_window.dismissAlert(Alert::Kind::saveFailed);
}

// --- Search and the visible list ----------------------------------------------------------------

void AppState::setSearchText(const QString& text) {
    m_window.setSearchText(text);
    autoJumpToFirstMatchIfNeeded();
}

// A blank search never jumps, and neither does an empty visible list. When the first match is
// already selected, nothing is reselected, so typing more letters doesn't restart the notes mode
// or the watcher each time.
void AppState::autoJumpToFirstMatchIfNeeded() {
    if (CastwardenKit::Text::isBlank(toStdString(m_window.searchText())))
        return;
    const std::vector<const TrackedApp*>& visible = visibleApps();
    if (visible.empty())
        return;
    if (!selectedAppID() || visible.front()->id != *selectedAppID()) {
        // A copy: selecting may change what the list points to.
        const TrackedApp first = *visible.front();
        selectApp(first);
    }
}

// --- Selection and release navigation -----------------------------------------------------------

void AppState::showApp(const TrackedApp& app) {
    // Resetting the notes source and moving the watcher happen on every show, so a draft watch
    // never stays on the app that was shown before.
    m_window.setSelectedAppID(app.id);
    m_window.setNotesSourceMode(NotesSourceMode::automatic);
    updateLocalFileWatcher(app);
}

void AppState::selectApp(const TrackedApp& app) {
    showApp(app);
    // A feed is fetched unforced only when its state is idle. An app that is loading, loaded or
    // failed is not fetched again just because it is selected again.
    if (m_library.feedLoadState(app.id).isIdle())
        m_library.loadFeed(app.id, false);
    // Runs after the new ID is set, so the neighbours are the ones next to the new selection.
    readAheadNextToSelection();
}

void AppState::readAheadNextToSelection() {
    std::vector<UUID> next;
    // Null entries are skipped, so fewer than two IDs may be passed on.
    for (const TrackedApp* neighbour : m_selection.selectionNeighbours())
        if (neighbour)
            next.push_back(neighbour->id);
    m_library.readAheadLocalFeeds(next);
}

void AppState::goOlder() {
    // Index 0 is the newest release, so going older adds one. For example, index 2 becomes 3 when
    // canGoOlder allows it.
    if (!selectedAppID() || !canGoOlder())
        return;
    m_window.setReleaseIndex(*selectedAppID(), currentReleaseIndex() + 1);
    m_window.setNotesSourceMode(NotesSourceMode::automatic);
}

void AppState::goNewer() {
    // Checks the index directly rather than canGoNewer. At index 0, or when there is no selection,
    // nothing changes.
    if (!selectedAppID() || currentReleaseIndex() <= 0)
        return;
    m_window.setReleaseIndex(*selectedAppID(), currentReleaseIndex() - 1);
    m_window.setNotesSourceMode(NotesSourceMode::automatic);
}

void AppState::selectRelease(int index) {
    if (!selectedAppID())
        return;
    const FeedLoadState state = currentLoadState();
    // The index must be within [0, items.size()). With 3 releases, 0 to 2 are accepted, while 3 or
    // −1 are ignored. A feed that is not loaded rejects every index.
    if (!state.isLoaded() || index < 0 || static_cast<std::size_t>(index) >= state.feed()->items.size())
        return;
    m_window.setReleaseIndex(*selectedAppID(), index);
    m_window.setNotesSourceMode(NotesSourceMode::automatic);
}

// --- Loading, refresh and hot reload ------------------------------------------------------------

void AppState::refreshSelected() {
    // Forced, so the selected feed is fetched again even when it is already loaded.
    if (selectedAppID())
        m_library.loadFeed(*selectedAppID(), true);
}

void AppState::refreshAllVisible() {
    // Only the IDs in the visible list are refreshed, so apps hidden by the search or the category
    // filter are left as they are.
    m_library.refreshAll(visibleAppIDs());
}

void AppState::updateLocalFileWatcher(const std::optional<TrackedApp>& app) {
    const std::optional<CastwardenKit::URL> url =
        app ? CastwardenKit::URL::parse(app->feedURL) : std::optional<CastwardenKit::URL>();
    // The LIVE flag follows the URL alone, before any watch is tried. A file URL whose file cannot
    // be watched still shows the badge.
    m_window.setWatchingLocalFile(url && url->isFileURL());
    // A missing app, text that does not parse as a URL and a non-file URL all stop any earlier
    // watch.
    if (!url || !url->isFileURL()) {
        m_localFileWatcher.stop();
        return;
    }
    const QString path = toQString(url->path());
    // The callback can outlive this object, so it holds a guarded pointer and checks it before
    // touching any member.
    const QPointer<AppState> self(this);
    // These values are copied into the callbacks because `app` is a reference the caller owns and
    // may be gone when a save fires.
    const UUID appID = app->id;
    const std::string feedURL = app->feedURL;
    const QString fileName = toQString(url->lastPathComponent());
    m_localFileWatcher.start(path, [self, appID, feedURL, fileName] {
        if (!self)
            return;
        // A watch left over from another feed URL of the same app reloads nothing.
        const TrackedApp* current = self->m_library.app(appID);
        if (!current || current->feedURL != feedURL)
            return;
        // The continuation runs in this object's context and checks the guard again, because the
        // load may finish after the object is destroyed.
        self->m_library.loadFeed(appID, true).then(self.data(), [self, appID, feedURL, fileName] {
            // An app deleted or pointed elsewhere meanwhile gets no banner about a reload it no longer has.
            const TrackedApp* reloaded = self ? self->m_library.app(appID) : nullptr;
            if (reloaded && reloaded->feedURL == feedURL)
                self->showTemporaryBanner(QStringLiteral("Reloaded ") + fileName +
                                          QStringLiteral(" after file save."));
        });
    });
    // Starting the watch can fail, for example when the file is missing. The banner then gives the
    // watcher's last error, and the LIVE flag stays set.
    if (!m_localFileWatcher.isArmed())
        showTemporaryBanner(
            QStringLiteral("Cannot watch %1 for changes: %2").arg(fileName, m_localFileWatcher.lastError()));
}

} // namespace Castwarden
