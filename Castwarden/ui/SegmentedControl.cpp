// A row of exclusive segments that may show none selected.
#include "Castwarden/ui/SegmentedControl.h"

#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include <optional>

namespace Castwarden::UI {

namespace {
constexpr int segmentSymbolSize = 14;
constexpr double segmentCornerRadius = 6;

// A segment as the tree reads it: a radio button of its picker, checked while it is the chosen one.
class SegmentInterface final : public QAccessibleWidget {
public:
    explicit SegmentInterface(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        const QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !text.isEmpty())
            return text;
        return button()->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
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

QAccessibleInterface* SegmentButton::makeAccessibleInterface(QWidget*) {
    return new SegmentInterface(this);
}

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(false); // exclusivity by hand, so nothing need be selected
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::choose);
    // The segments take no focus of their own: the control is the one Tab stop.
    setFocusPolicy(Qt::TabFocus);
    m_focusRing = FocusRing::attach(this, segmentCornerRadius);
    followAppearance(this, [this](Appearance appearance) { applySegmentStyles(appearance); });
}

void SegmentedControl::setSegments(const std::vector<Segment>& segments) {
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    const int n = int(segments.size());
    for (int i = 0; i < n; ++i) {
        auto* button = new SegmentButton(this);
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
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    applySegmentStyles(Theme::appearanceOf(this));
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
    if (n == 0 || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing selected, Right starts at the first segment and Left at the last.
    std::optional<int> target;
    switch (event->key()) {
    case Qt::Key_Left:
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
        target = selected < 0 ? 0 : selected;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Past either end nothing moves; Home or End on the chosen edge segment changes nothing either.
    if (*target < 0 || *target >= n)
        return;
    if (*target == selected && event->key() != Qt::Key_Space)
        return;
    choose(*target);
}

void SegmentedControl::applySegmentStyles(Appearance appearance) {
    // Colours are written into the sheet as values: a style sheet pins the buttons' palettes, so
    // palette() references would keep the appearance the sheet was first set in.
    const auto css = cssColor;
    const QPalette palette = Theme::palette(appearance);
    const QString border = css(palette.color(QPalette::Mid));
    const QString fill = css(palette.color(QPalette::Button));
    const QString text = css(palette.color(QPalette::ButtonText));
    const QString accent = css(Theme::accentFill());
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const QString left = i == 0 ? QStringLiteral("6px") : QStringLiteral("0px");
        const QString right = i == n - 1 ? QStringLiteral("6px") : QStringLiteral("0px");
        m_group->button(i)->setStyleSheet(
            QStringLiteral(
                "QToolButton { border: 1px solid %6; border-left-width: %3; padding: %4px %5px;"
                " border-top-left-radius: %1; border-bottom-left-radius: %1; border-top-right-radius: %2;"
                " border-bottom-right-radius: %2; background: %7; color: %8; }"
                "QToolButton:checked { background: %9; color: white; border-color: %9; }")
                .arg(left, right, i == 0 ? QStringLiteral("1px") : QStringLiteral("0px"))
                .arg(m_small ? 2 : 4)
                .arg(m_small ? 6 : 10)
                .arg(border, fill, text, accent));
    }
}

QAccessibleInterface* SegmentedControl::makeAccessibleInterface(QWidget* self) {
    return new QAccessibleWidget(self, QAccessible::Grouping);
}

int SegmentedControl::count() const {
    return int(m_group->buttons().size());
}

void SegmentedControl::setSelectedIndex(int index) {
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(m_group->id(b) == index);
}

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
    applySegmentStyles(Theme::appearanceOf(this));
}

QAbstractButton* SegmentedControl::button(int index) const {
    return m_group->button(index);
}

} // namespace Castwarden::UI
