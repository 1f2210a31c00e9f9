// The window's start-up as a process: the same path as castwarden-app, ending at the first painted
// frame, so that farm-bench can time process start to first frame.
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/preview/ReleaseNotesEngine.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>

namespace {

// Quits once the window has painted for the first time: the frame is drawn and shown, and nothing
// the program would start after it (the web engine) runs any more.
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Castwarden::prepareReleaseNotesEngine();
    QApplication::setOrganizationName(QStringLiteral("Castwarden"));
    QApplication::setApplicationName(QStringLiteral("Castwarden"));
    QApplication application(argc, argv);
    Castwarden::CastwardenApp app;
    // As the window program does: claim the bus name before building the window.
    app.registerOnSessionBus();
    Castwarden::ui::Theme::install(application);
    FirstPaint probe;
    app.window().installEventFilter(&probe);
    app.window().show();
    const int status = QApplication::exec();
    std::printf(
        "FirstFrameProbe: target at most 2x PlainWindowProbe, both timed from outside in the same run\n");
    return status;
}
