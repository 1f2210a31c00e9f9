// The benchmark programs' Qt application and their end-of-repaint helpers.
#include "support/BenchApplication.h"

#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/ui/Theme.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <vector>

namespace CastwardenBench {

namespace {
QApplication* current = nullptr;
std::vector<std::function<void()>> teardown;
} // namespace

int runWithApplication(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The release notes start the web engine, whose sandbox refuses to run as root.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    }
    Castwarden::prepareReleaseNotesEngine();
    benchmark::Initialize(&argc, argv);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    current = &app;
    Castwarden::UI::Theme::install(app);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto cleanUp = teardown.rbegin(); cleanUp != teardown.rend(); ++cleanUp)
        (*cleanUp)();
    teardown.clear();
    QCoreApplication::processEvents();
    current = nullptr;
    return 0;
}

QApplication& application() {
    return *current;
}

void atTeardown(std::function<void()> cleanUp) {
    teardown.push_back(std::move(cleanUp));
}

void settle() {
    // A view's update runs a turn after the signal; its repaint one turn after that.
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

RepaintCounter::RepaintCounter(QWidget& window) : QObject(&window), m_window(window) {
    window.installEventFilter(this);
}

bool RepaintCounter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::UpdateRequest)
        ++m_count;
    return QObject::eventFilter(watched, event);
}

} // namespace CastwardenBench
