// The status banner: white text on a dark capsule, laid out once and drawn as laid out.
#include "Castwarden/status/StatusBannerView.h"

#include "Castwarden/ui/Widgets.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace Castwarden {

namespace {

constexpr double bannerTextSize = 12;
constexpr int bannerHorizontalPadding = 14;
constexpr int bannerVerticalPadding = 7;
constexpr int bannerBottomMargin = 16;
// The banner keeps this much of the column free on either side.
constexpr int bannerSideMargin = 16;
constexpr double bannerOpacity = 0.82;
constexpr int bannerAnimationMs = 200;
// Below this the column is too narrow to be useful; the text still wraps and elides inside it.
constexpr int bannerMinimumTextWidth = 80;

} // namespace

StatusBannerView::StatusBannerView(QWidget* parent)
    : QWidget(parent), m_opacity(new QGraphicsOpacityEffect(this)) {
    setObjectName(QStringLiteral("statusBanner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_font = UI::Fonts::system(bannerTextSize, UI::Fonts::Weight::medium);
    hide();
}

void StatusBannerView::showText(const std::optional<QString>& text) {
    // Clearing a banner that is not shown, or already leaving, changes nothing and starts nothing.
    if (!text && (!isVisible() || m_leaving))
        return;
    auto* group = new QParallelAnimationGroup(this);
    auto* fade = new QPropertyAnimation(m_opacity, "opacity", group);
    auto* slide = new QPropertyAnimation(this, "pos", group);
    fade->setDuration(bannerAnimationMs);
    slide->setDuration(bannerAnimationMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    if (m_animation)
        m_animation->stop();
    m_animation = group;
    if (text) {
        const bool entering = !isVisible() || m_leaving;
        const bool replacing = isVisible();
        m_leaving = false;
        const qsizetype removedLength = m_text.size();
        m_text = *text;
        layOutText();
        resize(sizeHint());
        show();
        raise();
        const QPoint target = restingPosition();
        fade->setStartValue(m_opacity->opacity());
        fade->setEndValue(1.0);
        slide->setStartValue(entering ? offscreenPosition() : pos());
        slide->setEndValue(target);
        update();
        announceTextChange(this, int(removedLength));
        // Readers present a notification as it comes on screen; one that takes a new text in place
        // comes again, so that the new text is heard too.
        if (replacing && QAccessible::isActive()) {
            QAccessibleEvent shown(this, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        }
    } else {
        m_leaving = true;
        fade->setStartValue(m_opacity->opacity());
        fade->setEndValue(0.0);
        slide->setStartValue(pos());
        slide->setEndValue(offscreenPosition());
        connect(group, &QAbstractAnimation::finished, this, [this] {
            if (m_leaving) {
                hide();
                m_leaving = false;
            }
        });
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void StatusBannerView::reposition() {
    if (!isVisible())
        return;
    layOutText();
    resize(sizeHint());
    if (!m_animation || m_animation->state() != QAbstractAnimation::Running)
        move(m_leaving ? offscreenPosition() : restingPosition());
}

void StatusBannerView::layOutText() {
    const int column = parentWidget() ? parentWidget()->width() : 0;
    const int room =
        std::max(bannerMinimumTextWidth, column - 2 * bannerSideMargin - 2 * bannerHorizontalPadding);
    m_lines = UI::wrappedLines(m_text, m_font, room, maximumLines);
    update();
}

QSize StatusBannerView::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    double widest = 0;
    for (const QString& line : m_lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int lines = std::max<int>(1, int(m_lines.size()));
    // Whole pixels, rounded up, so what is measured is never narrower than what is drawn.
    return {int(std::ceil(widest)) + 1 + 2 * bannerHorizontalPadding,
            int(std::ceil(lines * metrics.lineSpacing())) + 2 * bannerVerticalPadding};
}

void StatusBannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(255 * bannerOpacity)));
    // A capsule for one line; two lines keep the same rounded ends.
    const double radius =
        std::min(height() / 2.0, QFontMetricsF(m_font).lineSpacing() / 2 + bannerVerticalPadding);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(Qt::white);
    painter.setFont(m_font);
    const double lineHeight = QFontMetricsF(m_font).lineSpacing();
    double y = bannerVerticalPadding;
    for (const QString& line : m_lines) {
        // Drawn as laid out: never shortened again here.
        painter.drawText(
            QRectF(bannerHorizontalPadding, y, width() - 2 * bannerHorizontalPadding, lineHeight),
            Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, line);
        y += lineHeight;
    }
}

QPoint StatusBannerView::restingPosition() const {
    const QWidget* host = parentWidget();
    return {(host->width() - width()) / 2, host->height() - bannerBottomMargin - height()};
}

QPoint StatusBannerView::offscreenPosition() const {
    return {restingPosition().x(), parentWidget()->height()};
}

} // namespace Castwarden
