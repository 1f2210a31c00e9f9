// The yardstick for the window's first frame: a bare Qt Widgets window that quits once its first frame
// is on the screen.
#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    CastwardenProbe::printMoment("main");
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("First frame")));
    window.resize(1240, 760);
    CastwardenProbe::FirstPaint probe;
    window.installEventFilter(&probe);
    CastwardenProbe::printMoment("show");
    window.show();
    const int status = QApplication::exec();
    std::printf("PlainWindowProbe: the yardstick; the window program's first frame (FirstFrameProbe) is to "
                "take at most 2x this process, timed from outside\n");
    return status;
}
