// The yardstick of the program benchmark's inputs: a line edit above a bare QWebEngineView, with Qt's
// and the engine's defaults, in a process of its own. It shows its window, prints "ready" once the
// page is drawn, and waits until its input closes; the benchmark types into it through the X server
// and times what the server draws, as it does for the program. The caret does not blink, so that
// every drawing after a key is the key's.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setCursorFlashTime(0);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Line edit baseline"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* view = new QWebEngineView;
    layout->addWidget(field);
    layout->addWidget(view, 1);
    view->setHtml(QStringLiteral("<!doctype html><html><body><h2>What's new</h2><p>Faster start-up on large "
                                 "libraries.</p></body></html>"));
    window.setGeometry(1300, 0, 800, 600);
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
