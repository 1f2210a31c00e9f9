// Drawing of one dashboard row in the column frames of the header.
#include "Castwarden/dashboard/DashboardRow.h"

#include "Castwarden/dashboard/DashboardRowText.h"
#include "Castwarden/sidebar/AppTile.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/RowListView.h"
#include "Castwarden/ui/SpinnerClock.h"
#include "Castwarden/ui/Widgets.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>

namespace Castwarden {

using UI::ColorRole;
using UI::Fonts::Weight;

namespace {

// Vertical padding above and below a row's content. With the one-pixel divider it sets every row's
// fixed height: 9 + contentHeight() + 9 + 1.
constexpr int rowVerticalInset = 9;
// The accent colour at 6% opacity fills a hovered row. Its flattened result becomes the ground
// that text contrast is checked against.
constexpr double hoverFillOpacity = 0.06;
constexpr int applicationSpacing = 9;
constexpr int iconSide = 24;
constexpr double tileCornerRadius = 6;
constexpr int nameSpacing = 1;
constexpr double namePoints = 12.5;
constexpr double subtitlePoints = 10.5;
constexpr int labelSymbolSpacing = 4;
// The spinner that replaces a cell's text is a 10-pixel square, centred vertically on the cell
// frame.
constexpr double miniSpinnerSide = 10;
constexpr int dividerHeight = 1;
constexpr double focusRingCornerRadius = 5;

// Both fonts come from here, so contentHeight() measures exactly the fonts that paint() draws
// with.
QFont nameFont() {
    return UI::Fonts::system(namePoints, Weight::semibold);
}
QFont subtitleFont() {
    return UI::Fonts::system(subtitlePoints);
}

// The two text lines stacked with a 1-pixel gap, or the 24-pixel icon, whichever is taller. For
// example, a 15-pixel name line and a 13-pixel subtitle line give 15 + 1 + 13 = 29, which beats
// 24, so rows are 9 + 29 + 9 + 1 = 48 high.
int contentHeight() {
    const int text = QFontMetrics(nameFont()).height() + nameSpacing + QFontMetrics(subtitleFont()).height();
    return std::max(text, iconSide);
}

// A cell's text with its symbol before it, at the frame's leading or trailing edge.
void paintCell(QPainter& painter, const QRectF& frame, const DashboardCell& cell, bool trailing,
               int spinnerStep, const QWidget* widget, const QColor& ground) {
    // A spinner takes the cell's place entirely, and neither symbol nor text is drawn. At a
    // trailing cell it sits flush with the right edge.
    if (cell.control == DashboardCell::Control::spinner) {
        const double x = trailing ? frame.right() - miniSpinnerSide : frame.left();
        UI::paintSpinner(
            painter, QRectF(x, frame.center().y() - miniSpinnerSide / 2, miniSpinnerSide, miniSpinnerSide),
            spinnerStep, UI::Theme::color(ColorRole::secondaryText, widget));
        return;
    }
    const QFont font = cell.font();
    const QFontMetricsF metrics(font);
    // The symbol is a square one point larger than the cell's font size. With no symbol, both its
    // side and the 4-pixel gap after it are zero.
    const double symbolSide = cell.symbol.isEmpty() ? 0 : cell.points + 1;
    const double symbolSpace = symbolSide > 0 ? symbolSide + labelSymbolSpacing : 0;
    // The text gets its natural width, capped by what the frame leaves after the symbol, and never
    // below 0. For example, an 85-wide frame with an 11-point symbol (side 12, space 16) caps an
    // 80-wide text at 69.
    const double textWidth =
        std::min(metrics.horizontalAdvance(cell.text), std::max(0.0, frame.width() - symbolSpace));
    // A trailing cell places symbol and text as one group against the frame's right edge. A
    // leading cell starts at the frame's left.
    double x = trailing ? frame.right() - textWidth - symbolSpace : frame.left();
    const QColor color = UI::Theme::color(cell.color, widget);
    if (symbolSide > 0) {
        UI::Symbols::paint(painter, QRectF(x, frame.center().y() - symbolSide / 2, symbolSide, symbolSide),
                           cell.symbol, color);
        x += symbolSpace;
    }
    painter.setFont(font);
    // The cell's colour, hue kept, at legible contrast over the row.
    painter.setPen(UI::legibleText(color, ground));
    // The drawing rect and the elide width both get one pixel of slack. A text measured at exactly
    // textWidth therefore stays whole rather than being clipped or elided by fractional rounding.
    painter.drawText(QRectF(x, frame.top(), textWidth + 1, frame.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(cell.text, Qt::ElideRight, textWidth + 1));
}

} // namespace

// The five fixed widths sum to 477. So the minimum is 2·16 + 180 + 477 + 5·12 = 749 pixels.
int DashboardColumns::minimumRowWidth() {
    int fixed = 0;
    for (const int column : fixedWidths)
        fixed += column;
    return 2 * horizontalInset + applicationMinimumWidth + fixed + (count - 1) * spacing;
}

// For example, a 600-pixel viewport gives 749-wide rows that scroll sideways, and a 900-pixel
// viewport gives 900-wide rows.
int DashboardColumns::rowWidth(int viewportWidth) {
    return std::max(viewportWidth, minimumRowWidth());
}

// Each pair is (x, width), measured from the row's left edge. The application column takes
// whatever the insets, the fixed columns and the five gaps leave, but never less than 180. For a
// 900-wide row: application (16, 331), local (359, 85), live (456, 95), published (563, 100),
// signature (675, 92), health (779, 105), ending at 884 = 900 − 16.
std::array<std::pair<double, double>, DashboardColumns::count> DashboardColumns::frames(double width) {
    int fixed = 0;
    for (const int column : fixedWidths)
        fixed += column;
    const double application = std::max<double>(applicationMinimumWidth,
                                                width - 2 * horizontalInset - fixed - (count - 1) * spacing);
    std::array<std::pair<double, double>, count> result;
    double x = horizontalInset;
    result[0] = {x, application};
    x += application + spacing;
    // Fixed column i lands at result index i + 1, in the same order as the cells that paint()
    // draws.
    for (std::size_t column = 0; column < fixedWidths.size(); ++column) {
        result[column + 1] = {x, fixedWidths[column]};
        x += fixedWidths[column] + spacing;
    }
    return result;
}

// Built once on first call. The order matches frames() and the cell order in paint().
const std::array<QString, DashboardColumns::count>& DashboardColumns::titles() {
    static const std::array<QString, count> names = {
        QStringLiteral("APPLICATION"), QStringLiteral("LOCAL"),     QStringLiteral("LIVE FEED"),
        QStringLiteral("PUBLISHED"),   QStringLiteral("SIGNATURE"), QStringLiteral("HEALTH")};
    return names;
}

// Only the last column, health, hugs its trailing edge.
bool DashboardColumns::isTrailing(int column) {
    return column == count - 1;
}

// The delegate is parented to the view, which deletes it. The model and view are held by
// reference, so both must outlive the delegate.
DashboardRow::DashboardRow(const DashboardModel& model, QAbstractItemView& view)
    : QStyledItemDelegate(&view), m_model(model), m_view(view) {}

// The same for every row, whatever its data. This is what lets the list use uniform item sizes.
int DashboardRow::rowHeight() {
    return rowVerticalInset + contentHeight() + rowVerticalInset + dividerHeight;
}

// Computed apart from painting, so it has to agree with paintCell. The live cell draws "Fetch" in
// its default 11-point font at the leading edge of column 2, vertically centred on the row minus
// its divider. The centre here equals the paint frame's centre, since the insets are symmetric.
QRectF DashboardRow::fetchButtonRect(const QRect& rowRect) {
    const auto frames = DashboardColumns::frames(rowRect.width());
    const QFont font = UI::Fonts::system(11);
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Fetch"));
    const double height = QFontMetricsF(font).height();
    const double centerY = rowRect.top() + (rowRect.height() - dividerHeight) / 2.0;
    // A little slack around the text, as a button's own hit area has.
    return QRectF(rowRect.left() + frames[2].first - 2, centerY - height / 2 - 2, width + 4, height + 4);
}

// Width follows the view's viewport, floored at the minimum row width; height is the fixed row
// height. Option and index play no part.
QSize DashboardRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {DashboardColumns::rowWidth(m_view.viewport()->width()), rowHeight()};
}

void DashboardRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // Reads the row data straight from the model by index, not through data() roles.
    const DashboardRowData& row = m_model.row(index.row());
    const QWidget* widget = option.widget;
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The row's body excludes the bottom divider pixel, so the hover fill and focus ring stop
    // short of it.
    const QRectF body(rect.left(), rect.top(), rect.width(), rect.height() - dividerHeight);
    // ground is the colour actually under the text. When hovered, it is the translucent accent
    // flattened over the background, so legibleText() judges contrast against what is really
    // shown.
    QColor ground = UI::groundOf(widget);
    if (option.state & QStyle::State_MouseOver) {
        const QColor hover = UI::withOpacity(UI::Theme::color(ColorRole::accent, widget), hoverFillOpacity);
        painter->fillRect(body, hover);
        ground = UI::flattened(hover, ground);
    }
    // The row Return would open, while the list has the keyboard.
    if ((option.state & QStyle::State_HasFocus) && widget && widget->hasFocus())
        UI::paintFocusRing(*painter, body.adjusted(2, 1, -2, -1), focusRingCornerRadius, widget);
    // QRect::bottom() is top + height − 1, so this fills exactly the row's last pixel row.
    painter->fillRect(QRectF(rect.left(), rect.bottom() + 1 - dividerHeight, rect.width(), dividerHeight),
                      UI::Theme::color(ColorRole::separator, widget));

    // Frames are relative to the row, so frameOf adds rect.left(). A horizontally scrolled row
    // therefore moves its cells with it.
    const auto frames = DashboardColumns::frames(rect.width());
    const double top = body.top() + rowVerticalInset;
    const double height = body.height() - 2 * rowVerticalInset;
    const auto frameOf = [&](int column) {
        return QRectF(rect.left() + frames[std::size_t(column)].first, top,
                      frames[std::size_t(column)].second, height);
    };

    // Application: icon or tile, then name over company (or the feed URL).
    const QRectF application = frameOf(0);
    paintAppIcon(*painter,
                 QRectF(application.left(), application.center().y() - iconSide / 2.0, iconSide, iconSide),
                 tileCornerRadius, row.app, row.icon, widget);
    // Text starts after the 24-pixel icon and a 9-pixel gap. Its width is clamped at zero.
    const double textLeft = application.left() + iconSide + applicationSpacing;
    const double textWidth = std::max(0.0, application.right() - textLeft);
    const QFont name = nameFont();
    const QFont subtitle = subtitleFont();
    const QFontMetricsF nameMetrics(name);
    const QFontMetricsF subtitleMetrics(subtitle);
    // Centres the name-plus-subtitle block as a whole within the application frame.
    double y = application.center().y() - (nameMetrics.height() + nameSpacing + subtitleMetrics.height()) / 2;
    painter->setFont(name);
    painter->setPen(UI::legibleText(UI::Theme::color(ColorRole::primaryText, widget), ground));
    painter->drawText(QRectF(textLeft, y, textWidth, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      nameMetrics.elidedText(shownName(row.app.name), Qt::ElideRight, textWidth));
    y += nameMetrics.height() + nameSpacing;
    // The company is elided in the middle rather than at the end, so both ends of a long feed URL
    // stay visible.
    const QString second = dashboardSecondLine(row.app);
    painter->setFont(subtitle);
    painter->setPen(UI::legibleText(UI::Theme::color(ColorRole::secondaryText, widget), ground));
    painter->drawText(QRectF(textLeft, y, textWidth, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      subtitleMetrics.elidedText(second, Qt::ElideMiddle, textWidth));

    // Cells for columns 1–5 in header order; column c uses cells[c − 1].
    const std::array<const DashboardCell*, DashboardColumns::count - 1> cells = {
        &row.local, &row.live, &row.published, &row.signature, &row.health};
    // Every row shares one spinner step, which the view's spinner clock sets through
    // setSpinnerStep.
    for (int column = 1; column < DashboardColumns::count; ++column)
        paintCell(*painter, frameOf(column), *cells[std::size_t(column - 1)],
                  DashboardColumns::isTrailing(column), m_spinnerStep, widget, ground);
    painter->restore();
}

} // namespace Castwarden
