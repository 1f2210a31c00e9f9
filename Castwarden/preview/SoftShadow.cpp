// Shadows as stacked translucent rounded rectangles, drawn once per size into a cached image.
#include "Castwarden/preview/SoftShadow.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace Castwarden {

namespace {

// The stack of rings: each adds the same alpha, so the shadow fades out linearly over the blur radius.
void paintRings(QPainter& painter, const SoftShadow& shadow, const QRectF& base) {
    const int steps = std::max(1, int(std::ceil(shadow.blurRadius)));
    const double alphaPerStep = shadow.opacity / steps;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int step = steps; step >= 1; --step) {
        const double grow = shadow.blurRadius * (double(step) / steps) - shadow.blurRadius / 2;
        const QRectF ring = base.adjusted(-grow, -grow, grow, grow);
        const double radius = std::max(0.0, shadow.cornerRadius + grow);
        painter.setBrush(QColor(0, 0, 0, std::clamp(int(alphaPerStep * 255 + 0.5), 1, 255)));
        painter.drawRoundedRect(ring, radius, radius);
    }
}

} // namespace

void SoftShadow::paint(QPainter& painter, const QRectF& shape) const {
    // Many antialiased rings of a card's size cost milliseconds on every repaint; one image per size
    // and scale costs that once.
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double margin = std::ceil(reach() + blurRadius);
    const QSizeF outer(shape.width() + 2 * margin, shape.height() + 2 * margin);
    // An image too large to keep (a wide expanded card at 2x) would be made on every paint; the rings
    // are drawn straight away instead.
    const double kilobytes = outer.width() * scale * outer.height() * scale * 4 / 1024;
    if (kilobytes > QPixmapCache::cacheLimit() / 2.0) {
        painter.save();
        paintRings(painter, *this, shape.translated(offset));
        painter.restore();
        return;
    }
    const QString key = QStringLiteral("castwarden-shadow:%1x%2@%3:%4/%5/%6,%7/%8")
                            .arg(outer.width())
                            .arg(outer.height())
                            .arg(scale)
                            .arg(opacity)
                            .arg(blurRadius)
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(cornerRadius);
    QPixmap image;
    if (!QPixmapCache::find(key, &image)) {
        image = QPixmap((outer * scale).toSize());
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter rings(&image);
        paintRings(rings, *this, QRectF(QPointF(margin, margin), shape.size()).translated(offset));
        rings.end();
        QPixmapCache::insert(key, image);
    }
    painter.drawPixmap(shape.topLeft() - QPointF(margin, margin), image);
}

double SoftShadow::reach() const {
    return blurRadius / 2 + std::max(std::abs(offset.x()), std::abs(offset.y()));
}

} // namespace Castwarden
