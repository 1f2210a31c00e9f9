// A rounded, filled and optionally bordered box that holds other widgets.
#include "Castwarden/ui/RoundedBox.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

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

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = m_border ? m_borderWidth / 2 : 0;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill->resolve(this));
        painter.drawRoundedRect(area, m_cornerRadius, m_cornerRadius);
    }
    if (!m_border)
        return;
    if (m_dashPattern.isEmpty()) {
        // The band the pen would cover, filled: stroking a rounded rectangle costs several times
        // as much, and a window repaints a dozen of these boxes.
        const double outerRadius =
            std::min({m_cornerRadius + inset, area.width() / 2 + inset, area.height() / 2 + inset});
        const double innerRadius = std::max(0.0, outerRadius - m_borderWidth);
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        band.addRoundedRect(area.adjusted(-inset, -inset, inset, inset), outerRadius, outerRadius);
        band.addRoundedRect(area.adjusted(inset, inset, -inset, -inset), innerRadius, innerRadius);
        painter.fillPath(band, m_border->resolve(this));
        return;
    }
    QPen pen(m_border->resolve(this), m_borderWidth);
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
