// A light plain-text block that wraps anywhere, so no feed text can widen the pane, and that the user
// may select and copy from. One widget, laid out once per width: the tabs hold dozens of them.
#pragma once

#include "Castwarden/ui/Widgets.h"

#include <QTextLayout>
#include <QWidget>

namespace Castwarden::Inspector {

class WrappingText : public QWidget {
    Q_OBJECT

public:
    WrappingText(const QString& text, const QFont& font, ui::Tint tint, bool selectable,
                 Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    QString selectedText() const;
    void setTint(ui::Tint tint);
    // The colour the text is painted in.
    QColor textColor() const { return m_tint.resolve(this); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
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
    int positionAt(const QPointF& point) const;
    void copySelection() const;

    QString m_text;
    ui::Tint m_tint;
    Qt::Alignment m_alignment;
    bool m_selectable;
    int m_anchor = 0;
    int m_cursor = 0;

    mutable QTextLayout m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutHeight = 0;
};

} // namespace Castwarden::Inspector
