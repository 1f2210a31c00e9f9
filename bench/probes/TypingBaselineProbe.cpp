// The yardstick for the window's updates: a bare QWebEngineView window, with Qt's and the engine's
// defaults, in a process of its own. For each line "type" on its input it types one character into
// the page's text area (alternately a letter and its deletion) through the X server, as a keyboard
// does, and prints "settled-ms: N": from the key to the last update of the window it caused. The
// caret does not blink, so that every update it times is the key's.
#include "support/ScreenUpdates.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // A blinking caret repaints the page on its own every half second, and a blink that falls in the
    // quiet period after a key would be timed as that key's update.
    QApplication::setCursorFlashTime(0);
    CastwardenTest::XClient keyboard(qgetenv("DISPLAY"));
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("Typing baseline"));
    view.setGeometry(1300, 0, 800, 600);
    view.setHtml(QStringLiteral(
        "<!doctype html><html><body><textarea autofocus rows=12 cols=60></textarea></body></html>"));
    view.show();
    if (!keyboard.usable() || !QTest::qWaitForWindowExposed(&view) ||
        !QTest::qWaitFor([&] { return !view.page()->isLoading(); }, 60000)) {
        std::printf("failed: no window or no keyboard\n");
        return 1;
    }
    QTest::qWait(500);
    CastwardenBench::UpdateLog log;
    std::printf("ready\n");
    std::fflush(stdout);

    bool letter = true;
    std::string line;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char ch = 0;
        if (::read(STDIN_FILENO, &ch, 1) != 1) {
            QCoreApplication::quit();
            return;
        }
        if (ch != '\n') {
            line += ch;
            return;
        }
        const bool type = line == "type";
        line.clear();
        if (!type)
            return;
        CastwardenBench::activate(view, log);
        const CastwardenBench::Clock::time_point sent = CastwardenBench::Clock::now();
        keyboard.chord({letter ? xcb_keysym_t(0x61) : xcb_keysym_t(0xff08)});
        letter = !letter;
        const CastwardenBench::Settled settled = CastwardenBench::awaitSettled(log, view, sent);
        std::printf("settled-ms: %.3f\n", settled.ms);
        std::fflush(stdout);
    });
    return QApplication::exec();
}
