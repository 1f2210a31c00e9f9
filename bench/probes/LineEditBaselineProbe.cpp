// The yardstick of the program benchmark's inputs: a line edit above a bare QWebEngineView, in a
// process of its own, its window the size the program's opens at. It shows its window, prints "ready"
// once the page is drawn, and waits until its input closes; the benchmark types into it through the X
// server and times what the server draws, as it does for the program. The caret does not blink, so
// that every drawing after a key is the key's.
//
// Its engine runs one of two ways, chosen by the first argument:
// - "program": as the program's notes engine runs, prepared by the same code before the application
//   object and before the engine's first object (where GL is a rasterizer on the CPU, the view draws
//   with the painter into the window's own backing store), on a profile made as the program makes its
//   notes profile: nothing on disk, no cache, no scripts, no plug-ins;
// - "defaults": with Qt's and the engine's defaults (where GL runs at all, the window is composed with
//   GL on every update).
#include "Castwarden/shared/ReleaseNotesEngine.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool likeProgram = argc > 1 && std::strcmp(argv[1], "program") == 0;
    if (likeProgram) {
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
            qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
        Castwarden::prepareReleaseNotesEngine();
    }
    QApplication application(argc, argv);
    QApplication::setCursorFlashTime(0);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Line edit baseline"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    QWebEngineView* view = nullptr;
    if (likeProgram) {
        Castwarden::finishReleaseNotesEnginePreparation();
        auto* profile = new QWebEngineProfile(&application);
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        QWebEngineSettings* settings = profile->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        view = new QWebEngineView;
        view->setPage(new QWebEnginePage(profile, view));
    } else {
        view = new QWebEngineView;
    }
    layout->addWidget(view, 1);
    view->setHtml(QStringLiteral("<!doctype html><html><body><h2>What's new</h2><p>Faster start-up on large "
                                 "libraries.</p></body></html>"));
    // Beside the program's window, at its size (the benchmark's screen leaves room for two).
    const int row = argc > 2 ? std::atoi(argv[2]) : 0;
    window.setGeometry(1300, row * 800, 1240, 760);
    QObject::connect(view, &QWebEngineView::loadFinished, &window, [](bool) {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    window.show();
    field->setFocus();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char ch = 0;
        if (::read(STDIN_FILENO, &ch, 1) != 1)
            QCoreApplication::quit();
    });
    return QApplication::exec();
}
