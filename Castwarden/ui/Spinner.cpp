// An indeterminate progress spinner widget.
#include "Castwarden/ui/Spinner.h"

#include "Castwarden/ui/SpinnerClock.h"
#include "Castwarden/ui/Theme.h"

#include <QPainter>
#include <QTimer>

namespace Castwarden::UI {

// Each tick moves the frame forward modulo 12 and repaints. The timer runs only between show and
// hide.
Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setInterval(spinnerFrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spinnerFrameCount;
        update();
    });
}

// A square whose side is the diameter.
QSize Spinner::sizeHint() const {
    return {m_size, m_size};
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starting on show and stopping on hide means a hidden spinner takes no ticks. m_step is kept,
    // so the spinner goes on from its last frame.
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSpinner(painter, QRectF(rect()), m_step, Theme::color(ColorRole::secondaryText, this));
}

} // namespace Castwarden::UI
