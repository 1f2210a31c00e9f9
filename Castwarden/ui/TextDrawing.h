// Text drawn as QPainter::drawText draws it into a rectangle, from a kept layout.
#pragma once

#include <QRect>
#include <QString>

class QPainter;

namespace Castwarden::UI {

// Draws `text` into `rect` with `flags` exactly as `painter.drawText(rect, flags, text)` does, but
// lays it out (the shaping is most of a label's paint) only the first time a text is drawn at a
// size, in a font, with flags: a window repaints the same labels and buttons again and again. Texts
// and flags it does not keep layouts for (mnemonics, tabs, justification, length variants, a
// rotated or scaled painter) are drawn by QPainter itself.
void drawText(QPainter& painter, const QRect& rect, int flags, const QString& text);

// Whether `drawText` draws this from a kept layout; for its tests.
bool drawsFromKeptLayout(const QPainter& painter, int flags, const QString& text);

} // namespace Castwarden::UI
