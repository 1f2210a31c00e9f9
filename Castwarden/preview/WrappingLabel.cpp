// Lines laid out by QTextLayout, so measuring and drawing break them at the same places.
#include "Castwarden/preview/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace Castwarden {

namespace {

// The width the label asks for: the text on one line, up to this many average characters.
constexpr int preferredCharacters = 60;
// The narrowest it goes: a few characters a line.
constexpr int minimumCharacters = 4;

// Lays out `text` in lines of `width`; returns the height they take.
double layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

struct WrappingLabel::Laid {
    QString text;
    QFont font;
    int width = 0;
    QTextLayout layout;
    double height = 0;
};

const WrappingLabel::Laid& WrappingLabel::laidOut(int width) const {
    if (!m_laid || m_laid->text != text() || m_laid->font != font()) {
        auto laid = std::make_shared<Laid>();
        laid->text = text();
        laid->font = font();
        laid->width = width;
        laid->layout.setText(laid->text);
        laid->layout.setFont(laid->font);
        laid->layout.setCacheEnabled(true);
        laid->height = layOut(laid->layout, width);
        m_laid = std::move(laid);
    } else if (m_laid->width != width) {
        // Layouts ask at several widths in turn; the text stays shaped, only its lines break anew.
        m_laid->width = width;
        m_laid->height = layOut(m_laid->layout, width);
    }
    return *m_laid;
}

WrappingLabel::WrappingLabel(QWidget* parent) : UI::PlainLabel({}, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const double height = laidOut(width - margins.left() - margins.right()).height;
    return int(std::ceil(std::max(height, double(fontMetrics().height())))) + margins.top() +
           margins.bottom();
}

int WrappingLabel::lineCount(int width) const {
    return laidOut(width - contentsMargins().left() - contentsMargins().right()).layout.lineCount();
}

QSize WrappingLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int width =
        std::min(metrics.horizontalAdvance(text()) + 1, preferredCharacters * metrics.averageCharWidth()) +
        contentsMargins().left() + contentsMargins().right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const int width = minimumCharacters * fontMetrics().averageCharWidth() + contentsMargins().left() +
                      contentsMargins().right();
    return {width, fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom()};
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(QPalette::WindowText));
    laidOut(area.width()).layout.draw(&painter, area.topLeft());
}

} // namespace Castwarden
