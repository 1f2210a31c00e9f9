// The inspector's texts from feeds: a wrapped text layout painted by hand, with mouse selection and copy.
#include "Castwarden/inspector/WrappingText.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Castwarden::Inspector {

namespace {

// Line breaks of the text become the layout's own separators, one character for one, so positions in
// the layout are positions in the text.
QString layoutText(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Wide enough for any line of a feed's texts and well inside the layout's fixed-point range.
constexpr int unboundedWidth = 1 << 20;

// Looking for a word boundary that never comes costs the layout a scan to the end of the text for
// every line; a text with a word this long breaks anywhere instead.
constexpr int longWordCharacters = 160;

bool hasLongWord(const QString& text) {
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longWordCharacters)
            return true;
    }
    return false;
}

} // namespace

WrappingText::WrappingText(const QString& text, const QFont& font, UI::Tint tint, bool selectable,
                           Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), m_text(text), m_tint(tint), m_alignment(alignment), m_selectable(selectable) {
    setFont(font);
    m_layout.setFont(this->font());
    m_fontHeight = QFontMetrics(this->font()).height();
    m_layout.setCacheEnabled(true);
    takeText();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (selectable) {
        setCursor(Qt::IBeamCursor);
        // Clicks select; the tab key does not stop at every value of the pane.
        setFocusPolicy(Qt::ClickFocus);
    }
    connect(&UI::Theme::instance(), &UI::Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void WrappingText::setText(const QString& text) {
    if (text == m_text)
        return;
    const int removed = int(m_text.size());
    m_text = text;
    m_anchor = m_cursor = 0;
    takeText();
    announceTextChange(this, removed);
}

void WrappingText::takeText() {
    m_layout.setText(layoutText(m_text));
    QTextOption option(m_alignment);
    option.setWrapMode(hasLongWord(m_text) ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    invalidateLayout();
}

void WrappingText::invalidateLayout() {
    m_layoutWidth = -1;
    m_naturalWidth = -1;
    m_heights.fill({-1, 0});
    updateGeometry();
    update();
}

void WrappingText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_layout.setFont(font());
        m_fontHeight = QFontMetrics(font()).height();
        invalidateLayout();
    }
    QWidget::changeEvent(event);
}

void WrappingText::setTint(UI::Tint tint) {
    m_tint = tint;
    update();
}

void WrappingText::ensureLayout(int width) const {
    width = std::max(1, width);
    if (width == m_layoutWidth)
        return;
    m_layoutWidth = width;
    const QString laidOut = m_layout.text();
    m_layout.beginLayout();
    double y = 0;
    double widest = 0;
    bool wrapped = false;
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        // A line that ends anywhere but at a line break (or the end) was wrapped.
        const int end = line.textStart() + line.textLength();
        if (end > 0 && end < laidOut.size() && laidOut.at(end - 1) != QChar::LineSeparator)
            wrapped = true;
    }
    m_layout.endLayout();
    m_layoutHeight = std::max(int(std::ceil(y)), m_fontHeight);
    m_heights[m_nextHeight] = {width, m_layoutHeight};
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    // Unwrapped, the layout gives the text's own size: every width at least as wide lays it out alike.
    if (!wrapped || width >= unboundedWidth) {
        m_naturalWidth = int(std::ceil(widest));
        m_naturalHeight = m_layoutHeight;
    }
}

int WrappingText::naturalWidth() const {
    // Laid out where it is shown, a text that fits tells its size without a layout of its own.
    if (m_naturalWidth < 0 && isVisible())
        ensureLayout(width());
    if (m_naturalWidth < 0)
        ensureLayout(unboundedWidth);
    return m_naturalWidth;
}

int WrappingText::heightForWidth(int width) const {
    width = std::max(1, width);
    if (m_naturalWidth >= 0 && width >= m_naturalWidth)
        return m_naturalHeight;
    for (const auto& [measured, height] : m_heights)
        if (measured == width)
            return height;
    ensureLayout(width);
    return m_layoutHeight;
}

QSize WrappingText::sizeHint() const {
    const int natural = naturalWidth();
    return {natural + 1, m_naturalHeight};
}

QSize WrappingText::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 4, metrics.height()};
}

void WrappingText::paintEvent(QPaintEvent*) {
    ensureLayout(width());
    QPainter painter(this);
    painter.setPen(m_tint.resolve(this));
    QList<QTextLayout::FormatRange> selections;
    if (m_anchor != m_cursor) {
        QTextLayout::FormatRange range;
        range.start = std::min(m_anchor, m_cursor);
        range.length = std::abs(m_cursor - m_anchor);
        range.format.setBackground(palette().color(QPalette::Highlight));
        range.format.setForeground(palette().color(QPalette::HighlightedText));
        selections << range;
    }
    m_layout.draw(&painter, QPointF(0, 0), selections);
}

int WrappingText::positionAt(const QPointF& point) const {
    ensureLayout(width());
    if (m_layout.lineCount() == 0)
        return 0;
    for (int index = 0; index < m_layout.lineCount(); ++index) {
        const QTextLine line = m_layout.lineAt(index);
        if (point.y() < line.y() + line.height())
            return index == 0 && point.y() < 0 ? 0 : line.xToCursor(point.x());
    }
    return int(m_text.size());
}

void WrappingText::mousePressEvent(QMouseEvent* event) {
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_cursor = positionAt(event->position());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    showSelection();
}

void WrappingText::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selectable || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_cursor = positionAt(event->position());
    showSelection();
}

void WrappingText::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_selectable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer.
    const auto inWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    int start = positionAt(event->position());
    int end = start;
    while (start > 0 && inWord(m_text[start - 1]))
        --start;
    while (end < m_text.size() && inWord(m_text[end]))
        ++end;
    m_anchor = start;
    m_cursor = end;
    showSelection();
}

QString WrappingText::selectedText() const {
    return m_text.mid(std::min(m_anchor, m_cursor), std::abs(m_cursor - m_anchor));
}

void WrappingText::selectAll() {
    m_anchor = 0;
    m_cursor = int(m_text.size());
    showSelection();
}

void WrappingText::showSelection() {
    update();
    if (!QAccessible::isActive())
        return;
    const auto [start, end] = textSelection();
    QAccessibleTextSelectionEvent moved(this, start, end);
    moved.setCursorPosition(m_cursor);
    QAccessible::updateAccessibility(&moved);
}

std::pair<int, int> WrappingText::textSelection() const {
    return std::minmax(m_anchor, m_cursor);
}

void WrappingText::setTextSelection(int start, int end) {
    if (!m_selectable)
        return;
    m_anchor = std::clamp(start, 0, int(m_text.size()));
    m_cursor = std::clamp(end, 0, int(m_text.size()));
    showSelection();
}

QRect WrappingText::characterRect(int offset) const {
    if (offset < 0 || offset >= m_text.size())
        return {};
    ensureLayout(width());
    for (int index = 0; index < m_layout.lineCount(); ++index) {
        const QTextLine line = m_layout.lineAt(index);
        if (offset >= line.textStart() + line.textLength())
            continue;
        const double left = line.cursorToX(offset);
        const double right = line.cursorToX(offset + 1);
        return QRectF(std::min(left, right), line.y(), std::abs(right - left), line.height()).toAlignedRect();
    }
    return {};
}

int WrappingText::offsetAt(const QPoint& point) const {
    if (!rect().contains(point))
        return -1;
    return positionAt(point);
}

void WrappingText::keyPressEvent(QKeyEvent* event) {
    if (m_selectable && handleSelectionKey(event))
        return;
    QWidget::keyPressEvent(event);
}

void WrappingText::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The selection goes with the focus, as in other read-only labels, unless a menu took it.
    if (event->reason() != Qt::PopupFocusReason) {
        m_anchor = m_cursor;
        showSelection();
    }
}

void WrappingText::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_selectable) {
        QWidget::contextMenuEvent(event);
        return;
    }
    showSelectionMenu(this, event);
}

} // namespace Castwarden::Inspector
