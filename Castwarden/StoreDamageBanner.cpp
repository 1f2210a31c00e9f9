// A rounded notice with a warning symbol, the kept-aside file's path as plain text, and Dismiss.
#include "Castwarden/StoreDamageBanner.h"

#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>

#include <algorithm>

namespace Castwarden {

using namespace ui::SymbolLiterals;
using ui::ColorRole;
using ui::Tint;

namespace {

// Sizes in pixels: the banner is at most 640 wide and keeps 12 from the content's sides and top.
constexpr int bannerMaximumWidth = 640;
constexpr int outerMargin = 12;
constexpr int innerMargin = 12;
constexpr int spacing = 10;
constexpr int symbolSize = 16;
constexpr double cornerRadius = 8;
// The inner box is orange at 14% opacity, drawn over the outer box's opaque window-background
// fill, so it stays faint while the border is full orange.
constexpr double fillOpacity = 0.14;
constexpr double textSize = 12;

} // namespace

QString StoreDamageBanner::message(const QString& keptAsidePath) {
    return QStringLiteral("Your library file could not be read. It was kept aside as ") + keptAsidePath +
           QStringLiteral(", and the built-in famous feeds stand in for it.");
}

// As a child of the window outside any layout, the banner floats over the content, and reposition
// sets its geometry by hand.
StoreDamageBanner::StoreDamageBanner(const QString& keptAsidePath, QMainWindow* window)
    : QWidget(window), m_window(window) {
    setObjectName(QStringLiteral("storeDamageBanner"));
    // Two nested rounded boxes: the outer gives an opaque base and the orange border, so the
    // translucent inner fill does not show the content underneath.
    auto* box = new ui::RoundedBox(this);
    box->setCornerRadius(cornerRadius);
    box->setFill(Tint::of(ColorRole::windowBackground));
    box->setBorder(Tint::of(ColorRole::orange));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    auto* tinted = new ui::RoundedBox(box);
    tinted->setCornerRadius(cornerRadius);
    tinted->setFill(Tint::of(ColorRole::orange, fillOpacity));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(tinted);

    auto* row = new QHBoxLayout(tinted);
    row->setContentsMargins(innerMargin, innerMargin, innerMargin, innerMargin);
    row->setSpacing(spacing);
    row->addWidget(new ui::SymbolView("exclamationmark.triangle.fill"_sym, symbolSize,
                                      Tint::of(ColorRole::orange), tinted),
                   0, Qt::AlignTop);
    // The path is the user's own and may hold anything: shown as plain text.
    auto* text = new ui::PlainLabel(message(keptAsidePath), tinted);
    text->setObjectName(QStringLiteral("storeDamageMessage"));
    text->setFont(ui::Fonts::system(textSize));
    text->setTint(Tint::of(ColorRole::primaryText));
    text->setWordWrap(true);
    text->setSelectable(true);
    row->addWidget(text, 1);
    QPushButton* dismiss =
        ui::makeButton(QStringLiteral("Dismiss"), ui::ButtonStyle::bordered, {}, tinted, true);
    dismiss->setObjectName(QStringLiteral("dismissStoreDamageBanner"));
    // Not auto-default, so it does not become the default button that the Return key presses.
    dismiss->setAutoDefault(false);
    row->addWidget(dismiss, 0, Qt::AlignTop);
    // Dismiss deletes the banner on a later pass of the event loop; the event filter goes with it.
    connect(dismiss, &QPushButton::clicked, this, &QObject::deleteLater);

    // Watching the window's resize and show events keeps the banner in place; reposition runs once
    // now, since the window may already be shown and sized.
    window->installEventFilter(this);
    reposition();
    show();
    raise();
}

bool StoreDamageBanner::eventFilter(QObject* watched, QEvent* event) {
    // Raised again each time, so it stays above content widgets shown after it; the event is still
    // passed on for the window to handle.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        reposition();
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void StoreDamageBanner::reposition() {
    // Below the toolbar, over the top of the content, centred.
    const QRect content =
        m_window->centralWidget() ? m_window->centralWidget()->geometry() : m_window->rect();
    // For content 1000 wide: min(640, 976) = 640, placed at x + (1000 - 640) / 2 = x + 180. For
    // content 500 wide the width is 476; below 24 it is 0, never negative.
    const int width = std::min(bannerMaximumWidth, std::max(0, content.width() - 2 * outerMargin));
    // Height for width lets the wrapped message take as many lines as the chosen width needs; the
    // size hint stands in when the layout has no such height.
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setGeometry(content.x() + (content.width() - width) / 2, content.y() + outerMargin, width, height);
}

} // namespace Castwarden
