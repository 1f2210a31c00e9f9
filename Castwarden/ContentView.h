// The main window's content: sidebar, preview or dashboard, toolbar, file drop, banner and sheets.
#pragma once

#include "Castwarden/ViewModes.h"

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

class AppState;
class DashboardView;
class InspectorPane;
class SidebarView;
class SparklePreviewPane;

namespace ui {
class SegmentedControl;
}

class DropOverlay;
class StatusBannerView;

// The sheets the window presents, one at a time, in the order their flags are looked at.
enum class SheetKind { addFeed, editFeed, bulkImport, scanner, agent, selfUpdate };

class ContentView final : public QMainWindow {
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
    std::optional<SheetKind> currentSheetKind() const { return m_currentSheetKind; }

    // The Inspector toolbar action and the toolbar's view picker, for the menus and tests.
    QAction* inspectorAction() const { return m_inspectorAction; }
    QToolBar* toolbar() const { return m_toolbar; }

    // Shows the dashboard the first time it is needed, so start-up does not build it.
    DashboardView* dashboardView();

    // The files of a drag the window takes: local file URLs, in order.
    static QList<QUrl> fileURLs(const QList<QUrl>& urls);

signals:
    // Each time the window content comes on screen (the start-up actions run then).
    void appeared();

protected:
    void showEvent(QShowEvent* event) override;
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
    void presentPendingSheet();
    QDialog* makeSheet(SheetKind kind);
    bool sheetFlag(SheetKind kind) const;
    void resetSheetFlag(SheetKind kind);
    // The id of the app the edit sheet is for, as its sheet records it; empty without one.
    QString editingAppID() const;

    AppState& m_state;
    QToolBar* m_toolbar = nullptr;
    ui::SegmentedControl* m_viewPicker = nullptr;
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
    bool m_isDropTargeted = false;
    QPointer<QDialog> m_currentSheet;
    std::optional<SheetKind> m_currentSheetKind;
    QObject* m_dropFilter = nullptr;
};

} // namespace Castwarden
