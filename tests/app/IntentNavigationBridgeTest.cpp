// The navigation bridge: castwarden:// links and the open-app request against an in-memory model.
#include "Castwarden/automation/IntentNavigationBridge.h"
#include "Castwarden/AppState.h"
#include "Castwarden/StateSeeding.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Castwarden::AppState;
using Castwarden::IntentNavigationBridge;
using Castwarden::PresentedSheet;
using Castwarden::SheetKind;
using Castwarden::StateSeeding;
using Castwarden::WorkspaceMode;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

// Feeds that fail at once: selecting an app starts a load, which must not reach the network.
TrackedApp makeApp(const std::string& name, FeedCategory category = FeedCategory::myApps) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = name;
    app.category = category;
    // The path is built from the random id under a missing directory, so each app gets its own
    // feed URL and every load fails.
    app.feedURL = "/nonexistent/castwarden/" + app.id.uuidString() + ".xml";
    return app;
}

// Stored order matters to the name passes; "Zeta" is first, so it is the initial selection.
const std::vector<std::string> appNames = {"Zeta", "Alpha Term", "Terminal", "iTerm2", "My Notes", "Notes"};

} // namespace

// Each test drives the shared bridge singleton against a fresh model of six apps. init attaches
// that model and cleanup detaches it before destroying it, so the bridge never carries one test's
// model into the next.
class IntentNavigationBridgeTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppState> m_state;

    // Returns the id of the first app with exactly this name, or a default-constructed UUID when
    // no app matches.
    UUID idOf(const std::string& name) const {
        for (const TrackedApp& app : m_state->apps())
            if (app.name == name)
                return app.id;
        return {};
    }
    // Gives an empty string when nothing is selected, so a comparison against an expected name
    // fails instead of dereferencing an empty optional.
    std::string selectedName() const {
        const std::optional<TrackedApp> selected = m_state->selectedApp();
        return selected ? selected->name : std::string();
    }

private slots:
    void init() {
        std::vector<TrackedApp> apps;
        for (const std::string& name : appNames)
            apps.push_back(makeApp(name));
        // The model is built from the six apps in appNames order, which the name-matching rows
        // depend on.
        m_state = std::make_unique<AppState>(AppState::EphemeralApps{apps});
        // The bridge is a process-wide singleton, so it must be pointed at this test's model
        // before any link is handled.
        IntentNavigationBridge::shared().setAppState(m_state.get());
    }
    void cleanup() {
        // Detach first, then destroy the model, so the singleton is never left pointing at a freed
        // model between tests.
        IntentNavigationBridge::shared().setAppState(nullptr);
        m_state.reset();
    }

    // Each row gives a link and whether to start on the dashboard instead of the initial preview
    // mode. It then gives the expected mode, the selected app's name and whether the scanner sheet
    // is shown.
    void handlesLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("startOnDashboard");
        QTest::addColumn<int>("expectedMode");
        QTest::addColumn<QString>("expectedSelection");
        QTest::addColumn<bool>("expectedScanner");

        // Enum values are stored as int so they fit a plain test column.
        const int preview = static_cast<int>(WorkspaceMode::preview);
        const int dashboard = static_cast<int>(WorkspaceMode::dashboard);
        QTest::newRow("dashboard") << "castwarden://dashboard" << false << dashboard << "Zeta" << false;
        QTest::newRow("capitals") << "CASTWARDEN://Dashboard" << false << dashboard << "Zeta" << false;
        QTest::newRow("dashboard ignores query")
            << "castwarden://dashboard?app=Notes" << false << dashboard << "Zeta" << false;
        QTest::newRow("scan") << "castwarden://scan?app=Notes" << false << preview << "Zeta" << true;
        QTest::newRow("open without query") << "castwarden://open" << true << preview << "Zeta" << false;
        QTest::newRow("preview without query")
            << "castwarden://preview" << true << preview << "Zeta" << false;
        // A link with no host but an app query still selects by name and switches to preview.
        QTest::newRow("empty host") << "castwarden:?app=Notes" << true << preview << "Notes" << false;
        QTest::newRow("name item") << "castwarden://open?name=notes" << false << preview << "Notes" << false;
        QTest::newRow("item names are case-sensitive")
            << "castwarden://open?App=Notes" << true << preview << "Zeta" << false;
        QTest::newRow("first item empty")
            << "castwarden://open?app=&name=Notes" << false << preview << "Zeta" << false;
        QTest::newRow("first item without value")
            << "castwarden://open?app&name=Notes" << false << preview << "Zeta" << false;
        // "Alpha Term" contains "term" and comes earlier in stored order, but "Terminal" starts
        // with it. A prefix match therefore wins over an earlier substring match.
        QTest::newRow("prefix beats earlier substring")
            << "castwarden://open?app=term" << false << preview << "Terminal" << false;
        QTest::newRow("lower-cased compare")
            << "castwarden://preview?app=iterm2" << false << preview << "iTerm2" << false;
        // "%20Notes" decodes to " Notes" with its leading space kept. That is a substring of "My
        // Notes" but not a prefix of "Notes", so "My Notes" is chosen.
        QTest::newRow("name not trimmed")
            << "castwarden://open?app=%20Notes" << false << preview << "My Notes" << false;
        QTest::newRow("percent-decoded")
            << "castwarden://open?app=My%20Notes" << false << preview << "My Notes" << false;
        // '+' is kept literally, so "My+Notes" matches no app and the selection stays on Zeta.
        QTest::newRow("plus is no space")
            << "castwarden://open?app=My+Notes" << false << preview << "Zeta" << false;
        // An unmatched name still moves the workspace from dashboard to preview.
        QTest::newRow("no match only switches")
            << "castwarden://open?app=Nothing" << true << preview << "Zeta" << false;
        // An unknown host changes nothing, so the dashboard start survives.
        QTest::newRow("other host") << "castwarden://settings" << true << dashboard << "Zeta" << false;
        // Links outside the castwarden scheme, or with no scheme, are ignored entirely.
        QTest::newRow("other scheme") << "https://dashboard" << false << preview << "Zeta" << false;
        QTest::newRow("no scheme") << "dashboard" << false << preview << "Zeta" << false;
    }

    void handlesLinks() {
        QFETCH(QString, link);
        QFETCH(bool, startOnDashboard);
        QFETCH(int, expectedMode);
        QFETCH(QString, expectedSelection);
        QFETCH(bool, expectedScanner);
        // Starting on the dashboard is what lets a row observe a switch to preview.
        if (startOnDashboard)
            m_state->window().setWorkspaceMode(WorkspaceMode::dashboard);

        IntentNavigationBridge::shared().handleURL(QUrl(link));

        QCOMPARE(static_cast<int>(m_state->window().workspaceMode()), expectedMode);
        QCOMPARE(QString::fromStdString(selectedName()), expectedSelection);
        QCOMPARE(m_state->window().isPresenting(SheetKind::scanner), expectedScanner);
        // No link may open the add-feed sheet, start an edit, or add or remove apps.
        QVERIFY(!m_state->window().isPresenting(SheetKind::addFeed) && !m_state->window().editingApp());
        QCOMPARE(m_state->apps().size(), appNames.size());
    }

    // The id is matched even in lower case and takes priority over the app name. An unknown or
    // malformed id falls back to matching by name.
    void identifierWinsOverNameAndFallsBack() {
        const QString notes = QString::fromStdString(idOf("Notes").uuidString());
        IntentNavigationBridge::shared().handleURL(
            QUrl("castwarden://open?app=iTerm2&id=" + notes.toLower()));
        QCOMPARE(selectedName(), std::string("Notes"));

        const QString unknown = QString::fromStdString(UUID::random().uuidString());
        for (const QString& id : {unknown, QStringLiteral("not-a-uuid")}) {
            // The selection is reset to Zeta on every pass, so iTerm2 can only come from the name
            // fallback.
            StateSeeding::setSelectedAppID(*m_state, idOf("Zeta"));
            IntentNavigationBridge::shared().handleURL(QUrl("castwarden://open?id=" + id + "&app=iTerm2"));
            QCOMPARE(selectedName(), std::string("iTerm2"));
        }
    }

    // Both the dashboard and the scanner are already active, so handling these links must emit no
    // change signals and must leave the scanner shown.
    void repeatedLinksNotifyNothing() {
        m_state->window().setWorkspaceMode(WorkspaceMode::dashboard);
        m_state->window().presentSheet(PresentedSheet::of(SheetKind::scanner));
        QSignalSpy mode(&m_state->window(), &Castwarden::WindowState::workspaceModeChanged);
        QSignalSpy scanner(&m_state->window(), &Castwarden::WindowState::presentedSheetChanged);
        IntentNavigationBridge::shared().handleURL(QUrl("castwarden://dashboard"));
        IntentNavigationBridge::shared().handleURL(QUrl("castwarden://scan"));
        QCOMPARE(mode.count(), 0);
        QCOMPARE(scanner.count(), 0);
        QVERIFY(m_state->window().isPresenting(SheetKind::scanner));
    }

    void refreshLoadsTheVisibleFeeds() {
        // Every app is expected to be loading right after the call, which means the loads start
        // synchronously.
        IntentNavigationBridge::shared().handleURL(QUrl("castwarden://refresh"));
        for (const TrackedApp& app : m_state->apps())
            QVERIFY(m_state->feedLoadState(app.id).isLoading());
    }

    // The mode switch happens even when the name matches nothing. A later call by id still selects
    // the app.
    void openAppSwitchesBeforeMatching() {
        IntentNavigationBridge::shared().openApp(std::nullopt, QStringLiteral("nothing"),
                                                 WorkspaceMode::dashboard);
        QCOMPARE(m_state->window().workspaceMode(), WorkspaceMode::dashboard);
        QCOMPARE(selectedName(), std::string("Zeta"));
        IntentNavigationBridge::shared().openApp(idOf("Terminal"), std::nullopt, WorkspaceMode::dashboard);
        QCOMPARE(selectedName(), std::string("Terminal"));
    }

    void withoutModelEverythingIsIgnored() {
        // With the bridge detached, a dashboard link leaves the model in its initial preview mode.
        IntentNavigationBridge::shared().setAppState(nullptr);
        IntentNavigationBridge::shared().handleURL(QUrl("castwarden://dashboard"));
        QCOMPARE(m_state->window().workspaceMode(), WorkspaceMode::preview);

        // The reference is weak: a model that goes away leaves the bridge without one.
        IntentNavigationBridge::shared().setAppState(m_state.get());
        // Destroying the model must clear the bridge's reference. The final call then has to
        // return without a model to act on.
        m_state.reset();
        QCOMPARE(IntentNavigationBridge::shared().appState(), nullptr);
        IntentNavigationBridge::shared().handleURL(QUrl("castwarden://open?app=Notes"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(IntentNavigationBridgeTest)
#include "IntentNavigationBridgeTest.moc"
