// The application object: the one AppState, the window, its menus and the start-up actions.
#pragma once

#include "Castwarden/automation/ApplicationService.h"
#include "Castwarden/state/LibrarySession.h"
#include "CastwardenAutomation/CastwardenIntents.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QThreadPool>
#include <QUrl>

class QWidget;

#include <memory>
#include <stop_token>

namespace Castwarden {

class AppState;
class ContentView;
class MenuCommands;

// The window's first size: `preferred`, made to fit a screen's `available` area, never below `minimum`.
QSize fittedWindowSize(QSize preferred, QSize minimum, const QRect& available);
// Once a window manager has framed `window`, fits the frame (title bar included) to the screen's
// available area, never below the window's minimum: the first size above can only fit the window's
// own area, since the frame is not known before the window is shown.
void keepFramedWindowOnScreen(QWidget& window);

class CastwardenApp final : public QObject {
    Q_OBJECT

public:
    // Nothing is created yet: the state (and the store read) comes with the first call of state().
    explicit CastwardenApp(QObject* parent = nullptr);
    ~CastwardenApp() override;

    // The run's one AppState, created on first use.
    AppState& state();
    // The read of the default store begun before the application object (so that it runs while Qt and
    // the window are set up), for the state to take when it is made.
    void takeStoreReading(LibrarySession::StoreReading reading);
    // The main window, created on first use; show() it to start.
    ContentView& window();
    MenuCommands& menus();

    // A URL the desktop hands to the application (an argument or a forwarded link).
    void openURL(const QUrl& url);

    // Exports the application service and takes the bus name. `otherInstance` means a window already
    // runs: hand the request over (Automation::forwardToRunningInstance) instead of building one.
    Automation::BusRegistration registerOnSessionBus();
    // Shows the window and brings it to the front.
    void activate();
    // The open action on the window, brought to the front.
    Automation::ActionResult runOpenAction(const Automation::OpenAppInCastwardenIntent& intent);
    // An action asked for over the bus or by --activate-action: the open action on the window, any
    // other in the background with the window brought up; either way its dialog (or error) shows in
    // the status banner and as a desktop notification.
    void runAction(const Automation::AnyIntent& intent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowAppeared();

    LibrarySession::StoreReading m_storeReading;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<ContentView> m_window;
    MenuCommands* m_menus = nullptr;
    std::unique_ptr<Automation::ApplicationService> m_service;
    Automation::BusRegistration m_busRegistration = Automation::BusRegistration::unavailable;
    std::stop_source m_actionStop;
    // Window-less actions asked for over the bus; each may wait on the network for a while.
    QThreadPool m_actionPool;
};

} // namespace Castwarden
