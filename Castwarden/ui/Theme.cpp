// Light and dark colour tables and the appearance scopes that panes set for themselves.
#include "Castwarden/ui/Theme.h"

#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/PaintPieces.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/TextDrawing.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWidget>

#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace Castwarden::UI {
namespace {

// The panes that keep an appearance of their own. Looked up on every paint that asks for a colour,
// so a table rather than a dynamic property, which costs a search of the meta-object by name.
struct Scope {
    Appearance appearance;
    QMetaObject::Connection forget;
};
QHash<const QWidget*, Scope>& scopes() {
    static QHash<const QWidget*, Scope> table;
    return table;
}

Appearance s_applicationAppearance = Appearance::light;
QColor s_accent(0, 122, 255);

QColor rgba(int r, int g, int b, double a = 1.0) {
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

QColor lightColor(ColorRole role) {
    switch (role) {
    case ColorRole::primaryText:
        return rgba(0, 0, 0, 0.85);
    case ColorRole::secondaryText:
        // A little darker than half: secondary text reads at 4.5:1 on the window's grey.
        return rgba(0, 0, 0, 0.58);
    case ColorRole::tertiaryText:
        return rgba(0, 0, 0, 0.26);
    case ColorRole::quaternaryText:
        return rgba(0, 0, 0, 0.10);
    case ColorRole::separator:
        return rgba(0, 0, 0, 0.10);
    case ColorRole::controlBackground:
        return rgba(255, 255, 255);
    case ColorRole::windowBackground:
        return rgba(236, 236, 236);
    case ColorRole::textBackground:
        return rgba(255, 255, 255);
    case ColorRole::underPageBackground:
        return rgba(218, 218, 220);
    case ColorRole::selectedContentBackground:
        return s_accent;
    case ColorRole::accent:
        return s_accent;
    case ColorRole::green:
        return rgba(40, 205, 65);
    case ColorRole::orange:
        return rgba(255, 149, 0);
    case ColorRole::red:
        return rgba(255, 59, 48);
    case ColorRole::blue:
        return rgba(0, 122, 255);
    case ColorRole::purple:
        return rgba(175, 82, 222);
    case ColorRole::indigo:
        return rgba(88, 86, 214);
    case ColorRole::yellow:
        return rgba(255, 204, 0);
    case ColorRole::gray:
        return rgba(142, 142, 147);
    }
    return {};
}

QColor darkColor(ColorRole role) {
    switch (role) {
    case ColorRole::primaryText:
        return rgba(255, 255, 255, 0.85);
    case ColorRole::secondaryText:
        return rgba(255, 255, 255, 0.55);
    case ColorRole::tertiaryText:
        return rgba(255, 255, 255, 0.25);
    case ColorRole::quaternaryText:
        return rgba(255, 255, 255, 0.10);
    case ColorRole::separator:
        return rgba(255, 255, 255, 0.10);
    case ColorRole::controlBackground:
        return rgba(30, 30, 30);
    case ColorRole::windowBackground:
        return rgba(50, 50, 50);
    case ColorRole::textBackground:
        return rgba(30, 30, 30);
    case ColorRole::underPageBackground:
        return rgba(40, 40, 40);
    case ColorRole::selectedContentBackground:
        return s_accent;
    case ColorRole::accent:
        return s_accent;
    case ColorRole::green:
        return rgba(50, 215, 75);
    case ColorRole::orange:
        return rgba(255, 159, 10);
    case ColorRole::red:
        return rgba(255, 69, 58);
    case ColorRole::blue:
        return rgba(10, 132, 255);
    case ColorRole::purple:
        return rgba(191, 90, 242);
    case ColorRole::indigo:
        return rgba(94, 92, 230);
    case ColorRole::yellow:
        return rgba(255, 214, 10);
    case ColorRole::gray:
        return rgba(152, 152, 157);
    }
    return {};
}

// A translucent text colour flattened over its background, for palette entries that Qt draws
// without blending.
QColor over(const QColor& top, const QColor& bottom) {
    return flattened(top, bottom);
}

double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The cache key of a scroll bar as Fusion draws it: everything its drawing reads from the option.
QString scrollBarKey(const QStyleOptionSlider& bar, qreal pixelRatio) {
    return QStringLiteral("castwarden-scrollbar-%1x%2@%3-%4-%5-%6-%7-%8-%9-%10-%11-%12-%13")
        .arg(bar.rect.width())
        .arg(bar.rect.height())
        .arg(pixelRatio)
        .arg(int(bar.orientation))
        .arg(uint(bar.state))
        .arg(uint(bar.subControls))
        .arg(uint(bar.activeSubControls))
        .arg(bar.minimum)
        .arg(bar.maximum)
        .arg(bar.sliderPosition)
        .arg(bar.pageStep)
        .arg(int(bar.upsideDown) | (int(bar.direction) << 1))
        .arg(bar.palette.cacheKey());
}

// Fusion with the kit's symbols where Qt's own style would read its icons from image files: the first of
// those loads every image-format plug-in installed, which a window start need not wait for.
class KitStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // A scroll bar is drawn once per look into a picture that later paints copy: Fusion's gradients
    // over a bar's whole length were a sixth of a window's repaint, and the engine hands a fill that
    // tall to other threads and waits for them. A bar drawn opaque is kept without its alpha channel,
    // so that drawing it is a plain copy.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar =
            control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
        if (!bar || bar->rect.isEmpty() || styleHint(SH_ScrollBar_Transient, option, widget) ||
            painter->transform().type() > QTransform::TxTranslate) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const qreal pixelRatio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QString key = scrollBarKey(*bar, pixelRatio);
        QPixmap drawn;
        if (!QPixmapCache::find(key, &drawn)) {
            QImage image((QSizeF(bar->rect.size()) * pixelRatio).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            image.fill(Qt::transparent);
            QStyleOptionSlider moved(*bar);
            moved.rect.moveTo(0, 0);
            {
                QPainter imagePainter(&image);
                QProxyStyle::drawComplexControl(control, &moved, &imagePainter, widget);
            }
            bool opaque = true;
            for (int y = 0; y < image.height() && opaque; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(line[x]) != 255) {
                        opaque = false;
                        break;
                    }
            }
            drawn = QPixmap::fromImage(opaque ? image.convertToFormat(QImage::Format_RGB32) : image);
            QPixmapCache::insert(key, drawn);
        }
        painter->drawPixmap(bar->rect.topLeft(), drawn);
    }

    // Fusion draws a window's toolbar with lines across its width, which the engine would hand to
    // other threads.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_ToolBar) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        drawInPieces(*painter, option->rect,
                     [&] { QProxyStyle::drawControl(element, option, painter, widget); });
    }

    // Labels, buttons and tool buttons draw their text through here on every paint; shaping it
    // again each time was a quarter of a window's repaint.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        if (!enabled || !drawsFromKeptLayout(*painter, flags, text)) {
            QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
            return;
        }
        const QPen saved = painter->pen();
        if (textRole != QPalette::NoRole)
            painter->setPen(QPen(palette.brush(textRole), saved.widthF()));
        UI::drawText(*painter, rect, flags, text);
        painter->setPen(saved);
    }

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option,
                       const QWidget* widget) const override {
        using namespace SymbolLiterals;
        switch (pixmap) {
        case SP_ToolBarHorizontalExtensionButton:
            return Symbols::icon("chevron.right.2"_sym, Theme::color(ColorRole::primaryText, widget));
        case SP_ToolBarVerticalExtensionButton:
            return Symbols::icon("chevron.down.2"_sym, Theme::color(ColorRole::primaryText, widget));
        default:
            return QProxyStyle::standardIcon(pixmap, option, widget);
        }
    }
};

void repaintTree(QWidget* widget) {
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->update();
}

} // namespace

Theme& Theme::instance() {
    static Theme theme;
    return theme;
}

void Theme::install(QApplication& app) {
    Fonts::awaitConfiguration();
    const QPalette platform = QApplication::palette();
    const QColor highlight = platform.color(QPalette::Active, QPalette::Highlight);
    if (highlight.isValid() && highlight.alpha() > 0)
        s_accent = highlight;
    const QByteArray requested = qgetenv("CASTWARDEN_APPEARANCE").trimmed().toLower();
    if (requested == "dark")
        s_applicationAppearance = Appearance::dark;
    else if (requested == "light")
        s_applicationAppearance = Appearance::light;
    else
        s_applicationAppearance =
            platform.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(new KitStyle(fusion));
    app.setPalette(palette(s_applicationAppearance));
    app.setFont(Fonts::body());
    // Read now, before the window's fonts load: adding a font empties Qt's font cache, which in the
    // first frame would load every font of the window a second time.
    Symbols::fontIsUsable();
}

Appearance Theme::applicationAppearance() {
    return s_applicationAppearance;
}

void Theme::setApplicationAppearance(Appearance appearance) {
    if (appearance == s_applicationAppearance)
        return;
    s_applicationAppearance = appearance;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setPalette(palette(appearance));
    // Scoped panes keep their own palette.
    for (auto scope = scopes().cbegin(); scope != scopes().cend(); ++scope)
        const_cast<QWidget*>(scope.key())->setPalette(palette(scope->appearance));
    for (QWidget* top : QApplication::topLevelWidgets())
        repaintTree(top);
    emit instance().appearanceChanged();
}

Appearance Theme::appearanceOf(const QWidget* widget) {
    if (scopes().isEmpty())
        return s_applicationAppearance;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const auto scope = scopes().constFind(w);
        if (scope != scopes().cend())
            return scope->appearance;
    }
    return s_applicationAppearance;
}

void Theme::setAppearanceScope(QWidget* widget, std::optional<Appearance> appearance) {
    const auto old = scopes().constFind(widget);
    const std::optional<Appearance> previous =
        old != scopes().cend() ? std::optional<Appearance>(old->appearance) : std::nullopt;
    if (previous == appearance)
        return;
    if (appearance) {
        Scope& scope = scopes()[widget];
        scope.appearance = *appearance;
        if (!previous)
            scope.forget =
                QObject::connect(widget, &QObject::destroyed, &instance(), [widget] { scopes().remove(widget); });
        widget->setPalette(palette(*appearance));
    } else {
        QObject::disconnect(scopes().take(widget).forget);
        widget->setPalette(QPalette());
    }
    repaintTree(widget);
    emit instance().appearanceChanged();
}

QColor Theme::color(ColorRole role, Appearance appearance) {
    return appearance == Appearance::dark ? darkColor(role) : lightColor(role);
}

QColor Theme::color(ColorRole role, const QWidget* widget) {
    return color(role, appearanceOf(widget));
}

QColor Theme::accent() {
    return s_accent;
}

QColor Theme::accentFill() {
    // Asked on every paint of a prominent button or chosen segment; the accent rarely changes.
    static QRgb keptFor = 0;
    static QColor kept;
    if (kept.isValid() && keptFor == s_accent.rgba())
        return kept;
    keptFor = s_accent.rgba();
    QColor fill = s_accent;
    fill.setAlpha(255);
    // Lower the lightness in small steps, keeping the hue, until white reads on it.
    for (int step = 0; step < 50 && contrastRatio(Qt::white, fill) < legibleContrast; ++step) {
        float hue, saturation, lightness, alpha;
        fill.getHslF(&hue, &saturation, &lightness, &alpha);
        fill = QColor::fromHslF(hue, saturation, std::max(0.0f, lightness - 0.02f), alpha);
    }
    kept = fill;
    return fill;
}

QColor Theme::legibleOver(const QColor& text, const QColor& background, double minimum) {
    // Labels and capsules ask on every paint, for the few pairs of colours a window has.
    struct Pair {
        QRgb text;
        QRgb background;
        double minimum;
        bool operator==(const Pair& other) const {
            return text == other.text && background == other.background && minimum == other.minimum;
        }
    };
    struct PairHash {
        size_t operator()(const Pair& pair) const { return qHashMulti(0, pair.text, pair.background, pair.minimum); }
    };
    static std::unordered_map<Pair, QColor, PairHash> known;
    const Pair pair{text.rgba(), background.rgba(), minimum};
    if (const auto found = known.find(pair); found != known.end())
        return found->second;
    if (known.size() > 1024)
        known.clear();
    const QColor legible = legibleMix(text, background, minimum);
    known.emplace(pair, legible);
    return legible;
}

QColor Theme::legibleMix(const QColor& text, const QColor& background, double minimum) {
    QColor opaque = background;
    opaque.setAlpha(255);
    const QColor start = flattened(text, opaque);
    if (contrastRatio(start, opaque) >= minimum)
        return start;
    const QColor end = relativeLuminance(opaque) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Mixed in small steps: the least change that reads.
    QColor mixed = start;
    for (int step = 1; step <= 50; ++step) {
        const double t = step / 50.0;
        mixed = QColor::fromRgbF(float(start.redF() + (end.redF() - start.redF()) * t),
                                 float(start.greenF() + (end.greenF() - start.greenF()) * t),
                                 float(start.blueF() + (end.blueF() - start.blueF()) * t));
        if (contrastRatio(mixed, opaque) >= minimum)
            break;
    }
    return mixed;
}

double Theme::contrastRatio(const QColor& text, const QColor& background) {
    QColor opaque = background;
    opaque.setAlpha(255);
    const double front = relativeLuminance(flattened(text, opaque));
    const double back = relativeLuminance(opaque);
    return (std::max(front, back) + 0.05) / (std::min(front, back) + 0.05);
}

QPalette Theme::palette(Appearance appearance) {
    // Kept per appearance: the kit's widgets ask for it on every paint.
    struct Kept {
        QRgb accent = 0;
        std::optional<QPalette> palette;
    };
    static std::array<Kept, 2> kept;
    Kept& entry = kept[appearance == Appearance::dark ? 1 : 0];
    if (!entry.palette || entry.accent != s_accent.rgba())
        entry = {s_accent.rgba(), makePalette(appearance)};
    return *entry.palette;
}

QPalette Theme::makePalette(Appearance appearance) {
    auto c = [appearance](ColorRole role) { return color(role, appearance); };
    const QColor window = c(ColorRole::windowBackground);
    const QColor base = c(ColorRole::textBackground);
    const QColor text = over(c(ColorRole::primaryText), base);
    const QColor windowText = over(c(ColorRole::primaryText), window);
    const QColor button = appearance == Appearance::dark ? QColor(80, 80, 80) : QColor(255, 255, 255);

    const QColor highlight = accentFill();

    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, windowText);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, over(c(ColorRole::quaternaryText), base));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        // Full white on the dark fill: Fusion lightens the fill under the pointer and when pressed.
        p.setColor(group, QPalette::ButtonText,
                   appearance == Appearance::dark ? QColor(Qt::white)
                                                  : over(c(ColorRole::primaryText), button));
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, c(ColorRole::blue));
        p.setColor(group, QPalette::LinkVisited, c(ColorRole::purple));
        // Faint, yet at 3:1 over a field's fill and over the window, which some fields let through.
        p.setColor(group, QPalette::PlaceholderText,
                   legibleOver(legibleOver(c(ColorRole::tertiaryText), base, placeholderContrast), window,
                               placeholderContrast));
        p.setColor(group, QPalette::ToolTipBase,
                   appearance == Appearance::dark ? QColor(60, 60, 60) : QColor(255, 255, 240));
        p.setColor(group, QPalette::ToolTipText, windowText);
        p.setColor(group, QPalette::Light, appearance == Appearance::dark ? QColor(95, 95, 95) : Qt::white);
        p.setColor(group, QPalette::Midlight, over(c(ColorRole::separator), button));
        p.setColor(group, QPalette::Mid, over(c(ColorRole::tertiaryText), window));
        p.setColor(group, QPalette::Dark, over(c(ColorRole::secondaryText), window));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    const QColor disabledText = over(c(ColorRole::tertiaryText), window);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    // Dimmed, but still legible on the button's own fill in both appearances.
    p.setColor(QPalette::Disabled, QPalette::ButtonText,
               over(withOpacity(c(ColorRole::primaryText), 0.45), button));
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(ColorRole::gray));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::white);
    return p;
}

ColorRole Theme::healthRole(CastwardenKit::ValidationSeverity severity) {
    switch (severity) {
    case CastwardenKit::ValidationSeverity::pass:
        return ColorRole::green;
    case CastwardenKit::ValidationSeverity::warning:
        return ColorRole::orange;
    case CastwardenKit::ValidationSeverity::error:
        return ColorRole::red;
    }
    return ColorRole::gray;
}

QColor flattened(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace Castwarden::UI
