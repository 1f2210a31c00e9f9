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

// What a focus ring is drawn over.
enum class FocusRingGround {
    // The window's own colours: the accent, darkened or lightened to stand out from them.
    window,
    // A control filled with the accent (a prominent button): that accent ring with a white one inside
    // it, so that the pair stands out from the fill as from the window around it.
    accentFill,
};

// The accent focus ring of at least 3:1 against what it is drawn over, inside `rect`; a row of a list
// that draws its rows itself, and the kit's FocusRing, draw theirs with it.
void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, const QWidget* widget,
                    FocusRingGround ground = FocusRingGround::window);
// The ring's colour for `widget`: the accent, moved towards black or white until it reads at 3:1 on
// the window's background.
QColor focusRingColor(const QWidget* widget);

} // namespace Castwarden::UI
