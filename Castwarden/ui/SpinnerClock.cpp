// Spinner frames for views that paint spinners themselves, and the clock that advances them.
#include "Castwarden/ui/SpinnerClock.h"

#include "Castwarden/ui/Theme.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace Castwarden::UI {

// Twelve spokes at 30° steps go clockwise from twelve o'clock, centred in rect. A spoke's age is
// how many frames ago the head passed it, and its opacity is 1 - age/13. At step 3, spoke 3 is
// opaque, spoke 2 is at 12/13 and spoke 4, aged 11, is at 2/13.
void paintSpinner(QPainter& painter, const QRectF& rect, int step, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    painter.translate(rect.center());
    // The spokes' outer ends are pulled in by half the thickness, so the round caps stay inside
    // the circle.
    const double outer = side / 2, inner = side / 4.2, thickness = std::max(1.5, side / 10);
    for (int i = 0; i < spinnerFrameCount; ++i) {
        const int age = (step - i + spinnerFrameCount) % spinnerFrameCount;
        painter.setPen(QPen(withOpacity(tint, 1.0 - age / 13.0), thickness, Qt::SolidLine, Qt::RoundCap));
        const double angle = i * M_PI / 6;
        painter.drawLine(
            QPointF(std::sin(angle) * inner, -std::cos(angle) * inner),
            QPointF(std::sin(angle) * (outer - thickness / 2), -std::cos(angle) * (outer - thickness / 2)));
    }
    painter.restore();
}

SpinnerClock::SpinnerClock(QObject* parent) : QObject(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(spinnerFrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spinnerFrameCount;
        emit advanced(m_step);
    });
}

void SpinnerClock::setRunning(bool running) {
    // The timer starts only if it is idle, so repeated calls with true do not restart its
    // interval.
    if (running && !m_timer->isActive())
        m_timer->start();
    else if (!running)
        m_timer->stop();
}

} // namespace Castwarden::UI
