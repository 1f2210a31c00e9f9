// The main window's content: sidebar, preview or dashboard, toolbar, file drop, banner and sheets.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/state/WindowState.h"
#include "Castwarden/ui/KeyboardOrder.h"
#include "Castwarden/ui/SegmentedControl.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <optional>

class QAction;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace Castwarden {

class AlertBar;
class AppState;
class CommandTable;
class DashboardView;
class InspectorPane;
class SidebarView;
class SparklePreviewPane;

namespace UI {
class SegmentedControl;
}

class DropOverlay;
class StatusBannerView;

// Tab and Shift+Tab walk the window's stops in layout order (UI::KeyboardOrder), whatever the notes
// view or any other pane makes later; its columns, the toolbar and the inspector are the panes a
// control that goes leaves the focus in.
class ContentView final : public Castwarden::UI::KeyboardOrdered<QMainWindow> {
    Q_OBJECT

public:
    static constexpr int sidebarMinimumWidth = 230;
    static constexpr int sidebarIdealWidth = 265;
    static constexpr int sidebarMaximumWidth = 340;
    static constexpr int previewMinimumWidth = 520;
    static constexpr int inspectorMinimumWidth = 280;
    static constexpr int inspectorIdealWidth = 335;
    static constexpr int inspectorMaximumWidth = 450;
    // The window is never smaller than this, and grows past it to hold every shown column at its
    // minimum width.
    static constexpr int windowMinimumWidth = 980;
    static constexpr int windowMinimumHeight = 620;

    explicit ContentView(AppState& state, QWidget* parent = nullptr);
    ~ContentView() override;

    AppState& state() const { return m_state; }

    // Hands the first local file URL among `urls` to the state as a draft; false when there is none.
    bool handleFileDrop(const QList<QUrl>& urls);
    bool isDropTargeted() const { return m_isDropTargeted; }

    // The sheet on screen, if any, and which one it is.
    QDialog* currentSheet() const { return m_currentSheet.data(); }
    std::optional<SheetKind> currentSheetKind() const {
        return m_shownSheet ? std::optional<SheetKind>(m_shownSheet->kind) : std::nullopt;
    }

    // The toolbar item of the Inspector command (shown only in the preview), for tests.
    QAction* inspectorAction() const { return m_inspectorAction; }
    QToolBar* toolbar() const { return m_toolbar; }

    // Shows the dashboard the first time it is needed, so start-up does not build it.
    DashboardView* dashboardView();

    // The files of a drag the window takes: local file URLs, in order.
    static QList<QUrl> fileURLs(const QList<QUrl>& urls);
    // The preview pane's choices, into the window state and the coordinator.
    static void connectPreview(SparklePreviewPane& preview, AppState& state);

    // What the sidebar's and the dashboard's intents do to the state.
    static void connectSidebar(SidebarView& sidebar, AppState& state);
    static void connectDashboard(DashboardView& dashboard, AppState& state);

signals:
    // Each time the window content comes on screen (the start-up actions run then).
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FileDropFilter;

    void buildToolbar();
    void buildLayout();
    void bindState();
    void updateWorkspace();
    void updateInspector();
    // The sum of the shown columns' minimum widths and their dividers, at least the window's own.
    void updateMinimumSize();
    void setDropTargeted(bool targeted);
    // Shows the window state's sheet, closing one that is no longer it.
    void updateSheet();
    QDialog* makeSheet(const PresentedSheet& sheet);
    // Once the last sheet of a row has closed: the focus goes back where it was before the first.
    void restoreFocusAfterSheet();

    AppState& m_state;
    CommandTable& m_commands;
    QToolBar* m_toolbar = nullptr;
    UI::SegmentedControl* m_viewPicker = nullptr;
    QAction* m_inspectorAction = nullptr;
    QSplitter* m_split = nullptr;
    SidebarView* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QSplitter* m_previewSplit = nullptr;
    SparklePreviewPane* m_preview = nullptr;
    QPointer<InspectorPane> m_inspector;
    DashboardView* m_dashboard = nullptr;
    DropOverlay* m_dropOverlay = nullptr;
    StatusBannerView* m_banner = nullptr;
    AlertBar* m_alerts = nullptr;
    bool m_isDropTargeted = false;
    QPointer<QDialog> m_currentSheet;
    // What the sheet on screen was made for.
    std::optional<PresentedSheet> m_shownSheet;
    QPointer<QWidget> m_focusBeforeSheet;
    bool m_hasFocusToRestore = false;
    QObject* m_dropFilter = nullptr;
};

} // namespace Castwarden
