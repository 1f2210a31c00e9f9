// The kit's shared helpers: tints, appearance following, buttons, dividers and scrolling menus.
#include "Castwarden/ui/Widgets.h"

#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/StretchedShape.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

// Resources of a static library are registered by hand.
static void initApplicationResources() {
    Q_INIT_RESOURCE(resources);
}

namespace Castwarden::UI {

QIcon applicationIcon() {
    static const bool registered = (initApplicationResources(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/castwarden/castwarden.svg"));
}

QString escapeMnemonic(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maximumLines) {
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    // The break at the end of a line takes the space (or separator) there with it.
    const auto withoutBreak = [](QString line) {
        while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back().isSpace()))
            line.chop(1);
        return line;
    };
    QStringList lines;
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (int(lines.size()) == maximumLines - 1) {
            QString rest = withoutBreak(laidOut.mid(line.textStart()));
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << (metrics.horizontalAdvance(rest) <= width
                          ? rest
                          : metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines << withoutBreak(laidOut.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QColor Tint::resolve(const QWidget* widget) const {
    const QColor base = role ? Theme::color(*role, widget) : fixed;
    return withOpacity(base, opacity);
}

namespace {

// The property that names the ground a widget paints itself.
constexpr char groundProperty[] = "castwardenGround";

QColor opaque(QColor color) {
    color.setAlpha(255);
    return color;
}

} // namespace

void setGround(QWidget* widget, ColorRole role) {
    widget->setProperty(groundProperty, int(role));
}

QColor groundOf(const QWidget* widget) {
    // A list or other scrolled view draws on its viewport.
    if (const auto* scrolled = qobject_cast<const QAbstractScrollArea*>(widget))
        widget = scrolled->viewport();
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        QColor fill;
        if (const QVariant named = at->property(groundProperty); named.isValid())
            fill = Theme::color(ColorRole(named.toInt()), at);
        else if (const auto* box = qobject_cast<const RoundedBox*>(at); box && box->fill())
            fill = box->fill()->resolve(box);
        else if (at->autoFillBackground() || at->isWindow())
            fill = at->palette().color(at->backgroundRole());
        else if (Theme::appearanceOf(at) != Theme::appearanceOf(at->parentWidget()))
            // A pane with an appearance of its own stands on that appearance's window colour.
            fill = Theme::color(ColorRole::windowBackground, at);
        else
            continue;
        if (fill.alpha() == 255 || at->isWindow())
            return opaque(fill);
        return flattened(fill, groundOf(at->parentWidget()));
    }
    return opaque(Theme::color(ColorRole::windowBackground, widget));
}

QColor legibleText(const QColor& text, const QColor& ground, double minimum) {
    return Theme::legibleOver(text, ground, minimum);
}

QColor legibleText(ColorRole role, const QWidget* widget, double minimum) {
    return legibleText(Theme::color(role, widget), groundOf(widget), minimum);
}

namespace {

// Watches one widget for the events after which its appearance may differ.
class AppearanceFollower final : public QObject {
public:
    AppearanceFollower(QWidget* widget, std::function<void(Appearance)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply)) {
        widget->installEventFilter(this);
        connect(&Theme::instance(), &Theme::appearanceChanged, this, &AppearanceFollower::check);
        check();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::ParentChange || type == QEvent::PaletteChange)
            check();
        return false;
    }

private:
    void check() {
        const Appearance appearance = Theme::appearanceOf(m_widget);
        if (m_applied == appearance)
            return;
        m_applied = appearance;
        m_apply(appearance);
    }

    QWidget* m_widget;
    std::function<void(Appearance)> m_apply;
    std::optional<Appearance> m_applied;
};

constexpr const char* symbolIconFollowerProperty = "castwardenSymbolIconFollower";

} // namespace

void followAppearance(QWidget* widget, std::function<void(Appearance)> apply) {
    new AppearanceFollower(widget, std::move(apply));
}

void setSymbolIcon(QAbstractButton* button, Symbol symbol, Tint tint, int size) {
    // A new symbol replaces the follower of the old one.
    if (auto* old = button->property(symbolIconFollowerProperty).value<QObject*>())
        delete old;
    if (symbol.isEmpty()) {
        button->setIcon(QIcon());
        return;
    }
    auto* follower = new AppearanceFollower(button, [button, symbol, tint, size](Appearance) {
        button->setIcon(Symbols::icon(symbol, tint.resolve(button), size));
    });
    button->setProperty(symbolIconFollowerProperty, QVariant::fromValue<QObject*>(follower));
}

// --- Buttons and dividers -----------------------------------------------------------------------

namespace {

constexpr int prominentCornerRadius = 6;
constexpr int prominentPadding = 12;
constexpr int borderlessPadding = 4;

// A prominent or borderless button draws its own ground and hands its label to the style: what a
// style sheet gave these before, without its parse and its style on every one of them at start-up.
// The prominent one is the accent with white text, darker while pressed, the disabled button colours
// while disabled; the borderless one is its text alone, in the window text colour.
class KitButton final : public QPushButton {
public:
    KitButton(const QString& title, ButtonStyle style, bool small, QWidget* parent)
        : QPushButton(title, parent), m_style(style), m_small(small) {}

    QSize sizeHint() const override {
        // What a push button asks for its icon and text, and the padding around them.
        int width = 0;
        int height = 0;
        if (!icon().isNull()) {
            width = iconSize().width() + 4;
            height = iconSize().height();
        }
        const bool empty = text().isEmpty();
        const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, empty ? QStringLiteral("XXXX") : text());
        if (!empty || !width)
            width += textSize.width();
        if (!empty || !height)
            height = std::max(height, textSize.height());
        return {width + 2 * horizontalPadding(), height + 2 * verticalPadding()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette palette = Theme::palette(Theme::appearanceOf(this));
        QColor text = palette.color(QPalette::WindowText);
        if (m_style == ButtonStyle::prominent) {
            const QColor accent = Theme::accentFill();
            const QColor fill = !isEnabled() ? palette.color(QPalette::Disabled, QPalette::Button)
                                : isDown()   ? accent.darker(120)
                                             : accent;
            text = isEnabled() ? QColor(Qt::white) : palette.color(QPalette::Disabled, QPalette::ButtonText);
            paintStretchedShape(painter, rect(), prominentCornerRadius + 1,
                                QLatin1String("prominent:") + QString::number(fill.rgba(), 16),
                                [&](QPainter& onto, const QRectF& bounds) {
                                    onto.setRenderHint(QPainter::Antialiasing);
                                    onto.setPen(Qt::NoPen);
                                    onto.setBrush(fill);
                                    onto.drawRoundedRect(bounds, prominentCornerRadius, prominentCornerRadius);
                                });
        }
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = rect().adjusted(horizontalPadding(), verticalPadding(), -horizontalPadding(), -verticalPadding());
        option.palette.setColor(QPalette::ButtonText, text);
        // The ring of the kit shows the focus; the label is drawn as a raised button's is.
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_Sunken | QStyle::State_On);
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
    }

private:
    int horizontalPadding() const {
        return m_style == ButtonStyle::prominent ? prominentPadding : borderlessPadding;
    }
    int verticalPadding() const {
        return m_style == ButtonStyle::prominent ? (m_small ? 2 : 4) : 2;
    }

    ButtonStyle m_style;
    bool m_small;
};

} // namespace

QPushButton* makeButton(const QString& title, ButtonStyle style, Symbol symbol, QWidget* parent, bool small) {
    QPushButton* button = style == ButtonStyle::bordered
                              ? new QPushButton(escapeMnemonic(title), parent)
                              : new KitButton(escapeMnemonic(title), style, small, parent);
    button->setFont(small ? Fonts::system(11) : Fonts::body());
    button->setCursor(Qt::PointingHandCursor);
    Tint iconTint = Tint::of(ColorRole::primaryText);
    switch (style) {
    case ButtonStyle::bordered:
        break;
    case ButtonStyle::prominent:
        iconTint = Tint::fixedColor(Qt::white);
        // The style's own focus frame, the accent on the accent, would not show; the kit's ring does.
        FocusRing::attach(button, prominentCornerRadius)->setGround(FocusRingGround::accentFill);
        QObject::connect(&Theme::instance(), &Theme::appearanceChanged, button, qOverload<>(&QWidget::update));
        break;
    case ButtonStyle::borderless:
        button->setFlat(true);
        QObject::connect(&Theme::instance(), &Theme::appearanceChanged, button, qOverload<>(&QWidget::update));
        break;
    }
    setSymbolIcon(button, symbol, iconTint, small ? 12 : 14);
    return button;
}

void fillBackground(QWidget* widget, ColorRole role) {
    widget->setAutoFillBackground(true);
    const auto apply = [widget, role] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Theme::color(role, widget));
        palette.setColor(QPalette::Base, Theme::color(role, widget));
        widget->setPalette(palette);
    };
    apply();
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, widget, apply);
}

namespace {

class ScrollingMenuStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void makeScrollable(QMenu* menu) {
    // The application's style underneath; the menu owns the proxy, the proxy its base.
    auto* style = new ScrollingMenuStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(menu);
    menu->setStyle(style);
}

namespace {

// A line in the Midlight colour of the palette where it stands, a scoped pane's included.
class Divider final : public QFrame {
public:
    explicit Divider(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionFrame option;
        initStyleOption(&option);
        option.palette.setColor(QPalette::WindowText, palette().color(QPalette::Midlight));
        style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
    }
};

} // namespace

QFrame* makeDivider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new Divider(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

} // namespace Castwarden::UI
