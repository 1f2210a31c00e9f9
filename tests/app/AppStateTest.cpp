// The coordinator's own actions, which need both the library and the window: start-up, search jumps,
// selection and navigation, editing that selects or loads, checks of the shown release, and local drafts.
#include "StateFixture.h"

#include "Castwarden/AppState.h"
#include "Castwarden/StateSeeding.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using Castwarden::AppState;
using Castwarden::CategoryFilter;
using Castwarden::FeedLoadState;
using Castwarden::NotesSourceMode;
using Castwarden::StateSeeding;
using Castwarden::WorkspaceMode;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using namespace CastwardenTest;

// Registers the vector type with Qt's meta-type system, so the data-driven rows below can put it
// in a QTest column and QFETCH can read it back. Without it, startupSelection_data would not
// compile.
Q_DECLARE_METATYPE(std::vector<TrackedApp>)

class AppStateTest : public QObject, private CastwardenTest::StateFixture {
    Q_OBJECT

private slots:
    // Qt runs init before every test function and before every data row, and cleanup after each.
    // So each case starts from a fresh fixture, with its own store path and server.
    void init() { startFixture(); }
    void cleanup() { stopFixture(); }

    // --- Start-up -------------------------------------------------------------------------------------

    void startupSelection_data() {
        // The rows below show the start-up rule. The first My Apps entry is selected if there is
        // one; otherwise the first app is. For example, {famous, famous, mine, mine} selects index
        // 2.
        QTest::addColumn<std::vector<TrackedApp>>("stored");
        QTest::addColumn<int>("expectedIndex");
        // The same four apps are reused across rows, so an app keeps the same id in every row it
        // appears in.
        const TrackedApp famousA = makeApp("Famous A", FeedCategory::famous);
        const TrackedApp famousB = makeApp("Famous B", FeedCategory::famous);
        const TrackedApp mine = makeApp("Mine", FeedCategory::myApps);
        const TrackedApp mineToo = makeApp("Mine Too", FeedCategory::myApps);
        QTest::newRow("all famous: first app") << std::vector{famousA, famousB} << 0;
        QTest::newRow("third app is the first of My Apps")
            << std::vector{famousA, famousB, mine, mineToo} << 2;
        QTest::newRow("first app is mine") << std::vector{mine, famousA} << 0;
    }

    // Writes the library with FeedStore::save before AppState exists, then checks that
    // construction only reads it.
    void startupSelection() {
        QFETCH(std::vector<TrackedApp>, stored);
        QFETCH(int, expectedIndex);
        CastwardenKit::FeedStore::save(stored, CastwardenKit::URL::fileURL(m_storePath.toStdString()));
        // Raw bytes taken before construction, so the final comparison proves the file was not
        // rewritten, not merely that it still parses to the same apps.
        const QByteArray before = readStore();

        AppState state(m_storePath);
        QCOMPARE(state.apps(), stored);
        // The row index is an int because QTest columns carry int. It is cast to size_t to index
        // the vector.
        QCOMPARE(state.selectedAppID(),
                 std::optional<UUID>(stored[static_cast<std::size_t>(expectedIndex)].id));
        // Start-up reads only: nothing fetched, nothing written.
        QVERIFY(std::all_of(stored.begin(), stored.end(),
                            [&](const TrackedApp& app) { return state.feedLoadState(app.id).isIdle(); }));
        // storeSaveCount stays zero, so the library issued no save at all during construction.
        QCOMPARE(state.library().storeSaveCount(), 0);
        QCOMPARE(readStore(), before);
        // None of these apps' feeds were selected as a watched local file, so start-up leaves the
        // watcher unarmed.
        QVERIFY(!state.localFileWatcher().isArmed());
    }

    // No file exists at m_storePath. The library is seeded with the famous feeds, the first of
    // them is selected, and nothing is written back.
    void missingStoreStartsWithTheFamousFeeds() {
        AppState state(m_storePath);
        QVERIFY(!state.apps().empty());
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(state.apps().front().id));
        QVERIFY(!QFile::exists(m_storePath));
    }

    // The EphemeralApps constructor gives an in-memory library. An explicit save() then leaves the
    // save counter at zero.
    void ephemeralInstanceNeverTouchesTheStore() {
        const std::vector apps{makeApp("Famous", FeedCategory::famous), makeApp("Mine")};
        AppState state(AppState::EphemeralApps{apps});
        QVERIFY(state.library().isInMemory());
        QCOMPARE(state.apps(), apps);
        // The ephemeral constructor selects the first app passed in, here the famous one.
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(apps[0].id));
        state.library().save();
        QCOMPARE(state.library().storeSaveCount(), 0);

        // With an empty list there is nothing to select, so selectedAppID is empty rather than
        // pointing at a missing app.
        AppState empty(AppState::EphemeralApps{});
        QVERIFY(!empty.selectedAppID());
        QVERIFY(empty.apps().empty());
    }

    // --- Search, selection and release navigation -----------------------------------------------------

    void searchTextRunsTheAutoJumpOnEveryAssignment() {
        // The jump picks the app matching the search text. "bet" matches only Beta, so the
        // selection moves from Alpha to Beta.
        const TrackedApp alpha = makeApp("Alpha");
        const TrackedApp beta = makeApp("Beta");
        AppState state(AppState::EphemeralApps{{alpha, beta}});
        // The spy counts searchTextChanged emissions. This separates "the text changed" from "the
        // auto-jump ran", which the second assignment below pulls apart.
        QSignalSpy search(&state.window(), &Castwarden::WindowState::searchTextChanged);

        state.setSearchText(QStringLiteral("bet"));
        QCOMPARE(search.count(), 1);
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(beta.id));

        // StateSeeding writes the selection directly, without setSearchText's jump. This puts
        // Alpha back, so the next assignment has something to jump away from.
        StateSeeding::setSelectedAppID(state, alpha.id); // plain assignment: no jump
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(alpha.id));
        state.setSearchText(QStringLiteral("bet")); // unchanged: silent, but jumps again
        // The count stays at 1 because the text is unchanged, yet the selection still returns to
        // Beta. The jump does not depend on the text changing.
        QCOMPARE(search.count(), 1);
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(beta.id));
    }

    // Three apps stored in the order famous, unrelated, mine. The search "query" matches two of
    // them.
    void visibleAppsAndAutoJump() {
        const TrackedApp famousPrefix = makeApp("Query Famous", FeedCategory::famous);
        const TrackedApp mineContains = makeApp("My query app");
        const TrackedApp unrelated = makeApp("Unrelated");
        AppState state(AppState::EphemeralApps{{famousPrefix, unrelated, mineContains}});
        // Before any search, the first app given is selected, as in the ephemeral start-up test.
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(famousPrefix.id));

        state.setSearchText(QStringLiteral("query"));
        // Matching ignores case: "query" finds "Query Famous". The My Apps match is listed ahead
        // of the famous one although it was stored later. The jump then takes the first visible
        // entry, "My query app".
        QCOMPARE(names(state.visibleApps()), (std::vector<std::string>{"My query app", "Query Famous"}));
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(mineContains.id));

        state.window().setCategoryFilter(CategoryFilter::famous);
        // The category filter narrows the visible list to famous entries only. Here that is a
        // single app.
        QCOMPARE(names(state.visibleApps()), (std::vector<std::string>{"Query Famous"}));

        // Already selected first match: selectApp is not run again (the notes source stays).
        state.window().setCategoryFilter(CategoryFilter::all);
        // An external-link notes mode is set by hand. If selectApp ran again it would reset this,
        // so the mode surviving is the evidence that no re-selection happened.
        state.window().setNotesSourceMode(NotesSourceMode::externalLink);
        state.setSearchText(QStringLiteral("query "));
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::externalLink);

        // Nothing matches: the selection stays.
        state.setSearchText(QStringLiteral("nothing like it"));
        // With no matches the visible list is empty. The jump has no target, so the previous
        // selection is kept.
        QVERIFY(state.visibleApps().empty());
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(mineContains.id));

        // Spaces only: everything, in stored order, and no jump.
        state.setSearchText(QStringLiteral("   "));
        // Whitespace-only text counts as no search, so all three apps show. The two My Apps
        // entries keep their stored order and come before "Query Famous", which was stored first.
        // The selection stays on "My query app" although "Unrelated" is first.
        QCOMPARE(names(state.visibleApps()),
                 (std::vector<std::string>{"Unrelated", "My query app", "Query Famous"}));
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(mineContains.id));
    }

    // Index 0 is the newest release and higher indexes are older. Reads clamp the stored index
    // into 0..count-1; the stored value itself is left alone until a move writes a new one.
    void releaseNavigationClampsAndResetsTheNotesSource() {
        const TrackedApp app = makeApp("Navigated");
        AppState state(AppState::EphemeralApps{{app}});
        // The feed has three items, so valid indexes are 0 to 2.
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(3)));
        // Seeds an out-of-range stored index of 7 to show that reading clamps it.
        StateSeeding::setReleaseIndex(state, app.id, 7);

        // 7 clamps to 2, the last (oldest) release, whose item id is "release-2".
        QCOMPARE(state.currentReleaseIndex(), 2);
        QCOMPARE(state.currentRelease()->id, std::string("release-2"));
        QVERIFY(!state.canGoOlder());
        state.goOlder(); // nothing to go to
        // goOlder from the oldest release does nothing, so the raw stored 7 survives. It is never
        // silently rewritten to 2.
        QCOMPARE(state.window().storedReleaseIndex(app.id), 7);

        state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
        // goNewer starts from the clamped index 2, not the stored 7, so it stores 1. A successful
        // move also resets the notes source to automatic.
        state.goNewer();
        QCOMPARE(state.window().storedReleaseIndex(app.id), 1);
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::automatic);
        QVERIFY(state.canGoOlder());

        state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
        // selectRelease ignores indexes outside 0..2. Both 3 and -1 leave the stored index at 1
        // and do not touch the notes source.
        for (const int outOfRange : {3, -1}) {
            state.selectRelease(outOfRange);
            QCOMPARE(state.window().storedReleaseIndex(app.id), 1);
            QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::inlineHTML);
        }
        QSignalSpy indexes(&state.window(), &Castwarden::WindowState::releaseIndexesChanged);
        // Selecting the release already shown emits no releaseIndexesChanged, since the index does
        // not change, but it still resets the notes source.
        state.selectRelease(1); // the current one: the notes source resets, the index stays
        QCOMPARE(indexes.count(), 0);
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::automatic);

        state.goNewer();
        QCOMPARE(state.currentReleaseIndex(), 0);
        state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
        // At index 0 there is nothing newer. goNewer changes nothing, and the inline mode set just
        // before survives.
        state.goNewer(); // already the newest
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::inlineHTML);

        // A negative stored index clamps up to 0 when read, just as 7 clamped down to 2.
        StateSeeding::setReleaseIndex(state, app.id, -4);
        QCOMPARE(state.currentReleaseIndex(), 0);
    }

    // --- Loading --------------------------------------------------------------------------------------

    void selectingLoadsOnlyIdleApps() {
        // Each test owns its server, so request counts start at zero.
        CastwardenTest::TestHTTPServer server;
        CastwardenTest::Gate oneReply;
        // The gate holds the reply for one.xml until it is opened. This keeps the feed observably
        // in its loading state while selectApp is called again.
        serveWhenOpen(server, "/one.xml", appcastXML("One", 2), oneReply);
        server.serve("/broken.xml", "nope", "text/plain", 404);
        const TrackedApp one = makeApp("One", FeedCategory::myApps, server.url("/one.xml"));
        const TrackedApp broken = makeApp("Broken", FeedCategory::myApps, server.url("/broken.xml"));
        AppState state(AppState::EphemeralApps{{one, broken}});

        // Selecting an idle app starts a load. The server has not answered yet, so the state reads
        // as loading.
        state.selectApp(one);
        QVERIFY(state.currentLoadState().isLoading());
        state.selectApp(one); // finds loading: nothing new
        oneReply.open();
        // The load ends asynchronously after the gate opens, so the check uses the waiting macro.
        CW_TRY_VERIFY(state.currentLoadState().isLoaded());
        state.selectApp(one); // finds loaded: nothing new
        // Three selections produced one request. selectApp only starts a load for an app whose
        // state is idle.
        QCOMPARE(server.requestCount("GET", "/one.xml"), 1u);
        // A finished load leaves the release index at the newest entry, 0.
        QCOMPARE(state.window().storedReleaseIndex(one.id), 0);

        state.selectApp(broken);
        CW_TRY_VERIFY(state.currentLoadState().isFailed());
        // The failure text starts with the HTTP status. The whole message is printed if the check
        // fails.
        QVERIFY2(state.currentLoadState().failureMessage().startsWith(QStringLiteral("HTTP 404")),
                 qPrintable(state.currentLoadState().failureMessage()));
        state.selectApp(broken); // a failure is shown again, not retried
        // Still one request: a failed state is shown as it is when the app is selected again.
        QCOMPARE(server.requestCount("GET", "/broken.xml"), 1u);

        // A non-forced load retries a failure but leaves a loaded feed alone.
        QFuture<void> retry = state.loadFeed(broken.id, false);
        CW_TRY_VERIFY(retry.isFinished());
        CW_TRY_COMPARE(server.requestCount("GET", "/broken.xml"), 2u);
        state.loadFeed(one.id, false);
        // The same non-forced call on a loaded feed sends no request.
        QCOMPARE(server.requestCount("GET", "/one.xml"), 1u);
        // A load for an id no app has touches nothing.
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        // A forced load for an id that no app has changes no feed state, so no feedStatesChanged
        // is emitted.
        state.loadFeed(UUID::random(), true);
        QCOMPARE(feeds.count(), 0);
    }

    void reloadsResetTheReleaseIndexOnlyOnSuccess() {
        CastwardenTest::TestHTTPServer server;
        // The status is atomic because the route handler reads it on the server's side while the
        // test changes it between refreshes.
        std::atomic<int> status{200};
        server.route("GET", "/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            res.status = status.load();
            // Each reply is a six-item feed whose newest release carries version "6". The item
            // count does not depend on the status.
            res.set_content(appcastXML("Feed", 6), "application/xml");
        });
        const TrackedApp app = makeApp("Feed", FeedCategory::myApps, server.url("/feed.xml"));
        AppState state(AppState::EphemeralApps{{app}});
        // refreshSelected loads the app that the ephemeral constructor selected.
        state.refreshSelected();
        CW_TRY_VERIFY(state.currentLoadState().isLoaded());
        QCOMPARE(state.currentRelease()->version, std::optional<std::string>("6"));

        state.selectRelease(5);
        // A forced refresh switches to loading at once. Until the new result arrives there is no
        // current release, even though an older result existed.
        state.refreshSelected(); // forced: loading at once, no current release meanwhile
        QVERIFY(state.currentLoadState().isLoading());
        QVERIFY(!state.currentRelease());
        CW_TRY_VERIFY(state.currentLoadState().isLoaded());
        // After a successful reload, the index chosen before (5) is reset to 0, the newest
        // release.
        QCOMPARE(state.window().storedReleaseIndex(app.id), 0);

        state.selectRelease(5);
        status = 500;
        state.refreshSelected();
        CW_TRY_VERIFY(state.currentLoadState().isFailed());
        // A failed reload keeps the chosen index at 5. Only success resets it.
        QCOMPARE(state.window().storedReleaseIndex(app.id), 5);

        // With no selection, refreshSelected has no app to load and emits no feed-state change.
        AppState nothingSelected(AppState::EphemeralApps{});
        QSignalSpy feeds(&nothingSelected.library(), &Castwarden::LibrarySession::feedStatesChanged);
        nothingSelected.refreshSelected();
        QCOMPARE(feeds.count(), 0);
    }

    // --- Library editing ------------------------------------------------------------------------------

    void importMergesByTrimmedLowercasedURLSortsSavesAndSelects() {
        // The existing entry. Its path, short version and key should survive the merge; its URL is
        // the one the scan must match.
        TrackedApp tracked = makeApp("beta", m_server->url("/Beta/appcast.xml"));
        tracked.localAppPath = "/Applications/Beta.app";
        tracked.localShortVersion = "1.0";
        tracked.publicEDKey = "OLDKEY";
        const TrackedApp famous = makeApp("Aardvark", unserved("aardvark.xml"), FeedCategory::famous);
        // stateWith builds an AppState over the fixture's store, so saves reach a real file that
        // stored() can read back.
        auto state = stateWith({tracked, famous});
        const int savesBefore = state->library().storeSaveCount();

        // The scanned copy's URL is the same text upper-cased and padded with spaces and a
        // newline. Trimmed and lower-cased it equals the tracked URL, so it merges instead of
        // being added.
        TrackedApp scanned = makeApp(
            "Beta Scanned", "  " + QString::fromStdString(tracked.feedURL).toUpper().toStdString() + " \n",
            FeedCategory::famous);
        scanned.localAppPath = "/elsewhere/Beta.app";
        scanned.localBuildVersion = "77";
        scanned.bundleIdentifier = "com.example.beta";
        const TrackedApp alpha = makeApp("Alpha", m_server->url("/alpha.xml"));
        // A second Alpha whose URL differs only by a leading space and letter case. It merges into
        // the first Alpha from the same import rather than into anything stored.
        TrackedApp alphaAgain = makeApp("Alpha twin", " " + m_server->url("/ALPHA.XML"));
        alphaAgain.localShortVersion = "9.9";

        // The return value counts new entries only. Beta merged into an existing app and the two
        // Alphas became one, leaving 1.
        QCOMPARE(state->importApps({scanned, alpha, alphaAgain}), 1);

        // The famous Aardvark ends up after both My Apps entries, although its name sorts first.
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Alpha", "beta", "Aardvark"}));
        const TrackedApp& merged = state->apps()[1];
        QCOMPARE(merged.id, tracked.id);
        QCOMPARE(merged.feedURL, tracked.feedURL);
        // The stored My Apps category wins over the famous category on the incoming copy.
        QCOMPARE(merged.category, FeedCategory::myApps);
        QCOMPARE(merged.company, tracked.company);
        // Each incoming field is taken only where the stored app has none. Set values (path, short
        // version, key) stay; the build version and bundle id the tracked app lacked are filled in
        // from the scan.
        QCOMPARE(merged.localAppPath, tracked.localAppPath);                   // a known path stays
        QCOMPARE(merged.localShortVersion, std::optional<std::string>("1.0")); // incoming none keeps it
        QCOMPARE(merged.localBuildVersion, std::optional<std::string>("77"));
        QCOMPARE(merged.bundleIdentifier, std::optional<std::string>("com.example.beta"));
        QCOMPARE(merged.publicEDKey, std::optional<std::string>("OLDKEY"));
        QCOMPARE(state->apps()[0].id, alpha.id);
        QCOMPARE(state->apps()[0].localShortVersion,
                 std::optional<std::string>("9.9")); // second merged into first

        // The selection goes to the app that the first incoming entry merged into, here the
        // existing Beta. It does not go to the newly added Alpha.
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(tracked.id)); // first incoming merged into it
        // The whole import, merges and the addition together, is written with a single save.
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(names(stored()), names(state->apps()));
    }

    void importFilterSwitch_data() {
        // Enums travel as ints so the columns need no meta-type registration. They are cast back
        // after QFETCH.
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("expectedFilter");
        // Only this row changes the filter. A famous-only filter would hide the imported My Apps
        // app, so it switches to all. In the second row the filter stays on My Apps even though
        // the imported app is famous.
        QTest::newRow("famous filter, my app: switches to all")
            << int(CategoryFilter::famous) << int(FeedCategory::myApps) << int(CategoryFilter::all);
        QTest::newRow("my apps filter, famous app: filter stays")
            << int(CategoryFilter::myApps) << int(FeedCategory::famous) << int(CategoryFilter::myApps);
        QTest::newRow("famous filter, famous app: filter stays")
            << int(CategoryFilter::famous) << int(FeedCategory::famous) << int(CategoryFilter::famous);
    }

    void importFilterSwitch() {
        QFETCH(int, filter);
        QFETCH(int, category);
        QFETCH(int, expectedFilter);
        // The existing app's URL is unserved, so selecting it at start-up cannot disturb the count
        // of fetches.
        auto state = stateWith({makeApp("Existing", unserved("e.xml"))});
        state->window().setCategoryFilter(CategoryFilter(filter));
        // The path is not served. The test checks only the filter and the selection, not the load
        // outcome.
        const TrackedApp incoming = makeApp("New", m_server->url("/missing.xml"), FeedCategory(category));
        QCOMPARE(state->importApps({incoming}), 1);
        QCOMPARE(state->window().categoryFilter(), CategoryFilter(expectedFilter));
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(incoming.id));
    }

    void addNewAppGoesFirstSelectedAndLoadsOnce() {
        // serveFeed returns the URL of a one-release feed served by the fixture's server.
        const std::string url = serveFeed("/new.xml", {{"10", "", {}, {}, {}}});
        auto state = stateWith({makeApp("Alpha", unserved("a.xml")), makeApp("Beta", unserved("b.xml"))});
        const int savesBefore = state->library().storeSaveCount();
        const TrackedApp added = makeApp("Zulu", url);
        // A new app goes to the front of the list, not into sorted position. It is selected and
        // saved once.
        state->addOrUpdateApp(added);

        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Zulu", "Alpha", "Beta"}));
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(added.id));
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(stored().front().id, added.id);
        // Selecting a new app could start its own load next to the forced one. Waiting until all
        // work has settled and then finding one GET proves only one load ran.
        QVERIFY(waitLoaded(*state, added.id));
        // One fetch: selecting the new app does not start a load of its own besides the forced one.
        QVERIFY(workSettled(*state));
        QVERIFY(state->feedLoadState(added.id).isLoaded());
        QCOMPARE(m_server->requestCount("GET", "/new.xml"), std::size_t(1));
    }

    void updateLoadsOnlyWhenFeedURLTextChanged_data() {
        QTest::addColumn<QString>("newPath");
        QTest::addColumn<int>("expectedFetches");
        // The URL comparison for edits is exact text. A case-only change counts as a new URL and
        // forces a load, unlike import matching, which lower-cases.
        QTest::newRow("same URL: saved, no load") << QStringLiteral("/feed.xml") << 0;
        QTest::newRow("letter case only: forced load") << QStringLiteral("/FEED.xml") << 1;
    }

    void updateLoadsOnlyWhenFeedURLTextChanged() {
        QFETCH(QString, newPath);
        QFETCH(int, expectedFetches);
        // Both spellings are served, so whichever one a load requests, the sum below counts it.
        serveFeed("/feed.xml", {{"1", "", {}, {}, {}}});
        serveFeed("/FEED.xml", {{"1", "", {}, {}, {}}});
        TrackedApp app = makeApp("Mine", m_server->url("/feed.xml"));
        auto state = stateWith({makeApp("Other", unserved("o.xml")), app});
        const std::optional<UUID> selectionBefore = state->selectedAppID();
        const int savesBefore = state->library().storeSaveCount();

        app.name = "Mine Renamed";
        app.feedURL = m_server->url(newPath.toStdString());
        state->addOrUpdateApp(app);
        // An edit keeps the app in place, second after Other, and leaves the selection where it
        // was.
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Other", "Mine Renamed"}));
        QCOMPARE(state->selectedAppID(), selectionBefore);
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(stored()[1].name, std::string("Mine Renamed"));
        // When a load is expected, the test waits for it. When none is, it waits for all work to
        // settle before counting, so that a late fetch would still be caught.
        if (expectedFetches > 0)
            QVERIFY(waitLoaded(*state, app.id));
        else
            QVERIFY(workSettled(*state));
        QCOMPARE(m_server->requestCount("GET", "/feed.xml") + m_server->requestCount("GET", "/FEED.xml"),
                 std::size_t(expectedFetches));
    }

    void deleteSelectedChoosesNextSelection_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        // With no search, the next selection is the first visible app. Beta comes ahead of the
        // famous entry in the visible list, so Beta wins.
        QTest::newRow("first visible app") << QString() << QStringLiteral("Beta");
        // When the search hides everything, the first app of the library is selected instead, here
        // Famous.
        QTest::newRow("nothing visible: first of the library")
            << QStringLiteral("zzz") << QStringLiteral("Famous");
    }

    void deleteSelectedChoosesNextSelection() {
        QFETCH(QString, search);
        QFETCH(QString, expected);
        const TrackedApp famous = makeApp("Famous", unserved("f.xml"), FeedCategory::famous);
        const TrackedApp alpha = makeApp("Alpha", unserved("a.xml"));
        const TrackedApp beta = makeApp("Beta", unserved("b.xml"));
        auto state = stateWith({famous, alpha, beta});
        StateSeeding::setSelectedAppID(*state, alpha.id);
        // setSearchText runs the auto-jump, so Alpha is seeded again after it to make sure the
        // deleted app is the selected one.
        state->setSearchText(search);
        StateSeeding::setSelectedAppID(*state, alpha.id);
        const int savesBefore = state->library().storeSaveCount();

        state->deleteApp(alpha);
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Famous", "Beta"}));
        // Deleting the selected app always leaves some selection here, because two apps remain.
        QVERIFY(state->selectedApp());
        QCOMPARE(QString::fromStdString(state->selectedApp()->name), expected);
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        // The file written by the deletion matches the in-memory list.
        QCOMPARE(names(stored()), names(state->apps()));
    }

    void deleteUnselectedKeepsSelectionAndItsState() {
        const std::string url = serveFeed("/keep.xml", {{"1", "", {}, {}, {}}});
        const TrackedApp kept = makeApp("Kept", url);
        const TrackedApp other = makeApp("Other", m_server->url("/other.xml"));
        auto state = stateWith({kept, other});
        // The kept app is selected and loaded before the deletion, so its loaded state can be
        // checked afterwards.
        state->selectApp(kept);
        QVERIFY(waitLoaded(*state, kept.id));
        // A release index is seeded for the app about to be deleted. Reading it back as 0
        // afterwards shows that deletion drops its stored window state.
        StateSeeding::setReleaseIndex(*state, other.id, 3);
        state->deleteApp(other);
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(kept.id));
        // Deleting another app neither reselects nor reloads the selected one.
        QVERIFY(state->feedLoadState(kept.id).isLoaded());
        QCOMPARE(state->window().storedReleaseIndex(other.id), 0);
        QCOMPARE(stored().size(), std::size_t(1));
    }

    void restoreFamousDefaultsBanners() {
        // The real catalogue is used. The test relies on it having at least six entries, since it
        // deletes indexes 0, 2 and 5.
        const std::vector<TrackedApp>& catalogue = CastwardenKit::FamousFeedsCatalog::defaultFamousApps();
        auto state = stateWith(catalogue);
        StateSeeding::setSelectedAppID(*state,
                                       std::nullopt); // deletions below then start no load of the real feeds
        state->restoreFamousDefaults();
        // With every catalogue app present, restore adds nothing and says so in the banner.
        QCOMPARE(banner(*state), QStringLiteral("All famous feeds are already present."));
        QCOMPARE(state->apps().size(), catalogue.size());

        state->deleteApp(catalogue[0]);
        state->restoreFamousDefaults();
        // The count in the banner is the number of entries put back. One was deleted, so "1".
        QCOMPARE(banner(*state), QStringLiteral("Restored 1 famous feeds."));

        state->deleteApp(catalogue[2]);
        state->deleteApp(catalogue[5]);
        const int savesBefore = state->library().storeSaveCount();
        state->restoreFamousDefaults();
        QCOMPARE(banner(*state), QStringLiteral("Restored 2 famous feeds."));
        // Restoring two entries costs one save.
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        const std::size_t count = state->apps().size();
        QCOMPARE(count, catalogue.size());
        // Restored entries are appended at the end in catalogue order, 2 then 5, not put back at
        // their old positions.
        QCOMPARE(state->apps()[count - 2].id, catalogue[2].id);
        QCOMPARE(state->apps()[count - 1].id, catalogue[5].id);
        QCOMPARE(stored().size(), catalogue.size());
    }

    void aFailedSaveStaysOnScreenUntilTheNextOneWorks() {
        // One app, so the failing and the later working save can be told apart by counting two
        // entries in the file.
        auto state = stateWith({makeApp("Kept", unserved("k.xml"))});
        // The store's folder becomes a plain file: nothing can be written there.
        const QString folder = QFileInfo(storePath()).absolutePath();
        // The folder is replaced by a file of the same name. Any write under it fails, which
        // drives the save-error path.
        QVERIFY(QDir(folder).removeRecursively());
        writeFile(folder, "not a folder");

        state->addOrUpdateApp(makeApp("Added", unserved("a.xml")));
        QCOMPARE(state->apps().size(), std::size_t(2)); // the edit stays in memory
        // saveError is set and the library keeps the unsaved edit, so later saves can still write
        // it.
        QVERIFY(state->library().saveError());
        QCOMPARE(state->window().alerts().size(), std::size_t(1));
        const QString alert = state->window().alerts().front().text;
        QVERIFY2(alert.contains(storePath()), qPrintable(alert));
        QVERIFY2(alert.contains(*state->library().saveError()), qPrintable(alert));
        // The reason is a sentence of its own, ended once.
        const QString reason = *state->library().saveError();
        // The alert joins the reason and " Your changes" with exactly one full stop. A reason
        // already ending in '.' gets only a space. The check below rules out a doubled stop.
        QVERIFY2(alert.contains(reason.endsWith(QLatin1Char('.'))
                                    ? reason + QStringLiteral(" Your changes")
                                    : reason + QStringLiteral(". Your changes")),
                 qPrintable(alert));
        QVERIFY2(!alert.contains(QStringLiteral("..")), qPrintable(alert));
        // Waits past the time a status banner would last. The alert is still there, so save alerts
        // do not time out.
        QVERIFY(pastBannerLifetime(state->window()));
        QCOMPARE(state->window().alerts().size(), std::size_t(1)); // no time-out

        // The folder is restored. Any edit that saves afterwards should write the whole list,
        // including the edit that failed earlier.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        state->moveApp(state->apps().front(), FeedCategory::famous);
        // moveApp triggers a save. Its success clears both the error and the alert.
        QVERIFY(!state->library().saveError());
        QVERIFY(state->window().alerts().empty());
        QCOMPARE(stored().size(), std::size_t(2)); // both edits reached the file
    }

    // --- Live checks of the shown release -------------------------------------------------------------

    void linkCheckDoesNothingWithoutALoadedRelease() {
        // The feed path is absent on the server, so the load fails.
        const TrackedApp failing = makeApp("Failing", m_server->url("/absent.xml"));
        auto state = stateWith({failing});
        // Any start of a link check would emit verificationsChanged, so a count of zero proves
        // none began.
        QSignalSpy flag(&state->library(), &Castwarden::LibrarySession::verificationsChanged);
        state->verifyCurrentReleaseLinks(); // idle
        state->selectApp(failing);
        // waitLoaded returns false because the load ends in failure, not success.
        QVERIFY(!waitLoaded(*state, failing.id));
        state->verifyCurrentReleaseLinks(); // failed
        QCOMPARE(flag.count(), 0);
        QVERIFY(!state->library().isVerifyingLinks());
        QVERIFY(!state->window().statusBanner());
        QVERIFY(state->library().linkVerifications().empty());
    }

    void linkCheckBanners_data() {
        QTest::addColumn<QString>("enclosurePath");
        QTest::addColumn<int>("declaredLength");
        QTest::addColumn<QString>("expected");
        // The archive is 5000 bytes and the feed declares 5001. The sizes disagree, which gives
        // the mismatch banner.
        QTest::newRow("served size differs")
            << QStringLiteral("/archive.zip") << 5001
            << QStringLiteral("\u26A0\uFE0F Enclosure Content-Length mismatch detected!");
        QTest::newRow("reachable, sizes agree") << QStringLiteral("/archive.zip") << 5000
                                                << QStringLiteral("Live link check complete: HTTP 200.");
        // HEAD is refused with 405, so the check falls back to a ranged GET. The 206 reply with a
        // Content-Range total of 5000 agrees with the declared length.
        QTest::newRow("HEAD refused, ranged GET 206")
            << QStringLiteral("/ranged.zip") << 5000 << QStringLiteral("Live link check complete: HTTP 206.");
        // gone.zip has no route, so the enclosure is unreachable.
        QTest::newRow("enclosure missing on the server")
            << QStringLiteral("/gone.zip") << 5000
            << QStringLiteral("Live link check found unreachable URL.");
        // With no enclosure URL, the banner reports an unreachable URL, the same as for a missing
        // file.
        QTest::newRow("release without enclosure")
            << QString() << 0 << QStringLiteral("Live link check found unreachable URL.");
    }

    void linkCheckBanners() {
        QFETCH(QString, enclosurePath);
        QFETCH(int, declaredLength);
        QFETCH(QString, expected);
        // Each row registers all three routes. Only the enclosure the feed names is ever
        // requested.
        m_server->serve("/archive.zip", std::string(5000, 'x'), "application/zip");
        m_server->route("HEAD", "/ranged.zip",
                        [](const httplib::Request&, httplib::Response& response) { response.status = 405; });
        m_server->route("GET", "/ranged.zip", [](const httplib::Request&, httplib::Response& response) {
            response.status = 206;
            response.set_header("Content-Range", "bytes 0-0/5000");
            response.set_content("x", "application/zip");
        });
        // An empty path means the feed item carries no enclosure URL.
        const std::string enclosure =
            enclosurePath.isEmpty() ? std::string() : m_server->url(enclosurePath.toStdString());
        const TrackedApp app =
            makeApp("Linked", serveFeed("/linked.xml", {{"5", enclosure, declaredLength, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));

        // A check with nothing to ask of the network may end before the call returns; it still runs.
        bool sawRunning = false;
        // Connected before the call and guarded by the library as context object. A check with
        // nothing to fetch may run and end inside verifyCurrentReleaseLinks, so watching the
        // signal is the only way to see isVerifyingLinks go true.
        QObject::connect(&state->library(), &Castwarden::LibrarySession::verificationsChanged,
                         &state->library(),
                         [&] { sawRunning = sawRunning || state->library().isVerifyingLinks(); });
        state->verifyCurrentReleaseLinks();
        // The check finishes asynchronously when it uses the network, so the test waits for the
        // flag to drop.
        CW_TRY_VERIFY(!state->library().isVerifyingLinks());
        QVERIFY(sawRunning);
        QCOMPARE(banner(*state), expected);
        // The result is kept for the current release, not just shown in the banner.
        QVERIFY(state->currentLinkVerification());
    }

    void eddsaNothingToCheck_data() {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<bool>("appHasKey");
        QTest::addColumn<QString>("keyOverride");
        // Each row leaves one piece missing: no key from the app or the override; a
        // whitespace-only override; or no signature on the release. None of them can be checked.
        QTest::newRow("no key, no override") << true << false << QString();
        // A blank override is a non-null string, so it reaches the call as a value. It must count
        // as no key.
        QTest::newRow("no key, blank override") << true << false << QStringLiteral(" \n\t ");
        QTest::newRow("unsigned release, key given") << false << true << QStringLiteral("AAAA");
    }

    void eddsaNothingToCheck() {
        QFETCH(bool, isSigned);
        QFETCH(bool, appHasKey);
        QFETCH(QString, keyOverride);
        // A real signer produces a genuine signature and public key. The only thing absent in each
        // row is the piece the row leaves out.
        const Signer signer;
        TrackedApp app = makeApp(
            "Unsigned",
            serveFeed("/eddsa.xml",
                      {{"1",
                        m_server->url("/a.zip"),
                        3,
                        isSigned ? std::optional<std::string>(signer.signatureBase64("abc")) : std::nullopt,
                        {}}}));
        if (appHasKey)
            app.publicEDKey = signer.publicKeyBase64();
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        const int savesBefore = state->library().storeSaveCount();

        // A null QString maps to no override at all. An empty or blank one is passed as a value.
        state->verifyCurrentReleaseEdDSA(keyOverride.isNull() ? std::nullopt
                                                              : std::optional<QString>(keyOverride));
        QCOMPARE(banner(*state),
                 QStringLiteral("Provide a SUPublicEDKey to verify EdDSA cryptographically."));
        QVERIFY(!state->library().isVerifyingEdDSA());
        // Nothing is saved and the app's key is unchanged, so a failed or blank override is never
        // written to the app.
        QCOMPARE(state->library().storeSaveCount(), savesBefore);
        QCOMPARE(state->selectedApp()->publicEDKey, app.publicEDKey);
        // After all work settles, no EdDSA result exists. The check never ran in the background
        // either.
        QVERIFY(workSettled(*state));
        QVERIFY(state->library().eddsaResults().empty());
    }

    // --- Local drafts and hot reload ------------------------------------------------------------------

    void openDraftAddsSelectsLoadsAndWatches_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expectedName");
        // The folder name becomes the app's name with only its first letter capitalised: "MyApp"
        // gives "Myapp". A folder named Downloads gives a generic name instead.
        QTest::newRow("folder names the app") << QStringLiteral("MyApp") << QStringLiteral("Myapp (Draft)");
        QTest::newRow("Downloads folder")
            << QStringLiteral("Downloads") << QStringLiteral("App Feed (Draft)");
    }

    void openDraftAddsSelectsLoadsAndWatches() {
        QFETCH(QString, folder);
        QFETCH(QString, expectedName);
        const QString path = m_dir.filePath(folder + QStringLiteral("/appcast.xml"));
        writeFile(path, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        // The dashboard is set first to show that opening a draft switches the workspace to
        // preview.
        state->window().setWorkspaceMode(WorkspaceMode::dashboard);

        state->openLocalAppcastFile(QUrl::fromLocalFile(path));
        QCOMPARE(state->apps().size(), std::size_t(2));
        const std::optional<TrackedApp> draft = state->selectedApp();
        QVERIFY(draft);
        QCOMPARE(QString::fromStdString(draft->name), expectedName);
        QCOMPARE(draft->company, std::string("Local Draft"));
        QCOMPARE(draft->notes, std::string("Watching appcast.xml for live hot-reload on save."));
        QCOMPARE(draft->category, FeedCategory::myApps);
        // The draft's feed URL is the file URL of the opened path. Later tests rely on this to
        // recognise it as a local file.
        QCOMPARE(draft->feedURL, CastwardenKit::URL::fileURL(path.toStdString()).absoluteString);
        QCOMPARE(state->window().workspaceMode(), WorkspaceMode::preview);
        QCOMPARE(banner(*state), QStringLiteral("Opened local draft appcast.xml (auto-reloads on save)."));
        QVERIFY(state->isWatchingLocalFile());
        QVERIFY(state->localFileWatcher().isArmed());
        QVERIFY(waitLoaded(*state, draft->id));
        // The draft is saved to the store along with the existing app.
        QCOMPARE(stored().size(), std::size_t(2));
    }

    void openSameDraftTwiceIsOneEntry() {
        // A folder name with a space, to check path handling through file URLs.
        const QString path = m_dir.filePath(QStringLiteral("My Drafts/appcast.xml"));
        writeFile(path, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        state->openLocalAppcastFile(QUrl::fromLocalFile(path));
        const UUID draftID = *state->selectedAppID();
        QVERIFY(waitLoaded(*state, draftID));

        // The same file written another way, as a drop might deliver it.
        state->selectApp(state->apps().back());
        // The banner is cleared so the check below proves the second open set it again.
        StateSeeding::setStatusBanner(*state, std::nullopt);
        // The same file spelled with ".." and "." segments. It resolves to the draft already
        // present, so no second entry is made.
        const QString otherSpelling = m_dir.filePath(QStringLiteral("My Drafts/../My Drafts/./appcast.xml"));
        state->openLocalAppcastFile(QUrl::fromLocalFile(otherSpelling));
        QCOMPARE(state->apps().size(), std::size_t(2));
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(draftID));
        QCOMPARE(banner(*state), QStringLiteral("Opened local draft appcast.xml (auto-reloads on save)."));
        QVERIFY(state->localFileWatcher().isArmed());
        QVERIFY(waitLoaded(*state, draftID));
    }

    void openingADraftLoadsItOnce() {
        const QString path = m_dir.filePath(QStringLiteral("Once/appcast.xml"));
        writeFile(path, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        // Counts feed-state notifications in which an app is loading. Adding, selecting and arming
        // the watcher together must start just one load.
        int loadsStarted = 0;
        QObject::connect(&state->library(), &Castwarden::LibrarySession::feedStatesChanged, &state->library(),
                         [&](const std::vector<UUID>& appIDs) {
                             for (const UUID& id : appIDs)
                                 loadsStarted += state->feedLoadState(id).isLoading() ? 1 : 0;
                         });
        state->openLocalAppcastFile(QUrl::fromLocalFile(path));
        QVERIFY(waitLoaded(*state, *state->selectedAppID()));
        // Waiting for all work to settle before counting catches a second load that would start
        // after the first one ended.
        QVERIFY(workSettled(*state));
        QCOMPARE(loadsStarted, 1);
    }

    void watcherFollowsTheSelectedAppsLocalFile() {
        const QString draft = m_dir.filePath(QStringLiteral("appcast.xml"));
        writeFile(draft, appcastXML("Draft 1", 1));
        // The feed URL is a file URL to a draft on disk, which makes selecting it arm the watcher.
        const TrackedApp local = makeApp("Draft", FeedCategory::myApps,
                                         CastwardenKit::URL::fileURL(draft.toStdString()).absoluteString);
        const TrackedApp missing =
            makeApp("Missing", FeedCategory::myApps,
                    CastwardenKit::URL::fileURL(m_dir.filePath(QStringLiteral("missing.xml")).toStdString())
                        .absoluteString);
        const TrackedApp remote =
            makeApp("Remote", FeedCategory::myApps, "https://example.invalid/appcast.xml");
        AppState state(AppState::EphemeralApps{{remote, local, missing}});

        state.selectApp(local);
        QVERIFY(state.isWatchingLocalFile());
        QVERIFY(state.localFileWatcher().isArmed());
        // appcastXML's first argument is the channel title, which is how the test tells one
        // version of the file from the next.
        CW_TRY_COMPARE(channelTitle(state.currentLoadState()), QStringLiteral("Draft 1"));

        QSignalSpy banners(&state.window(), &Castwarden::WindowState::statusBannerChanged);
        // Rewriting the watched file triggers a reload and a banner naming the file.
        writeFile(draft, appcastXML("Draft 2", 2));
        CW_TRY_COMPARE(channelTitle(state.currentLoadState()), QStringLiteral("Draft 2"));
        CW_TRY_COMPARE(state.window().statusBanner(),
                       std::optional<QString>(QStringLiteral("Reloaded appcast.xml after file save.")));

        // A draft whose file is missing is not watched, and the window says why; its feed is a local
        // file all the same, which the live badge tells.
        state.selectApp(missing);
        // isWatchingLocalFile depends on the feed being a file URL, while isArmed needs the file
        // to exist. Here they differ.
        QVERIFY(state.isWatchingLocalFile());
        QVERIFY(!state.localFileWatcher().isArmed());
        QCOMPARE(state.window().statusBanner(),
                 std::optional<QString>(
                     QStringLiteral("Cannot watch missing.xml for changes: The file does not exist.")));

        // Selecting a remote feed clears the watched path completely.
        state.selectApp(remote);
        QVERIFY(!state.isWatchingLocalFile());
        QVERIFY(!state.localFileWatcher().filePath());

        // Once it is no longer selected, saving the draft reloads nothing.
        state.selectApp(remote);
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        // The draft is no longer selected, so this save must leave its stored result at "Draft 2".
        writeFile(draft, appcastXML("Draft 3", 3));
        QVERIFY(workSettled(state));
        QCOMPARE(channelTitle(state.feedLoadState(local.id)), QStringLiteral("Draft 2"));
    }

    void replacedDraftReloadsTwice() {
        const QString draft = m_dir.filePath(QStringLiteral("replaced.xml"));
        writeFile(draft, appcastXML("Before", 1));
        const TrackedApp local = makeApp("Replaced", FeedCategory::myApps,
                                         CastwardenKit::URL::fileURL(draft.toStdString()).absoluteString);
        AppState state(AppState::EphemeralApps{{local}});
        // Arms the watcher directly, without selecting the app or loading it first.
        state.updateLocalFileWatcher(local);
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);

        const QString temporary = draft + QStringLiteral(".tmp");
        writeFile(temporary, appcastXML("After", 2));
        // Writing a temp file and renaming it over the draft swaps the file object. The watcher
        // has to notice the swap and attach to the new file.
        QVERIFY(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(draft).constData()) ==
                0);
        // Two forced reloads: each marks loading and then stores its outcome.
        CW_TRY_VERIFY(feeds.count() >= 4);
        CW_TRY_COMPARE(channelTitle(state.feedLoadState(local.id)), QStringLiteral("After"));
        QCOMPARE(state.window().statusBanner(),
                 std::optional<QString>(QStringLiteral("Reloaded replaced.xml after file save.")));

        // And the new file object is watched.
        writeFile(draft, appcastXML("Edited again", 3));
        CW_TRY_COMPARE(channelTitle(state.feedLoadState(local.id)), QStringLiteral("Edited again"));
    }

    void editingTheFeedURLStopsWatchingTheOldDraft() {
        const QString draftPath = m_dir.filePath(QStringLiteral("Edited/appcast.xml"));
        writeFile(draftPath, appcast({{"1", "", {}, {}, {}}}));
        auto state = stateWith({makeApp("Web", unserved("w.xml"))});
        // Opening the draft selects it and arms the watcher on its path.
        state->openLocalAppcastFile(QUrl::fromLocalFile(draftPath));
        TrackedApp draft = *state->selectedApp();
        QVERIFY(waitLoaded(*state, draft.id));
        QVERIFY(state->isWatchingLocalFile());

        draft.feedURL = serveFeed("/moved.xml", {{"5", "", {}, {}, {}}});
        // Changing the draft's feed URL to a served one stops the watch and forces a load of the
        // new URL.
        state->addOrUpdateApp(draft);
        QVERIFY(!state->isWatchingLocalFile());
        QVERIFY(!state->localFileWatcher().filePath());
        QVERIFY(waitLoaded(*state, draft.id));
        // Clearing the banner means any "Reloaded" text afterwards could only come from the old
        // file's watcher.
        StateSeeding::setStatusBanner(*state, std::nullopt);

        // Saving the old draft reloads nothing and claims nothing.
        writeFile(draftPath, appcast({{"2", "", {}, {}, {}}}));
        QVERIFY(workSettled(*state));
        QVERIFY2(!banner(*state).startsWith(QStringLiteral("Reloaded")), qPrintable(banner(*state)));
        // One request to the new URL, and the release is still the server's version "5". Saving
        // the old file fed nothing into this app.
        QCOMPARE(m_server->requestCount("GET", "/moved.xml"), std::size_t(1));
        QCOMPARE(state->currentRelease()->version, std::optional<std::string>("5"));
    }

    void deletingWatchedDraftStopsItsReloads() {
        const QString draftPath = m_dir.filePath(QStringLiteral("Gone/appcast.xml"));
        writeFile(draftPath, appcast({{"1", "", {}, {}, {}}}));
        // web.xml is not served. The app exists only to receive the selection after the draft is
        // deleted.
        const TrackedApp web = makeApp("Web", m_server->url("/web.xml"));
        auto state = stateWith({web});
        state->openLocalAppcastFile(QUrl::fromLocalFile(draftPath));
        const std::optional<TrackedApp> draft = state->selectedApp();
        QVERIFY(draft);
        QVERIFY(waitLoaded(*state, draft->id));
        QVERIFY(state->localFileWatcher().isArmed());

        state->deleteApp(*draft);
        // Deleting the selected draft moves the selection to the only app left.
        QCOMPARE(state->selectedAppID(), std::optional<UUID>(web.id));
        QVERIFY(!state->localFileWatcher().isArmed());
        QVERIFY(!state->isWatchingLocalFile());

        writeFile(draftPath, appcast({{"2", "", {}, {}, {}}}));
        QVERIFY(workSettled(*state));
        QVERIFY2(!banner(*state).startsWith(QStringLiteral("Reloaded")), qPrintable(banner(*state)));
        // The deleted draft has no load state any more, so reading it gives idle rather than a
        // stale result.
        QVERIFY(state->feedLoadState(draft->id).isIdle());
    }
};

// QTEST_MAIN supplies main and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AppStateTest)
#include "AppStateTest.moc"
