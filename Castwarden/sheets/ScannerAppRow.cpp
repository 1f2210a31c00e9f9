// One row of the scanner's result list: values, list model and painting.
#include "Castwarden/sheets/ScannerAppRow.h"

#include "Castwarden/platform/Workspace.h"
#include "Castwarden/sheets/ApplicationsScannerModel.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/RowListView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using CastwardenKit::DiscoveredApp;

namespace {

// These margins, gaps and sizes are shared by sizeHint and paint, so the height reserved for a row
// matches the layout paint draws into; changing one changes both.
constexpr int rowVerticalMargin = 3;
constexpr int rowHorizontalInset = 10;
constexpr int rowSpacing = 10;
constexpr int checkboxSize = 15;
constexpr int iconSize = 28;
constexpr int lineSpacing = 2;
constexpr int itemSpacing = 6;
constexpr double nameSize = 12.5;
constexpr double versionSize = 11;
constexpr double companySize = 11;
constexpr double smallMonoSize = 10.5;
constexpr double capsuleSize = 9.5;
constexpr int capsuleHorizontalPadding = 5;
constexpr int capsuleVerticalPadding = 1;
constexpr double focusRingCornerRadius = 5;

// Each font is rebuilt on every call, and sizeHint and paint measure with the same functions, so
// their line heights agree.
QFont nameFont() {
    return UI::Fonts::system(nameSize, UI::Fonts::Weight::semibold);
}
QFont versionFont() {
    return UI::Fonts::system(versionSize, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced);
}
QFont companyFont() {
    return UI::Fonts::system(companySize);
}
QFont smallMonoFont() {
    return UI::Fonts::system(smallMonoSize, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced);
}
// Keeps smallMonoSize in a proportional face, so the orange note fills roughly the third-line
// height that sizeHint reserves with smallMonoFont.
QFont noFeedFont() {
    return UI::Fonts::system(smallMonoSize);
}

struct CapsuleLook {
    QString text;
    UI::Fonts::Weight weight;
    UI::ColorRole colour;
    double fillOpacity;
};

// Draws a capsule with its left edge at `x`, centred on `centreY`, over the row's `ground`; returns
// its width.
int paintCapsule(QPainter& painter, const QWidget* widget, const QColor& ground, int x, int centreY,
                 const CapsuleLook& look) {
    const QFont font = UI::Fonts::system(capsuleSize, look.weight);
    const QFontMetrics metrics(font);
    const QColor colour = UI::Theme::color(look.colour, widget);
    const QColor fill = UI::withOpacity(colour, look.fillOpacity);
    // The capsule is the text's height plus 1 px above and below, with its top half that height
    // above centreY. For example, a 12 px font gives a 14 px capsule from centreY−7, and text 40
    // px wide gives a width of 50.
    const QRectF area(x, centreY - (metrics.height() + 2 * capsuleVerticalPadding) / 2.0,
                      metrics.horizontalAdvance(look.text) + 2 * capsuleHorizontalPadding,
                      metrics.height() + 2 * capsuleVerticalPadding);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A corner radius of half the height makes both ends fully round.
    painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.setFont(font);
    // The capsule's colour, as dark (or light) as it must be to read on its fill.
    painter.setPen(UI::Theme::legibleOver(colour, UI::flattened(fill, ground)));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, look.text);
    // Rounded up so the caller's next x never lands inside a fractional capsule width.
    return int(std::ceil(area.width()));
}

// Draws one line of text from `x`, clipped at `right`; returns the x after it.
int paintText(QPainter& painter, const QFont& font, const QColor& colour, int x, int top, int right,
              const QString& text, Qt::TextElideMode elide = Qt::ElideRight) {
    const QFontMetrics metrics(font);
    // The width is clamped at zero when earlier items on the line already reach `right`, so
    // elidedText never gets a negative width.
    const int available = std::max(0, right - x);
    const QString shown = metrics.elidedText(text, elide, available);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(x, top, available, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // Advances by the width of the elided text actually drawn, not the full available width, so
    // the next item follows the visible text directly.
    return x + metrics.horizontalAdvance(shown);
}

} // namespace

// --- ScannerAppRow -------------------------------------------------------------------------------

const QString ScannerAppRow::noStaticFeedText =
    QStringLiteral("Sparkle.framework detected, but no static SUFeedURL in Info.plist");

UI::Symbol ScannerAppRow::checkboxSymbol() const {
    return isSelected ? "checkmark.square.fill"_sym : "square"_sym;
}

UI::Tint ScannerAppRow::checkboxTint() const {
    // A row without a feed URL is dimmed to 0.3 of secondaryText whatever its selection, matching
    // the model, which makes such rows not checkable.
    if (!hasFeedURL())
        return UI::Tint::of(UI::ColorRole::secondaryText, 0.3);
    return UI::Tint::of(isSelected ? UI::ColorRole::accent : UI::ColorRole::secondaryText);
}

QString ScannerAppRow::nameText() const {
    return shownName(app.name);
}

QString ScannerAppRow::companyText() const {
    return shownName(ApplicationsScannerModel::companyName(app));
}

// With no short version the row shows no version at all. Otherwise it is prefixed with "v" and
// shown as an identifier, like the bundle identifier.
std::optional<QString> ScannerAppRow::versionText() const {
    if (!app.shortVersion)
        return std::nullopt;
    return QStringLiteral("v") + shownIdentifier(*app.shortVersion);
}

QString ScannerAppRow::bundleIdentifierText() const {
    return shownIdentifier(app.bundleIdentifier);
}

QString ScannerAppRow::thirdLine() const {
    return app.feedURL ? shownIdentifier(*app.feedURL) : noStaticFeedText;
}

// Parts follow the order paint draws them in. An empty company or bundle identifier is left out,
// and the bullet paint draws between them is never read.
QString ScannerAppRow::accessibleText() const {
    QStringList parts;
    parts << nameText();
    if (const std::optional<QString> version = versionText())
        parts << *version;
    if (showsTrackedCapsule())
        parts << QStringLiteral("Tracked");
    if (showsEdDSAKeyCapsule())
        parts << QStringLiteral("EdDSA Key");
    if (const QString company = companyText(); !company.isEmpty())
        parts << company;
    if (!app.bundleIdentifier.empty())
        parts << bundleIdentifierText();
    parts << thirdLine();
    return parts.join(QStringLiteral(", "));
}

// --- ScannerAppListModel -------------------------------------------------------------------------

ScannerAppListModel::ScannerAppListModel(ApplicationsScannerModel& scanner, QObject* parent)
    : QAbstractListModel(parent), m_scanner(scanner) {
    // Nothing changes between begin and end because the rows live in the scanner model; the reset
    // makes views drop their indexes and re-read rowCount from the new filtered list.
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    // Without the guard, an empty list would emit dataChanged with index(-1), which is invalid.
    const auto repaint = [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    };
    // Signals that can change which apps are listed, or their order, reset the model. Selection
    // and tracking only change how existing rows look, so they just repaint.
    connect(&scanner, &ApplicationsScannerModel::discoveredChanged, this, reset);
    connect(&scanner, &ApplicationsScannerModel::filterTextChanged, this, reset);
    connect(&scanner, &ApplicationsScannerModel::includeDynamicOnlyChanged, this, reset);
    connect(&scanner, &ApplicationsScannerModel::selectionChanged, this, repaint);
    connect(&scanner, &ApplicationsScannerModel::trackedAppsChanged, this, repaint);
}

int ScannerAppListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_scanner.filteredApps().size());
}

QVariant ScannerAppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DiscoveredApp& entry = app(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shownName(entry.name);
    case Qt::AccessibleTextRole:
        // The accessible text comes from the same ScannerAppRow value paint uses, so a screen
        // reader hears what is drawn.
        return row(index.row()).accessibleText();
    case Qt::CheckStateRole:
        // Every row reports a check state, including rows without a feed URL; flags alone decides
        // whether the user may change it.
        return m_scanner.isSelected(entry) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags ScannerAppListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    // Not selectable: the ticks are the selection, and the current row is the keyboard's place.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Only apps with a feed URL are user-checkable, which makes setData refuse every other row.
    if (app(index.row()).feedURL)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ScannerAppListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Returns false for any other role, or for a row flags doesn't mark checkable, so views leave
    // the state untouched.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const DiscoveredApp& entry = app(index.row());
    // toggleSelection flips the selection, so it is called only when the requested state differs.
    // Setting Checked on an already-selected app does nothing yet still reports success.
    if ((value.toInt() == Qt::Checked) != m_scanner.isSelected(entry))
        m_scanner.toggleSelection(entry);
    return true;
}

const DiscoveredApp& ScannerAppListModel::app(int index) const {
    // There is no bounds check here; data and flags check the row against rowCount before calling.
    return m_scanner.filteredApps()[std::size_t(index)];
}

ScannerAppRow ScannerAppListModel::row(int index) const {
    const DiscoveredApp& entry = app(index);
    // A fresh value is built on each call; paint calls this once per row each time the row is
    // drawn.
    return {entry, m_scanner.isSelected(entry), m_scanner.isAlreadyTracked(entry)};
}

QPixmap ScannerAppListModel::icon(const QString& bundlePath, int size) const {
    // The key holds both path and pixel size: the same bundle requested at 28 and at 56 pixels (a
    // scale of 2) is read and cached twice.
    const QString key = bundlePath + QLatin1Char('@') + QString::number(size);
    if (const auto found = m_icons.constFind(key); found != m_icons.constEnd())
        return *found;
    QPixmap pixmap;
    // A failed lookup is cached as a null pixmap too, so that bundle is not queried again and
    // paint keeps drawing the fallback symbol.
    if (const std::optional<QImage> image = Workspace::fileIcon(bundlePath, size))
        pixmap = QPixmap::fromImage(*image);
    m_icons.insert(key, pixmap);
    return pixmap;
}

// --- ScannerAppRowDelegate -----------------------------------------------------------------------

ScannerAppRowDelegate::ScannerAppRowDelegate(ScannerAppListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

bool ScannerAppRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                                        const QModelIndex& index) {
    // Mouse and other events return false, so clicks stay with the list view.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only bare Space or Select is handled; with any modifier held, the key passes on to the view.
    if ((key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) || key->modifiers() != Qt::NoModifier)
        return false;
    // Asks for the opposite of the current tick; on a row without a feed URL, setData refuses and
    // nothing changes.
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    // Taken for every row, so that Space never falls through to a search of the list.
    return true;
}

QSize ScannerAppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Three line heights plus two 2 px gaps, at least the 28 px icon, plus 3 px margins top and
    // bottom and 4 px more. With lines of 16, 14 and 13 px that gives max(47, 28) + 10 = 57.
    const int lines = QFontMetrics(nameFont()).height() + QFontMetrics(companyFont()).height() +
                      QFontMetrics(smallMonoFont()).height() + 2 * lineSpacing;
    return {option.rect.width(), std::max(lines, iconSize) + 2 * rowVerticalMargin + 4};
}

void ScannerAppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // A copy with its text cleared and the selected and focus states removed, so the style draws
    // only the row panel (including alternate shading) and not Qt's own text or highlight.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QWidget* widget = option.widget;
    // Falls back to the application style when the option carries no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewRow, &background, painter, widget);

    const ScannerAppRow row = m_model.row(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area =
        option.rect.adjusted(rowHorizontalInset, rowVerticalMargin, -rowHorizontalInset, -rowVerticalMargin);
    const int centreY = area.center().y();
    int x = area.left();

    UI::Symbols::paint(*painter, QRectF(x, centreY - checkboxSize / 2.0, checkboxSize, checkboxSize),
                       row.checkboxSymbol(), row.checkboxTint().resolve(widget));
    x += checkboxSize + rowSpacing;

    // The icon is requested in device pixels (56 for a 28 px icon at a scale of 2) and tagged with
    // that scale, so it draws sharp at 28 logical pixels.
    const qreal ratio = painter->device()->devicePixelRatioF();
    QPixmap icon = m_model.icon(toQString(row.app.bundlePath), int(iconSize * ratio));
    if (!icon.isNull()) {
        icon.setDevicePixelRatio(ratio);
        // The icon is fitted inside the square keeping its aspect ratio, then converted back to
        // logical size; a non-square icon is centred both ways in the 28 px slot.
        const QSizeF shown =
            QSizeF(icon.size()).scaled(QSizeF(iconSize, iconSize) * ratio, Qt::KeepAspectRatio) / ratio;
        painter->drawPixmap(QRectF(x + (iconSize - shown.width()) / 2, centreY - shown.height() / 2,
                                   shown.width(), shown.height()),
                            icon, QRectF(QPointF(0, 0), icon.size()));
    } else {
        // A bundle without a readable icon gets a generic app symbol in the same slot.
        UI::Symbols::paint(*painter, QRectF(x, centreY - iconSize / 2.0, iconSize, iconSize), "app"_sym,
                           UI::Theme::color(UI::ColorRole::tertiaryText, widget));
    }
    x += iconSize + rowSpacing;

    const int right = area.right();
    const int firstHeight = QFontMetrics(nameFont()).height();
    const int secondHeight = QFontMetrics(companyFont()).height();
    const int thirdHeight = QFontMetrics(smallMonoFont()).height();
    // Puts the three lines and two gaps as one block centred on the row. With heights 16, 14, 13
    // and gaps of 2, the first line starts 23 px above centreY (47 / 2, truncated).
    int top = centreY - (firstHeight + secondHeight + thirdHeight + 2 * lineSpacing) / 2;
    // Every text at legible contrast over the row (a shaded one every other row).
    const QColor ground = (background.features & QStyleOptionViewItem::Alternate)
                              ? background.palette.color(QPalette::AlternateBase)
                              : UI::groundOf(widget);
    const auto text = [&](UI::ColorRole role) {
        return UI::legibleText(UI::Theme::color(role, widget), ground);
    };
    const QColor primary = text(UI::ColorRole::primaryText);
    const QColor secondary = text(UI::ColorRole::secondaryText);
    const QColor tertiary = text(UI::ColorRole::tertiaryText);

    // Name, version and capsules.
    int lineX = paintText(*painter, nameFont(), primary, x, top, right, row.nameText());
    if (const std::optional<QString> version = row.versionText())
        lineX = paintText(*painter, versionFont(), secondary, lineX + itemSpacing, top, right, *version);
    const int firstCentre = top + firstHeight / 2;
    // The Tracked capsule moves lineX past its gap and width so the EdDSA capsule follows it. The
    // EdDSA capsule is drawn last, so lineX isn't advanced after it.
    if (row.showsTrackedCapsule())
        lineX += itemSpacing + paintCapsule(*painter, widget, ground, lineX + itemSpacing, firstCentre,
                                            {QStringLiteral("Tracked"), UI::Fonts::Weight::semibold,
                                             UI::ColorRole::green, 0.12});
    if (row.showsEdDSAKeyCapsule())
        paintCapsule(*painter, widget, ground, lineX + itemSpacing, firstCentre,
                     {QStringLiteral("EdDSA Key"), UI::Fonts::Weight::medium, UI::ColorRole::blue, 0.10});
    top += firstHeight + lineSpacing;

    // Company and bundle identifier.
    lineX = paintText(*painter, companyFont(), secondary, x, top, right, row.companyText());
    // The bullet is drawn even when the company text is empty.
    lineX =
        paintText(*painter, companyFont(), tertiary, lineX + itemSpacing, top, right, QStringLiteral("•"));
    paintText(*painter, smallMonoFont(), tertiary, lineX + itemSpacing, top, right,
              row.bundleIdentifierText());
    top += secondHeight + lineSpacing;

    // A feed URL is elided in the middle so both its start and its end stay readable; the no-feed
    // note is elided at the right in orange.
    if (row.hasFeedURL())
        paintText(*painter, smallMonoFont(), text(UI::ColorRole::blue), x, top, right, row.thirdLine(),
                  Qt::ElideMiddle);
    else
        paintText(*painter, noFeedFont(), text(UI::ColorRole::orange), x, top, right, row.thirdLine());
    // The painter is restored before the focus ring, so the ring is drawn with the caller's
    // painter state. The ring shows only on the current row, and only while the list itself has
    // keyboard focus.
    painter->restore();
    if ((option.state & QStyle::State_HasFocus) && widget && widget->hasFocus())
        UI::paintFocusRing(*painter, QRectF(option.rect).adjusted(2, 1, -2, -1), focusRingCornerRadius,
                           widget);
}

} // namespace Castwarden
