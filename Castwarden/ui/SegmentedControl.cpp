// A row of exclusive segments that may show none selected.
#include "Castwarden/ui/SegmentedControl.h"

#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/StretchedShape.h"
#include "Castwarden/ui/TextDrawing.h"
#include "Castwarden/ui/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace Castwarden::UI {

namespace {
// Pixel size of a segment's symbol icon.
constexpr int segmentSymbolSize = 14;
constexpr double segmentCornerRadius = 6;
// Edge thickness in pixels. The fill is inset by it, and sizeHint counts it.
constexpr int segmentEdge = 1;

// A segment as the tree reads it: a radio button of its picker, checked while it is the chosen one.
class SegmentInterface final : public QAccessibleWidget {
public:
    explicit SegmentInterface(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    // An empty name from the base class falls back to the button's text, with each "&&" turned
    // back into "&". The title was escaped for mnemonics in setSegments, so "Rock && Roll" reads
    // "Rock & Roll". Other text kinds, and names set explicitly, pass through unchanged.
    QString text(QAccessible::Text t) const override {
        const QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !text.isEmpty())
            return text;
        return button()->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    // The segment is always checkable, and it reads as checked exactly while its button is
    // checked.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    // The press action is listed ahead of the base class's actions.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // Press goes through click(), so the group's idClicked fires and the control handles it as the
    // user's choice, emitting activated.
    void doAction(const QString& actionName) override {
        if (actionName == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

} // namespace

SegmentButton::SegmentButton(QWidget* parent) : QToolButton(parent) {}

// Nothing is relaid out or repainted when the placement is unchanged. Otherwise updateGeometry is
// needed, because sizeHint depends on first and small.
void SegmentButton::setPlacement(bool first, bool last, bool small) {
    if (first == m_first && last == m_last && small == m_small)
        return;
    m_first = first;
    m_last = last;
    m_small = small;
    updateGeometry();
    update();
}

int SegmentButton::horizontalPadding() const {
    return m_small ? 6 : 10;
}

int SegmentButton::verticalPadding() const {
    return m_small ? 2 : 4;
}

QSize SegmentButton::sizeHint() const {
    // What a tool button asks for its icon and text, then the padding and edges around it (and the
    // three pixels Qt's tool buttons take beyond their content).
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    int height = 0;
    // The icon size counts except for text-only segments.
    if (toolButtonStyle() != Qt::ToolButtonTextOnly) {
        width = iconSize().width();
        height = iconSize().height();
    }
    if (toolButtonStyle() != Qt::ToolButtonIconOnly) {
        QSize textSize = keptSize(font(), Qt::TextShowMnemonic, text(), this);
        // The text gets one space's advance of room on each side.
        textSize.setWidth(textSize.width() + metrics.horizontalAdvance(QLatin1Char(' ')) * 2);
        // Beside an icon, the text is added after a 4 px gap. In any other style with text, the
        // text width alone is the width.
        width = toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? width + 4 + textSize.width() : textSize.width();
        height = std::max(height, textSize.height());
    }
    // Only the first segment draws a left edge, so it counts two edge widths and the others one.
    // For example, a 50×16 text in a normal row gives 50+3+20+1 = 74 wide for a middle segment and
    // 75 for the first, and 16+3+8+2 = 29 high.
    const int edges = segmentEdge * (m_first ? 2 : 1);
    return {width + 3 + 2 * horizontalPadding() + edges, height + 3 + 2 * verticalPadding() + 2 * segmentEdge};
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette palette = Theme::palette(Theme::appearanceOf(this));
    const QColor accent = Theme::accentFill();
    const QColor edge = isChecked() ? accent : palette.color(QPalette::Mid);
    const QColor fill = isChecked() ? accent : palette.color(QPalette::Button);
    const bool first = m_first;
    const bool last = m_last;
    // The key holds everything the drawing depends on except the size: both colours and which
    // outer corners are rounded. Checked and unchecked segments get separate kept drawings.
    const QString key = QLatin1String("segment:") + QString::number(edge.rgba(), 16) + QLatin1Char(':') +
                        QString::number(fill.rgba(), 16) + QLatin1Char(':') + QLatin1Char(first ? 'f' : '-') +
                        QLatin1Char(last ? 'l' : '-');
    // The corner passed is 8 px, so the kept corner pieces hold the whole 6 px arc.
    paintStretchedShape(painter, rect(), int(segmentCornerRadius) + 2, key, [&](QPainter& onto, const QRectF& bounds) {
        onto.setRenderHint(QPainter::Antialiasing);
        // Only the row's outer ends are rounded: the left corners only on the first segment, the
        // right only on the last. A radius of 0 gives square corners.
        const auto box = [&](const QRectF& area, double radius) {
            const double left = first ? radius : 0;
            const double right = last ? radius : 0;
            QPainterPath path;
            path.moveTo(area.left() + left, area.top());
            path.lineTo(area.right() - right, area.top());
            path.arcTo(QRectF(area.right() - 2 * right, area.top(), 2 * right, 2 * right), 90, -90);
            path.lineTo(area.right(), area.bottom() - right);
            path.arcTo(QRectF(area.right() - 2 * right, area.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
            path.lineTo(area.left() + left, area.bottom());
            path.arcTo(QRectF(area.left(), area.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
            path.lineTo(area.left(), area.top() + left);
            path.arcTo(QRectF(area.left(), area.top(), 2 * left, 2 * left), 180, -90);
            path.closeSubpath();
            return path;
        };
        onto.fillPath(box(bounds, segmentCornerRadius), edge);
        // The fill is inset by the edge on the top, bottom and right, and on the left only for the
        // first segment. Neighbours therefore show a single edge line between them. The inner
        // radius of 5 follows the outer curve.
        const QRectF inside = bounds.adjusted(first ? segmentEdge : 0, segmentEdge, -segmentEdge, -segmentEdge);
        onto.fillPath(box(inside, segmentCornerRadius - segmentEdge), fill);
    });
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The label rectangle is inset by the same edges and padding that sizeHint adds.
    option.rect = rect().adjusted((first ? segmentEdge : 0) + horizontalPadding(), segmentEdge + verticalPadding(),
                                  -segmentEdge - horizontalPadding(), -segmentEdge - verticalPadding());
    // Checked segments have white text on the accent fill; the others use the palette's button
    // text.
    option.palette.setColor(QPalette::ButtonText, isChecked() ? QColor(Qt::white) : palette.color(QPalette::ButtonText));
    style()->drawControl(QStyle::CE_ToolButtonLabel, &option, &painter, this);
}

QAccessibleInterface* SegmentButton::makeAccessibleInterface(QWidget*) {
    return new SegmentInterface(this);
}

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(false); // exclusivity by hand, so nothing need be selected
    // The id the group reports is the segment index given in addButton.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::choose);
    // The segments take no focus of their own: the control is the one Tab stop.
    setFocusPolicy(Qt::TabFocus);
    m_focusRing = FocusRing::attach(this, segmentCornerRadius);
    // paintEvent reads the palette on every paint, so a repaint is enough to follow the new
    // appearance.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] {
        for (QAbstractButton* button : m_group->buttons())
            button->update();
    });
}

void SegmentedControl::setSegments(const std::vector<Segment>& segments) {
    // The old segments are removed and deleted. The new ones start unchecked, so after this
    // selectedIndex is -1.
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    const int n = int(segments.size());
    for (int i = 0; i < n; ++i) {
        auto* button = new SegmentButton(this);
        // The title is escaped so an ampersand shows as written. The segment's accessible name
        // undoes the doubling.
        button->setText(escapeMnemonic(segments[size_t(i)].title));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setToolButtonStyle(segments[size_t(i)].symbol.isEmpty() ? Qt::ToolButtonTextOnly
                                                                        : Qt::ToolButtonTextBesideIcon);
        if (const Symbol symbol = segments[size_t(i)].symbol; !symbol.isEmpty()) {
            // Tinted for the appearance that applies here, white on the chosen segment's fill.
            followAppearance(button, [button, symbol](Appearance appearance) {
                button->setIcon(Symbols::icon(symbol, Theme::color(ColorRole::primaryText, appearance),
                                              segmentSymbolSize, Qt::white));
            });
        }
        // Keys reach the control, never a segment, which is why keyPressEvent handles the arrows.
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        // The id i is the index that choose, setSelectedIndex and button() use.
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    // Placement runs after every segment exists, because the last one is known only from n.
    placeSegments();
}

void SegmentedControl::setTabStop(bool tabStop) {
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

void SegmentedControl::choose(int index) {
    setSelectedIndex(index);
    emit activated(index);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    const int n = count();
    const int selected = selectedIndex();
    // Any modifier other than the keypad one passes the key on, so Shift+Left is not handled here.
    if (n == 0 || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing selected, Right starts at the first segment and Left at the last.
    std::optional<int> target;
    switch (event->key()) {
    case Qt::Key_Left:
        // For example, with 3 segments and nothing selected, Left gives 2. With segment 0 selected
        // it gives -1, which is dropped below.
        target = selected < 0 ? n - 1 : selected - 1;
        break;
    case Qt::Key_Right:
        target = selected < 0 ? 0 : selected + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = n - 1;
        break;
    case Qt::Key_Space:
        // Space with nothing selected chooses the first segment. With one selected, it chooses it
        // again and emits activated again.
        target = selected < 0 ? 0 : selected;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Handled keys are accepted even when nothing changes, so they do not reach the parent.
    event->accept();
    // Past either end nothing moves; Home or End on the chosen edge segment changes nothing either.
    if (*target < 0 || *target >= n)
        return;
    if (*target == selected && event->key() != Qt::Key_Space)
        return;
    choose(*target);
}

// Segment ids run from 0 to n-1, so each button is found by its index.
void SegmentedControl::placeSegments() {
    const int n = count();
    for (int i = 0; i < n; ++i)
        static_cast<SegmentButton*>(m_group->button(i))->setPlacement(i == 0, i == n - 1, m_small);
}

// A plain group; its name is the control's own accessible name.
QAccessibleInterface* SegmentedControl::makeAccessibleInterface(QWidget* self) {
    return new QAccessibleWidget(self, QAccessible::Grouping);
}

int SegmentedControl::count() const {
    return int(m_group->buttons().size());
}

// Checks at most the one segment whose id matches. Any other value, -1 included, unchecks every
// segment.
void SegmentedControl::setSelectedIndex(int index) {
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(m_group->id(b) == index);
}

// Returns the first checked button in the group's order, or -1 when none is checked.
int SegmentedControl::selectedIndex() const {
    for (QAbstractButton* b : m_group->buttons())
        if (b->isChecked())
            return m_group->id(b);
    return -1;
}

void SegmentedControl::setSmall(bool small) {
    m_small = small;
    for (QAbstractButton* b : m_group->buttons())
        b->setFont(small ? Fonts::system(11) : Fonts::body());
    placeSegments();
}

// QButtonGroup answers an id it does not hold with null.
QAbstractButton* SegmentedControl::button(int index) const {
    return m_group->button(index);
}

} // namespace Castwarden::UI
