// A read-only view of a raw document, drawn line by line from its UTF-8 bytes: only the lines (and, on
// very long lines, the columns) on screen are converted and painted, so a 20 MB feed or a feed on a
// single line shows at once. The text is selectable and copies exactly as stored. The tree reads it as a
// read-only text area, through the Text interface, line by line.
#pragma once

#include "Castwarden/inspector/SelectableText.h"
#include "Castwarden/ui/Accessibility.h"

#include <QAbstractScrollArea>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Castwarden::Inspector {

class XMLTextView : public QAbstractScrollArea, public SelectableText, public UI::PaintedText {
    Q_OBJECT

public:
    explicit XMLTextView(QWidget* parent = nullptr);

    // Shows `text`, which `owner` keeps alive for as long as the view shows it.
    void setText(std::shared_ptr<const void> owner, std::string_view text);
    // The whole text, and the selected part, as stored.
    QString text() const;
    QString selectedText() const override;
    bool hasSelection() const override { return m_anchor != m_cursor && !m_text.empty(); }
    void selectAll() override;
    int lineCount() const { return int(m_lineStarts.size()); }

    // The text in UTF-16 is made only when the tree first asks for it.
    QString paintedText() const override;
    QAccessible::Role paintedTextRole() const override { return QAccessible::EditableText; }
    bool isSelectableText() const override { return true; }
    std::pair<int, int> textSelection() const override;
    void setTextSelection(int start, int end) override;
    QRect characterRect(int offset) const override;
    int offsetAt(const QPoint& point) const override;
    void revealText(int start, int end) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A place in the text: a line and a column on screen.
    struct Position {
        int line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };

    std::string_view lineBytes(int line) const;
    // The line as drawn from `firstColumn` on, at most `columns` wide (tabs expanded on short lines).
    QString displayText(int line, int firstColumn, int columns) const;
    int displayLength(int line) const;
    std::size_t byteOffset(const Position& position) const;
    Position positionAt(const QPoint& point) const;
    void updateScrollBars();
    // Repaints the selection and tells the tree where it now is.
    void showSelection();
    // Offsets in the UTF-16 text the tree reads, and the places on screen they stand for.
    int textOffset(std::size_t byte) const;
    Position positionOfOffset(int offset) const;
    // Where a place is drawn in the viewport.
    QPoint viewportPoint(const Position& position) const;

    std::shared_ptr<const void> m_owner;
    std::string_view m_text;
    std::vector<std::size_t> m_lineStarts;
    std::size_t m_longestLineBytes = 0;
    Position m_anchor;
    Position m_cursor;
    mutable std::optional<QString> m_accessibleText;
    // Where each line starts in m_accessibleText.
    mutable std::vector<int> m_accessibleLineStarts;
};

} // namespace Castwarden::Inspector
