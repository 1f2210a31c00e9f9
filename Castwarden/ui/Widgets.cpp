// The kit's shared helpers: tints, appearance following, buttons, dividers and scrolling menus.
#include "Castwarden/ui/Widgets.h"

#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/RoundedBox.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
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

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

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

} // namespace

QPushButton* makeButton(const QString& title, ButtonStyle style, Symbol symbol, QWidget* parent, bool small) {
    auto* button = new QPushButton(escapeMnemonic(title), parent);
    button->setFont(small ? Fonts::system(11) : Fonts::body());
    button->setCursor(Qt::PointingHandCursor);
    Tint iconTint = Tint::of(ColorRole::primaryText);
    // Style sheets pin a button's palette, so theirs are written with the colours of the appearance
    // the button is in, and written again when that changes.
    switch (style) {
    case ButtonStyle::bordered:
        break;
    case ButtonStyle::prominent:
        iconTint = Tint::fixedColor(Qt::white);
        // The style's own focus frame, the accent on the accent, would not show; the kit's ring does.
        FocusRing::attach(button, prominentCornerRadius)->setGround(FocusRingGround::accentFill);
        followAppearance(button, [button, small](Appearance appearance) {
            const QColor fill = Theme::accentFill();
            button->setStyleSheet(
                QStringLiteral(
                    "QPushButton { background: %1; color: white; border: none; border-radius: %6px;"
                    " padding: %2px 12px; outline: none; }"
                    "QPushButton:pressed { background: %3; }"
                    "QPushButton:disabled { background: %4; color: %5; }")
                    .arg(cssColor(fill))
                    .arg(small ? 2 : 4)
                    .arg(cssColor(fill.darker(120)),
                         cssColor(Theme::palette(appearance).color(QPalette::Disabled, QPalette::Button)),
                         cssColor(Theme::palette(appearance).color(QPalette::Disabled, QPalette::ButtonText)))
                    .arg(prominentCornerRadius));
        });
        break;
    case ButtonStyle::borderless:
        button->setFlat(true);
        followAppearance(button, [button](Appearance appearance) {
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; color: %1; }")
                                      .arg(cssColor(Theme::palette(appearance).color(QPalette::WindowText))));
        });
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

QFrame* makeDivider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("divider"));
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, Theme::color(ColorRole::separator, Appearance::light));
    line->setStyleSheet(QStringLiteral("QFrame#divider { color: palette(midlight); }"));
    return line;
}

} // namespace Castwarden::UI
