// The main window's content and everything around its columns.
#include "Castwarden/ContentView.h"

#include "Castwarden/AppState.h"
#include "Castwarden/dashboard/DashboardView.h"
#include "Castwarden/inspector/InspectorPane.h"
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/sheets/AgentIntegrationSheet.h"
#include "Castwarden/sheets/ApplicationsScannerSheet.h"
#include "Castwarden/sheets/BulkImportSheet.h"
#include "Castwarden/sheets/SelfUpdateSheet.h"
#include "Castwarden/sheets/SheetPlacement.h"
#include "Castwarden/sheets/SingleFeedEditorSheet.h"
#include "Castwarden/sidebar/SidebarView.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/status/AlertBar.h"
#include "Castwarden/status/StatusBannerView.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

// The dashed border sits this many pixels inside the detail column's edges. The same corner radius
// rounds both the border and the card inside it.
constexpr int overlayInset = 12;
constexpr double overlayCornerRadius = 12;
// The border is 3 pixels wide and its dashes and gaps are 8 pixels each. paintEvent turns these
// into pen widths, because Qt measures dash patterns in units of the pen's width.
constexpr double overlayBorderWidth = 3;
constexpr double overlayDash = 8;
// This opacity applies to the accent wash that covers the whole overlay under the dashed border.
constexpr double overlayFillOpacity = 0.08;
constexpr int overlayCardPadding = 20;
constexpr int overlayCardSpacing = 8;
constexpr int overlaySymbolSize = 36;
// This matches the 16 x 16 icon size that buildToolbar gives the toolbar, so tinted symbols are
// drawn at the size they show.
constexpr int toolbarSymbolSize = 16;

} // namespace

// The dashed drop target drawn over the detail column while a file hovers over the window.
class DropOverlay final : public QWidget {
public:
    // The overlay only draws. Mouse events pass through it to the widgets beneath, and
    // FileDropFilter decides when it appears through setDropTargeted. The card is centred by both
    // the layout alignment and the addWidget alignment.
    explicit DropOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dropOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto* card = new UI::RoundedBox(this);
        card->setObjectName(QStringLiteral("dropCard"));
        card->setCornerRadius(overlayCornerRadius);
        // The regular material: the window background, slightly translucent.
        card->setFill(UI::Tint::of(UI::ColorRole::windowBackground, 0.92));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(overlayCardPadding, overlayCardPadding, overlayCardPadding,
                                       overlayCardPadding);
        cardLayout->setSpacing(overlayCardSpacing);
        // The symbol is tinted with the accent role here, while the dashed border and wash read
        // UI::Theme::accent() when each frame is painted.
        auto* symbol = new UI::SymbolView("doc.badge.arrow.up"_sym, overlaySymbolSize,
                                          UI::Tint::of(UI::ColorRole::accent), card);
        cardLayout->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* text = new UI::PlainLabel(
            QStringLiteral("Drop local appcast.xml to preview with live hot-reload"), card);
        text->setObjectName(QStringLiteral("dropText"));
        text->setFont(UI::Fonts::headline());
        text->setAlignment(Qt::AlignCenter);
        cardLayout->addWidget(text);
        layout->addWidget(card, 0, Qt::AlignCenter);
    }

protected:
    // First the whole overlay is washed with faint accent. Then a dashed rounded rectangle is
    // stroked, inset by overlayInset plus half the pen width so the 3-pixel stroke lies fully
    // inside the inset. On a 400 x 300 overlay the path runs from 13.5 to 386.5 across and from
    // 13.5 to 286.5 down.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = UI::Theme::accent();
        painter.fillRect(rect(), UI::withOpacity(accent, overlayFillOpacity));
        const double half = overlayBorderWidth / 2;
        const QRectF area = QRectF(rect()).adjusted(overlayInset + half, overlayInset + half,
                                                    -overlayInset - half, -overlayInset - half);
        QPen pen(accent, overlayBorderWidth);
        // Each dash and each gap is 8 / 3, about 2.67 pen widths, which gives 8-pixel dashes and
        // 8-pixel gaps.
        pen.setDashPattern({overlayDash / overlayBorderWidth, overlayDash / overlayBorderWidth});
        // Flat caps keep each dash at exactly 8 pixels. Square caps would stretch every dash by
        // the pen width.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area, overlayCornerRadius, overlayCornerRadius);
    }
};

// One application-wide filter, so that no child (a text field, the web view) swallows a dropped
// appcast before the window sees it.
class FileDropFilter final : public QObject {
public:
    // Parenting the filter to the view means it is deleted with the view. The view's destructor
    // removes it from the application first.
    explicit FileDropFilter(ContentView* view) : QObject(view), m_view(view) {}

protected:
    // The filter sees every event of every object in the application. It handles only the four
    // drag events, and only for widgets whose top-level window is this view. Everything else
    // returns false and goes on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
            type != QEvent::Drop)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Widgets in other top-level windows, such as an open sheet, keep their own drag handling.
        if (!widget || widget->window() != m_view)
            return false;
        if (type == QEvent::DragLeave) {
            // Moving between children sends a leave for the old one; clear once the cursor has
            // left the window, checked after the enter of the new child has arrived.
            QTimer::singleShot(0, m_view, [view = m_view] {
                // The overlay is cleared when the cursor is outside the view's rectangle, or when
                // the view no longer reports being under the mouse.
                if (!view->rect().contains(view->mapFromGlobal(QCursor::pos())) || !view->underMouse())
                    view->setDropTargeted(false);
            });
            return false;
        }
        // Drag enter, drag move and drop events all derive from QDropEvent, so this cast holds for
        // the three types left at this point.
        auto* drop = static_cast<QDropEvent*>(event);
        // Only local file URLs count. A drag of web links or plain text yields an empty list and
        // is left to whichever child it reaches.
        const QList<QUrl> files =
            ContentView::fileURLs(drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>{});
        if (files.isEmpty())
            return false;
        // A drop is taken as a copy and the overlay is hidden before the file is handed over.
        // Returning true keeps the child under the cursor from also receiving the drop.
        if (type == QEvent::Drop) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            m_view->setDropTargeted(false);
            m_view->handleFileDrop(files);
            return true;
        }
        // Enter and move are both accepted each time, so the drop stays allowed as the cursor
        // crosses from child to child. setDropTargeted ignores repeated calls with the same value.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        m_view->setDropTargeted(true);
        return true;
    }

private:
    ContentView* m_view;
};

// The pane's choices are forwarded into WindowState or AppState rather than kept in the pane. The
// lambdas hold the state by reference, so the state must outlive the pane. Each connection's
// context object ends it when the state goes away.
void ContentView::connectPreview(SparklePreviewPane& preview, AppState& state) {
    WindowState& window = state.window();
    preview.setIconSource(
        [&state](const CastwardenKit::TrackedApp& app) { return state.library().appIcon(app); });
    connect(&preview, &SparklePreviewPane::windowSizeChosen, &window, &WindowState::setPreviewSize);
    connect(&preview, &SparklePreviewPane::appearanceChosen, &window, &WindowState::setPreviewAppearance);
    connect(&preview, &SparklePreviewPane::notesSourceChosen, &window, &WindowState::setNotesSourceMode);
    connect(&preview, &SparklePreviewPane::releaseChosen, &state,
            [&state](int index) { state.selectRelease(index); });
    connect(
        &preview, &SparklePreviewPane::editFeedRequested, &window,
        [&window](const CastwardenKit::TrackedApp& app) { window.presentSheet(PresentedSheet::edit(app)); });
    connect(&preview, &SparklePreviewPane::bannerRequested, &window, &WindowState::showTemporaryBanner);
}

// Commands are attached first so their shortcuts work in this window. bindState must come after
// both build steps, because it uses the view picker and inspector action from the toolbar and the
// detail stack from the layout.
ContentView::ContentView(AppState& state, QWidget* parent)
    : UI::KeyboardOrdered<QMainWindow>(parent), m_state(state), m_commands(state.commands()) {
    setObjectName(QStringLiteral("ContentView"));
    setWindowTitle(QStringLiteral("Castwarden"));
    setAcceptDrops(true);
    m_commands.attach(*this);
    buildToolbar();
    buildLayout();
    bindState();
    m_dropFilter = new FileDropFilter(this);
    qApp->installEventFilter(m_dropFilter);
}

// Removing the filter from the application stops it being called while the window's children are
// torn down. The filter object itself is deleted as a child of the view.
ContentView::~ContentView() {
    qApp->removeEventFilter(m_dropFilter);
}

// The toolbar cannot be moved, floated or hidden. Its toggle action is invisible and the window
// has no context menu that would offer it.
void ContentView::buildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setVisible(false);
    UI::KeyboardOrder::setPane(m_toolbar);
    // The overflow button, shown when the window is too narrow for the items, takes the style's icon
    // again for each appearance.
    if (auto* overflow = m_toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        UI::followAppearance(overflow, [overflow](UI::Appearance) {
            overflow->setIcon(overflow->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton,
                                                              nullptr, overflow));
        });
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(16, 16));
    setContextMenuPolicy(Qt::NoContextMenu);

    // Segment 0 is the preview and segment 1 is the dashboard. The tooltip reads both shortcuts
    // from the shared actions as they are when the toolbar is built.
    m_viewPicker = new UI::SegmentedControl(m_toolbar);
    m_viewPicker->setObjectName(QStringLiteral("viewPicker"));
    m_viewPicker->setAccessibleName(QStringLiteral("View"));
    m_viewPicker->setSegments(
        {{QStringLiteral("Preview"), "macwindow"_sym}, {QStringLiteral("Dashboard"), "square.grid.2x2"_sym}});
    m_viewPicker->setToolTip(
        QStringLiteral("Switch between Sparkle Preview (%1) and All Apps Health Dashboard (%2)")
            .arg(m_commands.action(Command::previewMode)->shortcut().toString(QKeySequence::NativeText),
                 m_commands.action(Command::dashboardMode)->shortcut().toString(QKeySequence::NativeText)));
    // A click triggers the command instead of setting the mode itself, so a click, a menu choice
    // and a shortcut all take the same path. updateWorkspace then moves the selection to match.
    connect(m_viewPicker, &UI::SegmentedControl::activated, this, [this](int index) {
        m_commands.action(index == 0 ? Command::previewMode : Command::dashboardMode)->trigger();
    });
    m_toolbar->addWidget(m_viewPicker);

    // The expanding spacer pushes every item added after it to the toolbar's right edge.
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    // Icons are tinted for the window's appearance, and again whenever it changes; the menus show titles
    // only.
    const auto tint = [this](QAction* action, UI::Symbol symbol) {
        action->setIconVisibleInMenu(false);
        auto tintIcon = [this, action, symbol] {
            action->setIcon(UI::Symbols::icon(symbol, UI::Theme::color(UI::ColorRole::primaryText, this),
                                              toolbarSymbolSize));
        };
        tintIcon();
        connect(&UI::Theme::instance(), &UI::Theme::appearanceChanged, action, tintIcon);
    };
    const auto addCommand = [&](Command command, UI::Symbol symbol) {
        QAction* action = m_commands.action(command);
        tint(action, symbol);
        m_toolbar->addAction(action);
        // Each toolbar button is named after its action with "Button" appended, so
        // "refreshCommand" becomes "refreshCommandButton".
        m_toolbar->widgetForAction(action)->setObjectName(action->objectName() + QStringLiteral("Button"));
    };
    addCommand(Command::scan, "macwindow.badge.plus"_sym);
    addCommand(Command::openLocal, "doc.badge.gearshape"_sym);

    // The toolbar's own buttons take no focus: they are menu commands, and Tab goes from the View picker
    // to the search field, the app list and the detail.
    auto* aiButton = new QToolButton(m_toolbar);
    aiButton->setObjectName(QStringLiteral("aiMenuButton"));
    aiButton->setFocusPolicy(Qt::NoFocus);
    aiButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    aiButton->setText(QStringLiteral("AI / MCP"));
    aiButton->setToolTip(
        QStringLiteral("Copy structured feed data for AI agents or set up CLI & MCP server"));
    aiButton->setPopupMode(QToolButton::InstantPopup);
    UI::setSymbolIcon(aiButton, "sparkles.rectangle.stack"_sym, UI::Tint::of(UI::ColorRole::primaryText),
                      toolbarSymbolSize);
    auto* aiMenu = new QMenu(aiButton);
    aiMenu->setObjectName(QStringLiteral("aiMenu"));
    // The toolbar's menu has titles of its own, with the shortcut written into them.
    aiMenu->addAction(m_commands.makeMenuEntry(Command::copyBrief,
                                               QStringLiteral("Copy Markdown Brief for AI Agent"), aiMenu));
    aiMenu->addAction(
        m_commands.makeMenuEntry(Command::copyJSON, QStringLiteral("Copy Structured JSON Audit"), aiMenu));
    aiMenu->addSeparator();
    // This entry is the shared action itself, so it shows the command's own title, shortcut and
    // enabled state.
    aiMenu->addAction(m_commands.action(Command::copyAllReports));
    aiMenu->addSeparator();
    aiMenu->addAction(m_commands.makeMenuEntry(Command::agentSetup,
                                               QStringLiteral("AI Agents, CLI & MCP Setup\u2026"), aiMenu));
    aiButton->setMenu(aiMenu);
    m_toolbar->addWidget(aiButton)->setObjectName(QStringLiteral("aiMenuAction"));

    addCommand(Command::refresh, "arrow.clockwise"_sym);
    // The Inspector item hides with the preview; the command itself stays in the Feed menu.
    QAction* inspector = m_commands.action(Command::toggleInspector);
    tint(inspector, "sidebar.right"_sym);
    auto* inspectorButton = new QToolButton(m_toolbar);
    inspectorButton->setObjectName(QStringLiteral("inspectorButton"));
    inspectorButton->setFocusPolicy(Qt::NoFocus);
    inspectorButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    inspectorButton->setDefaultAction(inspector);
    m_inspectorAction = m_toolbar->addWidget(inspectorButton);
    m_inspectorAction->setObjectName(QStringLiteral("inspectorAction"));
}

// The outer splitter holds the sidebar and the detail column. The detail column stacks the alert
// bar over a stacked widget. The stack's first page is the preview split, which holds the preview
// and, when shown, the inspector. The dashboard page is added later.
void ContentView::buildLayout() {
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("mainSplit"));
    // Columns cannot be dragged down to nothing, so the minimum widths set here and in
    // updateMinimumSize hold.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);

    m_sidebar = new SidebarView(m_state.selection(), m_commands, m_split);
    connectSidebar(*m_sidebar, m_state);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    UI::KeyboardOrder::setPane(m_sidebar);
    m_split->addWidget(m_sidebar);

    m_detail = new QWidget(m_split);
    m_detail->setObjectName(QStringLiteral("detailColumn"));
    UI::KeyboardOrder::setPane(m_detail);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_alerts = new AlertBar(m_state.window(), m_detail);
    detailLayout->addWidget(m_alerts);
    m_detailStack = new QStackedWidget(m_detail);
    detailLayout->addWidget(m_detailStack);

    m_previewSplit = new QSplitter(Qt::Horizontal, m_detailStack);
    m_previewSplit->setObjectName(QStringLiteral("previewSplit"));
    m_previewSplit->setChildrenCollapsible(false);
    m_previewSplit->setHandleWidth(1);
    m_preview = new SparklePreviewPane(m_state.selection(), m_commands, m_previewSplit);
    m_preview->setMinimumWidth(previewMinimumWidth);
    UI::KeyboardOrder::setPane(m_preview);
    connectPreview(*m_preview, m_state);
    m_previewSplit->addWidget(m_preview);
    m_previewSplit->setStretchFactor(0, 1);
    m_detailStack->addWidget(m_previewSplit);

    m_split->addWidget(m_detail);
    // With stretch factors 0 and 1, the sidebar keeps its width when the window is resized, and
    // the detail column takes all the growth.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({sidebarIdealWidth, 1000});
    setCentralWidget(m_split);
    // The window's first focus: the app list, where Up and Down work at once; the search field
    // stays free until Tab, a click or the Find command.
    m_sidebar->list()->setFocus();

    // The overlay and banner are created after the detail column's other children, so they stack
    // above the alert bar and the stack. The event filter keeps them matched to the detail
    // column's size.
    m_dropOverlay = new DropOverlay(m_detail);
    m_dropOverlay->hide();
    m_banner = new StatusBannerView(m_detail);
    m_detail->installEventFilter(this);
}

void ContentView::connectSidebar(SidebarView& sidebar, AppState& state) {
    // An ID that is no longer in the library is ignored.
    connect(&sidebar, &SidebarView::appActivated, &state, [&state](const CastwardenKit::UUID& appID) {
        // A copy: selecting may change the list.
        if (const TrackedApp* app = state.library().app(appID))
            state.selectApp(TrackedApp(*app));
    });
    connect(&sidebar, &SidebarView::searchEdited, &state, &AppState::setSearchText);
    connect(&sidebar, &SidebarView::categoryChosen, &state.window(), &WindowState::setCategoryFilter);
}

void ContentView::connectDashboard(DashboardView& dashboard, AppState& state) {
    // Opening an app from the dashboard selects it and switches back to the preview.
    connect(&dashboard, &DashboardView::appOpened, &state, [&state](const CastwardenKit::UUID& appID) {
        if (const TrackedApp* app = state.library().app(appID)) {
            state.selectApp(TrackedApp(*app));
            state.window().setWorkspaceMode(WorkspaceMode::preview);
        }
    });
    connect(&dashboard, &DashboardView::feedLoadRequested, &state,
            [&state](const CastwardenKit::UUID& appID) { state.loadFeed(appID, true); });
}

// The dashboard is built on first need, so a session that stays in preview never builds it. Once
// built, it is the stack's second page.
DashboardView* ContentView::dashboardView() {
    if (!m_dashboard) {
        m_dashboard = new DashboardView(m_state.selection(), m_commands, m_detailStack);
        connectDashboard(*m_dashboard, m_state);
        UI::KeyboardOrder::setPane(m_dashboard);
        m_detailStack->addWidget(m_dashboard);
    }
    return m_dashboard;
}

// After connecting, the current state is applied once, so a window built while the dashboard, the
// inspector or a banner is already active starts out matching it. The sheet update is queued, so a
// sheet presented before the window existed opens after construction returns.
void ContentView::bindState() {
    WindowState& window = m_state.window();
    connect(&window, &WindowState::workspaceModeChanged, this, &ContentView::updateWorkspace);
    connect(&window, &WindowState::showInspectorChanged, this, &ContentView::updateInspector);
    connect(&window, &WindowState::statusBannerChanged, this,
            [this] { m_banner->showText(m_state.window().statusBanner()); });
    // Queued: a sheet opens after the action that asked for it has finished.
    connect(&window, &WindowState::presentedSheetChanged, this, &ContentView::updateSheet,
            Qt::QueuedConnection);
    updateWorkspace();
    updateInspector();
    if (window.statusBanner())
        m_banner->showText(window.statusBanner());
    QMetaObject::invokeMethod(this, &ContentView::updateSheet, Qt::QueuedConnection);
}

// Calling dashboardView() here is what creates the dashboard the first time the mode is anything
// other than preview.
void ContentView::updateWorkspace() {
    const bool preview = m_state.window().workspaceMode() == WorkspaceMode::preview;
    m_viewPicker->setSelectedIndex(preview ? 0 : 1);
    m_detailStack->setCurrentWidget(preview ? static_cast<QWidget*>(m_previewSplit) : dashboardView());
    m_inspectorAction->setVisible(preview);
    updateMinimumSize();
}

void ContentView::updateInspector() {
    // The inspector is built anew each time it is shown, so its own state (the pasted key, the XML
    // scope) starts afresh, as a newly presented view does.
    const bool shown = m_state.window().showInspector();
    if (shown && !m_inspector) {
        m_inspector = new InspectorPane(m_state.selection(), m_commands, m_previewSplit);
        WindowState& window = m_state.window();
        connect(m_inspector, &InspectorPane::inspectorTabChosen, &window, &WindowState::setInspectorTab);
        connect(m_inspector, &InspectorPane::eddsaKeyEdited, &window, &WindowState::setEdDSAKeyOverride);
        connect(m_inspector, &InspectorPane::bannerRequested, &window, &WindowState::showTemporaryBanner);
        m_inspector->setMinimumWidth(inspectorMinimumWidth);
        m_inspector->setMaximumWidth(inspectorMaximumWidth);
        UI::KeyboardOrder::setPane(m_inspector);
        m_previewSplit->addWidget(m_inspector);
        m_previewSplit->setStretchFactor(1, 0);
        // Before the window is laid out the split may be narrower than both columns need. The
        // total is raised so the preview keeps at least its minimum width beside the inspector's
        // ideal width.
        const int total = std::max(m_previewSplit->width(), previewMinimumWidth + inspectorIdealWidth);
        m_previewSplit->setSizes({total - inspectorIdealWidth, inspectorIdealWidth});
    } else if (!shown && m_inspector) {
        // Hidden first, so that a focus inside it moves to its neighbour rather than to nothing.
        m_inspector->hide();
        // Deleting the widget also removes it from the splitter. Its connections to the window
        // state end with it.
        delete m_inspector;
        m_inspector = nullptr;
        // A pasted key lasts as long as the inspector it was pasted into.
        m_state.window().setEdDSAKeyOverride({});
    }
    updateMinimumSize();
}

// The minimum width is the sum of the visible columns' minimums and handles. For example, minimums
// of 200, 400 and 250 with 1-pixel handles give 200 + 1 + 400 + 1 + 250 = 852. The window minimum
// applies if it is larger.
void ContentView::updateMinimumSize() {
    int columns = sidebarMinimumWidth + m_split->handleWidth();
    if (m_detailStack->currentWidget() == m_previewSplit) {
        columns += previewMinimumWidth;
        if (m_inspector)
            columns += m_previewSplit->handleWidth() + inspectorMinimumWidth;
    }
    // The dashboard scrolls sideways below its columns' width, so it adds no minimum of its own.
    setMinimumSize(std::max(windowMinimumWidth, columns), windowMinimumHeight);
}

// Repeated calls with the same value do nothing. When shown, the overlay is sized to the detail
// column and raised, and the banner is raised above it so a message stays readable.
void ContentView::setDropTargeted(bool targeted) {
    if (targeted == m_isDropTargeted)
        return;
    m_isDropTargeted = targeted;
    if (targeted) {
        m_dropOverlay->setGeometry(m_detail->rect());
        m_dropOverlay->show();
        m_dropOverlay->raise();
        m_banner->raise();
    } else {
        m_dropOverlay->hide();
    }
}

// Non-local URLs are dropped, and the local ones keep the order in which they came.
QList<QUrl> ContentView::fileURLs(const QList<QUrl>& urls) {
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files << url;
    return files;
}

// Returns true when at least one local file was offered. Opening waits a turn, so the drop event
// has finished before the file is read. With the state as context, nothing runs if the state is
// already gone.
bool ContentView::handleFileDrop(const QList<QUrl>& urls) {
    const QList<QUrl> files = fileURLs(urls);
    if (files.isEmpty())
        return false;
    // Later files of a multi-file drop are not looked at.
    QTimer::singleShot(0, &m_state,
                       [state = &m_state, url = files.first()] { state->openLocalAppcastFile(url); });
    return true;
}

// The base handler runs first so the window's active state is current before isActiveWindow() is
// read.
void ContentView::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A click on the window behind a sheet makes a window manager give it the keyboard, which the
    // sheet blocks: the sheet takes it back, so that its keys (Escape among them) go on working.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_currentSheet &&
        m_currentSheet->isVisible())
        QTimer::singleShot(0, m_currentSheet, [sheet = m_currentSheet] {
            // The sheet is the timer's context, so the call is dropped if the sheet is deleted
            // first. The visibility check covers a sheet that closed within the same turn.
            if (sheet && sheet->isVisible()) {
                sheet->raise();
                sheet->activateWindow();
            }
        });
}

// Spontaneous show events come from the window system, for example on restoring a minimized
// window. Only the application's own show() emits appeared, which CastwardenApp uses to load the
// selected app's feed.
void ContentView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        emit appeared();
}

// This keeps the drop overlay covering the whole detail column and lets the banner place itself
// again whenever the column changes size.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_detail && event->type() == QEvent::Resize) {
        m_dropOverlay->setGeometry(m_detail->rect());
        m_banner->reposition();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Each sheet's requests are routed to the state through lambdas that hold it by reference. The
// window is each sheet's parent.
QDialog* ContentView::makeSheet(const PresentedSheet& sheet) {
    AppState& state = m_state;
    const LibrarySession& library = state.library();
    const auto showBanner = [&state](const QString& text) { state.showTemporaryBanner(text); };
    const auto importApps = [&state](const std::vector<CastwardenKit::TrackedApp>& apps) {
        state.importApps(apps);
    };
    switch (sheet.kind) {
    case SheetKind::addFeed:
    case SheetKind::editFeed: {
        auto* editor =
            new SingleFeedEditorSheet(sheet.kind == SheetKind::editFeed ? sheet.app : std::nullopt, this);
        connect(editor, &SingleFeedEditorSheet::saveRequested, this,
                [&state](const CastwardenKit::TrackedApp& app) { state.addOrUpdateApp(app); });
        return editor;
    }
    case SheetKind::bulkImport: {
        auto* bulk = new BulkImportSheet(library, this);
        connect(bulk, &BulkImportSheet::importRequested, this, importApps);
        connect(bulk, &BulkImportSheet::bannerRequested, this, showBanner);
        return bulk;
    }
    case SheetKind::scanner: {
        auto* scanner = new ApplicationsScannerSheet(library, this);
        connect(scanner, &ApplicationsScannerSheet::importRequested, this, importApps);
        connect(scanner, &ApplicationsScannerSheet::bannerRequested, this, showBanner);
        return scanner;
    }
    case SheetKind::agent: {
        auto* agent = new AgentIntegrationSheet(std::nullopt, this);
        connect(agent, &AgentIntegrationSheet::bannerRequested, this, showBanner);
        return agent;
    }
    case SheetKind::selfUpdate:
        return new SelfUpdateSheet(library.workPool(), this);
    }
    return nullptr;
}

// Only one sheet is open at a time. This runs queued after each change of the presented sheet and
// after each sheet finishes. A different wanted sheet first closes the open one. With nothing
// wanted, the focus goes back. Otherwise the wanted sheet is built and opened.
void ContentView::updateSheet() {
    const std::optional<PresentedSheet>& wanted = m_state.window().presentedSheet();
    if (m_currentSheet) {
        // Dismissed from elsewhere: the sheet closes, and its finished handler starts the next.
        if (m_shownSheet != wanted)
            m_currentSheet->reject();
        return;
    }
    if (!wanted) {
        restoreFocusAfterSheet();
        return;
    }
    // A sheet that follows another gives the focus back to what had it before the first.
    if (!m_hasFocusToRestore) {
        QWidget* focused = QApplication::focusWidget();
        // A focused widget in another window, such as a closing sheet, is not remembered.
        m_focusBeforeSheet = focused && focused->window() == this ? focused : nullptr;
        m_hasFocusToRestore = true;
    }
    QDialog* sheet = makeSheet(*wanted);
    // A window-modal sheet blocks only this window. It deletes itself once closed.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    new SheetPlacement(*sheet);
    m_currentSheet = sheet;
    m_shownSheet = wanted;
    // m_shownSheet is cleared before the state is touched. dismissSheet runs only if the state
    // still presents this sheet, so a newer request is not undone. The queued update then opens
    // the next sheet or restores the focus.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        const std::optional<PresentedSheet> shown = std::exchange(m_shownSheet, std::nullopt);
        if (m_currentSheet == sheet)
            m_currentSheet = nullptr;
        // Only when the window state still presents this sheet.
        if (m_state.window().presentedSheet() == shown)
            m_state.window().dismissSheet();
        sheet->close();
        QMetaObject::invokeMethod(this, &ContentView::updateSheet, Qt::QueuedConnection);
    });
    // open() shows the sheet without a nested event loop, so this method returns at once.
    sheet->open();
}

// The exchange makes this run once per chain of sheets, even though every finished sheet queues
// another update.
void ContentView::restoreFocusAfterSheet() {
    if (!std::exchange(m_hasFocusToRestore, false))
        return;
    QWidget* target = std::exchange(m_focusBeforeSheet, nullptr);
    // What had the focus may be gone or hidden by now (a button of a view the sheet changed).
    if (!target || !target->isVisible() || !target->isEnabled() || target->focusPolicy() == Qt::NoFocus)
        target = m_sidebar->list();
    // Without a window manager to do it, the window would stay inactive and keys would go nowhere.
    activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace Castwarden
