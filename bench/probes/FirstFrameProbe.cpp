// The window's start-up as a process: the same path as castwarden-app, ending once the first frame
// is on the screen, so that the whole process times start to first frame.
#include "Castwarden/AppState.h"
#include "Castwarden/automation/ApplicationService.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/ui/Theme.h"
#include "FirstPaint.h"

#include <QApplication>

#include <cstdio>
#include <utility>

int main(int argc, char** argv) {
    CastwardenProbe::printMoment("main");
    Castwarden::LibrarySession::StoreReading storeReading =
        Castwarden::LibrarySession::startReadingStore(Castwarden::AppState::defaultStorePath());
    Castwarden::prepareReleaseNotesEngine();
    QApplication::setOrganizationName(QStringLiteral("Castwarden"));
    QApplication::setApplicationName(QStringLiteral("Castwarden"));
    QApplication application(argc, argv);
    // As the window program does: connect to the bus while the theme is installed, and claim the bus
    // name before building the window.
    Castwarden::Automation::connectToSessionBusAhead();
    Castwarden::UI::Theme::install(application);
    Castwarden::CastwardenApp app;
    app.takeStoreReading(std::move(storeReading));
    app.registerOnSessionBus();
    CastwardenProbe::FirstPaint probe;
    app.window().installEventFilter(&probe);
    CastwardenProbe::printMoment("show");
    app.window().show();
    const int status = QApplication::exec();
    std::printf(
        "FirstFrameProbe: target at most 2x PlainWindowProbe, both timed from outside in the same run\n");
    return status;
}
