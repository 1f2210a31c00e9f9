// Drawing cut into pieces that the raster engine fills on the painting thread.
#include "Castwarden/ui/PaintPieces.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace Castwarden::UI {
namespace {

// Below the engine's 96 spans, with room for a piece that starts part way into a device pixel.
constexpr int devicePixelsPerPiece = 64;

int pieceLength(const QPainter& painter) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return std::max(1, int(devicePixelsPerPiece / std::max(ratio, 1.0)));
}

} // namespace

void drawInPieces(QPainter& painter, const QRect& rect, const std::function<void()>& draw) {
    const int step = pieceLength(painter);
    const bool acrossWidth = rect.width() >= rect.height();
    const int length = acrossWidth ? rect.width() : rect.height();
    // A turned or scaled painter has pieces that are no longer whole device pixels.
    if (length <= step || painter.transform().type() > QTransform::TxTranslate) {
        draw();
        return;
    }
    for (int at = 0; at < length; at += step) {
        const int piece = std::min(step, length - at);
        painter.save();
        painter.setClipRect(acrossWidth ? QRect(rect.left() + at, rect.top(), piece, rect.height())
                                        : QRect(rect.left(), rect.top() + at, rect.width(), piece),
                            Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color) {
    const qreal step = pieceLength(painter);
    if (rect.height() <= step || painter.transform().type() > QTransform::TxTranslate) {
        painter.fillRect(rect, color);
        return;
    }
    for (qreal top = rect.top(); top < rect.bottom(); top += step)
        painter.fillRect(QRectF(rect.left(), top, rect.width(), std::min(step, rect.bottom() - top)), color);
}

} // namespace Castwarden::UI
