// castwarden-window: the capture mode, or the window with its links and actions, after the command line.
#include "Castwarden/AppState.h"
#include "Castwarden/automation/ApplicationService.h"
#include "Castwarden/automation/ApplicationStart.h"
#include "Castwarden/capture/ScreenshotCapturer.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/WindowImage.h"
#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/LaunchEnvironment.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace {

void printLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    namespace Automation = Castwarden::Automation;
    using Kind = Automation::ActionCommandLine::Invocation::Kind;
    // Help, the list, usage errors and window-less actions end here, as in the launcher; so does a
    // window start without a display, before Qt would abort on it.
    std::optional<Automation::ActionCommandLine::Invocation> start;
    if (const std::optional<int> status = Automation::ActionCommandLine::runIfRequested(argc, argv, start))
        return *status;

    // Before any application object or window: the capture mode runs a loop of its own.
    if (start->kind == Kind::capture)
        return Castwarden::ScreenshotCapturer::runIfRequested(argc, argv).value_or(1);

    // Set before the engine can start; said only by the process that opens the window.
    const bool sandboxOff = Automation::LaunchEnvironment::turnOffEngineSandboxForRoot();
    // The library and the font configuration are read on threads of their own while Qt and the
    // window are set up.
    Castwarden::LibrarySession::StoreReading storeReading =
        Castwarden::LibrarySession::startReadingStore(Castwarden::AppState::defaultStorePath());
    Castwarden::UI::Fonts::readConfigurationAhead();

    Castwarden::prepareReleaseNotesEngine();
    QApplication::setOrganizationName(QStringLiteral("Castwarden"));
    QApplication::setApplicationName(QStringLiteral("Castwarden"));
    QApplication::setDesktopFileName(QString::fromLatin1(Automation::applicationBusName));
    // A display that answered the launcher's probe may still fail Qt: one line then, not an abort.
    Automation::ApplicationStart::watch("the Castwarden window");
    QApplication application(argc, argv);
    Automation::ApplicationStart::settled();
    // The bus connection is made while the theme is installed.
    Automation::connectToSessionBusAhead();
    Castwarden::UI::Theme::install(application);

    QList<QUrl> links;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        const QUrl url(argument);
        if (url.scheme().compare(QStringLiteral("castwarden"), Qt::CaseInsensitive) == 0)
            links.append(url);
    }
    // An action for the window: the open action of --action, or any action of --activate-action.
    std::optional<Automation::ActionCommandLine::Invocation> windowAction;
    if (start->kind != Kind::window)
        windowAction = start;
    const auto* openAction = start->kind == Kind::action
                                 ? std::get_if<Automation::OpenAppInCastwardenIntent>(&*start->intent)
                                 : nullptr;

    Castwarden::CastwardenApp app;
    app.takeStoreReading(std::move(storeReading));
    // A second start hands its links or its action to the window already running and exits; without
    // a running window, or without a session bus, this process opens its own.
    if (app.registerOnSessionBus() == Automation::BusRegistration::otherInstance &&
        Automation::forwardToRunningInstance(links, windowAction)) {
        if (openAction)
            printLine(Automation::openDialog(openAction->app, openAction->viewMode));
        return 0;
    }

    if (sandboxOff)
        printLine(Automation::LaunchEnvironment::engineSandboxOffMessage());
    // The window's image is made before it is shown, and its memory faulted in on a thread while it is.
    const std::future<void> windowImage = Castwarden::UI::prepareWindowImage(app.window());
    app.window().show();
    for (const QUrl& url : links)
        app.openURL(url);
    if (openAction)
        printLine(app.runOpenAction(*openAction).dialog);
    else if (windowAction)
        app.runAction(*windowAction->intent);
    return QApplication::exec();
}
