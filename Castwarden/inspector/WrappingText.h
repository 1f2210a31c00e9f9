// A light plain-text block that wraps anywhere, so no feed text can widen the pane, and that the user
// may select and copy from. One widget, laid out once per width: the tabs hold dozens of them. The tree
// reads it as a label, and a selectable one through the Text interface with its selection too.
#pragma once

#include "Castwarden/inspector/SelectableText.h"
#include "Castwarden/ui/Accessibility.h"
#include "Castwarden/ui/Widgets.h"

#include <QTextLayout>
#include <QWidget>

#include <array>
#include <utility>

namespace Castwarden::Inspector {

class WrappingText : public QWidget, public SelectableText, public UI::PaintedText {
    Q_OBJECT

public:
    WrappingText(const QString& text, const QFont& font, UI::Tint tint, bool selectable,
                 Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // A new text drops the selection and is laid out again; the same text changes nothing.
    void setText(const QString& text);
    QString selectedText() const override;
    bool hasSelection() const override { return m_anchor != m_cursor; }
    void selectAll() override;
    void setTint(UI::Tint tint);
    // The colour the text is painted in.
    QColor textColor() const { return m_tint.resolve(this); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QString paintedText() const override { return m_text; }
    bool isSelectableText() const override { return m_selectable; }
    std::pair<int, int> textSelection() const override;
    void setTextSelection(int start, int end) override;
    QRect characterRect(int offset) const override;
    int offsetAt(const QPoint& point) const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Lays the text out for `width` unless it already is.
    void ensureLayout(int width) const;
    // The widest line, laid out unwrapped.
    int naturalWidth() const;
    // Hands the text to the layout, with the wrap mode it needs.
    void takeText();
    // Drops the layout and the measures taken for the text and font before.
    void invalidateLayout();
    int positionAt(const QPointF& point) const;
    // Repaints the selection and tells the tree where it now is.
    void showSelection();

    QString m_text;
    UI::Tint m_tint;
    Qt::Alignment m_alignment;
    bool m_selectable;
    int m_anchor = 0;
    int m_cursor = 0;

    // Every layout shapes the text anew, so the widget lays it out as rarely as it can: once where it
    // is shown when it fits there, and keeps the heights it found for other widths.
    mutable QTextLayout m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutHeight = 0;
    int m_fontHeight = 0;
    // The widest line and the height with no line wrapped; unknown (-1) until a layout showed them.
    mutable int m_naturalWidth = -1;
    mutable int m_naturalHeight = 0;
    mutable std::array<std::pair<int, int>, 2> m_heights{{{-1, 0}, {-1, 0}}};
    mutable std::size_t m_nextHeight = 0;
};

} // namespace Castwarden::Inspector
