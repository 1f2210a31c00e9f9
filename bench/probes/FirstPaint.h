// Ends a probe's event loop once its window's first frame has reached the display server.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace CastwardenProbe {

// Prints "LABEL-ns: N", the monotonic clock now, for a benchmark that reads the probe's output.
inline void printMoment(const char* label) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%s-ns: %lld\n", label, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

// Quits once the watched window's first frame is on the screen: the paint is drawn and flushed in
// the same turn of the event loop, and a round trip to the X server on the turn after it returns only
// once the server has handled the flush. Prints that moment (monotonic clock, as another process
// reads it) as "first-pixels-ns: N", so a benchmark can time the process from its start to there.
// The probes also print "main-ns" on entering main (after the libraries are loaded) and "show-ns"
// as they show the window, so that the time before it is shown can be told apart.
// Nothing the program would start after it (the web engine) runs any more.
class FirstPaint final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
                    std::free(xcb_get_input_focus_reply(x11->connection(),
                                                        xcb_get_input_focus(x11->connection()), nullptr));
                printMoment("first-pixels");
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace CastwardenProbe
