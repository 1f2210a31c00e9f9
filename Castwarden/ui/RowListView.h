// A list view for delegates that paint their own rows, and their focus ring.
#pragma once

#include <QListView>

class QPainter;
class QRectF;

namespace Castwarden::UI {

// A list whose delegate paints its rows and their focus ring: the ring comes and goes with the
// list's focus, and typed letters do not move the list (a search field does that).
class RowListView : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;
    void keyboardSearch(const QString&) override {}
    // For a model whose rows keep their size when their data changes (only a reset or inserted and
    // removed rows move them): a change then repaints the changed rows where they are. Otherwise a
    // list view lays every row out again and repaints the whole list for the change of one row.
    void setRowSizesFollowData(bool follow) { m_rowSizesFollowData = follow; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    // The new current row is told to the tree as focused only while the list has the keyboard: a
    // search field or a picker that moves it keeps the focus, and the row's selected state says
    // which one is current.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool m_rowSizesFollowData = true;
};

// The keyboard focus ring around a row of a list that draws its rows itself: the accent, inside `rect`.
void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, const QWidget* widget);

} // namespace Castwarden::UI
