// A blurred drop shadow under a rounded rectangle, painted by the widget that holds it.
#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;

namespace Castwarden {

struct SoftShadow {
    double opacity = 0.18;
    double blurRadius = 18;
    QPointF offset{0, 8};
    double cornerRadius = 12;

    // Paints the shadow of a shape at `shape` (in the painter's coordinates).
    void paint(QPainter& painter, const QRectF& shape) const;
    // How far the shadow reaches beyond the shape on each side.
    double reach() const;
};

} // namespace Castwarden
