// Ends a probe's event loop at its window's first paint.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace CastwardenProbe {

// Quits once the watched window has painted for the first time: the frame is drawn and shown, and
// nothing the program would start after it (the web engine) runs any more.
class FirstPaint final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QCoreApplication::quit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace CastwardenProbe
