// Draws a shape with straight sides between rounded corners from one small, kept drawing of it.
#include "Castwarden/ui/StretchedShape.h"

#include "Castwarden/ui/PaintPieces.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace Castwarden::UI {
namespace {

// Enough for every box, badge and mask of a window in both appearances.
constexpr int keptDrawings = 128;
// How much of each side the small drawing holds between its corners.
constexpr int sideStretch = 64;

QHash<QString, QImage>& drawings() {
    static QHash<QString, QImage> kept;
    return kept;
}

} // namespace

void paintStretchedShape(QPainter& painter, const QRect& target, int corner, const QString& key,
                         const std::function<void(QPainter&, const QRectF&)>& draw) {
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int ratio = int(std::lround(scale));
    const bool plainScale = std::abs(scale - ratio) < 1e-6 && ratio >= 1 &&
                            painter.transform().type() <= QTransform::TxTranslate;
    if (!plainScale || target.width() < 2 * corner + 1 || target.height() < 2 * corner + 1) {
        painter.save();
        draw(painter, QRectF(target));
        painter.restore();
        return;
    }
    // The small drawing holds a stretch of each side between its corners, copied along a side
    // as many times as it takes: copies of the same size are plain blits, where a stretched copy
    // would be handed to other threads.
    const int side = 2 * corner + sideStretch;
    const QString fullKey = key + QLatin1Char('@') + QString::number(ratio);
    auto kept = drawings().constFind(fullKey);
    if (kept == drawings().cend()) {
        QImage image(side * ratio, side * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter small(&image);
            draw(small, QRectF(0, 0, side, side));
        }
        if (drawings().size() >= keptDrawings)
            drawings().clear();
        kept = drawings().insert(fullKey, image);
    }
    const QImage& image = kept.value();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(target.topLeft());
    // In device pixels from here.
    const int c = corner * ratio;
    const int stretch = sideStretch * ratio;
    const int width = target.width() * ratio;
    const int height = target.height() * ratio;
    const int far = side * ratio - c;
    const auto logical = [ratio](const QRect& rect) {
        return QRectF(rect.x() / double(ratio), rect.y() / double(ratio), rect.width() / double(ratio),
                      rect.height() / double(ratio));
    };
    const auto copy = [&](const QRect& to, const QPoint& from) {
        painter.drawImage(logical(to), image, QRectF(QRect(from, to.size())));
    };
    copy(QRect(0, 0, c, c), QPoint(0, 0));
    copy(QRect(width - c, 0, c, c), QPoint(far, 0));
    copy(QRect(0, height - c, c, c), QPoint(0, far));
    copy(QRect(width - c, height - c, c, c), QPoint(far, far));
    for (int x = c; x < width - c; x += stretch) {
        const int piece = std::min(stretch, width - c - x);
        copy(QRect(x, 0, piece, c), QPoint(c, 0));
        copy(QRect(x, height - c, piece, c), QPoint(c, far));
    }
    for (int y = c; y < height - c; y += stretch) {
        const int piece = std::min(stretch, height - c - y);
        copy(QRect(0, y, c, piece), QPoint(0, c));
        copy(QRect(width - c, y, c, piece), QPoint(far, c));
    }
    const QColor middle = image.pixelColor(c, c);
    if (middle.alpha())
        fillInBands(painter, logical(QRect(c, c, width - 2 * c, height - 2 * c)), middle);
    painter.restore();
}

} // namespace Castwarden::UI
