// The window from the keyboard alone, on a real X server with the notes' web engine running: Tab
// reaches every picker, and each one changes with the arrow keys, whatever the keys did in the notes.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/state/WindowState.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/URL.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbServer.h"
#include "WindowTestMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <set>

using namespace Castwarden;
using CastwardenTest::XClient;
using CastwardenTest::XvfbServer;

namespace {

// The engine's first start, cold, on a busy machine; later steps are quick.
constexpr int engineWaitMs = 90000;
constexpr int stepWaitMs = 10000;
// How long one press of a key that scrolls the notes is given before it is pressed again.
constexpr int retryMs = 500;
const QRect windowGeometry(40, 40, 1320, 820);

using namespace CastwardenTest::Keys;

XvfbServer& xServer() {
    static XvfbServer server;
    return server;
}

// Two releases, the newer with inline notes wider than their view (so that Right scrolls them), an
// external notes link (so that the Notes Source picker is shown) and a download (Copy Link, Install
// Update).
const char* const twoReleases =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
    "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Keys</title>"
    "<item><title>2.0</title><sparkle:version>200</sparkle:version>"
    "<sparkle:releaseNotesLink>http://127.0.0.1:9/notes.html</sparkle:releaseNotesLink>"
    "<description><![CDATA[<div style=\"width:4000px;height:2000px\"><p>New</p></div>]]></description>"
    "<enclosure url=\"http://127.0.0.1:9/Keys-2.0.zip\" length=\"1000\" type=\"application/zip\"/>"
    "</item><item><title>1.0</title><sparkle:version>100</sparkle:version>"
    "<description><![CDATA[<p>Old</p>]]></description></item></channel></rss>";

// The pickers the window names, by object name.
const std::set<QString> everyPicker = {"viewPicker",       "categoryPicker",    "windowSizePicker",
                                       "appearancePicker", "notesSourcePicker", "inspectorTabPicker",
                                       "xmlScopePicker"};

QString describe(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("nothing");
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Counts the arrow keys let go in any widget of the program, so that a step waits until the program
// has had its key.
class KeyReleases : public QObject {
public:
    KeyReleases() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && qobject_cast<QWidget*>(watched)) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Right || key == Qt::Key_Down)
                ++count;
        }
        return false;
    }
};

} // namespace

class WindowKeyboardOnScreenTest : public QObject {
    Q_OBJECT

    CastwardenTest::TemporaryFolder m_folder;
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<ContentView> m_window;

    static QWidget* focused() { return QApplication::focusWidget(); }

    // Presses Down in the notes until the page has scrolled from `before`. Keys that come in the
    // moment the page gets the keyboard may go nowhere, so Down is pressed again until the page moves.
    bool scrollWithDown(QWebEngineView& notes, QPointF before) {
        QDeadlineTimer deadline(stepWaitMs);
        while (!deadline.hasExpired()) {
            m_x->chord({downKey});
            if (QTest::qWaitFor([&] { return notes.page()->scrollPosition() != before; }, retryMs))
                return true;
        }
        return false;
    }

    QWebEngineView* notesView() const {
        auto* area = m_window->findChild<ReleaseNotesArea*>();
        return area ? area->webView() : nullptr;
    }

private slots:
    void initTestCase() {
        if (!xServer().problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + xServer().problem));
        m_x = std::make_unique<XClient>(xServer().display);
        QVERIFY2(m_x->usable(), "no keyboard input on the X server");
        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = "Keys";
        app.feedURL =
            CastwardenKit::URL::fileURL(m_folder.file("keys.xml", twoReleases).string()).absoluteString;
        m_state = std::make_unique<AppState>(AppState::EphemeralApps{{app}});
        m_state->window().setInspectorTab(InspectorTab::audit);
        m_window = std::make_unique<ContentView>(*m_state);
        m_window->setGeometry(windowGeometry);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_state->selectApp(app);
        QTRY_VERIFY_WITH_TIMEOUT(m_state->currentLoadState().isLoaded(), stepWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(notesView() && notesView()->page() && !notesView()->page()->isLoading(),
                                 engineWaitMs);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void tabReachesEveryPickerWithRightPressedAtEveryStop() {
        KeyReleases releases;
        // From the search field, as Ctrl+F puts the keyboard there.
        m_x->chord({controlKey, 'f'});
        QTRY_COMPARE_WITH_TIMEOUT(describe(focused()), QStringLiteral("searchField"), stepWaitMs);
        QWidget* const search = focused();
        std::set<QString> reached;
        QStringList stops;
        bool scrolledTheNotes = false;
        for (int stop = 0;; ++stop) {
            QVERIFY2(stop < 80, qPrintable(QStringLiteral("Tab never came back: ") + stops.join(", ")));
            QWidget* const here = focused();
            QWebEngineView* notes = notesView();
            const bool inNotes = notes && (notes == here || notes->isAncestorOf(here));
            stops << (inNotes ? QStringLiteral("notes") : describe(here));
            const int released = releases.count;
            if (auto* picker = qobject_cast<UI::SegmentedControl*>(here)) {
                const int before = picker->selectedIndex();
                m_x->chord({rightKey});
                QTRY_VERIFY2_WITH_TIMEOUT(
                    picker->selectedIndex() != before,
                    qPrintable(picker->objectName() + " did not change with Right: " + stops.join(", ")),
                    stepWaitMs);
                reached.insert(picker->objectName());
            } else if (inNotes) {
                // The page takes the arrows: Right, then Down, which scrolls it.
                const QPointF before = notes->page()->scrollPosition();
                m_x->chord({rightKey});
                QVERIFY2(
                    scrollWithDown(*notes, before),
                    qPrintable(QStringLiteral("the arrows did not scroll the notes: ") + stops.join(", ")));
                scrolledTheNotes = true;
            } else {
                m_x->chord({rightKey});
            }
            QTRY_VERIFY_WITH_TIMEOUT(releases.count > released, stepWaitMs);
            // A button passes Right on as Qt's buttons do: to the next control, a stop of its own.
            if (focused() != here) {
                if (focused() == search)
                    break;
                continue;
            }
            m_x->chord({tabKey});
            QTRY_VERIFY2_WITH_TIMEOUT(focused() && focused() != here,
                                      qPrintable(QStringLiteral("Tab left the focus on ") + stops.last()),
                                      stepWaitMs);
            if (focused() == search)
                break;
        }
        QVERIFY2(scrolledTheNotes,
                 qPrintable(QStringLiteral("Tab never reached the notes: ") + stops.join(", ")));
        for (const QString& picker : everyPicker)
            QVERIFY2(reached.count(picker),
                     qPrintable(picker + QStringLiteral(" was never reached: ") + stops.join(", ")));
        // In reading order: the notes come after the card's header and Tab goes on to Older from them.
        const qsizetype notesAt = stops.indexOf(QStringLiteral("notes"));
        QVERIFY2(notesAt > stops.indexOf(QStringLiteral("notesSourcePicker")) &&
                     stops.value(notesAt + 1) == QStringLiteral("olderButton") && stops.count("notes") == 1,
                 qPrintable(stops.join(", ")));
    }

    void shiftTabLeavesTheNotesForThePreviousControl() {
        // The last Right of the round chose the dashboard.
        m_state->window().setWorkspaceMode(WorkspaceMode::preview);
        QWidget* stage = m_window->findChild<QWidget*>(QStringLiteral("sparkleStage"));
        QVERIFY(stage);
        QTRY_VERIFY_WITH_TIMEOUT(stage->isVisible(), stepWaitMs);
        stage->setFocus(Qt::OtherFocusReason);
        m_x->chord({tabKey});
        QWebEngineView* notes = notesView();
        QTRY_VERIFY_WITH_TIMEOUT(notes->isAncestorOf(focused()), stepWaitMs);
        QVERIFY(scrollWithDown(*notes, notes->page()->scrollPosition()));
        m_x->chord({shiftKey, tabKey});
        QTRY_COMPARE_WITH_TIMEOUT(focused(), stage, stepWaitMs);
    }

    void cleanupTestCase() {
        m_window.reset();
        m_state.reset();
    }
};

int main(int argc, char** argv) {
    XvfbServer& server = xServer();
    server.start();
    server.useForQt();
    const int status = CastwardenTest::runWindowTest<WindowKeyboardOnScreenTest>(argc, argv);
    server.stop();
    return status;
}

#include "WindowKeyboardOnScreenTest.moc"
