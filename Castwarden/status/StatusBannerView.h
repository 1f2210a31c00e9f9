// The status message at the bottom of the detail column: shown verbatim, it fades and slides.
#pragma once

#include "Castwarden/ui/Accessibility.h"

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractAnimation;
class QGraphicsOpacityEffect;

namespace Castwarden {

// A screen reader reads it as a notification named by its text, and hears each new text as it comes.
class StatusBannerView final : public QWidget, public UI::PaintedText {
    Q_OBJECT

public:
    // A text that does not fit the column on one line takes a second; only past that is it shortened.
    static constexpr int maximumLines = 2;

    explicit StatusBannerView(QWidget* parent);

    QString text() const { return m_text; }
    // The lines as drawn, for the present width of the column.
    const QStringList& lines() const { return m_lines; }

    // Shows `text`, or slides the banner away for none.
    void showText(const std::optional<QString>& text);
    // Follows a resize of the column.
    void reposition();

    QSize sizeHint() const override;

    QString paintedText() const override { return m_text; }
    QAccessible::Role paintedTextRole() const override { return QAccessible::Notification; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Breaks the text for the width the column leaves it.
    void layOutText();
    QPoint restingPosition() const;
    QPoint offscreenPosition() const;

    QGraphicsOpacityEffect* m_opacity;
    QPointer<QAbstractAnimation> m_animation;
    QString m_text;
    QStringList m_lines;
    QFont m_font;
    bool m_leaving = false;
};

} // namespace Castwarden
