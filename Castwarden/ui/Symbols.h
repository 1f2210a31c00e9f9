// System symbol names (as the views name them) drawn as tinted glyphs of an icon font.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace Castwarden::ui {

// A symbol name such as "arrow.clockwise". Written in code only as a `_sym` literal, so that a
// test can find every name the program uses and check that each one draws.
class Symbol {
public:
    constexpr Symbol() = default;
    constexpr explicit Symbol(std::string_view name) : m_name(name) {}
    constexpr std::string_view name() const { return m_name; }
    constexpr bool isEmpty() const { return m_name.empty(); }
    constexpr bool operator==(const Symbol&) const = default;

private:
    std::string_view m_name;
};

inline namespace SymbolLiterals {
constexpr Symbol operator""_sym(const char* text, std::size_t length) {
    return Symbol(std::string_view(text, length));
}
} // namespace SymbolLiterals

namespace Symbols {

// True when the registry draws this name.
bool isKnown(Symbol symbol);
// Every registered name.
std::vector<std::string_view> knownNames();
// The icon-font ligature that draws the name; empty for an unknown name.
QString glyphName(Symbol symbol);
// The family of the icon font (loaded on first use).
QString fontFamily();

// Draws the symbol centred in `rect`, `rect.height()` tall, in `tint`. An unknown name draws a
// visible question mark rather than nothing.
void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint);
// The symbol as a square image of `size` logical pixels at `devicePixelRatio` (sharp at 2×).
QPixmap pixmap(Symbol symbol, int size, const QColor& tint, double devicePixelRatio = 2.0);
QIcon icon(Symbol symbol, const QColor& tint, int size = 16);

} // namespace Symbols
} // namespace Castwarden::ui
