// The widget kit's shared helpers: tints, appearance following, kit buttons, dividers, scrolling menus,
// the application icon and the `&` escape for action titles. Each widget class has its own header.
#pragma once

#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/Theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace Castwarden::UI {

// The application's own icon (our SVG).
QIcon applicationIcon();

// Doubles every `&`, so a title from data never becomes a mnemonic in a QAction or button.
QString escapeMnemonic(const QString& text);

// `text` broken at word boundaries into lines no wider than `width` in `font`, at most `maximumLines`
// of them; only the last line is ever shortened, with an ellipsis, when the text needs more.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maximumLines);

// A colour taken from the theme at paint time (so it follows the pane's appearance), or a fixed one.
struct Tint {
    std::optional<ColorRole> role;
    QColor fixed;
    double opacity = 1.0;

    static Tint of(ColorRole role, double opacity = 1.0) { return Tint{role, {}, opacity}; }
    static Tint fixedColor(const QColor& color) { return Tint{std::nullopt, color, 1.0}; }
    QColor resolve(const QWidget* widget) const;
    bool operator==(const Tint& other) const {
        return role == other.role && fixed == other.fixed && opacity == other.opacity;
    }
};

// Calls `apply` with the appearance that holds for `widget` now, and again whenever that changes: a
// scope set on an ancestor, the application's appearance, or the widget moving under another pane
// (checked when it is shown or reparented, so a widget built apart and attached later follows too).
void followAppearance(QWidget* widget, std::function<void(Appearance)> apply);

// A symbol as the button's icon, tinted for the button's appearance and dimmed while it is disabled.
void setSymbolIcon(QAbstractButton* button, Symbol symbol, Tint tint = Tint::of(ColorRole::primaryText),
                   int size = 14);

// A push button in the kit's styles: bordered, prominent (accent filled) or borderless.
enum class ButtonStyle { bordered, prominent, borderless };
QPushButton* makeButton(const QString& title, ButtonStyle style = ButtonStyle::bordered, Symbol symbol = {},
                        QWidget* parent = nullptr, bool small = false);

// Fills the widget's background (its Window and Base roles) with a theme colour that follows the appearance.
void fillBackground(QWidget* widget, ColorRole role);

// Names the colour a widget paints under its children itself, for `groundOf` to find.
void setGround(QWidget* widget, ColorRole role);
// The opaque colour under what `widget` draws: the nearest fill among it and its ancestors (a named
// ground, a rounded box's fill, a background Qt fills, the window's), a translucent one flattened over
// the fill under it.
QColor groundOf(const QWidget* widget);
// `text` as it reads over `ground`: hue kept, darkened or lightened until it reaches `minimum`.
QColor legibleText(const QColor& text, const QColor& ground, double minimum = Theme::textContrast);
QColor legibleText(ColorRole role, const QWidget* widget, double minimum = Theme::textContrast);

// A menu taller than the screen scrolls in one column, rather than spreading over columns whose
// last entries cannot be reached.
void makeScrollable(QMenu* menu);

// A horizontal or vertical one-pixel separator line.
QFrame* makeDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

} // namespace Castwarden::UI
