// The application object: wiring only; every effect is AppState's or the window's.
#include "Castwarden/CastwardenApp.h"

#include "Castwarden/AppState.h"
#include "Castwarden/automation/IntentNavigationBridge.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/MenuCommands.h"

#include <QGuiApplication>

// Resources of a static library are registered by hand.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace Castwarden {

namespace {
constexpr int defaultWidth = 1240;
constexpr int defaultHeight = 760;
constexpr int minimumWidth = 980;
constexpr int minimumHeight = 620;
} // namespace

CastwardenApp::CastwardenApp(QObject* parent) : QObject(parent) {
    initResources();
}

CastwardenApp::~CastwardenApp() {
    // The window's views read the state while they go away.
    m_window.reset();
    m_state.reset();
}

AppState& CastwardenApp::state() {
    if (!m_state)
        m_state = std::make_unique<AppState>();
    return *m_state;
}

ContentView& CastwardenApp::window() {
    if (!m_window) {
        m_window = std::make_unique<ContentView>(state());
        m_window->setWindowIcon(QIcon(QStringLiteral(":/castwarden/castwarden.svg")));
        m_window->setMinimumSize(minimumWidth, minimumHeight);
        m_window->resize(defaultWidth, defaultHeight);
        m_menus = new MenuCommands(state(), *m_window, HelpPages::fromSettings());
        connect(m_window.get(), &ContentView::appeared, this, &CastwardenApp::windowAppeared);
    }
    return *m_window;
}

MenuCommands& CastwardenApp::menus() {
    window();
    return *m_menus;
}

void CastwardenApp::openURL(const QUrl& url) {
    IntentNavigationBridge& bridge = IntentNavigationBridge::shared();
    bridge.setAppState(&state());
    bridge.handleURL(url);
}

void CastwardenApp::windowAppeared() {
    IntentNavigationBridge::shared().setAppState(&state());
    m_window->raise();
    m_window->activateWindow();
    if (const std::optional<TrackedApp> selected = state().selectedApp()) {
        state().updateLocalFileWatcher(selected);
        state().loadFeed(selected->id, false);
    }
}

} // namespace Castwarden
