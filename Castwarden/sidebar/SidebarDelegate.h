// Paints the sidebar list: section headers and tracked-app rows; sizes the card and notice widgets.
#pragma once

#include "Castwarden/sidebar/SidebarListModel.h"

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace Castwarden {

// One tracked app in the sidebar: radio mark, icon or initial tile, name and company, status badge.
namespace AppRadioRow {
// The row's height without the list's gaps; two text lines when the app has a company.
int height(const CastwardenKit::TrackedApp& app);
// `focusRing`: the row is the keyboard's, in a list that has the focus.
void paint(QPainter& painter, const QRectF& rect, const SidebarItem& item, const AppRowBadge& badge,
           int spinnerStep, const QWidget* widget, bool focusRing = false);
} // namespace AppRadioRow

class SidebarDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The list's padding around all items and the space between two items.
    static constexpr int listHorizontalPadding = 8;
    static constexpr int listVerticalPadding = 8;
    static constexpr int itemSpacing = 2;

    // `view` shows the model; its index widgets (the card, the notice) give their own heights.
    SidebarDelegate(const SidebarListModel& model, QAbstractItemView& view);

    void setSpinnerStep(int step) { m_spinnerStep = step; }

    // The space above and below the item's content inside its rectangle.
    int topGap(int row) const;
    int bottomGap(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const SidebarListModel& m_model;
    QAbstractItemView& m_view;
    int m_spinnerStep = 0;
};

} // namespace Castwarden
