// A filled capsule with a symbol and a one-line text that elides down to its symbol.
#include "Castwarden/ui/Capsule.h"

#include "Castwarden/ui/TextDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Castwarden::UI {

Capsule::Capsule(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    // The fixed policy makes the layout use sizeHint as the width. Colours are resolved at paint
    // time, so a change of appearance only needs a repaint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void Capsule::setText(const QString& text) {
    // An unchanged text returns here, so it causes no relayout and no accessibility event.
    if (text == m_text)
        return;
    // The old length is read before m_text is overwritten, because announceTextChange needs it.
    const int removed = int(m_text.size());
    m_text = text;
    updateGeometry();
    update();
    announceTextChange(this, removed);
}

void Capsule::setSymbol(Symbol symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void Capsule::setStyle(const Style& style) {
    m_style = style;
    updateGeometry();
    update();
}

QSize Capsule::sizeHint() const {
    // Rounded up, so the text fits at the hinted width as it is painted.
    const int textWidth = int(std::ceil(keptAdvance(m_style.font, m_text)));
    return {chromeWidth() + textWidth,
            int(std::ceil(QFontMetricsF(m_style.font).height())) + 2 * m_style.verticalPadding};
}

int Capsule::symbolSlot() const {
    // A positive symbolSize is rounded up to whole pixels; otherwise the slot is one font height.
    if (m_style.symbolSize > 0)
        return int(std::ceil(m_style.symbolSize));
    return QFontMetrics(m_style.font).height();
}

int Capsule::chromeWidth() const {
    // Both paddings, plus the slot, plus the spacing only when there is both a symbol and a text.
    // For example, padding 8, symbolSize 12.3, spacing 4 and a text give 16 + 13 + 4 = 33.
    int width = 2 * m_style.horizontalPadding;
    if (!m_symbol.isEmpty())
        width += symbolSlot() + (m_text.isEmpty() ? 0 : m_style.symbolSpacing);
    return width;
}

QSize Capsule::minimumSizeHint() const {
    // The symbol and an ellipsis: the text gives way before the capsule takes more room than that.
    const QSize hint = sizeHint();
    if (m_text.isEmpty())
        return hint;
    const int ellipsis = int(std::ceil(keptAdvance(m_style.font, QString(QChar(0x2026)))));
    // The result is the smaller of the full hint and the chrome plus one ellipsis, so a very short
    // text never asks for more than its own width.
    return {std::min(hint.width(), chromeWidth() + ellipsis), hint.height()};
}

QString Capsule::shownText() const {
    const double room = width() - chromeWidth();
    // The fit test uses the same keptAdvance as sizeHint, so at the hinted width the text is shown
    // whole. Clamping the room at zero keeps a capsule narrower than its chrome from passing a
    // negative width.
    if (keptAdvance(m_style.font, m_text) <= room)
        return m_text;
    return QFontMetricsF(m_style.font).elidedText(m_text, Qt::ElideRight, std::max(0.0, room));
}

bool Capsule::isElided() const {
    return shownText() != m_text;
}

QColor Capsule::textColor() const {
    const QColor text = m_style.text.resolve(this);
    if (!m_style.backdrop)
        return text;
    // With a backdrop, the fill is flattened onto it and the text colour is adjusted to be legible
    // over the result; without one, the styled colour is used as is.
    return Theme::legibleOver(text, flattened(m_style.fill.resolve(this), m_style.backdrop->resolve(this)));
}

void Capsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres so it stays crisp.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A negative cornerRadius means half the height, which gives round capsule ends.
    const double radius = m_style.cornerRadius < 0 ? area.height() / 2 : m_style.cornerRadius;
    painter.setPen(m_style.border ? QPen(m_style.border->resolve(this), 1) : Qt::NoPen);
    painter.setBrush(m_style.fill.resolve(this));
    painter.drawRoundedRect(area, radius, radius);

    const QFontMetricsF metrics(m_style.font);
    const QColor textColor = this->textColor();
    double x = m_style.horizontalPadding;
    if (!m_symbol.isEmpty()) {
        // The drawn symbol is symbolSize, or 0.9 of the font height, centred in its slot and in
        // the capsule's height.
        const double side = m_style.symbolSize > 0 ? m_style.symbolSize : metrics.height() * 0.9;
        const int slot = symbolSlot();
        Symbols::paint(painter, QRectF(x + (slot - side) / 2, (height() - side) / 2, side, side), m_symbol,
                       textColor);
        // x advances exactly as chromeWidth counts, so paint and measurement agree.
        x += slot + (m_text.isEmpty() ? 0 : m_style.symbolSpacing);
    }
    painter.setFont(m_style.font);
    painter.setPen(textColor);
    // One pixel of slack on the right, so rounding never clips the last glyph of a text that fits.
    const QRectF textArea(x, 0, width() - x - m_style.horizontalPadding + 1, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

} // namespace Castwarden::UI
