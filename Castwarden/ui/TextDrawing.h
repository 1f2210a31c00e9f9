// Text drawn as QPainter::drawText draws it into a rectangle, from a kept layout.
#pragma once

#include <QRect>
#include <QString>

class QFont;
class QPaintDevice;
class QPainter;

namespace Castwarden::UI {

// Draws `text` into `rect` with `flags` exactly as `painter.drawText(rect, flags, text)` does, but
// lays it out (the shaping is most of a label's paint) only the first time a text is drawn at a
// size, in a font, with flags: a window repaints the same labels and buttons again and again. Texts
// and flags it does not keep layouts for (mnemonics, tabs, justification, length variants, a
// rotated or scaled painter) are drawn by QPainter itself.
void drawText(QPainter& painter, const QRect& rect, int flags, const QString& text);

// What QFontMetricsF(font).horizontalAdvance(text) and QFontMetrics(font, device).size(flags, text)
// give, measured once per text, font and resolution: layouts ask a widget for its size again and
// again, and each answer shaped the text anew.
double keptAdvance(const QFont& font, const QString& text);
QSize keptSize(const QFont& font, int flags, const QString& text, const QPaintDevice* device = nullptr);

// Whether `drawText` draws this from a kept layout; for its tests.
bool drawsFromKeptLayout(const QPainter& painter, int flags, const QString& text);

} // namespace Castwarden::UI
