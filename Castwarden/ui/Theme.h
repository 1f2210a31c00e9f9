// Named colours for light and dark, the accent, and per-pane appearance scopes.
#pragma once

#include "CastwardenKit/FeedValidator.h"

#include <QColor>
#include <QObject>
#include <QPalette>

#include <optional>

class QApplication;
class QWidget;

namespace Castwarden::UI {

enum class Appearance { light, dark };

// The colours the views name. Text roles are translucent over their background, as on macOS.
enum class ColorRole {
    primaryText,
    secondaryText,
    tertiaryText,
    quaternaryText,
    separator,
    controlBackground,
    windowBackground,
    textBackground,
    underPageBackground,
    selectedContentBackground,
    accent,
    green,
    orange,
    red,
    blue,
    purple,
    indigo,
    yellow,
    gray,
};

// The window's appearance, and scopes a pane can set for itself. Widgets that paint with
// Theme colours ask with themselves as the argument, so a scoped pane gets its own table.
class Theme final : public QObject {
    Q_OBJECT

public:
    static Theme& instance();

    // Fusion style, our palette and fonts for the whole application. The accent is read from the
    // platform's palette before ours replaces it. The appearance comes from `CASTWARDEN_APPEARANCE`
    // ("light" or "dark") when set, else from the platform palette's window lightness.
    static void install(QApplication& app);

    static Appearance applicationAppearance();
    static void setApplicationAppearance(Appearance appearance);

    // The appearance that applies to `widget`: the nearest scope among it and its ancestors, else
    // the application's.
    static Appearance appearanceOf(const QWidget* widget);
    // Gives `widget` and its children an appearance of their own (none: follow the window).
    static void setAppearanceScope(QWidget* widget, std::optional<Appearance> appearance);

    static QColor color(ColorRole role, Appearance appearance);
    static QColor color(ColorRole role, const QWidget* widget);
    static QColor accent();
    // The accent as the fill of a control with white text on it (a prominent button, a chosen
    // segment, a highlighted menu entry): darkened where needed, so the text stays legible.
    static QColor accentFill();
    static QPalette palette(Appearance appearance);

    // The contrast ratio (1 to 21) of `text` over `background`, a translucent text blended over the
    // background first; 4.5 is the least for legible text.
    static double contrastRatio(const QColor& text, const QColor& background);
    static constexpr double legibleContrast = 4.5;
    // What a text colour chosen for its ground aims for: the legible contrast, with room for the
    // rounding of the colour and of the ground as they are drawn.
    static constexpr double textContrast = 4.6;
    // What small text aims for: smoothing softens the edges of its strokes, and the pixels drawn
    // must still reach the legible contrast.
    static constexpr double smallTextContrast = 5.5;
    // What a field's placeholder, which stands for text still to come, reaches.
    static constexpr double placeholderContrast = 3.0;
    // `text` flattened over the opaque `background`, moved towards white on a dark background or
    // black on a light one, hue kept, until it reaches `minimum`; unchanged when it already does.
    static QColor legibleOver(const QColor& text, const QColor& background,
                              double minimum = smallTextContrast);

    // Health colours are the same everywhere: pass green, warning orange, error red.
    static ColorRole healthRole(CastwardenKit::ValidationSeverity severity);

signals:
    // The application appearance or a scope changed; custom-painted widgets repaint.
    void appearanceChanged();

private:
    Theme() = default;
    static QPalette makePalette(Appearance appearance);
    static QColor legibleMix(const QColor& text, const QColor& background, double minimum);
};

// A colour at an opacity, for fills such as "green at 12%".
QColor withOpacity(QColor color, double opacity);

// A translucent colour flattened over an opaque one.
QColor flattened(const QColor& top, const QColor& bottom);

} // namespace Castwarden::UI
