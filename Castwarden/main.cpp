// castwarden-app: the capture mode first, then the command-line actions, then the window.
#include "Castwarden/automation/ActionCommandLine.h"
#include "Castwarden/automation/ApplicationService.h"
#include "Castwarden/capture/ScreenshotCapturer.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/preview/ReleaseNotesEngine.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <variant>

namespace {

void printDialog(const std::string& dialog) {
    std::fprintf(stderr, "%s\n", dialog.c_str());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    // Before any application object or window: the capture mode runs a loop of its own.
    if (const std::optional<int> status = Castwarden::ScreenshotCapturer::runIfRequested(argc, argv))
        return *status;

    namespace Automation = Castwarden::Automation;
    // Actions run here without a window, a web engine or a bus connection; only the open action
    // goes on to the window.
    std::optional<Automation::ActionCommandLine::Invocation> windowAction;
    if (const std::optional<int> status =
            Automation::ActionCommandLine::runIfRequested(argc, argv, windowAction))
        return *status;
    const Automation::OpenAppInCastwardenIntent* openAction =
        windowAction ? std::get_if<Automation::OpenAppInCastwardenIntent>(&*windowAction->intent) : nullptr;

    // The release-notes engine shares its GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Castwarden::prepareReleaseNotesEngine();
    QApplication::setOrganizationName(QStringLiteral("Castwarden"));
    QApplication::setApplicationName(QStringLiteral("Castwarden"));
    QApplication::setDesktopFileName(QStringLiteral("castwarden"));
    QApplication application(argc, argv);

    QList<QUrl> links;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        const QUrl url(argument);
        if (url.scheme().compare(QStringLiteral("castwarden"), Qt::CaseInsensitive) == 0)
            links.append(url);
    }

    Castwarden::CastwardenApp app;
    // A second start hands its links or its open action to the window already running and exits;
    // without a running window, or without a session bus, this process opens its own.
    if (app.registerOnSessionBus() == Automation::BusRegistration::otherInstance &&
        Automation::forwardToRunningInstance(links, windowAction)) {
        if (openAction)
            printDialog(Automation::openDialog(openAction->app, openAction->viewMode));
        return 0;
    }

    Castwarden::ui::Theme::install(application);
    app.window().show();
    for (const QUrl& url : links)
        app.openURL(url);
    if (openAction)
        printDialog(app.runOpenAction(*openAction).dialog);
    return QApplication::exec();
}
