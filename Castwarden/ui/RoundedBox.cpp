// A rounded, filled and optionally bordered box that holds other widgets.
#include "Castwarden/ui/RoundedBox.h"

#include "Castwarden/ui/StretchedShape.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Castwarden::UI {

RoundedBox::RoundedBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void RoundedBox::setFill(std::optional<Tint> fill) {
    m_fill = fill;
    update();
}

void RoundedBox::setBorder(std::optional<Tint> border, double width) {
    m_border = border;
    m_borderWidth = width;
    update();
}

void RoundedBox::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

void RoundedBox::setDashPattern(const QVector<qreal>& pattern) {
    m_dashPattern = pattern;
    update();
}

namespace {

// A rounded rectangle filled and edged as the box draws it, inside `bounds`.
void drawBox(QPainter& painter, const QRectF& bounds, const std::optional<QColor>& fill,
             const std::optional<QColor>& border, double borderWidth, double cornerRadius) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = border ? borderWidth / 2 : 0;
    const QRectF area = bounds.adjusted(inset, inset, -inset, -inset);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(area, cornerRadius, cornerRadius);
    }
    if (!border)
        return;
    // The band the pen would cover, filled: stroking a rounded rectangle costs several times as much.
    const double outerRadius =
        std::min({cornerRadius + inset, area.width() / 2 + inset, area.height() / 2 + inset});
    const double innerRadius = std::max(0.0, outerRadius - borderWidth);
    QPainterPath band;
    band.setFillRule(Qt::OddEvenFill);
    band.addRoundedRect(area.adjusted(-inset, -inset, inset, inset), outerRadius, outerRadius);
    band.addRoundedRect(area.adjusted(inset, inset, -inset, -inset), innerRadius, innerRadius);
    painter.fillPath(band, *border);
}

QString colorKey(const std::optional<QColor>& color) {
    return color ? QString::number(color->rgba(), 16) : QStringLiteral("-");
}

} // namespace

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::optional<QColor> fill = m_fill ? std::optional<QColor>(m_fill->resolve(this)) : std::nullopt;
    const std::optional<QColor> border =
        m_border ? std::optional<QColor>(m_border->resolve(this)) : std::nullopt;
    if (m_dashPattern.isEmpty() || !border) {
        // A window repaints a dozen of these boxes, most of them large: drawn once small and
        // stretched, a box costs a few blits instead of rasterising its whole area.
        const int corner = int(std::ceil(m_cornerRadius + m_borderWidth)) + 1;
        // In 64ths of a pixel: formatting whole numbers is cheap, and this runs on every paint.
        const QString key = QLatin1String("box:") + colorKey(fill) + QLatin1Char(':') + colorKey(border) +
                            QLatin1Char(':') + QString::number(std::lround(m_borderWidth * 64)) +
                            QLatin1Char(':') + QString::number(std::lround(m_cornerRadius * 64));
        paintStretchedShape(painter, rect(), corner, key, [&](QPainter& onto, const QRectF& bounds) {
            drawBox(onto, bounds, fill, border, m_borderWidth, m_cornerRadius);
        });
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = m_borderWidth / 2;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(area, m_cornerRadius, m_cornerRadius);
    }
    QPen pen(*border, m_borderWidth);
    // Qt's dash lengths are in units of the pen width.
    QVector<qreal> pattern;
    for (qreal value : m_dashPattern)
        pattern << value / m_borderWidth;
    if (pattern.size() % 2)
        pattern << pattern.back();
    pen.setDashPattern(pattern);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area, m_cornerRadius, m_cornerRadius);
}

} // namespace Castwarden::UI
