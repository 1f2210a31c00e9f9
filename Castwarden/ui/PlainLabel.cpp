// A label that shows plain text only, optionally elided to one line.
#include "Castwarden/ui/PlainLabel.h"

#include "Castwarden/ui/TextDrawing.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Castwarden::UI {

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &PlainLabel::applyTint);
}

void PlainLabel::setTint(Tint tint) {
    m_tint = tint;
    applyTint();
}

void PlainLabel::applyTint() {
    // m_applyingTint blocks re-entry: setPalette below sends a PaletteChange, which event()
    // answers by calling applyTint again. Without a tint the label keeps whatever palette it
    // inherits.
    if (!m_tint || m_applyingTint)
        return;
    // A theme colour reads over whatever the label stands on; a fixed one was chosen for its place.
    const QColor color =
        m_tint->role ? legibleText(m_tint->resolve(this), groundOf(this)) : m_tint->resolve(this);
    // If both text roles already hold the colour and the label's own palette sets WindowText,
    // nothing is set, so a repeated call sends no further palette change.
    if (palette().color(QPalette::WindowText) == color && palette().color(QPalette::Text) == color &&
        palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    m_applyingTint = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
    m_applyingTint = false;
    update();
}

bool PlainLabel::event(QEvent* event) {
    switch (event->type()) {
    // A new parent or palette can change the ground or the pane scope the tint resolves against,
    // so it is resolved again, and again when shown.
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::Show:
        applyTint();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void PlainLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    // Eliding draws a single line, so wrapping is turned off, and an ignored horizontal policy
    // lets the layout give the label less than its text's width.
    if (mode != Qt::ElideNone) {
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    updateGeometry();
    update();
}

void PlainLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    if (selectable)
        setCursor(Qt::IBeamCursor);
}

QSize PlainLabel::minimumSizeHint() const {
    if (m_elideMode == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    // When elided, the label can shrink to zero width but keeps one line of height.
    return {0, fontMetrics().height()};
}

QSize PlainLabel::sizeHint() const {
    if (m_elideMode == Qt::ElideNone)
        return QLabel::sizeHint();
    return {fontMetrics().horizontalAdvance(text()) + 1, fontMetrics().height()};
}

int PlainLabel::heightForWidth(int width) const {
    HeightsForWidths& known = m_heightsForWidths;
    // Any change to what the height depends on empties the cached answers.
    if (known.wordWrap != wordWrap() || known.alignment != int(alignment()) || known.margin != margin() ||
        known.indent != indent() || known.margins != contentsMargins() || known.text != text() ||
        known.font != font())
        known = {text(), font(), wordWrap(), int(alignment()), contentsMargins(), margin(), indent(), {}, 0};
    for (int index = 0; index < known.count; ++index)
        if (known.answers[size_t(index)].first == width)
            return known.answers[size_t(index)].second;
    const int height = QLabel::heightForWidth(width);
    // The answers shift back one place, dropping the oldest, and the new one goes first: with
    // widths 300, 200, 100, 50 stored, asking 250 leaves 250, 300, 200, 100.
    std::move_backward(known.answers.begin(), known.answers.end() - 1, known.answers.end());
    known.answers[0] = {width, height};
    known.count = std::min(known.count + 1, int(known.answers.size()));
    return height;
}

void PlainLabel::paintEvent(QPaintEvent* event) {
    if (m_elideMode == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(QPalette::WindowText));
    // The text is cut to the contents width and drawn on one line in the WindowText colour that
    // applyTint sets.
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, area.width());
    drawText(painter, area, int(alignment()) | Qt::TextSingleLine, shown);
}

} // namespace Castwarden::UI
