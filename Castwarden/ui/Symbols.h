// System symbol names (as the views name them) drawn as tinted glyphs of an icon font, or as drawings of
// our own where that font is not there.
#pragma once

#include "Castwarden/ui/Symbol.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace Castwarden::UI {

namespace Symbols {

// True when the registry draws this name.
bool isKnown(Symbol symbol);
// Every registered name.
std::vector<std::string_view> knownNames();
// The icon-font ligature that draws the name; empty for an unknown name.
QString glyphName(Symbol symbol);
// The family of the icon font (loaded on first use).
QString fontFamily();
// False when the icon font is missing or is no icon font: every symbol is then our own drawing, and
// one line on standard error has said why.
bool fontIsUsable();
// Tests: reads the icon font from `files` only, from the next symbol drawn on, and forgets the images
// drawn so far; an empty list goes back to the installed font.
void useFontFilesForTesting(const QStringList& files);

// Draws the symbol centred in `rect`, `rect.height()` tall, in `tint`. An unknown name draws a
// visible question mark rather than nothing; no name draws letters.
void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint);
// The symbol as a square image of `size` logical pixels at `devicePixelRatio` (sharp at 2×).
QPixmap pixmap(Symbol symbol, int size, const QColor& tint, double devicePixelRatio = 2.0);
// The symbol as an icon of `size` logical pixels, dimmed while disabled; its images are drawn when
// first shown, at the scale shown.
QIcon icon(Symbol symbol, const QColor& tint, int size = 16);
// The same, in `checkedTint` while checked (a chosen segment).
QIcon icon(Symbol symbol, const QColor& tint, int size, const QColor& checkedTint);

} // namespace Symbols
} // namespace Castwarden::UI
