// The keyboard focus ring over a widget whose own painting shows none.
#pragma once

#include "Castwarden/ui/RowListView.h"

#include <QPointer>
#include <QWidget>

namespace Castwarden::UI {

// A transparent child laid over its target that draws the accent ring while the target, or the
// widget inside it that stands for it, has the focus. Mouse events pass through it, and it never
// takes the focus itself.
class FocusRing final : public QWidget {
    Q_OBJECT

public:
    // Follows `target`'s size, and the focus of `focused` (the target itself when null), from now
    // on; owned by `target`.
    static FocusRing* attach(QWidget* target, double cornerRadius, QWidget* focused = nullptr);
    // What the ring is drawn over; the window's colours until told.
    void setGround(FocusRingGround ground);

    // Whether the ring is drawn now: the target has the focus and is on screen.
    bool isShowing() const { return isVisible(); }
    // Follows the focus of `focused` from now on, in place of the widget it followed.
    void setFocused(QWidget* focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusRing(QWidget* target, double cornerRadius, QWidget* focused);
    void follow();

    QWidget* m_target;
    QPointer<QWidget> m_focused;
    double m_cornerRadius;
    FocusRingGround m_ground = FocusRingGround::window;
};

} // namespace Castwarden::UI
