// What one window shows: view modes, search, selection, the presented sheet, the banner and alerts.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace Castwarden {

// The sheets the window presents, one at a time.
enum class SheetKind { addFeed, editFeed, bulkImport, scanner, agent, selfUpdate };

struct PresentedSheet {
    SheetKind kind = SheetKind::addFeed;
    // The app the edit form is for; only with editFeed.
    std::optional<CastwardenKit::TrackedApp> app;

    static PresentedSheet of(SheetKind kind) { return {kind, std::nullopt}; }
    static PresentedSheet edit(CastwardenKit::TrackedApp app) {
        return {SheetKind::editFeed, std::move(app)};
    }
    bool operator==(const PresentedSheet&) const = default;
};

// A message that stays on screen until its cause is gone or the user dismisses it.
struct Alert {
    enum class Kind { saveFailed, storeKeptAside, storeConflict };
    Kind kind = Kind::saveFailed;
    QString text;
    bool operator==(const Alert&) const = default;
};

// Lives on the GUI thread. Every setter tells its signal only when the value changes.
class WindowState final : public QObject {
    Q_OBJECT

public:
    explicit WindowState(QObject* parent = nullptr);

    WorkspaceMode workspaceMode() const { return m_workspaceMode; }
    void setWorkspaceMode(WorkspaceMode mode);
    PreviewAppearance previewAppearance() const { return m_previewAppearance; }
    void setPreviewAppearance(PreviewAppearance appearance);
    SparkleWindowSize previewSize() const { return m_previewSize; }
    void setPreviewSize(SparkleWindowSize size);
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool show);
    InspectorTab inspectorTab() const { return m_inspectorTab; }
    void setInspectorTab(InspectorTab tab);
    // A public key pasted into the inspector, exactly as typed; the EdDSA check uses it for an app
    // without a key of its own. It lasts as long as the inspector that took it.
    const QString& eddsaKeyOverride() const { return m_eddsaKeyOverride; }
    void setEdDSAKeyOverride(const QString& key);
    NotesSourceMode notesSourceMode() const { return m_notesSourceMode; }
    void setNotesSourceMode(NotesSourceMode mode);
    CategoryFilter categoryFilter() const { return m_categoryFilter; }
    void setCategoryFilter(CategoryFilter filter);
    // Set through AppState::setSearchText, which also jumps to the first match.
    const QString& searchText() const { return m_searchText; }

    // Each request moves the focus to the search field, also when it is there already.
    void requestSearchFocus();
    int searchFocusRequests() const { return m_searchFocusRequests; }

    // --- Selection (changed through AppState, which also loads and watches) -------------------

    const std::optional<CastwardenKit::UUID>& selectedAppID() const { return m_selectedAppID; }
    // Whether the selected app's feed is a local file, watched for saves: the preview's live badge. It
    // follows the feed URL's kind, so it holds also while the file is missing and nothing is armed.
    bool isWatchingLocalFile() const { return m_watchingLocalFile; }
    // The release the window shows of an app's feed; 0 without an entry.
    int storedReleaseIndex(const CastwardenKit::UUID& appID) const;

    // --- Sheets -------------------------------------------------------------------------------

    const std::optional<PresentedSheet>& presentedSheet() const { return m_presentedSheet; }
    bool isPresenting(SheetKind kind) const { return m_presentedSheet && m_presentedSheet->kind == kind; }
    // The app of the edit sheet on screen; none while another sheet or none is presented.
    std::optional<CastwardenKit::TrackedApp> editingApp() const {
        return isPresenting(SheetKind::editFeed) ? m_presentedSheet->app : std::nullopt;
    }
    // A sheet asked for while another is on screen waits for nothing: the request is dropped, since the
    // window is blocked by the open sheet anyway. Returns whether the sheet is now the presented one.
    bool presentSheet(PresentedSheet sheet);
    void dismissSheet();

    // --- Banner and alerts --------------------------------------------------------------------

    const std::optional<QString>& statusBanner() const { return m_statusBanner; }
    // Shows the text and clears it 3.5 s later if the banner still shows that text.
    void showTemporaryBanner(const QString& text);
    const std::vector<Alert>& alerts() const { return m_alerts; }
    // Replaces the alert of the same kind, or adds it at the end.
    void raiseAlert(Alert alert);
    void dismissAlert(Alert::Kind kind);

signals:
    void workspaceModeChanged();
    void previewAppearanceChanged();
    void previewSizeChanged();
    void showInspectorChanged();
    void inspectorTabChanged();
    void eddsaKeyOverrideChanged();
    void notesSourceModeChanged();
    void categoryFilterChanged();
    void searchTextChanged();
    void searchFocusRequested();
    void selectionChanged();
    void watchingLocalFileChanged();
    // The shown release of these apps changed.
    void releaseIndexesChanged(const std::vector<CastwardenKit::UUID>& appIDs);
    void presentedSheetChanged();
    void statusBannerChanged();
    void alertsChanged();

public:
    // --- Set by the coordinator, which also loads, watches and jumps (views hold this state const) ---

    void setSearchText(const QString& text);
    void setSelectedAppID(std::optional<CastwardenKit::UUID> id);
    void setWatchingLocalFile(bool watching);
    void setReleaseIndex(const CastwardenKit::UUID& appID, int index);
    // Many at once, with one notification: a refresh-all shows every reloaded feed's newest release.
    void resetReleaseIndexes(const std::vector<CastwardenKit::UUID>& appIDs);
    void forgetApp(const CastwardenKit::UUID& appID);
    void setStatusBanner(std::optional<QString> banner);

private:
    WorkspaceMode m_workspaceMode = WorkspaceMode::preview;
    PreviewAppearance m_previewAppearance = PreviewAppearance::system;
    SparkleWindowSize m_previewSize = SparkleWindowSize::compact;
    bool m_showInspector = true;
    InspectorTab m_inspectorTab = InspectorTab::details;
    QString m_eddsaKeyOverride;
    NotesSourceMode m_notesSourceMode = NotesSourceMode::automatic;
    CategoryFilter m_categoryFilter = CategoryFilter::all;
    QString m_searchText;
    int m_searchFocusRequests = 0;
    std::optional<CastwardenKit::UUID> m_selectedAppID;
    bool m_watchingLocalFile = false;
    std::map<CastwardenKit::UUID, int> m_releaseIndexByAppID;
    std::optional<PresentedSheet> m_presentedSheet;
    std::optional<QString> m_statusBanner;
    std::vector<Alert> m_alerts;
};

} // namespace Castwarden
