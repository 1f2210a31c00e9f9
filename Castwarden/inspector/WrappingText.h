// A read-only plain-text block that wraps anywhere, so no feed text can widen the pane.
#pragma once

#include "Castwarden/ui/Widgets.h"

#include <QPlainTextEdit>

namespace Castwarden::Inspector {

// Plain text only, whatever the text holds; grows to the height its width needs and never scrolls.
class WrappingText : public QPlainTextEdit {
    Q_OBJECT

public:
    WrappingText(const QString& text, const QFont& font, ui::Tint tint, bool selectable,
                 Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    void setTint(ui::Tint tint);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTint();
    int naturalWidth() const;

    QString m_text;
    ui::Tint m_tint;
    Qt::Alignment m_alignment;
};

} // namespace Castwarden::Inspector
