// Shadows as stacked translucent rounded rectangles: a cheap blur that needs no offscreen image.
#include "Castwarden/preview/SoftShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Castwarden {

void SoftShadow::paint(QPainter& painter, const QRectF& shape) const {
    const int steps = std::max(1, int(std::ceil(blurRadius)));
    // Each ring adds the same alpha, so the stack fades out linearly over the blur radius.
    const double alphaPerStep = opacity / steps;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF base = shape.translated(offset);
    for (int step = steps; step >= 1; --step) {
        const double grow = blurRadius * (double(step) / steps) - blurRadius / 2;
        const QRectF ring = base.adjusted(-grow, -grow, grow, grow);
        const double radius = std::max(0.0, cornerRadius + grow);
        painter.setBrush(QColor(0, 0, 0, std::clamp(int(alphaPerStep * 255 + 0.5), 1, 255)));
        painter.drawRoundedRect(ring, radius, radius);
    }
    painter.restore();
}

double SoftShadow::reach() const {
    return blurRadius / 2 + std::max(std::abs(offset.x()), std::abs(offset.y()));
}

} // namespace Castwarden
