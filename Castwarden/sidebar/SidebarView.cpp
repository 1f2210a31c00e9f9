// The sidebar of tracked apps: filter, search and the app list, drawn from the library's and the window's
// signals.
#include "Castwarden/sidebar/SidebarView.h"

#include "Castwarden/sidebar/SidebarDelegate.h"
#include "Castwarden/sidebar/SidebarListModel.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/state/WindowSelection.h"
#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/RowListView.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/SpinnerClock.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using UI::ColorRole;

namespace {

constexpr int headerPadding = 10;
constexpr int headerSpacing = 8;
constexpr int searchSpacing = 6;
constexpr int searchHorizontalPadding = 8;
constexpr int searchVerticalPadding = 6;
constexpr double searchCornerRadius = 7;
constexpr double searchBorderOpacity = 0.1;
constexpr double searchSymbolPoints = 12;
constexpr double searchFieldPoints = 12.5;

constexpr int bottomBarHorizontalPadding = 10;
constexpr int bottomBarVerticalPadding = 7;
constexpr int bottomBarSpacing = 6;
constexpr double scanButtonPoints = 11.5;

constexpr int cardPadding = 10;
constexpr int cardSpacing = 8;
constexpr int cardButtonSpacing = 6;
constexpr int cardOuterHorizontalPadding = 4;
constexpr int cardOuterBottomPadding = 6;
constexpr double cardCornerRadius = 8;
constexpr double cardFillOpacity = 0.07;
constexpr double cardBorderOpacity = 0.18;
constexpr double cardTitlePoints = 12;
constexpr double cardTextPoints = 11;

// What the search field and the bar's symbol buttons say: on screen as the placeholder and the
// tooltips, to a screen reader as their names.
const QString searchPlaceholder = QStringLiteral("Type to jump to an app\u2026");
const QString bulkPasteHelp = QStringLiteral("Bulk paste feed URLs");
const QString addFeedHelp = QStringLiteral("Add a Sparkle feed URL");

constexpr int noticeVerticalPadding = 24;
constexpr int noticeSpacing = 6;

// The row menu's commands in order, where separators go and which one removes.
struct RowMenuEntry {
    Command command;
    bool separatorBefore = false;
    bool destructive = false;
};
constexpr RowMenuEntry rowMenu[] = {
    {Command::refreshApp},        {Command::editApp},     {Command::moveApp},
    {Command::copyFeedURL, true}, {Command::openFeedURL}, {Command::removeApp, true, true},
};

// A small borderless button that shows only a symbol.
QPushButton* makeSymbolButton(UI::Symbol symbol, double points, ColorRole tint, QWidget* parent) {
    auto* button = UI::makeButton(QString(), UI::ButtonStyle::borderless, {}, parent, true);
    const int side = int(points + 2);
    UI::setSymbolIcon(button, symbol, UI::Tint::of(tint), side);
    button->setIconSize(QSize(side, side));
    return button;
}

// The app list driven from the keyboard as from the mouse: Up and Down step through the app rows
// (the headers, the card and the notice are passed over), Home and End go to the first and last.
class AppListView final : public UI::RowListView {
public:
    // `choose` takes the row a key moves to or a click is on.
    AppListView(const SidebarListModel& model, std::function<void(int)> choose, QWidget* parent)
        : UI::RowListView(parent), m_model(model), m_choose(std::move(choose)) {}

protected:
    // A row is chosen when the button is let go over it, as a button's action runs. The list's
    // current row (its focus ring) then moves with the selection, in the one repaint the choice
    // causes, rather than on its own at the press, which repainted the list a turn earlier.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QListView::mousePressEvent(event);
            return;
        }
        m_pressedRow = appRowAt(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QListView::mouseReleaseEvent(event);
            return;
        }
        const int row = appRowAt(event->position().toPoint());
        const bool clicked = row >= 0 && row == m_pressedRow;
        m_pressedRow = -1;
        event->accept();
        if (clicked)
            m_choose(row);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QListView::keyPressEvent(event);
            return;
        }
        const int row = targetRow(event->key());
        if (row == noMove) {
            QListView::keyPressEvent(event);
            return;
        }
        event->accept();
        if (row >= 0)
            m_choose(row);
        // The first and last rows come with the section header above and the end of the list.
        if (event->key() == Qt::Key_Home)
            scrollToTop();
        else if (event->key() == Qt::Key_End)
            scrollToBottom();
    }

private:
    static constexpr int noMove = -2;

    bool isAppRow(int row) const { return m_model.app(row) != nullptr; }
    int appRowAt(QPoint position) const {
        const QModelIndex index = indexAt(position);
        return index.isValid() && index.row() < m_model.rowCount() && isAppRow(index.row()) ? index.row()
                                                                                            : -1;
    }
    // The app row the key leads to; -1 when there is none to go to, noMove for other keys.
    int targetRow(int key) const {
        const int count = m_model.rowCount();
        const int selected = m_model.selectedRow();
        const auto search = [&](int from, int step) {
            for (int row = from; row >= 0 && row < count; row += step)
                if (isAppRow(row))
                    return row;
            return -1;
        };
        switch (key) {
        case Qt::Key_Down:
            return selected < 0 ? search(0, 1) : search(selected + 1, 1);
        case Qt::Key_Up:
            return selected < 0 ? search(count - 1, -1) : search(selected - 1, -1);
        case Qt::Key_Home:
            return search(0, 1);
        case Qt::Key_End:
            return search(count - 1, -1);
        default:
            return noMove;
        }
    }

    const SidebarListModel& m_model;
    std::function<void(int)> m_choose;
    int m_pressedRow = -1;
};

} // namespace

SidebarView::SidebarView(const WindowSelection& selection, CommandTable& commands, QWidget* parent)
    : QWidget(parent), m_selection(selection), m_commands(commands) {
    setObjectName(QStringLiteral("SidebarView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(UI::makeDivider(Qt::Horizontal, this));
    buildList();
    column->addWidget(UI::makeDivider(Qt::Horizontal, this));
    buildBottomBar();

    m_updates = new UI::DeferredUpdate(this, [this](unsigned changes) { applyChanges(changes); });
    m_spinnerClock = new UI::SpinnerClock(this);
    connect(m_spinnerClock, &UI::SpinnerClock::advanced, this, [this](int step) {
        m_delegate->setSpinnerStep(step);
        m_list->viewport()->update();
    });

    bindState();
    syncSearchField();
    syncPicker();
    rebuild();
}

void SidebarView::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    stack->setSpacing(headerSpacing);

    auto* box = new UI::RoundedBox(header);
    box->setObjectName(QStringLiteral("searchBox"));
    box->setFill(UI::Tint::of(ColorRole::controlBackground));
    box->setBorder(UI::Tint::of(ColorRole::primaryText, searchBorderOpacity), 1);
    box->setCornerRadius(searchCornerRadius);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(searchHorizontalPadding, searchVerticalPadding, searchHorizontalPadding,
                            searchVerticalPadding);
    row->setSpacing(searchSpacing);
    row->addWidget(new UI::SymbolView("magnifyingglass"_sym, int(searchSymbolPoints + 2),
                                      UI::Tint::of(ColorRole::secondaryText), box));
    m_searchField = new QLineEdit(box);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(searchPlaceholder);
    m_searchField->setAccessibleName(searchPlaceholder);
    m_searchField->setFrame(false);
    m_searchField->setFont(UI::Fonts::system(searchFieldPoints));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_searchField->installEventFilter(this);
    // A Tab stop before the list; the window gives its first focus to the list, not here.
    m_searchField->setFocusPolicy(Qt::StrongFocus);
    // The field has no frame of its own: the box shows where the focus is.
    UI::FocusRing::attach(box, searchCornerRadius, m_searchField);
    row->addWidget(m_searchField, 1);
    m_clearSearchButton =
        makeSymbolButton("xmark.circle.fill"_sym, searchSymbolPoints, ColorRole::secondaryText, box);
    m_clearSearchButton->setObjectName(QStringLiteral("clearSearchButton"));
    m_clearSearchButton->setAccessibleName(QStringLiteral("Clear Search"));
    m_clearSearchButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_clearSearchButton);
    stack->addWidget(box);

    m_picker = new UI::SegmentedControl(header);
    m_picker->setObjectName(QStringLiteral("categoryPicker"));
    m_picker->setAccessibleName(QStringLiteral("Category"));
    m_picker->setSmall(true);
    stack->addWidget(m_picker);

    static_cast<QVBoxLayout*>(layout())->addWidget(header);

    // Typed or set by a screen reader alike; the window state's own text coming back is no edit.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != m_selection.window().searchText())
            emit searchEdited(text);
    });
    connect(m_clearSearchButton, &QPushButton::clicked, this, [this] { emit searchEdited(QString()); });
    connect(m_picker, &UI::SegmentedControl::activated, this, [this](int index) {
        if (index >= 0 && index < int(allCases<CategoryFilter>().size()))
            emit categoryChosen(allCases<CategoryFilter>()[std::size_t(index)]);
    });
}

void SidebarView::buildList() {
    m_model = new SidebarListModel(this);
    auto* list = new AppListView(
        *m_model,
        [this](int row) {
            // The row comes into view, a row half out of it when clicked too.
            m_list->scrollTo(m_model->index(row));
            emit appActivated(m_model->app(row)->id);
            // Now, not at the end of the turn: a key that comes before then steps on from this row,
            // where it stepped from the one before and was lost.
            m_model->setSelection(m_selection.selectedAppID());
        },
        this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("appList"));
    m_list->setAccessibleName(QStringLiteral("Tracked Apps"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(12);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Items take the viewport's width, and the wrapped card text its height, on every resize.
    m_list->setResizeMode(QListView::Adjust);
    // A row's size comes from its kind and its app's texts, which change only with the whole list.
    list->setRowSizesFollowData(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The column's own background shows through.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setModel(m_model);
    m_delegate = new SidebarDelegate(*m_model, *m_list);
    m_list->setItemDelegate(m_delegate);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_list, 1);

    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = m_list->indexAt(position);
        if (!index.isValid())
            return;
        if (QMenu* menu = makeRowMenu(index.row(), this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(position));
        }
    });
}

void SidebarView::buildBottomBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sidebarBottomBar"));
    UI::fillBackground(bar, ColorRole::windowBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(bottomBarHorizontalPadding, bottomBarVerticalPadding, bottomBarHorizontalPadding,
                            bottomBarVerticalPadding);
    row->setSpacing(bottomBarSpacing);

    auto* scan = UI::makeButton(QStringLiteral("Scan Apps"), UI::ButtonStyle::bordered,
                                "macwindow.badge.plus"_sym, bar, true);
    scan->setObjectName(QStringLiteral("scanAppsButton"));
    scan->setFont(UI::Fonts::system(scanButtonPoints));
    // The bar's three buttons are menu commands too; Tab leaves the sidebar after its list.
    scan->setFocusPolicy(Qt::NoFocus);
    row->addWidget(scan);
    row->addStretch(1);
    auto* bulk = makeSymbolButton("text.badge.plus"_sym, 13, ColorRole::primaryText, bar);
    bulk->setObjectName(QStringLiteral("bulkPasteButton"));
    bulk->setFocusPolicy(Qt::NoFocus);
    bulk->setAccessibleName(bulkPasteHelp);
    row->addWidget(bulk);
    auto* add = makeSymbolButton("plus"_sym, 13, ColorRole::primaryText, bar);
    add->setObjectName(QStringLiteral("addFeedButton"));
    add->setFocusPolicy(Qt::NoFocus);
    add->setAccessibleName(addFeedHelp);
    row->addWidget(add);
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);

    m_commands.bind(scan, Command::scan,
                    QStringLiteral("Scan /Applications for Sparkle apps by company or bundle ID"));
    m_commands.bind(bulk, Command::bulkPaste, bulkPasteHelp);
    m_commands.bind(add, Command::addFeed, addFeedHelp);
}

void SidebarView::bindState() {
    const LibrarySession& library = m_selection.library();
    const WindowState& window = m_selection.window();
    const auto rebuildAll = [this] { m_updates->mark(wholeList); };
    connect(&library, &LibrarySession::appsChanged, this, rebuildAll);
    connect(&library, &LibrarySession::iconsChanged, this, rebuildAll);
    connect(&window, &WindowState::searchTextChanged, this, rebuildAll);
    connect(&window, &WindowState::categoryFilterChanged, this, rebuildAll);
    // A selection moves two marks; a load changes its own rows: neither rebuilds the list.
    connect(&window, &WindowState::selectionChanged, this, [this] { m_updates->mark(selectionMarks); });
    connect(&library, &LibrarySession::feedStatesChanged, this,
            [this](const std::vector<CastwardenKit::UUID>& appIDs) {
                m_changedFeeds.insert(m_changedFeeds.end(), appIDs.begin(), appIDs.end());
                m_updates->mark(feedRows);
            });
    connect(&window, &WindowState::searchTextChanged, this, &SidebarView::syncSearchField);
    connect(&window, &WindowState::categoryFilterChanged, this, &SidebarView::syncPicker);
    connect(&window, &WindowState::searchFocusRequested, this,
            [this] { m_searchField->setFocus(Qt::ShortcutFocusReason); });
    connect(&UI::Theme::instance(), &UI::Theme::appearanceChanged, this,
            [this] { m_list->viewport()->update(); });
}

void SidebarView::applyChanges(unsigned changes) {
    std::vector<CastwardenKit::UUID> feeds = std::exchange(m_changedFeeds, {});
    if (changes & wholeList) {
        rebuild();
        return;
    }
    if (changes & selectionMarks) {
        m_model->setSelection(m_selection.selectedAppID());
        syncListSelection();
    }
    if (changes & feedRows) {
        m_model->updateFeedStates(feeds);
        m_spinnerClock->setRunning(m_model->hasLoadingRows());
    }
}

void SidebarView::rebuild() {
    SidebarContent content = sidebarContent(m_selection);
    if (content.filterLabels != m_model->content().filterLabels || m_picker->count() == 0) {
        std::vector<UI::SegmentedControl::Segment> segments;
        for (const QString& label : content.filterLabels)
            segments.push_back({label, {}});
        m_picker->setSegments(segments);
        m_picker->setSmall(true);
        syncPicker();
    }
    m_model->setContent(std::move(content));
    placeItemWidgets();
    syncListSelection();
    m_spinnerClock->setRunning(m_model->hasLoadingRows());
}

void SidebarView::syncListSelection() {
    const int selected = m_model->selectedRow();
    QItemSelectionModel* selection = m_list->selectionModel();
    if (selected < 0) {
        selection->clear();
        return;
    }
    const QModelIndex index = m_model->index(selected);
    if (selection->currentIndex() == index && selection->isSelected(index))
        return;
    // The list moves to a row it is told about only where it did before: by the keys and the mouse.
    const bool autoScroll = m_list->hasAutoScroll();
    m_list->setAutoScroll(false);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->setAutoScroll(autoScroll);
}

void SidebarView::syncSearchField() {
    const QString& text = m_selection.window().searchText();
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    // Any character counts, spaces too.
    m_clearSearchButton->setVisible(!text.isEmpty());
}

void SidebarView::syncPicker() {
    const auto& cases = allCases<CategoryFilter>();
    const auto found = std::find(cases.begin(), cases.end(), m_selection.window().categoryFilter());
    m_picker->setSelectedIndex(found == cases.end() ? -1 : int(found - cases.begin()));
}

void SidebarView::placeItemWidgets() {
    bool placed = false;
    if (const int row = m_model->rowOf(SidebarItem::Kind::emptyMyAppsCard); row >= 0) {
        const QModelIndex index = m_model->index(row);
        if (!m_list->indexWidget(index)) {
            m_list->setIndexWidget(index, makeEmptyMyAppsCard(row));
            placed = true;
        }
    }
    if (const int row = m_model->rowOf(SidebarItem::Kind::noMatchNotice); row >= 0) {
        const QModelIndex index = m_model->index(row);
        const QString text = m_model->item(row).noticeText;
        if (QWidget* existing = m_list->indexWidget(index)) {
            // The list lays its rows out only when told: a longer text may take another line.
            if (auto* label = existing->findChild<UI::PlainLabel*>(QStringLiteral("noMatchText"));
                label && label->text() != text) {
                label->setText(text);
                placed = true;
            }
        } else {
            m_list->setIndexWidget(index, makeNoMatchNotice(row, text));
            placed = true;
        }
    }
    // The new widgets' heights replace the items' placeholder heights, or the notice's old height.
    if (placed)
        m_list->doItemsLayout();
}

QWidget* SidebarView::makeEmptyMyAppsCard(int row) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("emptyMyAppsCard"));
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(SidebarDelegate::listHorizontalPadding + cardOuterHorizontalPadding,
                              m_delegate->topGap(row),
                              SidebarDelegate::listHorizontalPadding + cardOuterHorizontalPadding,
                              cardOuterBottomPadding + m_delegate->bottomGap(row));
    auto* card = new UI::RoundedBox(holder);
    card->setFill(UI::Tint::of(ColorRole::accent, cardFillOpacity));
    card->setBorder(UI::Tint::of(ColorRole::accent, cardBorderOpacity), 1);
    card->setCornerRadius(cardCornerRadius);
    outer->addWidget(card);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    stack->setSpacing(cardSpacing);
    auto* title = new UI::PlainLabel(QStringLiteral("Add your own Sparkle apps"), card);
    title->setFont(UI::Fonts::system(cardTitlePoints, UI::Fonts::Weight::semibold));
    title->setTint(UI::Tint::of(ColorRole::primaryText));
    stack->addWidget(title);
    auto* text = new UI::PlainLabel(
        QStringLiteral("Scan /Applications by company name or paste your list of appcast URLs."), card);
    text->setFont(UI::Fonts::system(cardTextPoints));
    text->setTint(UI::Tint::of(ColorRole::secondaryText));
    text->setWordWrap(true);
    stack->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(cardButtonSpacing);
    auto* scan =
        UI::makeButton(QStringLiteral("Scan /Applications"), UI::ButtonStyle::prominent, {}, card, true);
    scan->setObjectName(QStringLiteral("scanApplicationsButton"));
    auto* paste = UI::makeButton(QStringLiteral("Paste URLs"), UI::ButtonStyle::bordered, {}, card, true);
    paste->setObjectName(QStringLiteral("pasteURLsButton"));
    buttons->addWidget(scan);
    buttons->addWidget(paste);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    m_commands.bind(scan, Command::scan);
    m_commands.bind(paste, Command::bulkPaste);
    return holder;
}

QWidget* SidebarView::makeNoMatchNotice(int row, const QString& text) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("noMatchNotice"));
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(
        SidebarDelegate::listHorizontalPadding, m_delegate->topGap(row) + noticeVerticalPadding,
        SidebarDelegate::listHorizontalPadding, noticeVerticalPadding + m_delegate->bottomGap(row));
    stack->setSpacing(noticeSpacing);
    auto* label = new UI::PlainLabel(text, holder);
    label->setObjectName(QStringLiteral("noMatchText"));
    label->setFont(UI::Fonts::caption());
    label->setTint(UI::Tint::of(ColorRole::secondaryText));
    label->setAlignment(Qt::AlignCenter);
    // The search text may be anything the user typed: one line, cut in the middle.
    label->setElideMode(Qt::ElideMiddle);
    stack->addWidget(label);
    auto* clear = UI::makeButton(QStringLiteral("Clear Search"), UI::ButtonStyle::bordered, {}, holder, true);
    clear->setObjectName(QStringLiteral("clearSearchNoticeButton"));
    stack->addWidget(clear, 0, Qt::AlignHCenter);
    connect(clear, &QPushButton::clicked, this, [this] { emit searchEdited(QString()); });
    return holder;
}

QMenu* SidebarView::makeRowMenu(int row, QWidget* parent) {
    if (row < 0 || row >= m_model->rowCount() || !m_model->app(row))
        return nullptr;
    const SidebarItem item = m_model->item(row);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("appRowMenu"));
    // A copy of the app: the list may be rebuilt while the menu is open.
    const auto target = [this, app = *item.app, section = item.section] {
        m_commands.setRowApp(app, section);
    };
    target();
    connect(menu, &QMenu::aboutToShow, this, target);
    for (const RowMenuEntry& entry : rowMenu) {
        if (entry.separatorBefore)
            menu->addSeparator();
        QAction* action = m_commands.action(entry.command);
        if (entry.destructive)
            action->setIcon(UI::Symbols::icon("trash"_sym, UI::Theme::color(ColorRole::red, this)));
        menu->addAction(action);
    }
    return menu;
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !m_selection.window().searchText().isEmpty()) {
        emit searchEdited(QString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Castwarden
