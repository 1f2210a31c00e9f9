// A list view for delegates that paint their own rows, and their focus ring.
#include "Castwarden/ui/RowListView.h"

#include "Castwarden/ui/Theme.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Castwarden::UI {

void RowListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void RowListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
    if (m_rowSizesFollowData || !topLeft.isValid() || !bottomRight.isValid()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Row by row, so that each is repainted alone and told to the accessibility tree; rows out of
    // sight need neither, and a refresh of a long list costs what is on screen.
    const QModelIndex firstShown = indexAt(QPoint(0, 0));
    const QModelIndex lastShown = indexAt(QPoint(0, viewport()->height() - 1));
    const int first = std::max(topLeft.row(), firstShown.isValid() ? firstShown.row() : 0);
    const int last =
        std::min(bottomRight.row(), lastShown.isValid() ? lastShown.row() : model()->rowCount() - 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, topLeft.column(), topLeft.parent());
        QAbstractItemView::dataChanged(index, index, roles);
    }
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Past QListView's, which tells the tree of the row's focus whoever has the keyboard.
    QAbstractItemView::currentChanged(current, previous);
    if (!current.isValid() || !hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent focused(this, QAccessible::Focus);
    // The tree numbers a list's cells row by row.
    focused.setChild(current.row() * model()->columnCount(rootIndex()) + current.column());
    QAccessible::updateAccessibility(&focused);
}

namespace {

// The least contrast of a focus indicator against the colours next to it.
constexpr double ringContrast = 3.0;
constexpr double ringWidth = 2;
constexpr double innerRingWidth = 1.5;

} // namespace

QColor focusRingColor(const QWidget* widget) {
    return Theme::legibleOver(Theme::color(ColorRole::accent, widget),
                              Theme::color(ColorRole::windowBackground, widget), ringContrast);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, const QWidget* widget,
                    FocusRingGround ground) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRingColor(widget), ringWidth));
    const double inset = ringWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    if (ground == FocusRingGround::accentFill) {
        // White reads on the accent fill, which is darkened until white text does.
        const double innerInset = ringWidth + innerRingWidth / 2;
        const double innerRadius = std::max(0.0, cornerRadius - ringWidth);
        painter.setPen(QPen(Qt::white, innerRingWidth));
        painter.drawRoundedRect(rect.adjusted(innerInset, innerInset, -innerInset, -innerInset), innerRadius,
                                innerRadius);
    }
    painter.restore();
}

} // namespace Castwarden::UI
