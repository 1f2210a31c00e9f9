// Times a window's updates from the user's side on an X server: every update request or expose a
// window gets, with the paints and the backing store's flush inside it, closed by a round trip to the
// server, so that its end is when the server has the pixels.
#pragma once

#include "support/SettleRule.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace CastwardenBench {

using Clock = std::chrono::steady_clock;

inline bool insideNotes(const QObject* object) {
    for (; object; object = object->parent())
        if (object->inherits("Castwarden::ReleaseNotesArea"))
            return true;
    return false;
}

// Every update of every window of the program: an update request or an expose delivered to a window
// (the paints and the backing store's flush happen inside it), closed by a round trip to the X
// server, so that its end is when the server has the pixels. An update that paints any widget
// outside a notes view counts as one outside the notes; the others (notes paints, or only the web
// view's frames composed anew) as notes updates.
class UpdateLog final : public QObject {
public:
    struct Update {
        Clock::time_point end;
        bool outsideNotes = false;
        double took = 0;
        std::string painted;
    };

    UpdateLog() {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            m_connection = x11->connection();
        qApp->installEventFilter(this);
    }
    ~UpdateLog() override { qApp->removeEventFilter(this); }

    void clear() { m_updates.clear(); }
    const std::vector<Update>& updates() const { return m_updates; }
    std::optional<Clock::time_point> lastEnd() const {
        if (m_updates.empty())
            return std::nullopt;
        return m_updates.back().end;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (m_depth > 0)
                notePaint(watched, *static_cast<QPaintEvent*>(event));
            return false;
        }
        if (event->type() != QEvent::UpdateRequest && event->type() != QEvent::Expose)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* window = qobject_cast<QWindow*>(watched);
        if (m_depth > 0 || !(window || (widget && widget->isWindow())))
            return false;
        ++m_depth;
        m_paintedOutside = false;
        m_painted.clear();
        m_notesArea = notesArea(widget ? widget : QWidget::find(window->winId()));
        const Clock::time_point began = Clock::now();
        watched->event(event);
        --m_depth;
        if (m_connection)
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        const Clock::time_point end = Clock::now();
        m_updates.push_back({end, m_paintedOutside, milliseconds(end - began), m_painted});
        return true;
    }

private:
    // Where the window shows release notes, in its own coordinates.
    static QRegion notesArea(const QWidget* window) {
        QRegion area;
        if (!window)
            return area;
        for (const QWidget* child : window->findChildren<QWidget*>())
            if (child->inherits("Castwarden::ReleaseNotesArea") && child->isVisible())
                area += QRect(child->mapTo(window, QPoint()), child->size());
        return area;
    }

    void notePaint(QObject* watched, const QPaintEvent& paint) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || insideNotes(widget))
            return;
        const QRegion painted = paint.region().translated(widget->mapTo(widget->window(), QPoint()));
        if (painted.subtracted(m_notesArea).isEmpty())
            return;
        m_paintedOutside = true;
        if (m_painted.size() < 300)
            m_painted += widget->metaObject()->className() + std::string("/") +
                         widget->objectName().toStdString() + " ";
    }

private:
    xcb_connection_t* m_connection = nullptr;
    std::vector<Update> m_updates;
    int m_depth = 0;
    bool m_paintedOutside = false;
    std::string m_painted;
    QRegion m_notesArea;
};

inline bool anyPageLoading(const QWidget& window) {
    for (const QWebEngineView* view : window.findChildren<QWebEngineView*>())
        if (view->page() && view->page()->isLoading())
            return true;
    return false;
}

struct Settled {
    double ms = 0;
    int outside = 0;
    int notes = 0;
};

// Runs the event loop from the input sent at `input` until the window is quiet, and tells how long
// the last update took to come and what the updates painted.
inline Settled awaitSettled(UpdateLog& log, const QWidget& window, Clock::time_point input) {
    const auto deadline = input + std::chrono::milliseconds(settleTimeoutMs);
    for (;;) {
        QTest::qWait(2);
        const Clock::time_point now = Clock::now();
        const Clock::time_point last = std::max(input, log.lastEnd().value_or(input));
        if ((now - last > std::chrono::milliseconds(quietMs) && !anyPageLoading(window)) || now > deadline)
            break;
    }
    Settled settled;
    static const bool trace = qEnvironmentVariableIsSet("CASTWARDEN_BENCH_TRACE");
    for (const UpdateLog::Update& update : log.updates()) {
        if (update.end < input)
            continue;
        if (trace)
            std::fprintf(stderr, "  update %.1f ms after the input, %.1f ms long, %s %s\n",
                         milliseconds(update.end - input), update.took,
                         update.outsideNotes ? "painting outside the notes:" : "notes only",
                         update.painted.c_str());
        settled.ms = milliseconds(update.end - input);
        ++(update.outsideNotes ? settled.outside : settled.notes);
    }
    return settled;
}

// Lets the window finish what it is doing, then forgets its updates.
inline void quiet(UpdateLog& log, const QWidget& window) {
    awaitSettled(log, window, Clock::now());
    log.clear();
}

// Gives the window the keyboard, as a click into it would. The server's current time: another
// program on the display may have taken the focus later than the last event this one has seen.
inline void activate(QWidget& window, UpdateLog& log) {
    window.raise();
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(window.winId()),
                            XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("the window did not get the keyboard");
    quiet(log, window);
}

} // namespace CastwardenBench
