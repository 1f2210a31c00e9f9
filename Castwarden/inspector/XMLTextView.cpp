// The XML tab's text: line offsets over the stored bytes, painted a screen at a time.
#include "Castwarden/inspector/XMLTextView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

namespace Castwarden::Inspector {

namespace {

// Margin in pixels around the text on every side; positionAt, viewportPoint, paintEvent and the
// scroll ranges all include it and must agree.
constexpr int textInset = 10;
// Tab stops fall every fourth column, but only short lines expand tabs; long lines show each tab
// as one space.
constexpr int tabColumns = 4;
// Lines up to this size are drawn whole with their tabs expanded; longer ones a window at a time.
constexpr std::size_t shortLineBytes = 8192;

// A UTF-8 continuation byte has the bit pattern 10xxxxxx, so counting the other bytes counts code
// points.
bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte offset of the `column`-th character of a long line (one column per character there).
std::size_t offsetOfCharacter(std::string_view bytes, int column) {
    // Counts lead bytes until the wanted one; a column past the end gives the byte size. For "aéb"
    // (4 bytes), column 1 gives 1, column 2 gives 3 and column 9 gives 4.
    std::size_t offset = 0;
    for (int seen = 0; offset < bytes.size(); ++offset) {
        if (isContinuation(bytes[offset]))
            continue;
        if (seen++ == column)
            return offset;
    }
    return bytes.size();
}

int characterCount(std::string_view bytes) {
    return int(std::count_if(bytes.begin(), bytes.end(), [](char byte) { return !isContinuation(byte); }));
}

// Each tab pads to the next multiple of tabColumns, measured on the text built so far: "ab", tab,
// "c" becomes "ab", two spaces, "c".
QString expandTabs(const QString& raw) {
    if (!raw.contains(QLatin1Char('\t')))
        return raw;
    QString shown;
    for (const QChar c : raw) {
        if (c == QLatin1Char('\t'))
            shown += QString(tabColumns - shown.size() % tabColumns, QLatin1Char(' '));
        else
            shown += c;
    }
    return shown;
}

// The index in `raw` of the character shown at `column` once tabs are expanded.
int rawIndex(const QString& raw, int column) {
    // This is the inverse of expandTabs: a column inside a tab's padding maps to the tab itself.
    // For "ab", tab, "c", the tab covers columns 2 and 3, so column 3 gives index 2 and column 4
    // gives index 3.
    int shown = 0;
    for (int index = 0; index < raw.size(); ++index) {
        const int width = raw[index] == QLatin1Char('\t') ? tabColumns - shown % tabColumns : 1;
        if (column < shown + width)
            return index;
        shown += width;
    }
    return int(raw.size());
}

} // namespace

// StrongFocus lets clicks and the tab key both focus the view, so the Copy and Select All keys
// reach keyPressEvent.
XMLTextView::XMLTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
}

void XMLTextView::setText(std::shared_ptr<const void> owner, std::string_view text) {
    // This is measured before anything is replaced, because paintedText still reads the old bytes,
    // whose owner is held until m_owner is reassigned.
    const int removed = QAccessible::isActive() ? int(paintedText().size()) : 0;
    m_accessibleText.reset();
    m_accessibleLineStarts.clear();
    m_owner = std::move(owner);
    m_text = text;
    m_lineStarts.clear();
    m_longestLineBytes = 0;
    // Records every line start, including an empty last line after a final newline; empty text
    // still yields one line at 0, so lineCount() never drops below 1.
    std::size_t start = 0;
    for (;;) {
        m_lineStarts.push_back(start);
        const void* found = std::memchr(m_text.data() + start, '\n', m_text.size() - start);
        const std::size_t end =
            found ? std::size_t(static_cast<const char*>(found) - m_text.data()) : m_text.size();
        m_longestLineBytes = std::max(m_longestLineBytes, end - start);
        if (!found)
            break;
        start = end + 1;
    }
    // Old positions may lie outside the new text, so the selection collapses at the start.
    m_anchor = m_cursor = Position{};
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    announceTextChange(this, removed);
}

QString XMLTextView::text() const {
    return QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
}

// The next line's start minus one is the newline, so the range stops before it; a trailing
// carriage return is dropped too. The line must be below lineCount().
std::string_view XMLTextView::lineBytes(int line) const {
    const std::size_t start = m_lineStarts[std::size_t(line)];
    const std::size_t end =
        std::size_t(line) + 1 < m_lineStarts.size() ? m_lineStarts[std::size_t(line) + 1] - 1 : m_text.size();
    std::string_view bytes = m_text.substr(start, end - start);
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.remove_suffix(1);
    return bytes;
}

QString XMLTextView::displayText(int line, int firstColumn, int columns) const {
    const std::string_view bytes = lineBytes(line);
    // Long lines decode only the visible window, and tabs become single spaces so that one
    // character stays one column; at column 1000 with 80 columns, about 80 characters are decoded
    // however long the line is.
    if (bytes.size() <= shortLineBytes)
        return expandTabs(QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))).mid(firstColumn, columns);
    const std::size_t from = offsetOfCharacter(bytes, firstColumn);
    const std::string_view rest = bytes.substr(from);
    const std::size_t to = offsetOfCharacter(rest, columns);
    return QString::fromUtf8(rest.data(), qsizetype(to)).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Uses the same units as displayText, so a long line's length is its code point count, found
// without decoding.
int XMLTextView::displayLength(int line) const {
    const std::string_view bytes = lineBytes(line);
    if (bytes.size() <= shortLineBytes)
        return int(expandTabs(QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))).size());
    return characterCount(bytes);
}

std::size_t XMLTextView::byteOffset(const Position& position) const {
    const std::string_view bytes = lineBytes(position.line);
    const std::size_t lineStart = m_lineStarts[std::size_t(position.line)];
    // A column at the line's end maps to the end of its content; a column beyond it, as positionAt
    // and selectAll produce, maps to the next line's start. For "ab" plus CR LF, column 2 gives
    // lineStart + 2 and column 3 gives lineStart + 4.
    if (position.column >= displayLength(position.line)) {
        // Past the end: the line break belongs to the selection too.
        const std::size_t next = std::size_t(position.line) + 1 < m_lineStarts.size()
                                     ? m_lineStarts[std::size_t(position.line) + 1]
                                     : m_text.size();
        return position.column > displayLength(position.line) ? next : lineStart + bytes.size();
    }
    if (bytes.size() > shortLineBytes)
        return lineStart + offsetOfCharacter(bytes, position.column);
    // The column goes back through the tab expansion, and the UTF-8 size of that prefix is the
    // byte offset. For "é", tab, "x", column 4 is "x" at index 2, and "é" plus the tab take 3
    // bytes.
    const QString raw = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return lineStart + std::size_t(raw.left(rawIndex(raw, position.column)).toUtf8().size());
}

// Treats the font as fixed-width with the advance of M, and half an advance rounds to the nearest
// boundary: with an advance of 8, x = 13 gives column 2. The column may reach one past the line's
// length so that a drag takes in the line break.
XMLTextView::Position XMLTextView::positionAt(const QPoint& point) const {
    const QFontMetrics metrics(font());
    const int y = point.y() + verticalScrollBar()->value() - textInset;
    const int line = std::clamp(y / metrics.lineSpacing(), 0, lineCount() - 1);
    const int x = point.x() + horizontalScrollBar()->value() - textInset;
    const int advance = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const int column = y < 0 ? 0 : std::clamp((x + advance / 2) / advance, 0, displayLength(line) + 1);
    return {line, column};
}

void XMLTextView::updateScrollBars() {
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    // Sizes are computed in 64 bits and clamped so that a huge document cannot overflow the int
    // ranges; the width assumes one M advance per byte of the longest line.
    const qint64 height = qint64(lineCount()) * lineHeight + 2 * textInset;
    const qint64 width =
        qint64(m_longestLineBytes) * metrics.horizontalAdvance(QLatin1Char('M')) + 2 * textInset;
    const QSize area = viewport()->size();
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - area.height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(lineHeight);
    horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(width - area.width(), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(metrics.horizontalAdvance(QLatin1Char('M')) * 4);
}

void XMLTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void XMLTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
}

void XMLTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    const int advance = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    // top and left are the text coordinates at the viewport's corner and are negative near the
    // start; the divisions below round toward zero and are clamped to line and column 0.
    const int top = verticalScrollBar()->value() - textInset;
    const int left = horizontalScrollBar()->value() - textInset;
    const int firstLine = std::max(0, top / lineHeight);
    const int lastLine = std::min(lineCount() - 1, (top + viewport()->height()) / lineHeight);
    const int firstColumn = std::max(0, left / advance);
    const int columns = viewport()->width() / advance + 2;
    // Position compares line first, then column, so minmax orders the anchor and cursor by their
    // place in the text.
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(palette().color(QPalette::Text));
    for (int line = firstLine; line <= lastLine; ++line) {
        const int y = line * lineHeight - top;
        if (from != to && line >= from.line && line <= to.line) {
            const int startColumn = line == from.line ? from.column : 0;
            // Lines inside the selection highlight one column past their text, marking the
            // selected line break.
            const int endColumn = line == to.line ? to.column : displayLength(line) + 1;
            painter.fillRect(
                QRect(startColumn * advance - left, y, (endColumn - startColumn) * advance, lineHeight),
                highlight);
        }
        painter.drawText(QPointF(firstColumn * advance - left, y + metrics.ascent()),
                         displayText(line, firstColumn, columns));
    }
}

void XMLTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    showSelection();
}

void XMLTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Each move event beyond the top or bottom edge scrolls one line step, and positionAt clamps
    // the point into the text.
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls on.
    if (point.y() < 0 || point.y() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                      (point.y() < 0 ? -1 : 1) * verticalScrollBar()->singleStep());
    m_cursor = positionAt(point);
    showSelection();
}

QString XMLTextView::selectedText() const {
    if (m_anchor == m_cursor || m_text.empty())
        return {};
    // Copies the exact stored bytes between the two places, carriage returns and line breaks
    // included.
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    const std::size_t start = byteOffset(from);
    const std::size_t end = std::max(start, byteOffset(to));
    return QString::fromUtf8(m_text.data() + start, qsizetype(end - start));
}

void XMLTextView::selectAll() {
    m_anchor = Position{};
    // One column past the last line's length makes byteOffset return the text's size, so
    // everything is copied.
    m_cursor = Position{lineCount() - 1, displayLength(lineCount() - 1) + 1};
    showSelection();
}

void XMLTextView::keyPressEvent(QKeyEvent* event) {
    if (handleSelectionKey(event))
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

// --- What the tree reads ------------------------------------------------------------------------

QString XMLTextView::paintedText() const {
    // Built once and cached, together with the UTF-16 offset of each line start; setText clears
    // both.
    if (!m_accessibleText) {
        m_accessibleText = text();
        m_accessibleLineStarts = {0};
        for (int index = 0; index < m_accessibleText->size(); ++index)
            if (m_accessibleText->at(index) == QLatin1Char('\n'))
                m_accessibleLineStarts.push_back(index + 1);
    }
    return *m_accessibleText;
}

int XMLTextView::textOffset(std::size_t byte) const {
    // Decodes the whole byte prefix to count its UTF-16 units, so the cost grows with the offset.
    return int(QString::fromUtf8(m_text.data(), qsizetype(std::min(byte, m_text.size()))).size());
}

XMLTextView::Position XMLTextView::positionOfOffset(int offset) const {
    const QString whole = paintedText();
    offset = std::clamp(offset, 0, int(whole.size()));
    const auto next = std::upper_bound(m_accessibleLineStarts.begin(), m_accessibleLineStarts.end(), offset);
    const int line = std::min(int(next - m_accessibleLineStarts.begin()) - 1, lineCount() - 1);
    const int start = m_accessibleLineStarts[std::size_t(line)];
    const std::string_view bytes = lineBytes(line);
    const QString raw = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const int index = offset - start;
    // An offset on the line's carriage return or newline falls past its text and maps to the
    // line's end.
    if (index >= raw.size())
        return {line, displayLength(line)};
    // Short lines show their tabs expanded; long ones one column for each character.
    if (bytes.size() <= shortLineBytes)
        return {line, int(expandTabs(raw.left(index)).size())};
    return {line, int(QStringView(raw).left(index).toUcs4().size())};
}

QPoint XMLTextView::viewportPoint(const Position& position) const {
    const QFontMetrics metrics(font());
    const int advance = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    return {textInset + position.column * advance - horizontalScrollBar()->value(),
            textInset + position.line * metrics.lineSpacing() - verticalScrollBar()->value()};
}

void XMLTextView::showSelection() {
    viewport()->update();
    // The UTF-16 offsets are worked out only when accessibility is on, since each one decodes a
    // prefix of the text.
    if (!QAccessible::isActive() || m_text.empty())
        return;
    const auto [start, end] = textSelection();
    QAccessibleTextSelectionEvent moved(this, start, end);
    moved.setCursorPosition(textOffset(byteOffset(m_cursor)));
    QAccessible::updateAccessibility(&moved);
}

std::pair<int, int> XMLTextView::textSelection() const {
    if (m_text.empty())
        return {0, 0};
    if (!hasSelection()) {
        const int cursor = textOffset(byteOffset(m_cursor));
        return {cursor, cursor};
    }
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    return {textOffset(byteOffset(from)), textOffset(byteOffset(to))};
}

void XMLTextView::setTextSelection(int start, int end) {
    if (m_text.empty())
        return;
    // start becomes the anchor and end the cursor, unordered, so a backward selection keeps its
    // direction.
    m_anchor = positionOfOffset(start);
    m_cursor = positionOfOffset(end);
    showSelection();
}

QRect XMLTextView::characterRect(int offset) const {
    if (m_text.empty() || offset < 0 || offset >= int(paintedText().size()))
        return {};
    const QFontMetrics metrics(font());
    // Each character is one M-wide cell; characters scrolled out of view give an empty rectangle,
    // and the cell is moved from viewport to widget coordinates.
    const QRect cell(viewportPoint(positionOfOffset(offset)),
                     QSize(std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))), metrics.lineSpacing()));
    if (!viewport()->rect().intersects(cell))
        return {};
    return cell.translated(viewport()->mapTo(this, QPoint(0, 0)));
}

int XMLTextView::offsetAt(const QPoint& point) const {
    const QPoint inViewport = viewport()->mapFrom(this, point);
    if (m_text.empty() || !viewport()->rect().contains(inViewport))
        return -1;
    return textOffset(byteOffset(positionAt(inViewport)));
}

void XMLTextView::revealText(int start, int) {
    if (m_text.empty())
        return;
    const Position position = positionOfOffset(start);
    const QFontMetrics metrics(font());
    // Scrolls only vertically: when the line is not fully visible it moves to about the middle of
    // the viewport, and the end offset is ignored.
    const int top = textInset + position.line * metrics.lineSpacing();
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value() || top + metrics.lineSpacing() > bar->value() + viewport()->height())
        bar->setValue(top - viewport()->height() / 2);
}

void XMLTextView::contextMenuEvent(QContextMenuEvent* event) {
    showSelectionMenu(this, event);
}

} // namespace Castwarden::Inspector
