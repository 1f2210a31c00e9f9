// The keyboard focus ring over a widget whose own painting shows none.
#pragma once

#include <QWidget>

namespace Castwarden::ui {

// A transparent child laid over its target that draws the accent ring while the target has the
// focus. Mouse events pass through it, and it never takes the focus itself.
class FocusRing final : public QWidget {
    Q_OBJECT

public:
    // Follows `target`'s focus and size from now on; owned by `target`.
    static FocusRing* attach(QWidget* target, double cornerRadius);

    // Whether the ring is drawn now: the target has the focus and is on screen.
    bool isShowing() const { return isVisible(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusRing(QWidget* target, double cornerRadius);
    void follow();

    QWidget* m_target;
    double m_cornerRadius;
};

} // namespace Castwarden::ui
