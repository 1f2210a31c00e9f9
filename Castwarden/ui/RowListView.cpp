// A list view for delegates that paint their own rows, and their focus ring.
#include "Castwarden/ui/RowListView.h"

#include "Castwarden/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace Castwarden::UI {

void RowListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void RowListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, const QWidget* widget) {
    constexpr double ringWidth = 2;
    constexpr double ringOpacity = 0.75;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(Theme::color(ColorRole::accent, widget), ringOpacity), ringWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = ringWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    painter.restore();
}

} // namespace Castwarden::UI
