// The application object: wiring only; every effect is AppState's or the window's.
#include "Castwarden/CastwardenApp.h"

#include "Castwarden/AppState.h"
#include "Castwarden/automation/DesktopNotifier.h"
#include "Castwarden/automation/IntentNavigationBridge.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/MenuCommands.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/Widgets.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <variant>

namespace Castwarden {

namespace {
constexpr int defaultWidth = 1240;
constexpr int defaultHeight = 760;
} // namespace

QSize fittedWindowSize(QSize preferred, QSize minimum, const QRect& available) {
    if (!available.isValid())
        return preferred.expandedTo(minimum);
    return preferred.boundedTo(available.size()).expandedTo(minimum);
}

namespace {

// Waits for the window's frame, then fits it once and goes.
class FramedWindowFit final : public QObject {
public:
    explicit FramedWindowFit(QWidget& window) : QObject(&window), m_window(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                     event->type() == QEvent::Show))
            // A turn later: the frame extents come with the same batch of window-manager events.
            QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

private:
    void fit() {
        const QRect frame = m_window.frameGeometry();
        const QRect client = m_window.geometry();
        if (!m_window.isVisible() || frame == client)
            return; // not framed yet
        const QScreen* screen = m_window.screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        const QSize size = fittedWindowSize(m_window.size(), m_window.minimumSize(),
                                            available.marginsRemoved(margins));
        if (size != m_window.size())
            m_window.resize(size);
        const QSize frameSize = size.grownBy(margins);
        const int x = std::clamp(frame.left(), available.left(),
                                 std::max(available.left(), available.right() + 1 - frameSize.width()));
        const int y = std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() + 1 - frameSize.height()));
        if (QPoint(x, y) != frame.topLeft())
            m_window.move(x, y);
        deleteLater();
    }

    QWidget& m_window;
};

} // namespace

void keepFramedWindowOnScreen(QWidget& window) {
    new FramedWindowFit(window);
}

CastwardenApp::CastwardenApp(QObject* parent) : QObject(parent) {}

CastwardenApp::~CastwardenApp() {
    m_actionStop.request_stop();
    m_actionPool.waitForDone();
    // The name goes with the window it leads to, also when the process lives on.
    if (m_busRegistration == Automation::BusRegistration::owner)
        Automation::unregisterApplicationService();
    // The window's views read the state while they go away.
    m_window.reset();
    m_state.reset();
}

AppState& CastwardenApp::state() {
    if (!m_state)
        m_state = m_storeReading.valid()
                      ? std::make_unique<AppState>(AppState::defaultStorePath(), std::move(m_storeReading))
                      : std::make_unique<AppState>();
    return *m_state;
}

void CastwardenApp::takeStoreReading(LibrarySession::StoreReading reading) {
    m_storeReading = std::move(reading);
}

ContentView& CastwardenApp::window() {
    if (!m_window) {
        m_window = std::make_unique<ContentView>(state());
        // The icon goes to the desktop once the first frame is drawn: making it (the SVG drawn at
        // every size the desktop takes) would only delay that frame.
        m_window->installEventFilter(this);
        // A small or scaled screen (2560 x 1440 at twice the size is 1280 x 720) gets a window it holds.
        const QScreen* screen = QGuiApplication::primaryScreen();
        m_window->resize(fittedWindowSize(QSize(defaultWidth, defaultHeight), m_window->minimumSize(),
                                          screen ? screen->availableGeometry() : QRect()));
        keepFramedWindowOnScreen(*m_window);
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

Automation::BusRegistration CastwardenApp::registerOnSessionBus() {
    if (!m_service) {
        m_service = std::make_unique<Automation::ApplicationService>(Automation::ApplicationService::Handlers{
            [this] { activate(); },
            [this](const QList<QUrl>& links) {
                activate();
                for (const QUrl& link : links)
                    openURL(link);
            },
            [this](const Automation::AnyIntent& intent) { runAction(intent); },
        });
    }
    if (m_busRegistration != Automation::BusRegistration::owner)
        m_busRegistration = Automation::registerApplicationService(*m_service);
    return m_busRegistration;
}

void CastwardenApp::activate() {
    ContentView& shown = window();
    shown.show();
    shown.raise();
    shown.activateWindow();
}

Automation::ActionResult CastwardenApp::runOpenAction(const Automation::OpenAppInCastwardenIntent& intent) {
    activate();
    IntentNavigationBridge::shared().setAppState(&state());
    return intent.perform();
}

void CastwardenApp::runAction(const Automation::AnyIntent& intent) {
    const QString title = toQString(Automation::metadata(intent).title);
    // The open action answers at once, and as every other action does.
    if (const auto* open = std::get_if<Automation::OpenAppInCastwardenIntent>(&intent)) {
        const QString dialog = toQString(runOpenAction(*open).dialog);
        state().showTemporaryBanner(dialog);
        Automation::DesktopNotifier::notify(title, dialog, this);
        return;
    }
    // The window is where the answer shows; until it comes (a fetch may take a while), the banner
    // says what runs.
    activate();
    state().showTemporaryBanner(title + QStringLiteral("\u2026"));
    QtConcurrent::run(&m_actionPool, [intent, stop = m_actionStop.get_token()] {
        try {
            return toQString(Automation::performWithoutWindow(intent, stop).dialog);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }).then(this, [this, title](const QString& dialog) {
        state().showTemporaryBanner(dialog);
        Automation::DesktopNotifier::notify(title, dialog, this);
    });
}

bool CastwardenApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::Paint) {
        m_window->removeEventFilter(this);
        // A turn later: the frame being drawn has reached the screen by then.
        QTimer::singleShot(0, m_window.get(),
                           [window = m_window.get()] { window->setWindowIcon(UI::applicationIcon()); });
    }
    return QObject::eventFilter(watched, event);
}

void CastwardenApp::windowAppeared() {
    IntentNavigationBridge::shared().setAppState(&state());
    m_window->raise();
    m_window->activateWindow();
    if (const std::optional<TrackedApp> selected = state().selectedApp()) {
        state().updateLocalFileWatcher(selected);
        state().loadFeed(selected->id, false);
        state().readAheadNextToSelection();
    }
}

} // namespace Castwarden
