// The one Qt application of a window benchmark program, and helpers that end a timing at the repaint.
#pragma once

#include <QObject>

#include <functional>

class QApplication;
class QWidget;

namespace CastwardenBench {

// Runs the registered benchmarks inside one QApplication on the stack of the call: it outlives every
// benchmark and is gone before the exit handlers run (a static one would be destroyed after the web
// engine's own clean-up, and crash). Offscreen unless a platform is set; no engine sandbox as root.
int runWithApplication(int argc, char** argv);
QApplication& application();
// Runs `cleanUp` after the benchmarks, while the application still exists (windows that hold web
// pages must go before the engine's profile does).
void atTeardown(std::function<void()> cleanUp);

// Runs what the last input queued: posted events, the views' once-per-turn updates and the repaint
// they ask for, over a few turns of the event loop.
void settle();

// Counts the repaints of one window (its update requests), from construction on.
class RepaintCounter final : public QObject {
public:
    explicit RepaintCounter(QWidget& window);
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    int m_count = 0;
};

} // namespace CastwardenBench
