// The window under a window manager (openbox on a private X server), driven by a user's keys and
// clicks: every sheet comes up centred over the window at every opening, where it stays, and keeps
// the keyboard when the blocked window behind it is clicked.
#include "Castwarden/AppState.h"
#include "Castwarden/automation/IntentNavigationBridge.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/state/WindowState.h"
#include "Castwarden/ui/Theme.h"
#include "support/EventLoopTurn.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"
#include "WindowTestMain.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>
#include <sys/wait.h>
#include <vector>

using Castwarden::SheetKind;
using CastwardenTest::ownXServer;
using CastwardenTest::WindowManager;
using CastwardenTest::XClient;

namespace {

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int openings = 20;
// The two frames' centres may differ by the rounding of an odd difference in size.
constexpr int centreTolerance = 3;
const QRect mainWindowGeometry(300, 160, 1240, 760);

using namespace CastwardenTest::Keys;

WindowManager& windowManager() {
    static WindowManager manager;
    return manager;
}

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Counts the times a window became the active one.
class ActivationCounter : public QObject {
public:
    explicit ActivationCounter(QWidget& window) : QObject(&window), m_window(window) {
        window.installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::WindowActivate)
            ++count;
        return false;
    }

private:
    QWidget& m_window;
};

// Where each sheet's area stood when its native window was first exposed, and every other place it
// took after that: a sheet placed before it is mapped has none.
class SheetMoves : public QObject {
public:
    SheetMoves() { qApp->installEventFilter(this); }
    ~SheetMoves() override { qApp->removeEventFilter(this); }

    std::optional<QRect> firstShown;
    QList<QRect> later;

    void forget() {
        firstShown.reset();
        later.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !firstShown)
            if (QDialog* sheet = sheetOf(watched); sheet && sheet->windowHandle()->isExposed())
                firstShown = sheet->geometry();
        if (event->type() == QEvent::Move && firstShown)
            if (auto* sheet = qobject_cast<QDialog*>(watched); sheet && sheet->geometry() != *firstShown)
                later << sheet->geometry();
        return false;
    }

private:
    static QDialog* sheetOf(QObject* window) {
        for (QWidget* topLevel : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<QDialog*>(topLevel); sheet && sheet->windowHandle() == window)
                return sheet;
        return nullptr;
    }
};

} // namespace

class WindowManagerOnScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XClient> m_x;
    std::unique_ptr<Castwarden::AppState> m_state;
    std::unique_ptr<Castwarden::ContentView> m_window;

    xcb_window_t mainWindow() const { return xcb_window_t(m_window->winId()); }

    // Framed by the window manager and on screen.
    bool isFramed(xcb_window_t id) const {
        const std::optional<QRect> frame = m_x->frameGeometry(id);
        const std::optional<QRect> client = m_x->screenGeometry(id);
        return m_x->isViewable(id) && frame && client && *frame != *client;
    }

    // Framed, on screen and holding the keyboard.
    bool isUp(QWidget& window) const {
        return window.isVisible() && window.isActiveWindow() && isFramed(xcb_window_t(window.winId()));
    }

    // What the server and the window manager make of a window that is not up, for a failure's message.
    QString whereIs(QWidget& window) const {
        const auto id = xcb_window_t(window.winId());
        int status = 0;
        const bool managerGone = ::waitpid(windowManager().pid, &status, WNOHANG) == windowManager().pid;
        // Reaped: its number may go to another process, which the stop must then leave alone.
        if (managerGone)
            windowManager().pid = -1;
        return QStringLiteral("visible %1, active %2, exposed %3, viewable %4, framed %5, window manager %6")
            .arg(window.isVisible())
            .arg(window.isActiveWindow())
            .arg(window.windowHandle() && window.windowHandle()->isExposed())
            .arg(m_x->isViewable(id))
            .arg(isFramed(id))
            .arg(managerGone ? QStringLiteral("gone") : QStringLiteral("running"));
    }

    QDialog* awaitSheet(SheetKind kind) {
        QDialog* sheet = nullptr;
        const bool up = CastwardenTest::waitFor([&] {
            sheet = m_window->currentSheet();
            return sheet && m_window->currentSheetKind() == kind && isUp(*sheet);
        });
        return up ? sheet : nullptr;
    }

    void open(SheetKind kind, bool byLink) {
        if (byLink) {
            // As a link from a second start reaches the window.
            Castwarden::IntentNavigationBridge::shared().setAppState(m_state.get());
            Castwarden::IntentNavigationBridge::shared().handleURL(QUrl(QStringLiteral("castwarden://scan")));
            return;
        }
        // What Ctrl+N, Ctrl+Shift+V, Ctrl+, and Ctrl+Shift+S do.
        const Castwarden::Command command = kind == SheetKind::addFeed      ? Castwarden::Command::addFeed
                                            : kind == SheetKind::bulkImport ? Castwarden::Command::bulkPaste
                                            : kind == SheetKind::agent      ? Castwarden::Command::agentSetup
                                                                            : Castwarden::Command::scan;
        m_state->commands().action(command)->trigger();
    }

    void closeWithEscape(QDialog* sheet) {
        QPointer<QDialog> gone(sheet);
        m_x->chord({escapeKey});
        CW_TRY_VERIFY(gone.isNull());
        CW_TRY_VERIFY(isUp(*m_window));
    }

private slots:
    void initTestCase() {
        if (!ownXServer().problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + ownXServer().problem));
        if (!windowManager().problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no window manager: ") + windowManager().problem));
        m_x = std::make_unique<XClient>(ownXServer().display);
        QVERIFY2(m_x->usable(), "no connection of its own to the X server");
        CW_TRY_VERIFY2(m_x->hasWindowManager(), "openbox never took the screen");
        // Having taken the screen, openbox may still drop a window's map request made before its loop
        // runs, and that window then never shows. A window of the test's own, mapped again until openbox
        // frames it, shows that new windows are handled before the program's first one comes.
        const xcb_window_t probe = m_x->createWindow(QRect(0, 0, 64, 64));
        QDeadlineTimer nextMap(0);
        CW_TRY_VERIFY2(
            [&] {
                if (isFramed(probe))
                    return true;
                if (nextMap.hasExpired()) {
                    m_x->map(probe);
                    nextMap.setRemainingTime(500);
                }
                return false;
            }(),
            "openbox never framed a window");
        m_x->destroy(probe);

        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = "Placed";
        app.feedURL = "https://127.0.0.1:9/feed.xml";
        m_state = std::make_unique<Castwarden::AppState>(Castwarden::AppState::EphemeralApps{{app}});
        m_window = std::make_unique<Castwarden::ContentView>(*m_state);
        m_window->setGeometry(mainWindowGeometry);
        m_window->show();
        QVERIFY2(CastwardenTest::waitForExposed(m_window.get()), qPrintable(whereIs(*m_window)));
        CW_TRY_VERIFY2(isUp(*m_window), qPrintable(whereIs(*m_window)));
    }

    void everySheetIsCentredAtEveryOpening_data() {
        QTest::addColumn<SheetKind>("kind");
        QTest::addColumn<bool>("byLink");
        QTest::newRow("add feed (Ctrl+N)") << SheetKind::addFeed << false;
        QTest::newRow("bulk paste (Ctrl+Shift+V)") << SheetKind::bulkImport << false;
        QTest::newRow("agent setup (Ctrl+,)") << SheetKind::agent << false;
        QTest::newRow("scanner (Ctrl+Shift+S)") << SheetKind::scanner << false;
        QTest::newRow("scanner (castwarden://scan)") << SheetKind::scanner << true;
    }
    void everySheetIsCentredAtEveryOpening() {
        QFETCH(SheetKind, kind);
        QFETCH(bool, byLink);
        const QRect screen(0, 0, screenWidth, screenHeight);
        SheetMoves moves;
        for (int opening = 1; opening <= openings; ++opening) {
            moves.forget();
            open(kind, byLink);
            QDialog* sheet = awaitSheet(kind);
            QDialog* current = m_window->currentSheet();
            QVERIFY2(sheet,
                     qPrintable(QStringLiteral("opening %1 never came up: %2 %3 %4")
                                    .arg(opening)
                                    .arg(current ? "made" : "not made",
                                         current && current->isVisible() ? "shown" : "not shown",
                                         current && current->isActiveWindow() ? "active" : "inactive")));
            // Where the window manager shows it as soon as it has framed it, without waiting for
            // anything to put it right.
            const std::optional<QRect> frame = m_x->frameGeometry(xcb_window_t(sheet->winId()));
            const std::optional<QRect> under = m_x->frameGeometry(mainWindow());
            QVERIFY(frame && under);
            const QPoint offset = frame->center() - under->center();
            QVERIFY2(std::abs(offset.x()) <= centreTolerance && std::abs(offset.y()) <= centreTolerance &&
                         screen.contains(*frame),
                     qPrintable(QStringLiteral("opening %1: the sheet's frame is at %2, the window's at %3")
                                    .arg(opening)
                                    .arg(describe(*frame), describe(*under))));
            // And there it stays, once every request on its way has landed.
            for (int round = 0; round < 2; ++round) {
                QVERIFY(CastwardenTest::passPostedEvents());
                QGuiApplication::sync();
            }
            QVERIFY(CastwardenTest::passPostedEvents());
            QCOMPARE(describe(*m_x->frameGeometry(xcb_window_t(sheet->winId()))), describe(*frame));
            QVERIFY(moves.firstShown);
            if (!moves.later.isEmpty())
                QFAIL(qPrintable(QStringLiteral("opening %1: shown at %2, then moved to %3")
                                     .arg(opening)
                                     .arg(describe(*moves.firstShown), describe(moves.later.first()))));
            closeWithEscape(sheet);
        }
    }

    void aClickOnTheBlockedWindowLeavesTheKeyboardWithTheSheet() {
        open(SheetKind::addFeed, false);
        QDialog* sheet = awaitSheet(SheetKind::addFeed);
        QVERIFY(sheet);
        // On the window's sidebar, beside the sheet.
        const QRect frame = *m_x->frameGeometry(xcb_window_t(sheet->winId()));
        const QRect under = *m_x->frameGeometry(mainWindow());
        const QPoint beside((under.left() + frame.left()) / 2, under.center().y());
        QVERIFY(!frame.contains(beside) && under.contains(beside));
        auto* activations = new ActivationCounter(*m_window);
        m_x->pointAt(beside);
        CW_TRY_COMPARE(m_x->pointer(), beside);
        m_x->click();
        // The window manager gives the window the keyboard; the sheet takes it back.
        CW_TRY_VERIFY(activations->count > 0);
        CW_TRY_VERIFY(isUp(*sheet));
        closeWithEscape(sheet);
        delete activations;
    }

    void aWindowAsTallAsTheScreenKeepsItsTitleBarOnIt() {
        // The first size fits the screen's area to the window's own; the title bar comes on top.
        Castwarden::AppState state(Castwarden::AppState::EphemeralApps{{}});
        Castwarden::ContentView window(state);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        window.resize(Castwarden::fittedWindowSize(QSize(1240, 4000), window.minimumSize(), available));
        QCOMPARE(window.height(), available.height());
        Castwarden::keepFramedWindowOnScreen(window);
        window.show();
        CW_TRY_VERIFY(isUp(window));
        const auto id = xcb_window_t(window.winId());
        CW_TRY_VERIFY2(m_x->frameGeometry(id) && available.contains(*m_x->frameGeometry(id)),
                       qPrintable(describe(m_x->frameGeometry(id).value_or(QRect())) +
                                  QStringLiteral(" outside ") + describe(available)));
        QVERIFY(window.height() >= window.minimumHeight());
        QVERIFY(window.height() < available.height());
    }

    void cleanupTestCase() {
        m_window.reset();
        m_state.reset();
    }
};

int main(int argc, char** argv) {
    return CastwardenTest::runOnOwnXServer(
        [&] {
            if (ownXServer().problem.isEmpty())
                windowManager().start(ownXServer().display);
            const int status = CastwardenTest::runWindowTest<WindowManagerOnScreenTest>(argc, argv);
            windowManager().stop();
            return status;
        },
        screenWidth, screenHeight);
}

#include "WindowManagerOnScreenTest.moc"
