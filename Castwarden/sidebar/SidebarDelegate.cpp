// Drawing of the sidebar's headers and rows with the kit's colours, fonts and symbols.
#include "Castwarden/sidebar/SidebarDelegate.h"

#include "Castwarden/sidebar/AppTile.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/RowListView.h"
#include "Castwarden/ui/SpinnerClock.h"
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/Widgets.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using UI::ColorRole;
using UI::Fonts::Design;
using UI::Fonts::Weight;

namespace {

// Section header.
constexpr int headerHorizontalPadding = 6;
constexpr int headerVerticalPadding = 4;
constexpr int headerSpacing = 5;
// The symbol's side in points, which is also the floor of the header's content height.
constexpr double headerSymbolPoints = 10;
constexpr double headerTitlePoints = 10.5;
constexpr double headerCountPoints = 10;

// App row.
constexpr int rowHorizontalPadding = 8;
constexpr int rowVerticalPadding = 6;
constexpr int rowSpacing = 8;
constexpr double rowCornerRadius = 7;
// The same opacity is used to flatten the selection tint onto the ground, so text contrast is
// judged against what is really drawn.
constexpr double selectedFillOpacity = 0.14;
constexpr double radioPoints = 13;
// The 13-point radio symbol is centred in a 14-wide frame, half a point in from each side.
constexpr int radioFrameWidth = 14;
constexpr double unselectedRadioOpacity = 0.65;
constexpr int iconSide = 22;
constexpr double tileCornerRadius = 5;
constexpr double namePoints = 12.5;
constexpr double companyPoints = 10.5;
// Gap between the name line and the company line; height() and paint() both add it only when there
// is a company.
constexpr int nameSpacing = 1;
// Least gap kept between the text block and a badge that has width.
constexpr int minimumSpacer = 4;

// Status badge.
constexpr double failedSymbolPoints = 11;
constexpr double versionPoints = 10.5;
constexpr int badgeSpacing = 4;
// Cap on the badge's width, as a share of the row width left after the radio and the icon.
constexpr double maximumBadgeShare = 0.45;
constexpr double healthDotSide = 7;
constexpr double miniSpinnerSide = 10;

// Semibold when selected; lineHeights measures both weights, so selecting a row never changes its
// height.
QFont nameFont(bool selected) {
    return UI::Fonts::system(namePoints, selected ? Weight::semibold : Weight::regular);
}
QFont companyFont() {
    return UI::Fonts::system(companyPoints);
}
QFont versionFont() {
    return UI::Fonts::system(versionPoints, Weight::medium, Design::monospaced);
}

// The taller of the title line and the symbol side, plus padding above and below: a 13-high title
// gives max(13, 10) + 8 = 21.
int headerHeight() {
    const QFontMetrics title(UI::Fonts::system(headerTitlePoints, Weight::semibold));
    return std::max<int>(title.height(), int(headerSymbolPoints)) + 2 * headerVerticalPadding;
}

void paintHeader(QPainter& painter, const QRectF& rect, const SidebarItem& item, const QWidget* widget) {
    const QRectF inner = rect.adjusted(headerHorizontalPadding, headerVerticalPadding,
                                       -headerHorizontalPadding, -headerVerticalPadding);
    const QColor secondary = UI::Theme::color(ColorRole::secondaryText, widget);
    double x = inner.left();
    UI::Symbols::paint(
        painter,
        QRectF(x, inner.center().y() - headerSymbolPoints / 2, headerSymbolPoints, headerSymbolPoints),
        item.symbol, secondary);
    // The title starts after the symbol and one spacing.
    x += headerSymbolPoints + headerSpacing;

    // The count is drawn before the title so that its width is known and the title can stop short
    // of it.
    const QFont countFont = UI::Fonts::system(headerCountPoints, Weight::medium, Design::rounded);
    const QString count = QString::number(item.count);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    painter.setFont(countFont);
    painter.setPen(UI::legibleText(ColorRole::tertiaryText, widget));
    painter.drawText(QRectF(inner.right() - countWidth, inner.top(), countWidth, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter, count);

    const QFont titleFont = UI::Fonts::system(headerTitlePoints, Weight::semibold);
    // The title gets the room between x and the count, less one spacing; clamped at zero so a
    // narrow sidebar gives an empty rectangle rather than a negative width.
    const QRectF titleRect(x, inner.top(), std::max(0.0, inner.right() - countWidth - headerSpacing - x),
                           inner.height());
    painter.setFont(titleFont);
    painter.setPen(secondary);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, titleRect.width()));
}

// The badge's width, so the name block knows where to stop.
double badgeWidth(const AppRowBadge& badge) {
    switch (badge.kind) {
    case AppRowBadge::Kind::none:
        return 0;
    case AppRowBadge::Kind::spinner:
        return miniSpinnerSide;
    case AppRowBadge::Kind::failed:
        // The failed symbol sits in a box two points larger than its point size, the same box
        // paintBadge draws.
        return failedSymbolPoints + 2;
    case AppRowBadge::Kind::loaded: {
        double width = 0;
        if (!badge.version.isEmpty())
            width += QFontMetricsF(versionFont()).horizontalAdvance(badge.version);
        if (badge.healthDot)
            width += (width > 0 ? badgeSpacing : 0) + healthDotSide;
        return width;
    }
    }
    // Reached only for a kind value outside the enumerators.
    return 0;
}

// Draws right-aligned inside `area`; `ground` is the colour behind the badge, against which the
// version text's colour is made legible.
void paintBadge(QPainter& painter, const QRectF& area, const AppRowBadge& badge, int spinnerStep,
                const QWidget* widget, const QColor& ground) {
    const double centerY = area.center().y();
    switch (badge.kind) {
    case AppRowBadge::Kind::none:
        return;
    case AppRowBadge::Kind::spinner:
        UI::paintSpinner(painter,
                         QRectF(area.right() - miniSpinnerSide, centerY - miniSpinnerSide / 2,
                                miniSpinnerSide, miniSpinnerSide),
                         spinnerStep, UI::Theme::color(ColorRole::secondaryText, widget));
        return;
    case AppRowBadge::Kind::failed: {
        const double side = failedSymbolPoints + 2;
        UI::Symbols::paint(painter, QRectF(area.right() - side, centerY - side / 2, side, side),
                           "exclamationmark.triangle.fill"_sym, UI::Theme::color(ColorRole::red, widget));
        return;
    }
    case AppRowBadge::Kind::loaded: {
        // Parts are laid from right to left: the health dot at the far right, then the version
        // before it.
        double right = area.right();
        if (badge.healthDot) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(UI::Theme::color(UI::Theme::healthRole(*badge.healthDot), widget));
            painter.drawEllipse(
                QRectF(right - healthDotSide, centerY - healthDotSide / 2, healthDotSide, healthDotSide));
            painter.restore();
            right -= healthDotSide + badgeSpacing;
        }
        if (!badge.version.isEmpty()) {
            const QFont font = versionFont();
            // Never wider than the area: a long version text elides rather than covering the name.
            const double width =
                std::min(QFontMetricsF(font).horizontalAdvance(badge.version), right - area.left());
            painter.setFont(font);
            painter.setPen(UI::legibleText(UI::Theme::color(ColorRole::secondaryText, widget), ground));
            painter.drawText(QRectF(right - width, area.top(), width, area.height()),
                             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                             QFontMetricsF(font).elidedText(badge.version, Qt::ElideRight, width));
        }
        return;
    }
    }
}

} // namespace

namespace {

// The rows' line heights, measured once for the screen density the fonts are made for: the list asks
// every row's height each time it lays the rows out.
struct LineHeights {
    // Zero until the first measurement, so the first call always measures.
    double dotsPerInch = 0;
    int name = 0;
    int company = 0;
};

const LineHeights& lineHeights() {
    // One cache shared by every caller; it is measured again only when the primary screen's
    // logical DPI differs from the stored value.
    static LineHeights measured;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 DPI is assumed.
    const double dotsPerInch = screen ? screen->logicalDotsPerInch() : 96.0;
    if (measured.dotsPerInch != dotsPerInch)
        // The same for a selected row, whose name is bolder: a row keeps its height whatever is selected.
        measured = {dotsPerInch,
                    std::max(QFontMetrics(nameFont(false)).height(), QFontMetrics(nameFont(true)).height()),
                    QFontMetrics(companyFont()).height()};
    return measured;
}

} // namespace

// With a 16-high name line and a 13-high company line, the text block is 16 + 1 + 13 = 30, and the
// row is max(30, 22) + 12 = 42; without a company it is max(16, 22) + 12 = 34.
int AppRadioRow::height(const CastwardenKit::TrackedApp& app) {
    const LineHeights& lines = lineHeights();
    int text = lines.name;
    if (!app.company.empty())
        text += nameSpacing + lines.company;
    return std::max(text, iconSide) + 2 * rowVerticalPadding;
}

void AppRadioRow::paint(QPainter& painter, const QRectF& rect, const SidebarItem& item,
                        const AppRowBadge& badge, int spinnerStep, const QWidget* widget, bool focusRing) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UI::Theme::color(ColorRole::accent, widget);
    // What the texts stand on, which they read over.
    QColor ground = UI::groundOf(widget);
    if (item.isSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(UI::withOpacity(accent, selectedFillOpacity));
        painter.drawRoundedRect(rect, rowCornerRadius, rowCornerRadius);
        // The texts stand on the selection tint laid over the widget's ground, so the two are
        // flattened into one colour for the legibility checks below.
        ground = UI::flattened(UI::withOpacity(accent, selectedFillOpacity), ground);
    }
    // The ring is drawn after the fill so that it lies on top of it.
    if (focusRing)
        UI::paintFocusRing(painter, rect, rowCornerRadius, widget);
    const QRectF inner =
        rect.adjusted(rowHorizontalPadding, rowVerticalPadding, -rowHorizontalPadding, -rowVerticalPadding);
    const double centerY = inner.center().y();
    double x = inner.left();

    const QColor radioTint =
        item.isSelected
            ? accent
            : UI::withOpacity(UI::Theme::color(ColorRole::secondaryText, widget), unselectedRadioOpacity);
    UI::Symbols::paint(
        painter,
        QRectF(x + (radioFrameWidth - radioPoints) / 2, centerY - radioPoints / 2, radioPoints, radioPoints),
        item.isSelected ? "largecircle.fill.circle"_sym : "circle"_sym, radioTint);
    x += radioFrameWidth + rowSpacing;

    paintAppIcon(painter, QRectF(x, centerY - iconSide / 2.0, iconSide, iconSide), tileCornerRadius,
                 *item.app, item.icon, widget);
    x += iconSide + rowSpacing;

    // A long version (a nightly's date, say) takes at most part of the row: it elides, the name stays.
    const double badgeSpace = std::min(badgeWidth(badge), (inner.right() - x) * maximumBadgeShare);
    // The spacer is reserved only when the badge has width, so a row without a badge gives its
    // text the full width. For example, 200 points left and a 120-wide version give badgeSpace =
    // min(120, 90) = 90 and textRight = right − 94.
    const double textRight = inner.right() - badgeSpace - (badgeSpace > 0 ? minimumSpacer : 0);
    // Clamped so that a very narrow row elides its text to nothing instead of getting a negative
    // width.
    const double textWidth = std::max(0.0, textRight - x);
    const QFont name = nameFont(item.isSelected);
    const QFontMetricsF nameMetrics(name);
    const bool hasCompany = !item.app->company.empty();
    const QFont company = companyFont();
    const QFontMetricsF companyMetrics(company);
    // The name block, plus the company line when there is one, is centred vertically on the same
    // line as the icon.
    const double blockHeight =
        nameMetrics.height() + (hasCompany ? nameSpacing + companyMetrics.height() : 0);
    double y = centerY - blockHeight / 2;
    // Plain text, one line each, cut at the end; a right-to-left name keeps its own direction.
    painter.setFont(name);
    painter.setPen(UI::legibleText(UI::Theme::color(ColorRole::primaryText, widget), ground));
    painter.drawText(QRectF(x, y, textWidth, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     nameMetrics.elidedText(shownName(item.app->name), Qt::ElideRight, textWidth));
    if (hasCompany) {
        // The company line starts below the name line and the name spacing, matching the block
        // height above.
        y += nameMetrics.height() + nameSpacing;
        painter.setFont(company);
        painter.setPen(UI::legibleText(UI::Theme::color(ColorRole::secondaryText, widget), ground));
        painter.drawText(QRectF(x, y, textWidth, companyMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         companyMetrics.elidedText(shownName(item.app->company), Qt::ElideRight, textWidth));
    }

    // The badge area begins after the spacer; with zero width, paintBadge still runs but has no
    // room to draw.
    paintBadge(painter, QRectF(textRight + minimumSpacer, inner.top(), badgeSpace, inner.height()), badge,
               spinnerStep, widget, ground);
    painter.restore();
}

// --- SidebarDelegate ----------------------------------------------------------------------------

SidebarDelegate::SidebarDelegate(const SidebarListModel& model, QAbstractItemView& view)
    : QStyledItemDelegate(&view), m_model(model), m_view(view) {}

// The first row gets the list's top padding; every other row gets the item spacing above it.
int SidebarDelegate::topGap(int row) const {
    return row == 0 ? listVerticalPadding : itemSpacing;
}

// Only the last row carries the list's bottom padding.
int SidebarDelegate::bottomGap(int row) const {
    return row == m_model.rowCount() - 1 ? listVerticalPadding : 0;
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const int row = index.row();
    const SidebarItem item = m_model.item(row);
    // The item's extraTopPadding pushes its content down inside the rectangle; sizeHint adds the
    // same amount for headers, so painting and size agree.
    const QRectF content = QRectF(option.rect)
                               .adjusted(listHorizontalPadding, topGap(row) + item.extraTopPadding,
                                         -listHorizontalPadding, -bottomGap(row));
    switch (item.kind) {
    case SidebarItem::Kind::sectionHeader:
        // Header painting is wrapped in save and restore here because paintHeader does not save
        // the painter itself; AppRadioRow::paint does.
        painter->save();
        paintHeader(*painter, content, item, option.widget);
        painter->restore();
        return;
    case SidebarItem::Kind::appRow:
        AppRadioRow::paint(*painter, content, item, SidebarListModel::badge(item), m_spinnerStep,
                           option.widget, item.isSelected && option.widget && option.widget->hasFocus());
        return;
    case SidebarItem::Kind::emptyMyAppsCard:
    case SidebarItem::Kind::noMatchNotice:
        // Real widgets sit over these items.
        return;
    }
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int row = index.row();
    // Every item is as wide as the viewport.
    const int width = m_view.viewport()->width();
    // Asked of every row when the list is laid out: an app row's height needs only its app.
    if (const CastwardenKit::TrackedApp* app = m_model.app(row))
        return {width, topGap(row) + AppRadioRow::height(*app) + bottomGap(row)};
    // App rows are answered above through m_model.app, so the appRow case only breaks out to the
    // zero height.
    switch (m_model.kind(row)) {
    case SidebarItem::Kind::sectionHeader:
        // The header's extraTopPadding is counted here, matching the offset that paint applies.
        return {width, topGap(row) + m_model.item(row).extraTopPadding + headerHeight() + bottomGap(row)};
    case SidebarItem::Kind::appRow:
        break;
    case SidebarItem::Kind::emptyMyAppsCard:
    case SidebarItem::Kind::noMatchNotice:
        // The widget's margins hold the gaps.
        if (const QWidget* widget = m_view.indexWidget(index))
            return {width, widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                       : widget->sizeHint().height()};
        // Until its widget is set, the item takes only its gaps.
        return {width, topGap(row) + bottomGap(row)};
    }
    return {width, 0};
}

} // namespace Castwarden
