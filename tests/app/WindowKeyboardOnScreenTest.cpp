// The window from the keyboard alone, on a real X server with the notes' web engine running and the
// keys sent through the server, as a user's: Tab and Shift+Tab visit every control in layout order
// and come back round, whatever keys were pressed at each stop and inside the notes, after app
// switches, release steps and view switches; a control that goes leaves the focus beside it.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/state/WindowState.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/URL.h"
#include "support/Gate.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"
#include "WindowTestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QListView>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <set>

using namespace Castwarden;
using CastwardenTest::ownXServer;
using CastwardenTest::XClient;

namespace {

// How long one press of a key that scrolls the notes is given before it is pressed again.
constexpr int retryMs = 500;
const QRect windowGeometry(40, 40, 1320, 820);
constexpr xcb_keysym_t digitOne = 0x31;
constexpr xcb_keysym_t digitTwo = 0x32;
constexpr xcb_keysym_t spaceKey = 0x20;

using namespace CastwardenTest::Keys;

// Notes wider and taller than their view, so that the arrows scroll them.
const char* const wideNotes = "<div style=\"width:4000px;height:2000px\"><p>Notes</p></div>";

// Two releases with inline notes and a download from `downloads` (Copy Link, Install Update); the
// newer one of the first app also links an external notes page (so that the Notes Source picker is
// shown).
std::string feed(const std::string& title, const std::string& externalNotes, const std::string& downloads) {
    std::string items;
    for (const char* version : {"2.0", "1.0"}) {
        items += std::string("<item><title>") + version + "</title><sparkle:version>" + version +
                 "</sparkle:version>";
        if (!externalNotes.empty() && std::string(version) == "2.0")
            items += "<sparkle:releaseNotesLink>" + externalNotes + "</sparkle:releaseNotesLink>";
        items += std::string("<description><![CDATA[") + wideNotes + "]]></description><enclosure url=\"" +
                 downloads + "/" + title + "-" + version +
                 ".zip\" length=\"1000\" type=\"application/zip\"/></item>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>" +
           title + "</title>" + items + "</channel></rss>";
}

// The pickers the window names, by object name.
const std::set<QString> everyPicker = {"viewPicker",       "categoryPicker",    "windowSizePicker",
                                       "appearancePicker", "notesSourcePicker", "inspectorTabPicker",
                                       "xmlScopePicker"};

// Controls in the order the window shows them, the toolbar's View picker last: a round meets those it
// shows in this order.
const QStringList layoutOrder = {"searchField",
                                 "categoryPicker",
                                 "appList",
                                 "dashboardList",
                                 "copyAllForAIButton",
                                 "refreshAllButton",
                                 "windowSizePicker",
                                 "appearancePicker",
                                 "notesSourcePicker",
                                 "sparkleStage",
                                 "notes",
                                 "olderButton",
                                 "releaseMenuButton",
                                 "newerButton",
                                 "copyLinkButton",
                                 "installUpdateButton",
                                 "inspectorTabPicker",
                                 "viewPicker"};

// Counts the keys let go in any widget of the program, so that a step waits until the program has
// had its key.
class KeyReleases : public QObject {
public:
    KeyReleases() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && qobject_cast<QWidget*>(watched) &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++count;
        return false;
    }
};

} // namespace

class WindowKeyboardOnScreenTest : public QObject {
    Q_OBJECT

    CastwardenTest::TemporaryFolder m_folder;
    CastwardenTest::TestHTTPServer m_server;
    CastwardenTest::Gate m_checkGate;
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<ContentView> m_window;
    std::vector<CastwardenKit::TrackedApp> m_apps;
    // The pickers that moved with the arrows over the rounds so far.
    std::set<QString> m_pickersMoved;

    static QWidget* focused() { return QApplication::focusWidget(); }

    QWebEngineView* notesView() const {
        auto* area = m_window->findChild<ReleaseNotesArea*>();
        return area ? area->webView() : nullptr;
    }
    bool inNotes(const QWidget* widget) const {
        QWebEngineView* notes = notesView();
        return notes && widget && (notes == widget || notes->isAncestorOf(widget));
    }
    QString describe(const QWidget* widget) const {
        if (!widget)
            return QStringLiteral("nothing");
        if (inNotes(widget))
            return QStringLiteral("notes");
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                              : widget->objectName();
    }

    // The controls the eye finds on the window that take Tab: shown, enabled, and the notes as one.
    QStringList reachable() const {
        QStringList found;
        bool notes = false;
        for (QWidget* widget : m_window->findChildren<QWidget*>()) {
            if (widget->window() != m_window.get() || !widget->isVisible() || !widget->isEnabled() ||
                (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
                continue;
            if (inNotes(widget)) {
                notes = true;
                continue;
            }
            // A view out of sight, or not of the notes shown, is no control.
            bool ofAnotherView = false;
            for (const QWidget* at = widget; at && !ofAnotherView; at = at->parentWidget())
                ofAnotherView = qobject_cast<const QWebEngineView*>(at) != nullptr;
            if (!ofAnotherView && !widget->focusProxy())
                found << describe(widget);
        }
        if (notes)
            found << QStringLiteral("notes");
        std::sort(found.begin(), found.end());
        return found;
    }

    // Until the shown notes are drawn and every update of the window has landed.
    bool settled() {
        if (!CastwardenTest::waitFor([&] {
                return m_state->currentLoadState().isLoaded() && notesView() && notesView()->page() &&
                       !notesView()->page()->isLoading() && !notesView()->page()->url().isEmpty();
            }))
            return false;
        for (int round = 0; round < 2; ++round) {
            QCoreApplication::processEvents();
            QGuiApplication::sync();
        }
        return true;
    }

    // Presses `keys` and waits until the program has let go of them.
    bool press(const std::vector<xcb_keysym_t>& keys, KeyReleases& releases) {
        const int before = releases.count;
        m_x->chord(keys);
        return CastwardenTest::waitFor([&] { return releases.count >= before + 1; });
    }

    // Presses Down in the notes until the page has scrolled from `before`. Keys that come in the
    // moment the page gets the keyboard may go nowhere, so Down is pressed again until it moves.
    bool scrollWithDown(QWebEngineView& notes, QPointF before) {
        QDeadlineTimer deadline(CastwardenTest::waitBoundMs);
        while (!deadline.hasExpired()) {
            m_x->chord({downKey});
            if (QTest::qWaitFor([&] { return notes.page()->scrollPosition() != before; }, retryMs))
                return true;
        }
        return false;
    }

    // The arrows at the focused stop: a picker moves and is put back, the notes scroll, any other
    // control has Right. False with `problem` said when one of them did not do so.
    bool pressArrowsAt(QWidget* here, KeyReleases& releases, QString& problem) {
        if (inNotes(here)) {
            QWebEngineView* notes = notesView();
            const QPointF before = notes->page()->scrollPosition();
            press({rightKey}, releases);
            if (!scrollWithDown(*notes, before)) {
                problem = QStringLiteral("the arrows did not scroll the notes");
                return false;
            }
            return true;
        }
        auto* picker = qobject_cast<UI::SegmentedControl*>(here);
        if (!picker) {
            // A plain button passes Right on as Tab does; the round goes on from where the focus is.
            press({rightKey}, releases);
            return true;
        }
        const int before = picker->selectedIndex();
        const bool atEnd = before == picker->count() - 1;
        const NotesSourceMode notesSource = m_state->window().notesSourceMode();
        press({atEnd ? leftKey() : rightKey}, releases);
        if (!CastwardenTest::waitFor([&] { return picker->selectedIndex() != before; })) {
            problem = picker->objectName() + QStringLiteral(" did not move with the arrows");
            return false;
        }
        m_pickersMoved.insert(picker->objectName());
        // Back as it was, so that the round meets the window it started with.
        if (before < 0)
            m_state->window().setNotesSourceMode(notesSource);
        else
            press({atEnd ? rightKey : leftKey()}, releases);
        if (!CastwardenTest::waitFor([&] { return picker->selectedIndex() == before; })) {
            problem = picker->objectName() + QStringLiteral(" did not come back");
            return false;
        }
        return true;
    }
    static xcb_keysym_t leftKey() { return 0xff51; }

    // Tab (or Shift+Tab) from the search field until the focus is back there, with the arrows
    // pressed at every stop going forward and in the notes both ways. The stops met, in order.
    QStringList round(bool forward, QString& problem) {
        KeyReleases releases;
        press({controlKey, 'f'}, releases);
        if (!CastwardenTest::waitFor([] { return focused() && focused()->objectName() == "searchField"; })) {
            problem = QStringLiteral("Ctrl+F left the focus on ") + describe(focused());
            return {};
        }
        QWidget* const search = focused();
        QStringList stops;
        for (int stop = 0;; ++stop) {
            if (stop > 100) {
                problem = QStringLiteral("Tab never came back to the search field");
                return stops;
            }
            QWidget* const here = focused();
            stops << describe(here);
            if (forward || inNotes(here))
                if (!pressArrowsAt(here, releases, problem))
                    return stops;
            if (focused() != here) {
                if (focused() == search)
                    return stops;
                continue;
            }
            if (forward)
                press({tabKey}, releases);
            else
                press({shiftKey, tabKey}, releases);
            if (!CastwardenTest::waitFor([&] { return focused() && focused() != here; })) {
                problem = QStringLiteral("Tab left the focus on ") + stops.last();
                return stops;
            }
            if (focused() == search)
                return stops;
        }
    }

    // A round each way from the search field: every control the window shows, each once, in layout
    // order, and backwards the same stops.
    void expectRoundsInLayoutOrder(const char* when) {
        QVERIFY2(settled(), when);
        const QStringList expected = reachable();
        QString problem;
        const QStringList forward = round(true, problem);
        const QString said =
            QStringLiteral("%1: %2").arg(QLatin1String(when), forward.join(QStringLiteral(", ")));
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" — ") + said));
        QStringList met = forward;
        std::sort(met.begin(), met.end());
        QVERIFY2(met == expected, qPrintable(said + QStringLiteral(" — expected ") + expected.join(", ")));
        qsizetype last = -1;
        for (const QString& name : layoutOrder) {
            const qsizetype at = forward.indexOf(name);
            if (at < 0)
                continue;
            QVERIFY2(at > last, qPrintable(name + QStringLiteral(" out of order — ") + said));
            last = at;
        }
        if (forward.contains(QStringLiteral("notes")) && forward.contains(QStringLiteral("olderButton")))
            QVERIFY2(forward.value(forward.indexOf(QStringLiteral("notes")) + 1) ==
                         QStringLiteral("olderButton"),
                     qPrintable(said));

        QVERIFY(settled());
        const QStringList backward = round(false, problem);
        QVERIFY2(problem.isEmpty(),
                 qPrintable(problem + QStringLiteral(" — backwards: ") + backward.join(", ")));
        QStringList reversed = forward.mid(1);
        std::reverse(reversed.begin(), reversed.end());
        reversed.prepend(forward.first());
        QVERIFY2(backward == reversed,
                 qPrintable(QStringLiteral("%1 backwards: %2 — forwards: %3")
                                .arg(QLatin1String(when), backward.join(", "), forward.join(", "))));
    }

    // A key in the app list, as a user moves from one app to the next.
    void switchApp(xcb_keysym_t key, const CastwardenKit::TrackedApp& to) {
        KeyReleases releases;
        auto* list = m_window->findChild<QListView*>(QStringLiteral("appList"));
        list->setFocus(Qt::OtherFocusReason);
        CW_TRY_COMPARE(focused(), static_cast<QWidget*>(list));
        QVERIFY(press({key}, releases));
        CW_TRY_VERIFY(m_state->window().selectedAppID() == to.id);
    }

private slots:
    void initTestCase() {
        if (!ownXServer().problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + ownXServer().problem));
        m_x = std::make_unique<XClient>(ownXServer().display);
        QVERIFY2(m_x->usable(), "no keyboard input on the X server");
        m_server.serve("/notes.html", std::string("<html><body>") + wideNotes + "</body></html>",
                       "text/html");
        // The link check of the first app's newest download waits until the test lets it answer.
        m_server.route("HEAD", "/CodexBar-2.0.zip",
                       [waiter = m_checkGate.waiter()](const httplib::Request&, httplib::Response& response) {
                           waiter.wait();
                           response.set_header("Content-Length", "1000");
                           response.status = 200;
                       });
        for (const char* name : {"CodexBar", "Maccy"}) {
            CastwardenKit::TrackedApp app;
            app.id = CastwardenKit::UUID::random();
            app.name = name;
            const std::string external = m_apps.empty() ? m_server.url("/notes.html") : std::string();
            app.feedURL =
                CastwardenKit::URL::fileURL(
                    m_folder.file(std::string(name) + ".xml", feed(name, external, m_server.url("")))
                        .string())
                    .absoluteString;
            m_apps.push_back(app);
        }
        m_state = std::make_unique<AppState>(AppState::EphemeralApps{m_apps});
        m_state->window().setInspectorTab(InspectorTab::audit);
        m_window = std::make_unique<ContentView>(*m_state);
        m_window->setGeometry(windowGeometry);
        m_window->show();
        QVERIFY(CastwardenTest::waitForExposed(m_window.get()));
        m_state->selectApp(m_apps[0]);
        QVERIFY(settled());
        m_window->activateWindow();
        QVERIFY(CastwardenTest::waitForActive(m_window.get()));
    }

    void tabGoesInLayoutOrderOnAFreshStart() { expectRoundsInLayoutOrder("on a fresh start"); }

    void tabGoesInLayoutOrderAfterAppSwitches() {
        switchApp(downKey, m_apps[1]);
        expectRoundsInLayoutOrder("after one app switch");
        switchApp(upKey, m_apps[0]);
        expectRoundsInLayoutOrder("after two app switches");
    }

    void tabGoesInLayoutOrderAfterAReleaseStep() {
        KeyReleases releases;
        // With the Details tab, whose copy buttons and key field are stops.
        m_state->window().setInspectorTab(InspectorTab::details);
        QVERIFY(press({controlKey, bracketLeft}, releases));
        CW_TRY_COMPARE(m_state->window().storedReleaseIndex(m_apps[0].id), 1);
        expectRoundsInLayoutOrder("after a release step");
    }

    void tabGoesInLayoutOrderAfterTheDashboard() {
        KeyReleases releases;
        // With the XML tab, whose scope picker is a stop of its own.
        m_state->window().setInspectorTab(InspectorTab::xml);
        QVERIFY(press({controlKey, digitTwo}, releases));
        CW_TRY_COMPARE(m_state->window().workspaceMode(), WorkspaceMode::dashboard);
        expectRoundsInLayoutOrder("in the dashboard");
        QVERIFY(press({controlKey, digitOne}, releases));
        CW_TRY_COMPARE(m_state->window().workspaceMode(), WorkspaceMode::preview);
        expectRoundsInLayoutOrder("after Ctrl+2 and Ctrl+1");
    }

    void aControlThatGoesLeavesTheFocusBesideIt() {
        KeyReleases releases;
        m_state->window().setInspectorTab(InspectorTab::audit);
        QVERIFY(press({controlKey, bracketRight}, releases));
        CW_TRY_COMPARE(m_state->window().storedReleaseIndex(m_apps[0].id), 0);
        QVERIFY(settled());
        auto* verify = m_window->findChild<QAbstractButton*>(QStringLiteral("verifyLinksButton"));
        QVERIFY(verify);
        CW_TRY_VERIFY(verify->isVisible() && verify->isEnabled());
        verify->setFocus(Qt::TabFocusReason);
        CW_TRY_COMPARE(focused(), static_cast<QWidget*>(verify));

        // Disabled while its check runs (in a block the inspector makes anew): the focus goes to the
        // next control of the inspector, and back once the check is done.
        QVERIFY(press({spaceKey}, releases));
        CW_TRY_VERIFY(m_checkGate.arrivals() > 0);
        const auto verifyButton = [this] {
            return m_window->findChild<QAbstractButton*>(QStringLiteral("verifyLinksButton"));
        };
        CW_TRY_VERIFY(verifyButton() && !verifyButton()->isEnabled());
        CW_TRY_COMPARE(describe(focused()), QStringLiteral("copyForAIButton"));
        m_checkGate.open();
        CW_TRY_VERIFY(verifyButton() && verifyButton()->isEnabled());
        CW_TRY_COMPARE(focused(), static_cast<QWidget*>(verifyButton()));

        // The inspector hidden with the focus in it: the focus goes to the last control before it,
        // and into the inspector again once it is back.
        auto* tabs = m_window->findChild<QWidget*>(QStringLiteral("inspectorTabPicker"));
        tabs->setFocus(Qt::TabFocusReason);
        CW_TRY_COMPARE(focused(), tabs);
        QVERIFY(press({controlKey, altKey, 'i'}, releases));
        CW_TRY_VERIFY(!m_state->window().showInspector());
        CW_TRY_COMPARE(describe(focused()), QStringLiteral("copyFeedURLButton"));
        QVERIFY(press({controlKey, altKey, 'i'}, releases));
        CW_TRY_VERIFY(m_state->window().showInspector());
        CW_TRY_COMPARE(describe(focused()), QStringLiteral("inspectorTabPicker"));
    }

    void everyPickerWasAStopThatMoved() {
        for (const QString& picker : everyPicker)
            QVERIFY2(m_pickersMoved.count(picker), qPrintable(picker));
    }

    void cleanupTestCase() {
        m_window.reset();
        m_state.reset();
    }
};

int main(int argc, char** argv) {
    return CastwardenTest::runOnOwnXServer(
        [&] { return CastwardenTest::runWindowTest<WindowKeyboardOnScreenTest>(argc, argv); });
}

#include "WindowKeyboardOnScreenTest.moc"
