// Spinner frames for views that paint spinners themselves, and the clock that advances them.
#pragma once

#include <QColor>
#include <QObject>

class QPainter;
class QRectF;
class QTimer;

namespace Castwarden::UI {

// Paints one frame of the spinner into `rect`; `step` (0 to 11) is the frame. For views that draw
// spinners inside painted rows and advance the frame from their own timer.
void paintSpinner(QPainter& painter, const QRectF& rect, int step, const QColor& tint);
constexpr int spinnerFrameCount = 12;
constexpr int spinnerFrameIntervalMs = 80;

// The frame clock of spinners a view paints itself: it ticks only while running and tells each new frame.
class SpinnerClock : public QObject {
    Q_OBJECT

public:
    explicit SpinnerClock(QObject* parent = nullptr);
    void setRunning(bool running);
    int step() const { return m_step; }

signals:
    void advanced(int step);

private:
    QTimer* m_timer;
    int m_step = 0;
};

} // namespace Castwarden::UI
