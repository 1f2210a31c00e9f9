// Drawing that the raster engine does on the painting thread: it hands a fill of more than 95 spans
// (the rows of a fill, the pixels of a line drawn with a cosmetic pen) to other threads and waits for
// them, which at the window's start, or on a busy machine, costs more than the fill itself.
#pragma once

#include <QColor>
#include <QRect>

#include <functional>

class QPainter;

namespace Castwarden::UI {

// Calls `draw` for each piece of `rect`, cut across its longer side into pieces the engine draws on
// this thread, with the painter clipped to the piece. The pixels are those of one call over the whole
// of `rect`, for any drawing that keeps to the clip it is given.
void drawInPieces(QPainter& painter, const QRect& rect, const std::function<void()>& draw);

// Fills `rect` (in the painter's coordinates, whole device pixels) with `color` in bands the engine
// fills on this thread.
void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color);

} // namespace Castwarden::UI
