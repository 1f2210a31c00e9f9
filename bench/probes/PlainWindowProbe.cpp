// The yardstick for the window's first frame: a bare Qt Widgets window that quits at its first paint.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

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
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("First frame")));
    window.resize(1240, 760);
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    const int status = QApplication::exec();
    std::printf("PlainWindowProbe: the yardstick; the window program's first frame (FirstFrameProbe) is to "
                "take at most 2x this process, timed from outside\n");
    return status;
}
