// The window's own state: setters that tell only on change, the sheet value, banner and alerts.
#include "Castwarden/state/WindowState.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace Castwarden {

namespace {

// How long a temporary banner stays, in milliseconds.
constexpr int bannerLifetimeMs = 3500;

// Returns whether the field changed, so each setter emits its signal only on a real change.
template <typename T> bool assignIfChanged(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

WindowState::WindowState(QObject* parent) : QObject(parent) {}

void WindowState::setWorkspaceMode(WorkspaceMode mode) {
    if (assignIfChanged(m_workspaceMode, mode))
        emit workspaceModeChanged();
}

void WindowState::setPreviewAppearance(PreviewAppearance appearance) {
    if (assignIfChanged(m_previewAppearance, appearance))
        emit previewAppearanceChanged();
}

void WindowState::setPreviewSize(SparkleWindowSize size) {
    if (assignIfChanged(m_previewSize, size))
        emit previewSizeChanged();
}

void WindowState::setShowInspector(bool show) {
    if (assignIfChanged(m_showInspector, show))
        emit showInspectorChanged();
}

void WindowState::setInspectorTab(InspectorTab tab) {
    if (assignIfChanged(m_inspectorTab, tab))
        emit inspectorTabChanged();
}

void WindowState::setEdDSAKeyOverride(const QString& key) {
    if (assignIfChanged(m_eddsaKeyOverride, key))
        emit eddsaKeyOverrideChanged();
}

void WindowState::setNotesSourceMode(NotesSourceMode mode) {
    if (assignIfChanged(m_notesSourceMode, mode))
        emit notesSourceModeChanged();
}

void WindowState::setCategoryFilter(CategoryFilter filter) {
    if (assignIfChanged(m_categoryFilter, filter))
        emit categoryFilterChanged();
}

void WindowState::setSearchText(const QString& text) {
    if (assignIfChanged(m_searchText, text))
        emit searchTextChanged();
}

void WindowState::requestSearchFocus() {
    // The count goes up on every request, so a view can tell a new request even when the focus is
    // already in the field.
    ++m_searchFocusRequests;
    emit searchFocusRequested();
}

void WindowState::setSelectedAppID(std::optional<CastwardenKit::UUID> id) {
    if (assignIfChanged(m_selectedAppID, id))
        emit selectionChanged();
}

void WindowState::setWatchingLocalFile(bool watching) {
    if (assignIfChanged(m_watchingLocalFile, watching))
        emit watchingLocalFileChanged();
}

int WindowState::storedReleaseIndex(const CastwardenKit::UUID& appID) const {
    const auto found = m_releaseIndexByAppID.find(appID);
    // An app without an entry reads as index 0.
    return found == m_releaseIndexByAppID.end() ? 0 : found->second;
}

void WindowState::setReleaseIndex(const CastwardenKit::UUID& appID, int index) {
    // A first entry always signals, even when it stores 0, which storedReleaseIndex already
    // reported.
    const auto [entry, inserted] = m_releaseIndexByAppID.try_emplace(appID, index);
    if (!inserted) {
        if (entry->second == index)
            return;
        entry->second = index;
    }
    emit releaseIndexesChanged({appID});
}

void WindowState::resetReleaseIndexes(const std::vector<CastwardenKit::UUID>& appIDs) {
    std::vector<CastwardenKit::UUID> changed;
    for (const CastwardenKit::UUID& appID : appIDs) {
        const auto [entry, inserted] = m_releaseIndexByAppID.try_emplace(appID, 0);
        // An absent id counts as changed even though it read as 0 before, since it now gets an
        // entry.
        if (inserted || entry->second != 0) {
            entry->second = 0;
            changed.push_back(appID);
        }
    }
    if (!changed.empty())
        emit releaseIndexesChanged(changed);
}

void WindowState::forgetApp(const CastwardenKit::UUID& appID) {
    if (m_releaseIndexByAppID.erase(appID) > 0)
        emit releaseIndexesChanged({appID});
}

bool WindowState::presentSheet(PresentedSheet sheet) {
    // While a sheet is shown, nothing changes. The result is true only when the shown sheet equals
    // the request in kind and app.
    if (m_presentedSheet)
        return *m_presentedSheet == sheet;
    m_presentedSheet = std::move(sheet);
    emit presentedSheetChanged();
    return true;
}

void WindowState::dismissSheet() {
    if (!m_presentedSheet)
        return;
    m_presentedSheet.reset();
    emit presentedSheetChanged();
}

void WindowState::setStatusBanner(std::optional<QString> banner) {
    if (assignIfChanged(m_statusBanner, std::move(banner)))
        emit statusBannerChanged();
}

void WindowState::showTemporaryBanner(const QString& text) {
    setStatusBanner(text);
    // Each banner clears only itself: a newer, different text outlives this timer.
    QTimer::singleShot(bannerLifetimeMs, Qt::PreciseTimer, this, [this, text] {
        // A timer clears the banner only if it still shows this text. Showing the same text twice
        // lets the first timer clear it early: "Saved" at 0 s and again at 2 s disappears at 3.5
        // s.
        if (m_statusBanner && *m_statusBanner == text)
            setStatusBanner(std::nullopt);
    });
}

void WindowState::raiseAlert(Alert alert) {
    // There is at most one alert of each kind, and a new one takes the place of the old.
    const auto found = std::find_if(m_alerts.begin(), m_alerts.end(),
                                    [&](const Alert& shown) { return shown.kind == alert.kind; });
    if (found != m_alerts.end()) {
        // An identical alert changes nothing and emits no signal.
        if (*found == alert)
            return;
        *found = std::move(alert);
    } else {
        m_alerts.push_back(std::move(alert));
    }
    emit alertsChanged();
}

void WindowState::dismissAlert(Alert::Kind kind) {
    // The signal goes out only when an alert of that kind was actually removed.
    if (std::erase_if(m_alerts, [kind](const Alert& alert) { return alert.kind == kind; }) > 0)
        emit alertsChanged();
}

} // namespace Castwarden
