// The all-apps health dashboard, drawn from the state's signals.
#include "Castwarden/dashboard/DashboardView.h"

#include "Castwarden/dashboard/DashboardRow.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/state/WindowSelection.h"
#include "Castwarden/ui/Accessibility.h"
#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/KeyboardOrder.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RowListView.h"
#include "Castwarden/ui/SpinnerClock.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using UI::ColorRole;
using UI::Fonts::Design;
using UI::Fonts::Weight;

namespace {

constexpr int headerSpacing = 14;
constexpr int headerHorizontalInset = 16;
constexpr int headerVerticalInset = 12;
constexpr int titleSpacing = 2;
constexpr int columnHeaderVerticalInset = 7;
constexpr double columnTitlePoints = 10;
constexpr int emptySpacing = 10;
constexpr int emptySymbolSize = 32;

constexpr int badgeSpacing = 4;
constexpr int badgeHorizontalInset = 8;
constexpr int badgeVerticalInset = 4;
constexpr double badgeCountPoints = 12;
constexpr double badgeLabelPoints = 10.5;
// The badge capsule is its colour at 9% opacity.
constexpr double badgeFillOpacity = 0.09;

} // namespace

// A count in its colour beside a label, on a capsule tinted with that colour.
class DashboardStatBadge final : public QWidget, public UI::PaintedText {
    Q_OBJECT

public:
    // A fixed size policy makes the layout give the badge exactly its sizeHint. The accessible
    // name starts as, for example, "0 Loaded".
    DashboardStatBadge(const QString& label, ColorRole color, QWidget* parent)
        : QWidget(parent), m_label(label), m_color(color) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text());
        connect(&UI::Theme::instance(), &UI::Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    }
    // An unchanged count returns early, so accessibility, geometry and repaint are left alone.
    // updateGeometry is needed because the width follows the digits: going from 9 to 10 widens the
    // badge.
    void setCount(int count) {
        if (count == m_count)
            return;
        m_count = count;
        // The name tells the tree of the change.
        setAccessibleName(text());
        updateGeometry();
        update();
    }
    int count() const { return m_count; }
    QString text() const { return QString::number(m_count) + QLatin1Char(' ') + m_label; }
    QString paintedText() const override { return text(); }
    // Width is the count's advance + 4 + the label's advance + 8 on each side. Height is the
    // taller of the two fonts + 4 above and below.
    QSize sizeHint() const override {
        const QFontMetricsF count(countFont());
        const QFontMetricsF label(labelFont());
        const double width = count.horizontalAdvance(QString::number(m_count)) + badgeSpacing +
                             label.horizontalAdvance(m_label);
        return {int(std::ceil(width)) + 2 * badgeHorizontalInset,
                int(std::ceil(std::max(count.height(), label.height()))) + 2 * badgeVerticalInset};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = UI::Theme::color(m_color, this);
        const QColor fill = UI::withOpacity(color, badgeFillOpacity);
        // Text colours are checked for contrast against the tint flattened over the badge's
        // background, not against the bare background.
        const QColor ground = UI::flattened(fill, UI::groundOf(this));
        const QRectF area = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A corner radius of half the height makes the ends fully round.
        painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
        const QString count = QString::number(m_count);
        // The count is drawn in a rect of its measured width + 1. The label starts after it, past
        // the 4-pixel gap, and takes the rest of the inner width.
        const double countWidth = QFontMetricsF(countFont()).horizontalAdvance(count);
        const QRectF inner = area.adjusted(badgeHorizontalInset, 0, -badgeHorizontalInset, 0);
        painter.setFont(countFont());
        painter.setPen(UI::legibleText(color, ground));
        painter.drawText(QRectF(inner.left(), inner.top(), countWidth + 1, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, count);
        painter.setFont(labelFont());
        painter.setPen(UI::legibleText(UI::Theme::color(ColorRole::secondaryText, this), ground));
        painter.drawText(QRectF(inner.left() + countWidth + badgeSpacing, inner.top(),
                                inner.width() - countWidth - badgeSpacing + 1, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    static QFont countFont() { return UI::Fonts::system(badgeCountPoints, Weight::bold, Design::rounded); }
    static QFont labelFont() { return UI::Fonts::system(badgeLabelPoints); }

    QString m_label;
    ColorRole m_color;
    int m_count = 0;
};

// The column titles in the frames the rows use; sized to the list's viewport so that the titles stay
// over their cells when a scroll bar takes width, and scrolled sideways with the rows. The tree reads
// each title as a column header.
class DashboardColumnHeader final : public QWidget, public UI::AccessibleWidget {
    Q_OBJECT

public:
    // The height is the title font's line height plus 7 pixels above and below.
    DashboardColumnHeader(const QListView& list, QWidget* parent) : QWidget(parent), m_list(list) {
        setObjectName(QStringLiteral("columnHeader"));
        UI::fillBackground(this, ColorRole::controlBackground);
        setFixedHeight(QFontMetrics(font()).height() + 2 * columnHeaderVerticalInset);
        connect(&UI::Theme::instance(), &UI::Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    }
    static QFont font() { return UI::Fonts::system(columnTitlePoints, Weight::semibold); }

    // Where the title of `column` is drawn.
    QRectF titleRect(int column) const {
        // When the stacked body shows its empty page, the list is hidden, so the header's own
        // width stands in for the viewport's.
        const int viewport = m_list.isVisible() ? m_list.viewport()->width() : this->width();
        // The rows' width, and where the list is scrolled to sideways.
        const auto frames = DashboardColumns::frames(DashboardColumns::rowWidth(viewport));
        const auto [x, w] = frames[std::size_t(column)];
        // Subtracting the horizontal scroll offset keeps each title over its column as the rows
        // scroll sideways.
        return QRectF(x - m_list.horizontalScrollBar()->value(), 0, w, height());
    }

    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;

protected:
    // The last title is right-aligned, matching the trailing cells beneath it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(UI::Theme::color(ColorRole::secondaryText, this));
        for (int column = 0; column < DashboardColumns::count; ++column)
            painter.drawText(titleRect(column),
                             (DashboardColumns::isTrailing(column) ? Qt::AlignRight : Qt::AlignLeft) |
                                 Qt::AlignVCenter | Qt::TextSingleLine,
                             DashboardColumns::titles()[std::size_t(column)]);
    }

private:
    const QListView& m_list;
};

namespace {

// One title of the column header, as the tree's column header.
class ColumnTitleInterface final : public QAccessibleInterface {
public:
    // Guarded by QPointer, so once the header is destroyed the interface reports itself invalid
    // and has no rect or window.
    ColumnTitleInterface(DashboardColumnHeader* header, int column) : m_header(header), m_column(column) {}

    bool isValid() const override { return m_header; }
    // A title has no QObject of its own; it exists only as this interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_header ? m_header->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_header); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? DashboardColumns::titles()[std::size_t(m_column)] : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Maps the header-local title rect to screen coordinates, as the accessibility tree expects.
    QRect rect() const override {
        if (!m_header)
            return {};
        const QRect local = m_header->titleRect(m_column).toAlignedRect();
        return QRect(m_header->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // Reported invisible while the header is gone or hidden.
        state.invisible = !m_header || !m_header->isVisible();
        return state;
    }

private:
    QPointer<DashboardColumnHeader> m_header;
    int m_column;
};

// The header as a row of its titles.
class ColumnHeaderInterface final : public QAccessibleWidget {
public:
    explicit ColumnHeaderInterface(DashboardColumnHeader* header)
        : QAccessibleWidget(header, QAccessible::Pane), m_header(header) {}
    // Deletes only the title interfaces that child() actually registered. A zero Id means that
    // title was never requested.
    ~ColumnHeaderInterface() override {
        for (const QAccessible::Id id : m_titles)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return DashboardColumns::count; }
    // Each title interface is created and registered on first request. After that its Id is
    // reused, so the same interface comes back every time. m_titles is mutable because child() is
    // const.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= DashboardColumns::count)
            return nullptr;
        QAccessible::Id& id = m_titles[std::size_t(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new ColumnTitleInterface(m_header, index));
        return QAccessible::accessibleInterface(id);
    }
    // Only titles already created can match. Anything else gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int index = 0; index < DashboardColumns::count; ++index)
            if (m_titles[std::size_t(index)] &&
                QAccessible::accessibleInterface(m_titles[std::size_t(index)]) == child)
                return index;
        return -1;
    }

private:
    DashboardColumnHeader* m_header;
    mutable std::array<QAccessible::Id, DashboardColumns::count> m_titles{};
};

} // namespace

QAccessibleInterface* DashboardColumnHeader::makeAccessibleInterface(QWidget*) {
    return new ColumnHeaderInterface(this);
}

namespace {

// Tells a click on a row from a click on its "Fetch" button; the whole row takes both.
class DashboardListView final : public UI::RowListView {
public:
    // Mouse tracking delivers moves without a pressed button, so the cursor can change over
    // "Fetch". WA_Hover on the viewport gives the delegate State_MouseOver for the hover fill.
    DashboardListView(const DashboardModel& model, DashboardView& view, QWidget* parent)
        : UI::RowListView(parent), m_model(model), m_view(view) {
        setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_Hover);
    }

protected:
    // Up, Down, Home and End move the focused row (the list's own cursor); Return opens it as a
    // click does.
    void keyPressEvent(QKeyEvent* event) override {
        // Return or Enter opens the current row only when there is one. Otherwise the key goes to
        // the base list.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            event->accept();
            m_view.onOpen(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(event);
    }
    // Rows are as wide as the viewport, which a vertical scroll bar coming or going narrows or widens
    // after the rows were laid out; they are laid out again for the width they now have.
    void updateGeometries() override {
        QListView::updateGeometries();
        // Nothing to check with no rows, and once a relayout is queued no second one is queued.
        if (m_model.rowCount() == 0 || m_relayoutPending)
            return;
        const int wanted = DashboardColumns::rowWidth(viewport()->width());
        // The first row's width shows the width the rows were laid out for. If it matches what the
        // viewport now calls for, no relayout is needed.
        if (visualRect(m_model.index(0)).width() == wanted)
            return;
        // Queued rather than run directly, so the relayout happens after this geometry update
        // returns. The flag is cleared first, so a mismatch seen during that layout can queue one
        // more pass.
        m_relayoutPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_relayoutPending = false;
                doItemsLayout();
            },
            Qt::QueuedConnection);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Only a left press records a row; any other button records -1.
        m_pressedRow = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
        QListView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QListView::mouseReleaseEvent(event);
        const QPoint position = event->position().toPoint();
        const QModelIndex index = indexAt(position);
        // Reading and resetting the pressed row on every release means a press on one row and a
        // release on another does nothing.
        const int pressed = std::exchange(m_pressedRow, -1);
        if (event->button() != Qt::LeftButton || !index.isValid() || index.row() != pressed)
            return;
        // The same press-and-release on one row either loads that row's feed (over "Fetch") or
        // opens the app.
        if (isOnFetchButton(index, position))
            m_view.onRefresh(index.row());
        else
            m_view.onOpen(index.row());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        const QPoint position = event->position().toPoint();
        const QModelIndex index = indexAt(position);
        // A pointing-hand cursor shows only over a live "Fetch" control; everywhere else the arrow
        // is used.
        viewport()->setCursor(index.isValid() && isOnFetchButton(index, position) ? Qt::PointingHandCursor
                                                                                  : Qt::ArrowCursor);
    }

private:
    // Hit only while this row's live cell currently is a fetch button. The rect comes from the
    // row's visual rect, so it follows scrolling.
    bool isOnFetchButton(const QModelIndex& index, const QPoint& position) const {
        return m_model.row(index.row()).live.control == DashboardCell::Control::fetchButton &&
               DashboardRow::fetchButtonRect(visualRect(index)).contains(position);
    }

    const DashboardModel& m_model;
    DashboardView& m_view;
    int m_pressedRow = -1;
    bool m_relayoutPending = false;
};

} // namespace

// The order of the build steps matters. The model must exist before buildBody gives it to the
// list. buildColumnHeader needs m_list from buildBody. buildHeaderBar appends itself to this
// layout, so it must come after the layout is made. The final stack is header bar, divider, column
// header, divider, body.
DashboardView::DashboardView(const WindowSelection& selection, CommandTable& commands, QWidget* parent)
    : QWidget(parent), m_selection(selection), m_commands(commands) {
    setObjectName(QStringLiteral("DashboardView"));
    UI::fillBackground(this, ColorRole::textBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_model = new DashboardModel(this);
    buildHeaderBar();
    column->addWidget(UI::makeDivider(Qt::Horizontal, this));
    buildBody();
    buildColumnHeader();
    column->addWidget(m_columnHeader);
    column->addWidget(UI::makeDivider(Qt::Horizontal, this));
    column->addWidget(m_body, 1);
    // A scroll bar that comes or goes changes the width the rows are laid out in.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, m_columnHeader,
            qOverload<>(&QWidget::update));
    // Sideways scrolling of the rows repaints the header so the titles move with them.
    connect(m_list->horizontalScrollBar(), &QScrollBar::valueChanged, m_columnHeader,
            qOverload<>(&QWidget::update));

    // Change bits are gathered and applied together later through applyChanges.
    m_rebuild = new UI::DeferredUpdate(this, [this](unsigned changes) { applyChanges(changes); });
    m_spinnerClock = new UI::SpinnerClock(this);
    // Each tick hands the new step to the delegate and repaints the visible rows.
    connect(m_spinnerClock, &UI::SpinnerClock::advanced, this, [this](int step) {
        m_delegate->setSpinnerStep(step);
        m_list->viewport()->update();
    });

    // Tab comes to the rows first, then to the two buttons above them.
    UI::KeyboardOrder::setLeadingStops(this, {m_list});

    // Signals are connected first, then the initial rows and counts are built.
    bindState();
    rebuild();
}

DashboardView::~DashboardView() = default;

void DashboardView::buildHeaderBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("dashboardHeader"));
    UI::fillBackground(bar, ColorRole::windowBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(headerHorizontalInset, headerVerticalInset, headerHorizontalInset,
                            headerVerticalInset);
    row->setSpacing(headerSpacing);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(titleSpacing);
    auto* title = new UI::PlainLabel(QStringLiteral("All Apps Sparkle Health Dashboard"), bar);
    title->setObjectName(QStringLiteral("dashboardTitle"));
    title->setFont(UI::Fonts::headline());
    title->setTint(UI::Tint::of(ColorRole::primaryText));
    // Both lines give way to the badges and buttons by wrapping, so the dashboard fits the window's
    // narrowest width with every word shown.
    title->setWordWrap(true);
    auto* subtitle = new UI::PlainLabel(
        QStringLiteral(
            "Click any row to open its Sparkle update preview. Use Refresh All to check live feeds."),
        bar);
    subtitle->setFont(UI::Fonts::caption());
    subtitle->setTint(UI::Tint::of(ColorRole::secondaryText));
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);

    // Each badge is named, parented to the bar and added after the title block, in call order.
    const auto badge = [&](const char* name, const QString& label, ColorRole color) {
        auto* made = new DashboardStatBadge(label, color, bar);
        made->setObjectName(QString::fromLatin1(name));
        row->addWidget(made);
        return made;
    };
    m_loadedBadge = badge("loadedBadge", QStringLiteral("Loaded"), ColorRole::blue);
    m_healthyBadge = badge("healthyBadge", QStringLiteral("Healthy"), ColorRole::green);
    m_warningsBadge = badge("warningsBadge", QStringLiteral("Warnings"), ColorRole::orange);
    m_errorsBadge = badge("errorsBadge", QStringLiteral("Errors"), ColorRole::red);

    auto* copy = UI::makeButton(QStringLiteral("Copy All for AI"), UI::ButtonStyle::bordered,
                                "sparkles.rectangle.stack"_sym, bar, true);
    copy->setObjectName(QStringLiteral("copyAllForAIButton"));
    row->addWidget(copy);
    auto* refresh = UI::makeButton(QStringLiteral("Refresh All"), UI::ButtonStyle::prominent,
                                   "arrow.triangle.2.circlepath"_sym, bar, true);
    refresh->setObjectName(QStringLiteral("refreshAllButton"));
    row->addWidget(refresh);
    // The buttons act through the command table rather than through their own click handlers.
    m_commands.bind(copy, Command::copyAllReports);
    m_commands.bind(refresh, Command::refreshAll);

    // layout() is the vertical layout made in the constructor, so the bar becomes its first item.
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
}

void DashboardView::buildColumnHeader() {
    // Reads m_list, so buildBody must already have run.
    m_columnHeader = new DashboardColumnHeader(*m_list, this);
}

// The stacked body holds the list on page 0 and the empty-filter message on page 1; rebuild()
// switches between them.
void DashboardView::buildBody() {
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("dashboardBody"));

    auto* list = new DashboardListView(*m_model, *this, m_body);
    m_list = list;
    m_list->setObjectName(QStringLiteral("dashboardList"));
    m_list->setAccessibleName(QStringLiteral("All Apps"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Clicks and keys never select. The currentChanged connection below selects the current row
    // itself, so accessibility reads it as selected.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::StrongFocus);
    // Safe to declare because every row has the delegate's fixed height.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(12);
    m_list->horizontalScrollBar()->setSingleStep(12);
    // Narrower than the six columns, the rows scroll sideways rather than cut off the last ones.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Adjust lays the rows out again whenever the list is resized, so their width follows the
    // viewport.
    m_list->setResizeMode(QListView::Adjust);
    UI::fillBackground(m_list->viewport(), ColorRole::textBackground);
    m_list->setModel(m_model);
    // The row the keys are on is the one Return opens: the tree reads it as the selected row.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, m_list,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            });
    // The delegate reads the same model as the list and sizes rows from this list's viewport.
    m_delegate = new DashboardRow(*m_model, *m_list);
    m_list->setItemDelegate(m_delegate);
    m_body->addWidget(m_list);

    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("dashboardEmpty"));
    auto* stack = new QVBoxLayout(empty);
    stack->setSpacing(emptySpacing);
    stack->addStretch(1);
    auto* symbol = new UI::SymbolView("square.grid.2x2"_sym, emptySymbolSize,
                                      UI::Tint::of(ColorRole::secondaryText), empty);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* text = new UI::PlainLabel(QStringLiteral("No apps match the current filter"), empty);
    text->setFont(UI::Fonts::headline());
    text->setTint(UI::Tint::of(ColorRole::primaryText));
    stack->addWidget(text, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    m_body->addWidget(empty);
}

// Changes to apps, icons, search text or category filter rebuild the whole list. A feed-state
// change only re-reads the rows of the apps it names. An appearance change just repaints.
void DashboardView::bindState() {
    const LibrarySession& library = m_selection.library();
    const WindowState& window = m_selection.window();
    const auto rebuildAll = [this] { schedule(wholeList); };
    connect(&library, &LibrarySession::appsChanged, this, rebuildAll);
    connect(&library, &LibrarySession::iconsChanged, this, rebuildAll);
    connect(&window, &WindowState::searchTextChanged, this, rebuildAll);
    connect(&window, &WindowState::categoryFilterChanged, this, rebuildAll);
    connect(&library, &LibrarySession::feedStatesChanged, this,
            [this](const std::vector<CastwardenKit::UUID>& appIDs) {
                // Ids gather across signals until applyChanges takes them all at once.
                m_changedFeeds.insert(m_changedFeeds.end(), appIDs.begin(), appIDs.end());
                schedule(feedRows);
            });
    connect(&UI::Theme::instance(), &UI::Theme::appearanceChanged, this,
            [this] { m_list->viewport()->update(); });
}

// Bits always collect in m_pending. They are handed to the deferred update only while the view is
// visible, so a hidden view does no work until shown.
void DashboardView::schedule(unsigned changes) {
    m_pending |= changes;
    if (isVisible())
        m_rebuild->mark(changes);
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Anything that changed while hidden is applied at once rather than on the deferred update's
    // later turn.
    if (m_pending != 0) {
        m_rebuild->mark(m_pending);
        m_rebuild->flush();
    }
}

void DashboardView::applyChanges(unsigned changes) {
    // Folds in anything collected while hidden and takes the gathered feed ids, leaving both
    // empty.
    changes |= std::exchange(m_pending, 0);
    std::vector<CastwardenKit::UUID> feeds = std::exchange(m_changedFeeds, {});
    // A whole-list rebuild re-reads every row, so it covers any feed-row changes too.
    if (changes & wholeList) {
        rebuild();
        return;
    }
    if (changes & feedRows) {
        m_model->updateRows(feeds, m_selection.library(), m_dates);
        showCounts();
    }
}

// Clears the pending work that a full rebuild makes redundant.
void DashboardView::rebuild() {
    m_pending = 0;
    m_changedFeeds.clear();
    // The focused row stays on its app when the list is made anew.
    const QModelIndex current = m_list->currentIndex();
    // Records which app the focused row belongs to, because setRows replaces the rows.
    const std::optional<CastwardenKit::UUID> focusedApp =
        current.isValid() && current.row() < m_model->rowCount()
            ? std::optional<CastwardenKit::UUID>(m_model->row(current.row()).app.id)
            : std::nullopt;
    m_model->setRows(dashboardRows(m_selection, m_dates));
    // Only when the reset left no current index. The focus then returns to the app's first row, or
    // stays unset if the app is no longer listed.
    if (focusedApp && !m_list->currentIndex().isValid())
        if (const int row = m_model->rowOf(*focusedApp); row >= 0)
            m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    // A reset drops the selection with the rows; the focused row is the selected one again.
    if (const QModelIndex now = m_list->currentIndex();
        now.isValid() && !m_list->selectionModel()->isSelected(now))
        m_list->selectionModel()->select(now, QItemSelectionModel::ClearAndSelect);
    // With no rows the empty-filter page is shown instead of the list.
    m_body->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 0);
    showCounts();
}

// Each badge repaints and resizes only if its count changed. The spinner clock runs only while
// some row is loading.
void DashboardView::showCounts() {
    const DashboardCounts& counts = m_model->counts();
    m_loadedBadge->setCount(counts.loadedCount);
    m_healthyBadge->setCount(counts.healthyCount);
    m_warningsBadge->setCount(counts.warningCount);
    m_errorsBadge->setCount(counts.errorCount);
    m_columnHeader->update();
    m_spinnerClock->setRunning(m_model->hasLoadingRows());
}

void DashboardView::onOpen(int row) {
    // Row numbers come from view events, so rows outside the model are ignored. The signal carries
    // the app's id, not the row.
    if (row < 0 || row >= m_model->rowCount())
        return;
    emit appOpened(m_model->row(row).app.id);
}

// The same bounds check as onOpen, then asks for that app's feed to load.
void DashboardView::onRefresh(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    emit feedLoadRequested(m_model->row(row).app.id);
}

} // namespace Castwarden

#include "DashboardView.moc"
