// The dashboard's cells, counters and rows, and the view over a real state with real feeds.
#include "Castwarden/dashboard/DashboardView.h"
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/dashboard/DashboardModel.h"
#include "Castwarden/dashboard/DashboardRow.h"
#include "Castwarden/dashboard/DashboardRowText.h"
#include "Castwarden/sidebar/SidebarListModel.h"
#include "Castwarden/sidebar/SidebarView.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/Base64.h"
#include "CastwardenKit/support/URL.h"
#include "support/Gate.h"
#include "support/TestHTTPServer.h"
#include "support/ViewTestHelpers.h"
#include "support/Waits.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Castwarden::AppState;
using Castwarden::CategoryFilter;
using Castwarden::DashboardCell;
using Castwarden::DashboardView;
using Castwarden::FeedHealthCache;
using Castwarden::FeedLoadState;
using Castwarden::StateSeeding;
using Castwarden::WorkspaceMode;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleEnclosure;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using CastwardenTest::corpusFeedURL;
using CastwardenTest::isFocused;
using CastwardenTest::isSelected;
using CastwardenTest::makeApp;
using CastwardenTest::modelTester;
using CastwardenTest::settle;

Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(FeedLoadState)

namespace {

// Returns the Base64 text of `bytes` bytes that all hold the value 7, so a test can choose the
// decoded length of a signature. The signature table uses it to show that a decoded length of
// exactly 64 counts as EdDSA, while 63 or 65 counts as Bad EdDSA.
std::string signatureOf(std::size_t bytes) {
    return CastwardenKit::Base64::encode(std::vector<std::uint8_t>(bytes, 7));
}

// Wraps an optional release in a loaded feed titled "Feed". With no release, the feed is loaded
// but has zero items, which the cell tests expect to show as "Empty" with no signature.
FeedLoadState loadedWith(std::optional<SparkleRelease> release) {
    SparkleFeed feed;
    feed.channelTitle = "Feed";
    if (release)
        feed.items.push_back(*release);
    return FeedLoadState::loaded(feed);
}

// "text|symbol|colour" of a cell, or the control it holds.
QString describe(const DashboardCell& cell) {
    // A spinner cell returns early, so its text, symbol and colour are never compared.
    if (cell.control == DashboardCell::Control::spinner)
        return QStringLiteral("spinner");
    // The "button:" prefix keeps a Fetch button apart from a plain cell that has the same text.
    // The cell() helper never adds this prefix, so expected button strings are written out by
    // hand.
    const QString control =
        cell.control == DashboardCell::Control::fetchButton ? QStringLiteral("button:") : QString();
    // The colour is written as the integer value of its ColorRole, so two cells match only when
    // text, symbol name and role all agree.
    return control + cell.text + QLatin1Char('|') + QString::fromUtf8(cell.symbol.name()) + QLatin1Char('|') +
           QString::number(int(cell.color));
}

// Builds an expected string in the same "text|symbol|colour" form that describe() produces for
// plain cells. An empty symbol gives two bars in a row, for example "Failed||" followed by the
// role's number.
QString cell(const QString& text, const char* symbol, Castwarden::UI::ColorRole color) {
    return text + QLatin1Char('|') + QString::fromLatin1(symbol) + QLatin1Char('|') +
           QString::number(int(color));
}

} // namespace

// QtTest runs each private slot below in declaration order. Any slot that has a matching "_data"
// function runs once for each row added with QTest::newRow.
class DashboardViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot, so each view and cell in this file is built after the
    // theme is installed on the application.
    void initTestCase() { Castwarden::UI::Theme::install(*qApp); }
    void signatureCell_data();
    void signatureCell();
    void healthCell_data();
    void healthCell();
    void liveVersionLocalVersionAndDate();
    void rowsFollowTheFilterAndSearchAndCountersAgreeWithTheState();
    void rowClickOpensThePreviewFetchOnlyLoads();
    void aRefreshAllRedrawsOnceForItsMarksAndOnceForItsResults();
    void keysMoveTheFocusedRowAndReturnOpensIt();
    void columnsScrollSidewaysBelowTheirWidth_data();
    void columnsScrollSidewaysBelowTheirWidth();
    void textsReachTheScreen();
    void aLargeLibraryIsListedInOnePass();
    void rowsSayWhatTheyShow_data();
    void rowsSayWhatTheyShow();
    void theTreeFollowsTheKeyboardRowAndReadsTheColumns();
};

// Each row gives whether a release exists, whether it has an enclosure, the two optional signature
// strings, and the cell that signatureCell is expected to produce.
void DashboardViewTest::signatureCell_data() {
    QTest::addColumn<bool>("hasRelease");
    QTest::addColumn<bool>("hasEnclosure");
    QTest::addColumn<std::optional<std::string>>("edSignature");
    QTest::addColumn<std::optional<std::string>>("dsaSignature");
    QTest::addColumn<QString>("expected");

    using Castwarden::UI::ColorRole;
    // An empty optional means the signature field is absent. The rows below treat this differently
    // from an empty string that is present.
    const std::optional<std::string> none;
    const QString eddsa = cell("EdDSA", "lock.shield.fill", ColorRole::green);
    const QString bad = cell("Bad EdDSA", "exclamationmark.shield.fill", ColorRole::red);
    const QString dsa = cell("DSA", "lock.trianglebadge.exclamationmark", ColorRole::orange);
    const QString unsigned_ = cell("Unsigned", "lock.open.fill", ColorRole::red);
    // Without a release, the cell is the em dash placeholder in the tertiary text colour with no
    // symbol, the same as for a feed that failed.
    QTest::newRow("no release") << false << false << none << none
                                << cell("\u2014", "", ColorRole::tertiaryText);
    // Only a signature that decodes to exactly 64 bytes passes. One byte fewer or one byte more
    // makes the cell red "Bad EdDSA" rather than "Unsigned".
    QTest::newRow("64 bytes") << true << true << std::optional(signatureOf(64)) << none << eddsa;
    QTest::newRow("63 bytes") << true << true << std::optional(signatureOf(63)) << none << bad;
    QTest::newRow("65 bytes") << true << true << std::optional(signatureOf(65)) << none << bad;
    // A trailing line break after an otherwise valid 64-byte signature is still Bad. The check
    // therefore runs on the text exactly as given, with no trimming.
    QTest::newRow("64 bytes and a line break")
        << true << true << std::optional(signatureOf(64) + "\n") << none << bad;
    QTest::newRow("not Base64") << true << true << std::optional<std::string>("not base64!") << none << bad;
    // An empty EdDSA string does not make the cell Bad. The cell falls through to the DSA
    // signature and shows orange "DSA".
    QTest::newRow("empty EdDSA with DSA")
        << true << true << std::optional<std::string>("") << std::optional<std::string>("MCwCFQ==") << dsa;
    // An empty DSA string on its own still shows "DSA", so a DSA field that is present is enough,
    // whatever it holds.
    QTest::newRow("empty DSA alone") << true << true << none << std::optional<std::string>("") << dsa;
    // When both signatures are present, a valid EdDSA decides the cell and the DSA one is ignored.
    QTest::newRow("EdDSA wins over DSA")
        << true << true << std::optional(signatureOf(64)) << std::optional<std::string>("MCwCFQ==") << eddsa;
    // Two separate rows both expect red "Unsigned": an enclosure with neither signature, and a
    // release with no enclosure at all.
    QTest::newRow("neither signature") << true << true << none << none << unsigned_;
    QTest::newRow("no enclosure") << true << false << none << none << unsigned_;
}

// Builds the release only when the row asks for one, and gives it an enclosure only when the row
// asks for that too. This lets the "no release" and "no enclosure" cases differ.
void DashboardViewTest::signatureCell() {
    QFETCH(bool, hasRelease);
    QFETCH(bool, hasEnclosure);
    QFETCH(std::optional<std::string>, edSignature);
    QFETCH(std::optional<std::string>, dsaSignature);
    QFETCH(QString, expected);
    std::optional<SparkleRelease> release;
    if (hasRelease) {
        release.emplace();
        release->id = "1";
        if (hasEnclosure) {
            SparkleEnclosure enclosure;
            enclosure.url = "https://example.com/a.zip";
            enclosure.edSignature = edSignature;
            enclosure.dsaSignature = dsaSignature;
            release->enclosure = enclosure;
        }
    }
    // Compared through describe(), so the text, the symbol and the colour role must all match the
    // expected cell.
    QCOMPARE(describe(Castwarden::signatureCell(loadedWith(release))), expected);
    // Only a loaded feed has a signature to show.
    QCOMPARE(Castwarden::signatureCell(FeedLoadState::failed(QStringLiteral("x"))).text,
             QStringLiteral("\u2014"));
}

// Each row pairs a load state with the error and warning counts that healthCell receives, and
// gives the cell expected from them.
void DashboardViewTest::healthCell_data() {
    QTest::addColumn<FeedLoadState>("loadState");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("expected");
    using Castwarden::UI::ColorRole;
    const FeedLoadState loaded = loadedWith(std::nullopt);
    // A default-constructed FeedLoadState is the idle state, which shows "Not checked" with no
    // symbol.
    QTest::newRow("idle") << FeedLoadState() << 0 << 0 << cell("Not checked", "", ColorRole::tertiaryText);
    QTest::newRow("loading") << FeedLoadState::loading() << 0 << 0
                             << cell("Checking\u2026", "", ColorRole::secondaryText);
    QTest::newRow("failed") << FeedLoadState::failed(QStringLiteral("gone")) << 0 << 0
                            << cell("Error", "xmark.octagon.fill", ColorRole::red);
    QTest::newRow("healthy") << loaded << 0 << 0
                             << cell("Healthy", "checkmark.circle.fill", ColorRole::green);
    // The warning text is singular for one warning ("1 warning") and plural for two ("2
    // warnings").
    QTest::newRow("one warning") << loaded << 0 << 1
                                 << cell("1 warning", "exclamationmark.triangle.fill", ColorRole::orange);
    QTest::newRow("two warnings") << loaded << 0 << 2
                                  << cell("2 warnings", "exclamationmark.triangle.fill", ColorRole::orange);
    // Any error turns the cell red and spells out both counts. With 1 error and 3 warnings it
    // reads "1 err, 3 warn".
    QTest::newRow("errors and warnings")
        << loaded << 1 << 3 << cell("1 err, 3 warn", "xmark.octagon.fill", ColorRole::red);
    // Even with no warnings, an errored feed still shows "0 warn" rather than dropping that part.
    QTest::newRow("errors without warnings")
        << loaded << 2 << 0 << cell("2 err, 0 warn", "xmark.octagon.fill", ColorRole::red);
}

// The counts are passed straight to healthCell, so these rows need no feed to be audited.
void DashboardViewTest::healthCell() {
    QFETCH(FeedLoadState, loadState);
    QFETCH(int, errors);
    QFETCH(int, warnings);
    QFETCH(QString, expected);
    QCOMPARE(describe(Castwarden::healthCell(loadState, FeedHealthCache::Counts{errors, warnings})),
             expected);
}

// Checks the live version, local version and published date cells for every load state, and checks
// that the date follows the formatter's locale.
void DashboardViewTest::liveVersionLocalVersionAndDate() {
    using Castwarden::UI::ColorRole;
    SparkleRelease release;
    release.id = "1";
    release.title = "Version 2";
    // The build version "200" differs from the short version "2.0". The live cell below shows
    // "v2.0", so the short version is the one displayed.
    release.version = "200";
    release.shortVersionString = "2.0";
    // Noon UTC keeps the day in any time zone the tests run in.
    release.pubDate = CastwardenKit::TimePoint(std::chrono::seconds(1704456000)); // 2024-01-05 12:00 UTC
    const FeedLoadState loaded = loadedWith(release);

    // An idle feed offers a Fetch button in the accent colour with no symbol.
    QCOMPARE(describe(Castwarden::liveVersionCell(FeedLoadState())),
             QStringLiteral("button:Fetch||%1").arg(int(ColorRole::accent)));
    // A loading feed shows only a spinner.
    QCOMPARE(describe(Castwarden::liveVersionCell(FeedLoadState::loading())), QStringLiteral("spinner"));
    QCOMPARE(describe(Castwarden::liveVersionCell(FeedLoadState::failed("x"))),
             cell("Failed", "", ColorRole::red));
    QCOMPARE(describe(Castwarden::liveVersionCell(loaded)), cell("v2.0", "", ColorRole::primaryText));
    // A feed that loaded with no items shows "Empty" in the secondary colour, not a version.
    QCOMPARE(describe(Castwarden::liveVersionCell(loadedWith(std::nullopt))),
             cell("Empty", "", ColorRole::secondaryText));

    // makeApp is given an empty feed URL here. Only the local version matters for these checks.
    TrackedApp app = makeApp("A", FeedCategory::myApps, "");
    // With no local short version set, the cell shows the em dash.
    QCOMPARE(Castwarden::localVersionCell(app).text, QStringLiteral("\u2014"));
    app.localShortVersion = "";
    // An empty local version that is present still gets the "v" prefix. The cell depends on
    // whether the field is present, not on its content.
    QCOMPARE(Castwarden::localVersionCell(app).text, QStringLiteral("v"));
    app.localShortVersion = "1.4.2";
    QCOMPARE(Castwarden::localVersionCell(app).text, QStringLiteral("v1.4.2"));

    const Castwarden::AbbreviatedDateFormatter us("en_US");
    // The same release date is written as "Jan 5, 2024" for en_US and as "05.01.2024" for de_DE.
    QCOMPARE(Castwarden::publishedCell(loaded, us).text, QStringLiteral("Jan 5, 2024"));
    const Castwarden::AbbreviatedDateFormatter german("de_DE");
    QCOMPARE(Castwarden::publishedCell(loaded, german).text, QStringLiteral("05.01.2024"));
    // Once the publication date is removed, the published cell falls back to the tertiary em dash
    // even though the feed loaded.
    release.pubDate.reset();
    QCOMPARE(describe(Castwarden::publishedCell(loadedWith(release), us)),
             cell("\u2014", "", ColorRole::tertiaryText));
    QCOMPARE(Castwarden::publishedCell(FeedLoadState::failed("x"), us).text, QStringLiteral("\u2014"));
}

// Builds rows from a real AppState whose feeds really load, then checks rows, counters, audit
// caching, search and the category filter against that state.
void DashboardViewTest::rowsFollowTheFilterAndSearchAndCountersAgreeWithTheState() {
    // The first five apps have feeds that the test loads: four corpus feeds and one file URL that
    // does not exist. The last two point at example.invalid and are never loaded, so they stay
    // idle.
    const std::vector<TrackedApp> apps = {
        makeApp("Maccy", FeedCategory::myApps, corpusFeedURL("p0deje-Maccy-appcast.xml")),
        makeApp("Hex Fiend", FeedCategory::myApps, corpusFeedURL("HexFiend-HexFiend-app-appcast.xml")),
        makeApp("Broken Zq", FeedCategory::myApps, "file:///nonexistent/castwarden/appcast.xml"),
        makeApp("Sparkle Test", FeedCategory::famous,
                corpusFeedURL("sparkle-website-files-sparkletestcast.xml")),
        makeApp("Transmission", FeedCategory::famous,
                corpusFeedURL("transmission-transmission.github.io-appcast.xml")),
        makeApp("Never Loaded Zq", FeedCategory::famous, "https://example.invalid/appcast.xml"),
        makeApp("Zq Famous", FeedCategory::famous, "https://example.invalid/appcast.xml"),
    };
    AppState state(AppState::EphemeralApps{apps});
    for (std::size_t index = 0; index < 5; ++index)
        state.loadFeed(apps[index].id, true);
    // Waits until every one of the five requested loads has finished, whether it loaded or failed,
    // before any rows are built.
    CW_TRY_VERIFY(std::all_of(apps.begin(), apps.begin() + 5, [&](const TrackedApp& app) {
        const FeedLoadState s = state.feedLoadState(app.id);
        return s.isLoaded() || s.isFailed();
    }));
    StateSeeding::setSelectedAppID(state, std::nullopt);

    const Castwarden::AbbreviatedDateFormatter dates;
    // Records the library's audit counter before the first build, so the number of audits that
    // build triggers can be bounded.
    const std::uint64_t auditsBefore = state.library().healthAuditsRun();
    auto rows = Castwarden::dashboardRows(state.selection(), dates);
    // With no search and no filter, every app gets exactly one row.
    QCOMPARE(rows.size(), apps.size());
    Castwarden::DashboardCounts expected;
    // Rebuilds the expected counters from the rows themselves. A failed load counts as an error
    // even though it has no severity and is not loaded.
    for (const auto& row : rows) {
        // Each row's verdict is the state's own, and the health cell tells the same.
        QCOMPARE(row.severity, state.library().healthSeverity(row.app.id));
        if (row.loadState.isLoaded())
            ++expected.loadedCount;
        if (row.severity == CastwardenKit::ValidationSeverity::pass)
            ++expected.healthyCount;
        if (row.severity == CastwardenKit::ValidationSeverity::warning)
            ++expected.warningCount;
        if (row.severity == CastwardenKit::ValidationSeverity::error || row.loadState.isFailed())
            ++expected.errorCount;
    }
    // Four feeds load: the three My Apps and Famous corpus feeds, plus the second Famous corpus
    // feed. The nonexistent file URL fails.
    QCOMPARE(expected.loadedCount, 4);
    QCOMPARE(Castwarden::dashboardCounts(rows), expected);
    // Each of the four loaded feeds falls into exactly one health bucket, and the failed feed adds
    // one error, so the total is 4 + 1 = 5.
    QCOMPARE(expected.healthyCount + expected.warningCount + expected.errorCount,
             5); // the idle app counts nowhere

    // My Apps come first in stored order, which puts Broken Zq at row 2. Row 5 is the first Famous
    // app that was never loaded.
    const auto& broken = rows[2];
    QCOMPARE(broken.app.name, std::string("Broken Zq"));
    QCOMPARE(broken.live.text, QStringLiteral("Failed"));
    QCOMPARE(broken.published.text, QStringLiteral("\u2014"));
    QCOMPARE(broken.signature.text, QStringLiteral("\u2014"));
    QCOMPARE(broken.health.text, QStringLiteral("Error"));
    QCOMPARE(rows[5].health.text, QStringLiteral("Not checked"));
    QCOMPARE(rows[5].live.control, DashboardCell::Control::fetchButton);

    // An unchanged feed is audited once: a rebuild finds every verdict in the library's cache.
    const std::uint64_t audits = state.library().healthAuditsRun();
    // The first build may audit each loaded feed at most once, so at most four audits.
    QVERIFY(audits <= auditsBefore + 4);
    // A second build over unchanged feeds must leave the audit counter where it was.
    rows = Castwarden::dashboardRows(state.selection(), dates);
    QCOMPARE(state.library().healthAuditsRun(), audits);

    // The sidebar's list, in its order: My Apps before Famous, only the matches.
    state.setSearchText(QStringLiteral("zq"));
    // The search "zq" matches regardless of case. The expected order follows the sidebar's, which
    // here puts Zq Famous before Never Loaded Zq even though it was stored after it.
    rows = Castwarden::dashboardRows(state.selection(), dates);
    QStringList names;
    for (const auto& row : rows)
        names << QString::fromStdString(row.app.name);
    QCOMPARE(names, (QStringList{"Broken Zq", "Zq Famous", "Never Loaded Zq"}));
    // Combining the Famous filter with a search that matches nothing leaves no rows, and the
    // counters of an empty list are all zero.
    state.window().setCategoryFilter(CategoryFilter::famous);
    state.setSearchText(QStringLiteral("zzz"));
    rows = Castwarden::dashboardRows(state.selection(), dates);
    QVERIFY(rows.empty());
    QCOMPARE(Castwarden::dashboardCounts(rows), Castwarden::DashboardCounts{});
}

// Uses a local HTTP server to show that the Fetch button only loads its row, while a click
// elsewhere on a row selects it and opens the preview.
void DashboardViewTest::rowClickOpensThePreviewFetchOnlyLoads() {
    CastwardenTest::TestHTTPServer server;
    // The feed's one item has a build version of 300 but no short version. The row's live cell
    // later reads "v300", so the build version is shown when there is no short version.
    server.serve(
        "/appcast.xml",
        "<?xml version=\"1.0\"?><rss version=\"2.0\" "
        "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>T</title>"
        "<item><title>Version 3</title><sparkle:version>300</sparkle:version></item></channel></rss>");
    // Both apps share one URL, so the server's request count for that path counts the loads of
    // both apps together.
    const TrackedApp first = makeApp("First", FeedCategory::myApps, server.url("/appcast.xml"));
    const TrackedApp second = makeApp("Second", FeedCategory::myApps, server.url("/appcast.xml"));
    AppState state(AppState::EphemeralApps{{first, second}});
    StateSeeding::setSelectedAppID(state, std::nullopt);
    state.window().setWorkspaceMode(WorkspaceMode::dashboard);
    DashboardView view(state.selection(), state.commands(), nullptr);
    // ContentView::connectDashboard links the view with the state. Every effect of the clicks
    // below is checked through the state.
    Castwarden::ContentView::connectDashboard(view, state);
    view.resize(900, 400);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    settle();
    QListView* list = view.list();

    // "Fetch" loads the app and neither selects it nor leaves the dashboard.
    const QRect secondRect = list->visualRect(view.model().index(1));
    // The click lands at the centre of the Fetch button's rectangle, which DashboardRow derives
    // from the second row's visual rectangle.
    const QPoint fetch = Castwarden::DashboardRow::fetchButtonRect(secondRect).center().toPoint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, fetch);
    // Fetch must leave the selection empty and the workspace on the dashboard, and its load must
    // still finish.
    QVERIFY(!state.selectedAppID());
    QCOMPARE(state.window().workspaceMode(), WorkspaceMode::dashboard);
    CW_TRY_VERIFY(state.feedLoadState(second.id).isLoaded());
    settle();
    // When the load finishes, the model's row for Second is updated in place and shows the feed's
    // version.
    QCOMPARE(view.model().row(1).live.text, QStringLiteral("v300"));

    // A click anywhere else on a never-loaded row selects it, shows the preview and starts its load.
    const QRect firstRect = list->visualRect(view.model().index(0));
    // This click lands near the top right of the first row. That is the HEALTH column, the last
    // column and well away from the Fetch button in the LIVE FEED column.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(firstRect.right() - 4, firstRect.top() + 2));
    QCOMPARE(*state.selectedAppID(), first.id);
    QCOMPARE(state.window().workspaceMode(), WorkspaceMode::preview);
    QVERIFY(!state.feedLoadState(first.id).isIdle());
    // Two GET requests in total: one from Fetch on Second and one from selecting First.
    CW_TRY_COMPARE(server.requestCount("GET", "/appcast.xml"), std::size_t(2));
}

// Checks that a refresh-all changes each list's model once when the rows are marked as loading,
// and once more when all twenty results arrive. It does not change them once per app.
void DashboardViewTest::aRefreshAllRedrawsOnceForItsMarksAndOnceForItsResults() {
    constexpr int appCount = 20;
    CastwardenTest::TestHTTPServer server(appCount + 4);
    // Held until the marks are counted, so the marks and the results never meet in one turn of the loop.
    CastwardenTest::Gate replies;
    std::vector<TrackedApp> apps;
    for (int index = 0; index < appCount; ++index) {
        const std::string path = "/feed-" + std::to_string(index) + ".xml";
        // Every route waits on the gate before it answers. This keeps all twenty loads pending
        // until replies.open() is called.
        server.route(
            "GET", path, [waiter = replies.waiter()](const httplib::Request&, httplib::Response& response) {
                waiter.wait();
                response.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title>"
                                     "<item><title>Version 1</title></item></channel></rss>",
                                     "application/xml");
            });
        // Apps alternate between the two categories: even indexes are My Apps and odd indexes are
        // Famous. Both sidebar sections therefore hold rows.
        apps.push_back(makeApp("App " + std::to_string(index),
                               index % 2 ? FeedCategory::famous : FeedCategory::myApps, server.url(path)));
    }
    AppState state(AppState::EphemeralApps{apps});
    StateSeeding::setSelectedAppID(state, std::nullopt);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* sidebar = new Castwarden::SidebarView(state.selection(), state.commands(), &window);
    Castwarden::ContentView::connectSidebar(*sidebar, state);
    auto* dashboard = new DashboardView(state.selection(), state.commands(), &window);
    Castwarden::ContentView::connectDashboard(*dashboard, state);
    row->addWidget(sidebar);
    row->addWidget(dashboard, 1);
    // Builds a model tester for each list's model. It is held for the whole test, so the model is
    // checked through every reset and change below.
    const auto sidebarTester = modelTester(*sidebar->list());
    const auto dashboardTester = modelTester(*dashboard->list());
    window.resize(1240, 600);
    window.show();
    QVERIFY(CastwardenTest::waitForExposed(&window));
    settle();

    // Spies on both resets and dataChanged. count() adds them together, so either kind of redraw
    // counts as one change.
    const auto changes = [](const QAbstractItemModel& model) {
        return std::make_pair(std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::modelReset),
                              std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::dataChanged));
    };
    auto sidebarChanges = changes(sidebar->model());
    auto dashboardChanges = changes(dashboard->model());
    const auto count = [](const auto& spies) { return spies.first->count() + spies.second->count(); };

    // Marking every visible app as loading must produce exactly one change in each model, and the
    // dashboard must then report rows that are loading.
    state.refreshAllVisible();
    settle();
    QCOMPARE(count(sidebarChanges), 1);
    QCOMPARE(count(dashboardChanges), 1);
    QVERIFY(dashboard->model().hasLoadingRows());
    // Releases all twenty held responses at once.
    replies.open();
    CW_TRY_VERIFY(std::all_of(apps.begin(), apps.end(),
                              [&](const TrackedApp& app) { return state.feedLoadState(app.id).isLoaded(); }));
    settle();
    // Twenty results must add only one change per model, bringing each total from 1 to 2.
    QCOMPARE(count(sidebarChanges), 2);
    QCOMPARE(count(dashboardChanges), 2);
    QCOMPARE(dashboard->model().counts().loadedCount, appCount);
}

// Checks keyboard navigation in the list: Tab focus, arrow keys, Home and End, a rebuild, and
// Return. Moving the focus ring opens nothing; only Return opens a row.
void DashboardViewTest::keysMoveTheFocusedRowAndReturnOpensIt() {
    std::vector<TrackedApp> apps;
    for (const char* name : {"One", "Two", "Three", "Four"})
        apps.push_back(makeApp(name, FeedCategory::myApps, "file:///nonexistent/castwarden/appcast.xml"));
    AppState state(AppState::EphemeralApps{apps});
    StateSeeding::setSelectedAppID(state, std::nullopt);
    state.window().setWorkspaceMode(WorkspaceMode::dashboard);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // The other button holds the focus first, so the first row can be captured without a focus
    // ring to compare against later.
    auto* other = new QPushButton(QStringLiteral("Elsewhere"), &window);
    auto* view = new DashboardView(state.selection(), state.commands(), &window);
    Castwarden::ContentView::connectDashboard(*view, state);
    const auto tester = modelTester(*view->list());
    row->addWidget(other);
    row->addWidget(view, 1);
    window.resize(1000, 500);
    window.show();
    // The window must be active before keyboard focus and key clicks reach the list.
    window.activateWindow();
    QVERIFY(CastwardenTest::waitForActive(&window));
    settle();
    QListView* list = view->list();
    // StrongFocus lets the list take focus from both Tab and a mouse click.
    QCOMPARE(list->focusPolicy(), Qt::StrongFocus);
    // Captures the pixels of one row from the list's viewport, so a change in how the row is drawn
    // can be detected.
    const auto rowImage = [&](int index) {
        return list->viewport()->grab(list->visualRect(view->model().index(index))).toImage();
    };
    other->setFocus();
    const QImage firstUnfocused = rowImage(0);

    // Tab brings the keyboard to the first row, which shows the ring.
    list->setFocus(Qt::TabFocusReason);
    CW_TRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 0);
    // Once the list has focus, the first row's pixels differ from the unfocused capture because
    // the ring is now drawn.
    QVERIFY(rowImage(0) != firstUnfocused);
    // Down moves one row, End jumps to the last of the four rows (row 3), and Home returns to row
    // 0.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentIndex().row(), 0);
    // Two Downs from row 0 put the focus on row 2, "Three".
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Moving the ring opens nothing; a rebuild keeps it on its app.
    QVERIFY(!state.selectedAppID());
    // The search "T" keeps only Two and Three, so Three moves to row 1. The focused row follows
    // its app rather than its row number.
    state.setSearchText(QStringLiteral("T"));
    settle();
    QCOMPARE(view->model().row(list->currentIndex().row()).app.name, std::string("Three"));
    // Clearing the search brings back all four rows, and the focus returns to Three at row 2.
    state.setSearchText(QString());
    settle();
    QCOMPARE(list->currentIndex().row(), 2);

    // Return opens the row as a click does.
    QTest::keyClick(list, Qt::Key_Return);
    // Return opens the focused app just as a click does: it selects Three, switches to the preview
    // and starts the app's load.
    QCOMPARE(state.selectedAppID(), std::optional<UUID>(apps[2].id));
    QCOMPARE(state.window().workspaceMode(), WorkspaceMode::preview);
    QVERIFY(!state.feedLoadState(apps[2].id).isIdle());
}

// The widths cover a width just below the columns' minimum, one 100 pixels narrower than the
// columns, and one 300 pixels wider.
void DashboardViewTest::columnsScrollSidewaysBelowTheirWidth_data() {
    QTest::addColumn<int>("width");
    const int columns = Castwarden::DashboardColumns::minimumRowWidth();
    QTest::newRow("the window's narrowest, beside the sidebar") << 980 - 230 - 1;
    QTest::newRow("narrower than the columns") << columns - 100;
    QTest::newRow("wider than the columns") << columns + 300;
}

// With forty rows the vertical bar is always present. Rows take the viewport's width when that is
// wider than the columns, and otherwise keep the columns' minimum width and scroll sideways.
void DashboardViewTest::columnsScrollSidewaysBelowTheirWidth() {
    QFETCH(int, width);
    std::vector<TrackedApp> apps;
    for (int index = 0; index < 40; ++index)
        apps.push_back(makeApp("App " + std::to_string(index), FeedCategory::myApps,
                               "file:///nonexistent/castwarden/appcast.xml"));
    AppState state(AppState::EphemeralApps{apps});
    DashboardView view(state.selection(), state.commands());
    Castwarden::ContentView::connectDashboard(view, state);
    view.resize(width, 500);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    settle();
    QListView* list = view.list();
    // Forty rows need the vertical bar, which narrows the rows' room; the list lays them out again
    // shortly after.
    QVERIFY(list->verticalScrollBar()->isVisible());
    const int columns = Castwarden::DashboardColumns::minimumRowWidth();
    const int viewport = list->viewport()->width();
    // The row's width must become the larger of the viewport and the columns' minimum. For
    // example, with columns at 900 and a viewport of 749, rows are 900 wide.
    CW_TRY_COMPARE(list->visualRect(view.model().index(0)).width(), std::max(viewport, columns));
    const int rowWidth = list->visualRect(view.model().index(0)).width();
    // Every column's frame inside the row, the last one (HEALTH) included.
    const auto frames = Castwarden::DashboardColumns::frames(rowWidth);
    // Each frame is read as a start position plus a width. The HEALTH frame must end inside the
    // row's width minus the horizontal inset, and the application column must keep at least its
    // minimum width.
    QVERIFY(frames.back().first + frames.back().second <=
            rowWidth - Castwarden::DashboardColumns::horizontalInset);
    QCOMPARE(frames.front().second >= Castwarden::DashboardColumns::applicationMinimumWidth, true);

    QScrollBar* sideways = list->horizontalScrollBar();
    // When the columns fit inside the viewport, there is no sideways bar and nothing further to
    // check.
    if (columns <= viewport) {
        QVERIFY(!sideways->isVisible());
        return;
    }
    QVERIFY(sideways->isVisible());
    // The bar's range covers exactly the overflow. For example, columns at 900 and a viewport of
    // 749 give a maximum of 151.
    QCOMPARE(sideways->maximum(), columns - viewport);
    // Scrolled to the end, the last column stands at the right edge and its title over it.
    sideways->setValue(sideways->maximum());
    settle();
    // Scrolled to the maximum, the row's right edge is the viewport's last pixel column.
    QCOMPARE(list->visualRect(view.model().index(0)).right(), viewport - 1);
    // The column header is found by its object name. Its pixels must change when the list scrolls
    // back to 0, which shows that the titles scroll together with the rows.
    auto* header = view.findChild<QWidget*>(QStringLiteral("columnHeader"));
    const QImage before = header->grab().toImage();
    sideways->setValue(0);
    settle();
    QVERIFY(header->grab().toImage() != before);
}

// Builds the sidebar and dashboard together over loaded, failed, idle and loading feeds. It checks
// the badges, the buttons, the body page and the empty state, and saves screenshots when asked to.
void DashboardViewTest::textsReachTheScreen() {
    const std::vector<TrackedApp> apps = {
        makeApp("Maccy", FeedCategory::myApps, corpusFeedURL("p0deje-Maccy-appcast.xml"), "p0deje"),
        makeApp("Hex Fiend", FeedCategory::myApps, corpusFeedURL("HexFiend-HexFiend-app-appcast.xml")),
        makeApp("", FeedCategory::myApps, "file:///nonexistent/castwarden/appcast.xml"),
        makeApp("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                FeedCategory::famous,
                "https://example.invalid/a/very/long/path/to/an/appcast/that/does/not/fit/in/its/column.xml"),
        makeApp("iTerm2", FeedCategory::famous, corpusFeedURL("gnachman-iterm2-website-final_modern.xml"),
                "George Nachman"),
        makeApp("Sparkle Test App", FeedCategory::famous,
                corpusFeedURL("sparkle-website-files-sparkletestcast-signed.xml"), "Sparkle Project"),
        makeApp("Transmission", FeedCategory::famous,
                corpusFeedURL("transmission-transmission.github.io-appcast.xml"), "Transmission Project"),
        makeApp("Loading Forever", FeedCategory::famous, "https://example.invalid/appcast.xml"),
    };
    AppState state(AppState::EphemeralApps{apps});
    StateSeeding::setSelectedAppID(state, std::nullopt);
    // Every app is loaded except index 3, which is never fetched, and index 7, which is seeded
    // below as loading.
    for (std::size_t index = 0; index < apps.size(); ++index)
        if (index != 3 && index != 7)
            state.loadFeed(apps[index].id, true);
    CW_TRY_VERIFY(state.feedLoadState(apps[2].id).isFailed() && state.feedLoadState(apps[6].id).isLoaded() &&
                  state.feedLoadState(apps[0].id).isLoaded() && state.feedLoadState(apps[4].id).isLoaded() &&
                  state.feedLoadState(apps[5].id).isLoaded());
    // Marks index 7 as loading directly, without sending any request, so a spinner row is always
    // present.
    StateSeeding::setFeedLoadState(state, apps[7].id, FeedLoadState::loading());

    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // With no margins or spacing, the sidebar's fixed 265 pixels and the dashboard fill the
    // 1240-pixel window between them.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new Castwarden::SidebarView(state.selection(), state.commands(), &window);
    Castwarden::ContentView::connectSidebar(*sidebar, state);
    sidebar->setFixedWidth(265);
    auto* view = new DashboardView(state.selection(), state.commands(), &window);
    Castwarden::ContentView::connectDashboard(*view, state);
    row->addWidget(sidebar);
    row->addWidget(view, 1);
    window.resize(1240, 520);
    window.show();
    QVERIFY(CastwardenTest::waitForExposed(&window));
    settle();

    // Reads a badge's text from the accessible name of the child widget that has the given object
    // name.
    const auto badgeText = [&](const char* name) {
        return view->findChild<QWidget*>(QString::fromLatin1(name))->accessibleName();
    };
    const auto counts = view->model().counts();
    // Five apps are loaded: indexes 0, 1, 4, 5 and 6.
    QCOMPARE(counts.loadedCount, 5);
    QCOMPARE(badgeText("loadedBadge"), QStringLiteral("5 Loaded"));
    QCOMPARE(badgeText("errorsBadge"), QStringLiteral("%1 Errors").arg(counts.errorCount));
    QCOMPARE(badgeText("healthyBadge"), QStringLiteral("%1 Healthy").arg(counts.healthyCount));
    QCOMPARE(badgeText("warningsBadge"), QStringLiteral("%1 Warnings").arg(counts.warningCount));
    QVERIFY(view->findChild<QPushButton*>(QStringLiteral("refreshAllButton"))->isEnabled());
    QVERIFY(view->findChild<QPushButton*>(QStringLiteral("copyAllForAIButton"))->isEnabled());
    // While rows are listed, the body's stacked widget shows the list itself.
    QCOMPARE(view->findChild<QStackedWidget*>(QStringLiteral("dashboardBody"))->currentWidget(),
             view->list());

    // Screenshots are saved only when CASTWARDEN_GRAB_DIR is set. Otherwise grab() returns at once
    // and the test checks nothing on screen.
    const QString grabs = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
    const auto grab = [&](const QString& name) {
        if (grabs.isEmpty())
            return;
        settle();
        QVERIFY(window.grab().save(QDir(grabs).filePath(name)));
    };
    grab(QStringLiteral("dashboard-light.png"));
    // Captures the same window in the dark appearance, then switches back to light so the
    // remaining checks run in light.
    Castwarden::UI::Theme::setApplicationAppearance(Castwarden::UI::Appearance::dark);
    grab(QStringLiteral("dashboard-dark.png"));
    Castwarden::UI::Theme::setApplicationAppearance(Castwarden::UI::Appearance::light);

    // Nothing listed: the empty state, four zeros, both buttons still enabled.
    state.setSearchText(QStringLiteral("no such app"));
    settle();
    QCOMPARE(view->findChild<QStackedWidget*>(QStringLiteral("dashboardBody"))->currentWidget()->objectName(),
             QStringLiteral("dashboardEmpty"));
    // Each of the four badges must start with "0 ".
    for (const char* name : {"loadedBadge", "healthyBadge", "warningsBadge", "errorsBadge"})
        QVERIFY(badgeText(name).startsWith(QStringLiteral("0 ")));
    // Refresh-all stays enabled even when no row is listed.
    QVERIFY(view->findChild<QPushButton*>(QStringLiteral("refreshAllButton"))->isEnabled());
    grab(QStringLiteral("dashboard-empty.png"));
}

void DashboardViewTest::aLargeLibraryIsListedInOnePass() {
    // Enough apps that a lookup per row in the whole library takes minutes: one in four of the user's
    // own, and a load state for most.
    constexpr int appCount = 100000;
    // Building, checking and batch-updating all 100000 rows must finish within 30000 ms in total.
    constexpr qint64 boundMs = 30000;
    SparkleRelease release;
    release.id = "2.0";
    release.title = "Version 2.0";
    release.shortVersionString = "2.0";
    const FeedLoadState loaded = loadedWith(release);
    // The checks run in a fixed order. A multiple of 11 fails before anything else, then a
    // multiple of 13 is loading, then a multiple of 3 is idle, and every other index is loaded. So
    // 0 and 33 fail, 39 is loading, 9 is idle and 1 is loaded.
    const auto stateOf = [&](int index) {
        if (index % 11 == 0)
            return FeedLoadState::failed(QStringLiteral("unreachable"));
        if (index % 13 == 0)
            return FeedLoadState::loading();
        return index % 3 == 0 ? FeedLoadState::idle() : loaded;
    };
    std::vector<TrackedApp> apps;
    std::map<UUID, FeedLoadState> states;
    for (int index = 0; index < appCount; ++index) {
        // Every fourth app, counting from index 0, is one of the user's own. No feed is ever
        // requested; each state is seeded.
        apps.push_back(makeApp("App " + std::to_string(index),
                               index % 4 == 0 ? FeedCategory::myApps : FeedCategory::famous,
                               "https://127.0.0.1:9/" + std::to_string(index) + ".xml"));
        states.emplace(apps.back().id, stateOf(index));
    }
    AppState state(AppState::EphemeralApps{apps});
    // Sets the state of every app in a single call, before any rows are built.
    StateSeeding::setFeedLoadStates(state, states);
    const Castwarden::AbbreviatedDateFormatter dates;
    QElapsedTimer clock;
    clock.start();

    // My Apps before Famous, each in stored order, every row with its app's state; the counters over all.
    Castwarden::DashboardModel model;
    model.setRows(Castwarden::dashboardRows(state.selection(), dates));
    QCOMPARE(model.rowCount(), appCount);
    // The expected order lists the My Apps indexes first (0, 4, 8, …), then every other index in
    // stored order (1, 2, 3, 5, …).
    std::vector<int> order;
    for (int index = 0; index < appCount; index += 4)
        order.push_back(index);
    for (int index = 0; index < appCount; ++index)
        if (index % 4)
            order.push_back(index);
    Castwarden::DashboardCounts expected;
    for (int row = 0; row < appCount; ++row) {
        const int index = order[std::size_t(row)];
        const FeedLoadState wanted = stateOf(index);
        QCOMPARE(model.row(row).app.id, apps[std::size_t(index)].id);
        QCOMPARE(model.row(row).loadState.kind(), wanted.kind());
        // rowOf must be the exact inverse of row() for every app.
        QCOMPARE(model.rowOf(apps[std::size_t(index)].id), row);
        // Only the loaded and error counts come from the load states here. The health counts are
        // added after the loop.
        expected.loadedCount += wanted.isLoaded();
        expected.errorCount += wanted.isFailed();
    }
    // Every loaded app has the same feed and the same kind of entry, so the same verdict.
    const std::optional<CastwardenKit::ValidationSeverity> verdict =
        state.library().healthSeverity(apps[1].id);
    QVERIFY(verdict);
    (*verdict == CastwardenKit::ValidationSeverity::pass      ? expected.healthyCount
     : *verdict == CastwardenKit::ValidationSeverity::warning ? expected.warningCount
                                                              : expected.errorCount) += expected.loadedCount;
    QCOMPARE(model.counts(), expected);
    // Multiples of 13 that are not multiples of 11 are loading, so some rows are still loading.
    QVERIFY(model.hasLoadingRows());

    // A refresh-all result for every app, told as one batch.
    const FeedLoadState failed = FeedLoadState::failed(QStringLiteral("gone"));
    std::vector<UUID> ids;
    for (const TrackedApp& app : apps) {
        states.insert_or_assign(app.id, failed);
        ids.push_back(app.id);
    }
    StateSeeding::setFeedLoadStates(state, states);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Updating all 100000 rows must send one dataChanged signal, not one per row.
    model.updateRows(ids, state.library(), dates);
    QCOMPARE(changed.count(), 1);
    // With everything failed, nothing is loaded, healthy or warning, and the fourth counter, the
    // error count, equals appCount.
    QCOMPARE((Castwarden::DashboardCounts{0, 0, 0, appCount}), model.counts());
    QVERIFY(!model.hasLoadingRows());
    QCOMPARE(model.row(appCount - 1).live.text, QStringLiteral("Failed"));
    // On failure, the message reports the elapsed milliseconds.
    QVERIFY2(clock.elapsed() < boundMs, qPrintable(QString::number(clock.elapsed())));
}

// Each row gives the app's company, its optional local version, a load state and a warning count,
// and the accessible text expected for the row built from them.
void DashboardViewTest::rowsSayWhatTheyShow_data() {
    QTest::addColumn<std::string>("company");
    QTest::addColumn<std::optional<std::string>>("localVersion");
    QTest::addColumn<FeedLoadState>("loadState");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("text");
    // The release has a valid 64-byte EdDSA signature but no publication date, so its signature
    // cell reads EdDSA and its published cell is the em dash.
    SparkleRelease signedRelease;
    signedRelease.id = "2.0";
    signedRelease.shortVersionString = "2.0";
    signedRelease.enclosure = SparkleEnclosure{};
    signedRelease.enclosure->url = "https://example.com/app.zip";
    signedRelease.enclosure->edSignature = signatureOf(64);
    const std::optional<std::string> none;
    // An idle row reads its name, then its company, then "Fetch" with no "live feed" prefix, then
    // its health.
    QTest::newRow("never fetched") << std::string("p0deje") << none << FeedLoadState::idle() << 0
                                   << QStringLiteral("Maccy, p0deje, Fetch, Not checked");
    // With no company, the feed URL takes its place. A local version adds "local v1.2".
    QTest::newRow("no company: the feed URL, and the local version")
        << std::string() << std::optional<std::string>("1.2") << FeedLoadState::idle() << 0
        << QStringLiteral("Maccy, https://example.com/maccy.xml, local v1.2, Fetch, Not checked");
    // A loading row ends with a single "Checking…" after the company, and nothing else is read
    // after it.
    QTest::newRow("loading") << std::string("p0deje") << none << FeedLoadState::loading() << 0
                             << QStringLiteral("Maccy, p0deje, Checking\u2026");
    // In the failed and empty rows, cells that show only the em dash are left out of the text.
    QTest::newRow("failed") << std::string("p0deje") << none << FeedLoadState::failed(QStringLiteral("gone"))
                            << 0 << QStringLiteral("Maccy, p0deje, live feed Failed, Error");
    QTest::newRow("loaded, signed, one warning")
        << std::string("p0deje") << none << loadedWith(signedRelease) << 1
        << QStringLiteral("Maccy, p0deje, live feed v2.0, EdDSA, 1 warning");
    QTest::newRow("loaded without releases") << std::string("p0deje") << none << loadedWith(std::nullopt) << 0
                                             << QStringLiteral("Maccy, p0deje, live feed Empty, Healthy");
}

void DashboardViewTest::rowsSayWhatTheyShow() {
    QFETCH(std::string, company);
    QFETCH(std::optional<std::string>, localVersion);
    QFETCH(FeedLoadState, loadState);
    QFETCH(int, warnings);
    QFETCH(QString, text);
    // The row is built by hand from the cell functions, so no AppState or feed load is needed.
    Castwarden::DashboardRowData row;
    row.app = makeApp("Maccy", FeedCategory::myApps, "https://example.com/maccy.xml", company);
    row.app.localShortVersion = localVersion;
    row.loadState = loadState;
    const Castwarden::AbbreviatedDateFormatter dates("en_US");
    FeedHealthCache::Counts counts;
    counts.warnings = warnings;
    row.local = Castwarden::localVersionCell(row.app);
    row.live = Castwarden::liveVersionCell(loadState);
    row.published = Castwarden::publishedCell(loadState, dates);
    row.signature = Castwarden::signatureCell(loadState);
    row.health = Castwarden::healthCell(loadState, counts);
    // Checks that the text read aloud for the row matches the row's expected text exactly.
    QCOMPARE(Castwarden::dashboardRowAccessibleText(row), text);
}

// Checks the list's accessibility tree. The keyboard row must be the one that is selected and
// focused, it must stay on its app through a rebuild, and the column titles must appear as column
// headers.
void DashboardViewTest::theTreeFollowsTheKeyboardRowAndReadsTheColumns() {
    std::vector<TrackedApp> apps;
    for (const char* name : {"One", "Two", "Three"})
        apps.push_back(
            makeApp(name, FeedCategory::myApps, "file:///nonexistent/castwarden/appcast.xml", "Co"));
    AppState state(AppState::EphemeralApps{apps});
    state.window().setWorkspaceMode(WorkspaceMode::dashboard);
    DashboardView view(state.selection(), state.commands());
    view.resize(1000, 500);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    settle();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.list());
    // Collects the first comma-separated part of each child's accessible name, which is the app's
    // name, for every row whose state passes the given check.
    const auto rowsWith = [&](bool (*flag)(const QAccessible::State&)) {
        QStringList rows;
        for (int index = 0; index < list->childCount(); ++index)
            if (flag(list->child(index)->state()))
                rows << list->child(index)->text(QAccessible::Name).section(QLatin1Char(','), 0, 0);
        return rows;
    };
    // Read before the list has focus: row 0's full accessible name.
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("One, Co, Fetch, Not checked"));
    view.list()->setFocus(Qt::TabFocusReason);
    CW_TRY_VERIFY(view.list()->hasFocus());
    // The row the keys are on is the selected and focused one.
    QCOMPARE(rowsWith(&isSelected), QStringList{QStringLiteral("One")});
    QTest::keyClick(view.list(), Qt::Key_Down);
    // One Down moves both the selection and the focus to Two, leaving no other row selected or
    // focused.
    QCOMPARE(rowsWith(&isSelected), QStringList{QStringLiteral("Two")});
    QCOMPARE(rowsWith(&isFocused), QStringList{QStringLiteral("Two")});
    // A rebuild keeps the row, and its selection, on that app.
    state.window().setSearchText(QStringLiteral("T"));
    settle();
    const QModelIndex current = view.list()->currentIndex();
    QCOMPARE(view.model().row(current.row()).app.name, std::string("Two"));
    QVERIFY(view.list()->selectionModel()->isSelected(current));

    // The column titles are the tree's column headers, where they are drawn.
    QAccessibleInterface* header =
        QAccessible::queryAccessibleInterface(view.findChild<QWidget*>(QStringLiteral("columnHeader")));
    QStringList titles;
    for (int index = 0; index < header->childCount(); ++index) {
        QAccessibleInterface* title = header->child(index);
        QCOMPARE(title->role(), QAccessible::ColumnHeader);
        QCOMPARE(title->parent()->object(), header->object());
        QCOMPARE(header->indexOfChild(title), index);
        QVERIFY(header->rect().contains(title->rect()));
        titles << title->text(QAccessible::Name);
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("APPLICATION"), QStringLiteral("LOCAL"),
                                  QStringLiteral("LIVE FEED"), QStringLiteral("PUBLISHED"),
                                  QStringLiteral("SIGNATURE"), QStringLiteral("HEALTH")}));
}

// QTEST_MAIN creates the application object and runs every slot. The generated moc file is
// included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DashboardViewTest)
#include "DashboardViewTest.moc"
