// The dashboard's column frames, shared by the column header and the rows, and the row delegate.
#pragma once

#include "Castwarden/dashboard/DashboardModel.h"

#include <QStyledItemDelegate>

class QAbstractItemView;

#include <array>

namespace Castwarden {

namespace DashboardColumns {
constexpr int count = 6;
constexpr int horizontalInset = 16;
constexpr int spacing = 12;
constexpr int applicationMinimumWidth = 180;
// Local, live feed, published, signature, health; the application column takes what is left.
constexpr std::array<int, count - 1> fixedWidths = {85, 95, 100, 92, 105};

// The narrowest row that holds every column in its frame; below it the dashboard scrolls sideways.
int minimumRowWidth();
// The width of every row in a list viewport this wide: the viewport's, or the narrowest row.
int rowWidth(int viewportWidth);
// The horizontal frames of the six columns for a row `width` wide, in column order.
std::array<std::pair<double, double>, count> frames(double width);
// The column titles and whether a column's contents sit at its trailing edge.
const std::array<QString, count>& titles();
bool isTrailing(int column);
} // namespace DashboardColumns

// One app of the dashboard: icon, name and company, the versions, date, signature and health.
class DashboardRow final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `view` shows the rows: they take its viewport's width, and never less than the columns need.
    DashboardRow(const DashboardModel& model, QAbstractItemView& view);

    void setSpinnerStep(int step) { m_spinnerStep = step; }
    // Where the "Fetch" button of a row drawn in `rowRect` sits.
    static QRectF fetchButtonRect(const QRect& rowRect);
    // The height of every row, its divider included.
    static int rowHeight();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const DashboardModel& m_model;
    QAbstractItemView& m_view;
    int m_spinnerStep = 0;
};

} // namespace Castwarden
