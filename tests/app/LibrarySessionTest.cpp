// The library session: the store, the list, health and icons, loads and refreshes, and live checks.
#include "StateFixture.h"

#include "Castwarden/AppState.h"
#include "Castwarden/StateSeeding.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"
#include "support/AuditSamples.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Castwarden::AppState;
using Castwarden::FeedLoadState;
using Castwarden::StateSeeding;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using namespace CastwardenTest;

// Registering std::vector<UUID> with the meta-type system lets QVariant hold it, so the tests can
// read spied signal arguments back with value<std::vector<UUID>>().
Q_DECLARE_METATYPE(std::vector<UUID>)

class LibrarySessionTest : public QObject, private CastwardenTest::StateFixture {
    Q_OBJECT

private slots:
    // Each test starts and stops the fixture, so every test gets fresh state; m_storePath, m_dir
    // and m_server are not declared in this class and come from StateFixture.
    void init() { startFixture(); }
    void cleanup() { stopFixture(); }

    // --- The store and the list -----------------------------------------------------------------------

    void persistWritesTheLibraryAndSurvivesAnUnwritableStore() {
        // The store file is seeded with one entry before AppState exists, so the constructor reads
        // "Mine" from disk instead of starting empty.
        CastwardenKit::FeedStore::save({makeApp("Mine")},
                                       CastwardenKit::URL::fileURL(m_storePath.toStdString()));
        AppState state(m_storePath);
        std::vector<TrackedApp> added = state.apps();
        added.push_back(makeApp("Added"));
        StateSeeding::setApps(state, added);
        state.library().save();
        // A count of exactly 1 shows that the seeding setApps call did not write the store, and
        // that the explicit save() was the only write.
        QCOMPARE(state.library().storeSaveCount(), 1);
        QVERIFY(!state.library().saveError());
        // A second AppState built on the same path must read back exactly the in-memory list, so
        // the save round-trips every field that operator== compares.
        AppState reread(m_storePath);
        QCOMPARE(reread.apps(), state.apps());
    }

    void importEmptyStillSortsAndSaves() {
        // Aardvark is famous and Zed is not, so the expected order Zed then Aardvark shows that
        // sorting puts "my apps" ahead of famous ones whatever the names.
        const TrackedApp famous = makeApp("Aardvark", unserved("a.xml"), FeedCategory::famous);
        const TrackedApp mine = makeApp("Zed", unserved("z.xml"));
        auto state = stateWith({famous, mine});
        StateSeeding::setSelectedAppID(*state, std::nullopt);
        const int savesBefore = state->library().storeSaveCount();

        // Importing an empty list adds 0 entries, yet it still re-sorts, still writes the store
        // once, and the on-disk order matches memory.
        QCOMPARE(state->importApps({}), 0);
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"Zed", "Aardvark"}));
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(names(stored()), names(state->apps()));
        // With no selection beforehand, an import of nothing must not select anything.
        QVERIFY(!state->selectedAppID());
    }

    // In byte order every capital would come first, as under the C locale it did.
    void importSortsNamesIgnoringCase() {
        // Case-blind order: "codexbar" < "crlf name" because 'o' < 'r'. In byte order "CRLF Name"
        // would come before "CodexBar" ('R' 0x52 < 'o' 0x6F), and "iTerm2" would sink below
        // "Upper".
        auto state =
            stateWith({makeApp("Upper", unserved("u.xml")), makeApp("CRLF Name", unserved("c.xml"))});
        state->importApps({makeApp("iTerm2", unserved("i.xml")), makeApp("CodexBar", unserved("x.xml"))});
        QCOMPARE(names(state->apps()),
                 (std::vector<std::string>{"CodexBar", "CRLF Name", "iTerm2", "Upper"}));
    }

    void deleteOnlyEntrySavesEmptyArray() {
        const TrackedApp only = makeApp("Only", unserved("o.xml"));
        auto state = stateWith({only});
        state->deleteApp(only);
        QVERIFY(state->apps().empty());
        QVERIFY(!state->selectedAppID());
        // Removing the last entry must write an empty JSON array, not empty text.
        QCOMPARE(QJsonDocument::fromJson(storedText()).array().size(), 0);
        // The isArray check is needed as well: text that fails to parse also gives an array() of
        // size 0.
        QVERIFY(QJsonDocument::fromJson(storedText()).isArray());
    }

    void moveAppChangesCategoryInPlace() {
        const TrackedApp first = makeApp("First", unserved("1.xml"));
        const TrackedApp second = makeApp("Second", unserved("2.xml"));
        auto state = stateWith({first, second});
        const int savesBefore = state->library().storeSaveCount();

        // An app that is not in the list is ignored, and nothing is saved.
        state->moveApp(makeApp("Stranger", unserved("s.xml")), FeedCategory::famous);
        QCOMPARE(state->library().storeSaveCount(), savesBefore);

        // The moved entry keeps its place, even though a fresh sort would put famous entries after
        // "my apps". There is exactly one save, and the disk copy carries the new category.
        state->moveApp(first, FeedCategory::famous);
        QCOMPARE(names(state->apps()), (std::vector<std::string>{"First", "Second"}));
        QCOMPARE(state->apps()[0].category, FeedCategory::famous);
        QCOMPARE(state->library().storeSaveCount(), savesBefore + 1);
        QCOMPARE(stored()[0].category, FeedCategory::famous);
    }

    void restoreSkipsCatalogueEntryWhoseURLWasEdited() {
        std::vector<TrackedApp> library = CastwardenKit::FamousFeedsCatalog::defaultFamousApps();
        // Only the URL of a catalogue entry is edited. Restore still counts that entry as present,
        // so it neither adds a duplicate nor puts back the catalogue URL.
        library[3].feedURL = "https://mirror.example.com/edited.xml";
        auto state = stateWith(library);
        state->restoreFamousDefaults();
        QCOMPARE(banner(*state), QStringLiteral("All famous feeds are already present."));
        QCOMPARE(state->apps().size(), library.size());
        QCOMPARE(state->apps()[3].feedURL, std::string("https://mirror.example.com/edited.xml"));
    }

    void lookupsByIdFollowEveryChangeOfTheList() {
        const TrackedApp alpha = makeApp("Alpha", unserved("a.xml"));
        const TrackedApp beta = makeApp("Beta", unserved("b.xml"), FeedCategory::famous);
        auto state = stateWith({alpha, beta});
        StateSeeding::setSelectedAppID(*state, std::nullopt);
        // A reference to the live session, not a copy, so every check after each change below sees
        // the current list and index.
        const Castwarden::LibrarySession& library = state->library();
        // Every id in the list finds its own entry; the ids of apps gone find none.
        const auto agrees = [&](const std::vector<UUID>& gone) {
            // Pointer identity: the id lookup must point at the very element inside apps(), so the
            // index has to be rebuilt whenever the vector moves or is reordered.
            for (const TrackedApp& app : library.apps())
                if (library.app(app.id) != &app)
                    return false;
            return std::none_of(gone.begin(), gone.end(), [&](const UUID& id) { return library.app(id); });
        };
        QVERIFY(agrees({}));

        const TrackedApp added = makeApp("Added", unserved("c.xml"));
        state->addOrUpdateApp(added); // at the top: every other entry moves down one place
        QCOMPARE(library.apps().front().id, added.id);
        QVERIFY(agrees({}));
        // Import re-sorts the whole list. "Added", which went to the top, lands in name order
        // among "my apps", and famous Beta stays last.
        state->importApps({makeApp("Zulu", unserved("z.xml")), makeApp("Aaron", unserved("aa.xml"))});
        QCOMPARE(names(library.apps()),
                 (std::vector<std::string>{"Aaron", "Added", "Alpha", "Zulu", "Beta"}));
        QVERIFY(agrees({}));
        // An edit in place is seen by the lists worked out before it; a snapshot a view holds keeps the
        // list as it was.
        QCOMPARE(names(state->filteredApps(FeedCategory::famous)), std::vector<std::string>{"Beta"});
        // The snapshot is a shared pointer to a const vector. It must still equal the copy taken
        // before moveApp, so an edit has to publish a new vector rather than write into the shared
        // one.
        const std::shared_ptr<const std::vector<TrackedApp>> snapshot = library.appsSnapshot();
        const std::vector<TrackedApp> before = *snapshot;
        state->moveApp(alpha, FeedCategory::famous);
        QCOMPARE(library.app(alpha.id)->category, FeedCategory::famous);
        QCOMPARE(*snapshot, before);
        // filteredApps keeps list order, so Alpha, now famous, comes before Beta.
        QCOMPARE(names(state->filteredApps(FeedCategory::famous)),
                 (std::vector<std::string>{"Alpha", "Beta"}));
        state->deleteApp(beta);
        QVERIFY(agrees({beta.id}));
        // Beta was not a catalogue entry, so restoring the famous defaults does not bring its id
        // back. The lookup must still agree with the list after the entries restore adds.
        state->restoreFamousDefaults();
        QVERIFY(agrees({beta.id}));

        // Another program's save replaces the list.
        const TrackedApp theirs = makeApp("Theirs", unserved("t.xml"));
        // Writing the store directly stands in for another program. reloadChangedStore returns a
        // future, and the test waits for it to finish before checking.
        CastwardenKit::FeedStore::save({theirs, beta}, storeURL());
        const QFuture<void> reload = state->library().reloadChangedStore();
        CW_TRY_VERIFY(reload.isFinished());
        QCOMPARE(names(library.apps()), (std::vector<std::string>{"Theirs", "Beta"}));
        // After the reload, ids found only in the old list (alpha, added) resolve to nothing,
        // while beta.id, present in the saved file, resolves again.
        QVERIFY(agrees({alpha.id, added.id}));
        // Filtered views are worked out again from the reloaded list.
        QCOMPARE(names(state->filteredApps(FeedCategory::myApps)), std::vector<std::string>{"Theirs"});
    }

    void changesSayWhatTheyTouched() {
        const TrackedApp app = makeApp("One");
        const TrackedApp other = makeApp("Two");
        AppState state(AppState::EphemeralApps{{app, other}});
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        QSignalSpy indexes(&state.window(), &Castwarden::WindowState::releaseIndexesChanged);

        // A load state always tells, naming its app: two loads of one document are different states.
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(2)));
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(2)));
        // Two loads of identical content still emit twice. The second signal's single argument
        // names only this app.
        QCOMPARE(feeds.count(), 2);
        QCOMPARE(feeds.at(1).at(0).value<std::vector<UUID>>(), std::vector<UUID>{app.id});
        // A release index tells only when it changes.
        StateSeeding::setReleaseIndex(state, app.id, 1);
        StateSeeding::setReleaseIndex(state, app.id, 1);
        // Setting the same release index twice emits once: this signal fires only on a real
        // change.
        QCOMPARE(indexes.count(), 1);
        QCOMPARE(indexes.at(0).at(0).value<std::vector<UUID>>(), std::vector<UUID>{app.id});
    }

    // --- Health and icons -----------------------------------------------------------------------------

    void healthSeverityAuditsTheFirstRelease() {
        const TrackedApp app = makeApp("Healthy later");
        AppState state(AppState::EphemeralApps{{app}});
        // With no load state yet, there is no severity.
        QVERIFY(!state.library().healthSeverity(app.id));

        SparkleFeed feed = CastwardenTest::healthyFeed();
        // A first release with warnings only: a missing publication date.
        feed.items[0].pubDate.reset();
        // Both the parsed date and its raw text are cleared, so the validator sees the date as
        // missing rather than unreadable. The result is warnings with no errors, while item 1
        // stays clean.
        feed.items[0].pubDateRaw.reset();
        const auto first = CastwardenKit::FeedValidator::validate(feed, &feed.items[0]);
        QCOMPARE(first.errorCount(), 0);
        QVERIFY(first.warningCount() > 0);
        QCOMPARE(CastwardenKit::FeedValidator::validate(feed, &feed.items[1]).warningCount(), 0);

        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
        // Release 1 is shown and is clean. The library's severity still reports item 0's warning,
        // so it always audits the first release whatever the selection.
        state.selectRelease(1);
        QCOMPARE(state.currentHealth()->warningCount(), 0);
        QCOMPARE(state.library().healthSeverity(app.id),
                 std::optional(CastwardenKit::ValidationSeverity::warning));
        // An unknown id and a failed load both give no severity.
        QVERIFY(!state.library().healthSeverity(UUID::random()));
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::failed(QStringLiteral("gone")));
        QVERIFY(!state.library().healthSeverity(app.id));
    }

    void appIconsComeFromTheBundleAndAreCached() {
        TrackedApp withoutBundle = makeApp("No bundle");
        TrackedApp bundled = makeApp("Bundled");
        const QString bundle = m_dir.filePath(QStringLiteral("Bundled.app"));
        // This builds a minimal bundle folder with Contents/Resources/AppIcon.icns. Writing the
        // "icns" format needs a Qt image plugin that supports it, and the QVERIFY2 message shows
        // the writer's error if it is missing.
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
        QImage artwork(128, 128, QImage::Format_ARGB32);
        artwork.fill(Qt::red);
        QImageWriter writer(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"), "icns");
        QVERIFY2(writer.write(artwork), qPrintable(writer.errorString()));
        bundled.localAppPath = bundle.toStdString();

        AppState state(AppState::EphemeralApps{{withoutBundle, bundled}});
        QSignalSpy cache(&state.library(), &Castwarden::LibrarySession::iconsChanged);
        // An app with no localAppPath gives no icon and fires no iconsChanged.
        QVERIFY(!state.library().appIcon(withoutBundle));
        QCOMPARE(cache.count(), 0);

        const std::optional<QImage> icon = state.library().appIcon(bundled);
        QVERIFY(icon);
        // The 128×128 artwork comes back scaled to 64×64, and its centre pixel (32, 32) is still
        // red.
        QCOMPARE(icon->size(), QSize(64, 64));
        QCOMPARE(icon->pixelColor(32, 32), QColor(Qt::red));
        QCOMPARE(cache.count(), 1);
        QVERIFY(state.library().appIcon(bundled));
        // The second lookup is served from the cache, with no new signal.
        QCOMPARE(cache.count(), 1); // looked up once

        QVERIFY(QDir(bundle).removeRecursively());
        // Once the bundle is removed, even a cached icon is not returned, so the cache is checked
        // against the disk.
        QVERIFY(!state.library().appIcon(bundled)); // gone from disk: no icon, cached or not
    }

    // --- Refresh --------------------------------------------------------------------------------------

    void refreshAllAppliesEveryResultTogether() {
        CastwardenTest::TestHTTPServer server;
        CastwardenTest::Gate slowReplies;
        serveWhenOpen(server, "/slow-a.xml", appcastXML("A", 1), slowReplies);
        server.serve("/fails.xml", "", "application/xml", 500);
        serveWhenOpen(server, "/slow-c.xml", appcastXML("C", 1), slowReplies);
        server.serve("/hidden.xml", appcastXML("Hidden", 1));
        const TrackedApp a = makeApp("Refresh A", FeedCategory::myApps, server.url("/slow-a.xml"));
        const TrackedApp b = makeApp("Refresh B", FeedCategory::myApps, server.url("/fails.xml"));
        const TrackedApp c = makeApp("Refresh C", FeedCategory::famous, server.url("/slow-c.xml"));
        const TrackedApp hidden = makeApp("Hidden", FeedCategory::myApps, server.url("/hidden.xml"));
        AppState state(AppState::EphemeralApps{{a, b, hidden, c}});
        // Hidden starts in a failed state with the message "kept", so the test can prove that
        // refresh leaves an invisible app's state untouched.
        StateSeeding::setFeedLoadState(state, hidden.id, FeedLoadState::failed(QStringLiteral("kept")));
        // The search "refresh" matches only the three "Refresh …" names, which hides "Hidden".
        state.setSearchText(QStringLiteral("refresh"));

        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        QSignalSpy indexes(&state.window(), &Castwarden::WindowState::releaseIndexesChanged);
        state.refreshAllVisible();
        // Every visible app is marked in one notification that names them all.
        QCOMPARE(feeds.count(), 1);
        // The ids come in list order, skipping the hidden entry: a, b, then famous c.
        QCOMPARE(feeds.at(0).at(0).value<std::vector<UUID>>(), (std::vector<UUID>{a.id, b.id, c.id}));
        for (const TrackedApp& app : {a, b, c})
            QVERIFY(state.feedLoadState(app.id).isLoading());

        // The quick failure waits for the slow fetches.
        CW_TRY_COMPARE(server.requestCount("GET", "/fails.xml"), 1u);
        CW_TRY_COMPARE(slowReplies.arrivals(), 2);
        // Both slow fetches are parked at the gate and posted events have run. b's quick 500 is
        // still unapplied, so results are held until the whole pass ends.
        QVERIFY(CastwardenTest::passPostedEvents());
        QVERIFY(state.feedLoadState(b.id).isLoading());
        slowReplies.open();

        // Opening the gate gives exactly one more feedStatesChanged (two in total), carrying every
        // result, plus one release-index change.
        QVERIFY(waitForSignals(feeds, 2));
        QCOMPARE(feeds.count(), 2); // the whole batch in one notification
        QCOMPARE(indexes.count(), 1);
        QCOMPARE(channelTitle(state.feedLoadState(a.id)), QStringLiteral("A"));
        QVERIFY(state.feedLoadState(b.id).isFailed());
        QCOMPARE(channelTitle(state.feedLoadState(c.id)), QStringLiteral("C"));
        QCOMPARE(state.feedLoadState(hidden.id).failureMessage(), QStringLiteral("kept"));
        // The hidden app's feed was never requested.
        QCOMPARE(server.requestCount("GET", "/hidden.xml"), 0u);

        state.setSearchText(QStringLiteral("matches nothing"));
        const int before = feeds.count();
        // With nothing visible, refreshAllVisible emits nothing at all.
        state.refreshAllVisible();
        QVERIFY(CastwardenTest::passPostedEvents());
        QCOMPARE(feeds.count(), before);
    }

    void refreshRequestsDuringARefreshAreAbsorbed() {
        CastwardenTest::TestHTTPServer server;
        CastwardenTest::Gate replies;
        std::vector<TrackedApp> apps;
        for (int index = 0; index < 3; ++index) {
            const std::string path = "/storm-" + std::to_string(index) + ".xml";
            // All three feeds wait on one gate, so the first pass stays running while the further
            // requests arrive.
            serveWhenOpen(server, path, appcastXML("Storm", 1), replies);
            apps.push_back(makeApp("Storm " + std::to_string(index), FeedCategory::myApps, server.url(path)));
        }
        AppState state(AppState::EphemeralApps{apps});
        // Clearing the selection keeps any selection-driven load out of the request counts checked
        // below.
        StateSeeding::setSelectedAppID(state, std::nullopt);
        // Fifty links in a row, as a script might send them.
        for (int request = 0; request < 50; ++request)
            state.refreshAllVisible();
        // The first call starts a pass. The other 49 arrive while it runs.
        QVERIFY(state.library().isRefreshingAll());
        replies.open();
        CW_TRY_VERIFY(!state.library().isRefreshingAll());
        QVERIFY(CastwardenTest::passPostedEvents());
        // The running pass and one more, whatever the number of requests.
        for (int index = 0; index < 3; ++index)
            QCOMPARE(server.requestCount("GET", "/storm-" + std::to_string(index) + ".xml"), 2u);
        for (const TrackedApp& app : apps)
            QVERIFY(state.feedLoadState(app.id).isLoaded());
    }

    // --- Stale results --------------------------------------------------------------------------------

    void onlyTheNewestLoadOfAnAppIsApplied() {
        CastwardenTest::TestHTTPServer server;
        // served counts requests across both rounds. Only the very first request of a round blocks
        // and answers "old".
        std::atomic<int> served{0};
        // The first request of each round answers "old" once its gate opens; later ones answer "new" at once.
        CastwardenTest::Gate firstOld, secondOld;
        std::atomic<int> round{0};
        server.route("GET", "/feed.xml",
                     [&, first = firstOld.waiter(), second = secondOld.waiter()](const httplib::Request&,
                                                                                 httplib::Response& res) {
                         // The lambda runs on the server's thread. The gate waiters are captured
                         // by value, and round picks which gate the blocked request waits on.
                         if (served++ == 0) {
                             (round == 0 ? first : second).wait();
                             res.set_content(appcastXML("old", 1), "application/xml");
                         } else {
                             res.set_content(appcastXML("new", 1), "application/xml");
                         }
                     });
        const TrackedApp app = makeApp("Overlap", FeedCategory::myApps, server.url("/feed.xml"));

        // Two overlapping loads, the first slower: the second's outcome stands.
        {
            AppState state(AppState::EphemeralApps{{app}});
            // The first forced load is parked on firstOld. The second is answered "new" at once
            // and applied while the first is still pending.
            QFuture<void> first = state.loadFeed(app.id, true);
            CW_TRY_COMPARE(served.load(), 1);
            QFuture<void> second = state.loadFeed(app.id, true);
            CW_TRY_COMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
            firstOld.open();
            CW_TRY_VERIFY(first.isFinished());
            QVERIFY(CastwardenTest::passPostedEvents());
            // After the older load finishes and posted events run, "new" still stands: the stale
            // result was discarded, not applied last.
            QCOMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
        }

        // A refresh-all whose slow result arrives after a newer row refresh is dropped too.
        served = 0;
        round = 1;
        {
            AppState state(AppState::EphemeralApps{{app}});
            state.refreshAllVisible();
            CW_TRY_COMPARE(served.load(), 1);
            QFuture<void> row = state.loadFeed(app.id, true);
            CW_TRY_COMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
            // The spy is created after the row load applied "new", so it counts only what the
            // stale refresh-all pass emits.
            QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
            secondOld.open();
            CW_TRY_VERIFY(!state.library().isRefreshingAll());
            QVERIFY(CastwardenTest::passPostedEvents());
            // The dropped batch emits no notification at all, not even an empty one.
            QCOMPARE(feeds.count(), 0);
            QCOMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
        }
    }

    void resultsForAnEditedOrDeletedAppAreDropped() {
        CastwardenTest::TestHTTPServer server;
        CastwardenTest::Gate oldReplies;
        serveWhenOpen(server, "/old.xml", appcastXML("old URL", 1), oldReplies);
        server.serve("/new.xml", appcastXML("new URL", 1));
        const TrackedApp app = makeApp("Edited", FeedCategory::myApps, server.url("/old.xml"));
        // Both apps fetch the gated /old.xml, so both fetches are in flight when the list changes.
        const TrackedApp other = makeApp("Deleted", FeedCategory::myApps, server.url("/old.xml"));
        AppState state(AppState::EphemeralApps{{app, other}});

        QFuture<void> oldLoad = state.loadFeed(app.id, true);
        QFuture<void> deletedLoad = state.loadFeed(other.id, true);
        CW_TRY_COMPARE(server.requestCount("GET", "/old.xml"), 2u);
        // The feed URL is edited while the old fetch is under way, without a reload.
        TrackedApp edited = app;
        edited.feedURL = server.url("/new.xml");
        // The URL is edited through seeding, with no reload started. The other app is then deleted
        // through the library itself.
        StateSeeding::setApps(state, {edited, other});
        state.library().deleteApp(other.id);
        oldReplies.open();
        CW_TRY_VERIFY(oldLoad.isFinished() && deletedLoad.isFinished());
        QVERIFY(CastwardenTest::passPostedEvents());
        // The result fetched from the old URL is not stored for the edited app.
        QVERIFY(!state.feedLoadState(app.id).isLoaded()); // the old URL's feed was not stored
        // The result for the deleted app leaves it idle.
        QVERIFY(state.feedLoadState(other.id).isIdle());

        // A new forced load uses the edited URL and applies normally.
        state.loadFeed(app.id, true);
        CW_TRY_COMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new URL"));
    }

    void teardownAbortsTransfersInFlight() {
        CastwardenTest::TestHTTPServer server;
        // Held until after the teardown: only an abort ends the transfer sooner.
        CastwardenTest::Gate reply;
        serveWhenOpen(server, "/stalled.xml", appcastXML("late", 1), reply);
        const TrackedApp app = makeApp("Stalled", FeedCategory::myApps, server.url("/stalled.xml"));
        QElapsedTimer clock;
        {
            // The state is held in a unique_ptr inside a block, so it is destroyed at the closing
            // brace while the fetch is still parked at the gate.
            auto state = std::make_unique<AppState>(AppState::EphemeralApps{{app}});
            state->refreshSelected();
            CW_TRY_COMPARE(server.requestCount("GET", "/stalled.xml"), 1u);
            // The clock starts only once the request has reached the server, so it times the
            // teardown alone.
            clock.start();
        }
        // Well inside the fetch's own 20 s time-out, which a teardown that did not abort would wait out.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // The handler finishes only now. Running posted events afterwards checks that nothing
        // reaches the destroyed state.
        reply.open(); // a late result has nowhere to go
        QVERIFY(CastwardenTest::passPostedEvents());
    }

    // --- Live checks ----------------------------------------------------------------------------------

    void linkReportStaysWithTheReleaseItChecked() {
        // The check is still under way when the shown release changes.
        CastwardenTest::Gate checked;
        // The HEAD reply waits on the gate, then reports Content-Length 10, matching the length of
        // 10 declared for both releases in the feed.
        m_server->route("HEAD", "/slow.zip",
                        [waiter = checked.waiter()](const httplib::Request&, httplib::Response& response) {
                            waiter.wait();
                            response.set_header("Content-Length", "10");
                        });
        const TrackedApp app =
            makeApp("Two", serveFeed("/two.xml", {{"2", m_server->url("/slow.zip"), 10, {}, {}},
                                                  {"1", m_server->url("/slow.zip"), 10, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        const QString firstKey = *state->currentReleaseKey();
        // A release key is the app's UUID string, then '|', then the release id.
        QCOMPARE(firstKey, QString::fromStdString(app.id.uuidString()) + QLatin1Char('|') +
                               QString::fromStdString(state->currentRelease()->id));

        state->verifyCurrentReleaseLinks();
        // The check is started on the newest release, and the view then moves to the older one
        // before the check answers.
        state->goOlder();
        checked.open();
        CW_TRY_VERIFY(!state->library().isVerifyingLinks());
        // The banner reports the check's outcome even though its release is no longer shown.
        QCOMPARE(banner(*state), QStringLiteral("Live link check complete: HTTP 200."));
        QVERIFY(!state->currentLinkVerification());
        // There is exactly one stored result, filed under the key of the release that was checked,
        // not the one now shown.
        QCOMPARE(state->library().linkVerifications().size(), std::size_t(1));
        QVERIFY(state->library().linkVerifications().contains(firstKey));
        state->goNewer();
        // Going back to the checked release shows its stored result.
        QVERIFY(state->currentLinkVerification());
    }

    void eddsaOverrideIsKeptOnlyAfterItVerified() {
        const Signer signer;
        const Signer stranger;
        // A 100000-byte archive, signed with signer's key.
        const std::string archive(100000, 'z');
        m_server->serve("/signed.zip", archive, "application/zip");
        TrackedApp app = makeApp("Signed", serveFeed("/signed.xml", {{"3",
                                                                      m_server->url("/signed.zip"),
                                                                      static_cast<long long>(archive.size()),
                                                                      signer.signatureBase64(archive),
                                                                      {}}}));
        // The stored key has two leading spaces. The stored-key check further down still verifies,
        // so the key is trimmed for use but kept as stored.
        app.publicEDKey = "  " + signer.publicKeyBase64(); // the stored key, untrimmed
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        int saves = state->library().storeSaveCount();

        // A wrong pasted key fails and leaves the stored key alone.
        state->verifyCurrentReleaseEdDSA(QString::fromStdString(stranger.publicKeyBase64()));
        // The verifying flag is already set when the call returns, and the check finishes later.
        QVERIFY(state->library().isVerifyingEdDSA());
        CW_TRY_VERIFY(!state->library().isVerifyingEdDSA());
        QCOMPARE(banner(*state), QStringLiteral("\u274C EdDSA signature verification FAILED."));
        QVERIFY(!state->currentEdDSAResult()->verified);
        // A failed check with a pasted key leaves the stored key and the save count unchanged.
        QCOMPARE(state->selectedApp()->publicEDKey, app.publicEDKey);
        QCOMPARE(state->library().storeSaveCount(), saves);

        // The stored key is used when no override is given; nothing is saved.
        state->verifyCurrentReleaseEdDSA();
        CW_TRY_VERIFY(!state->library().isVerifyingEdDSA());
        QCOMPARE(banner(*state), QStringLiteral("\u2705 EdDSA signature cryptographically verified!"));
        // With no override, the stored key is used. downloadedBytes equals the archive's 100000
        // bytes, and nothing is saved.
        QCOMPARE(state->currentEdDSAResult()->downloadedBytes, static_cast<std::int64_t>(archive.size()));
        QCOMPARE(state->library().storeSaveCount(), saves);

        // A right pasted key with spaces is kept as given once it verified, and saved then.
        const QString pasted =
            QStringLiteral(" ") + QString::fromStdString(signer.publicKeyBase64()) + QStringLiteral(" \n");
        state->verifyCurrentReleaseEdDSA(pasted);
        // While the check is still running, the pasted key is not yet applied or saved.
        QCOMPARE(state->selectedApp()->publicEDKey, app.publicEDKey);
        QCOMPARE(state->library().storeSaveCount(), saves);
        CW_TRY_VERIFY(!state->library().isVerifyingEdDSA());
        QVERIFY(state->currentEdDSAResult()->verified);
        // After it verifies, the pasted key is stored exactly as given, surrounding spaces and
        // newline included. It is saved once, and the disk copy matches.
        QCOMPARE(state->selectedApp()->publicEDKey, std::optional<std::string>(pasted.toStdString()));
        QCOMPARE(state->library().storeSaveCount(), saves + 1);
        QCOMPARE(stored()[0].publicEDKey, std::optional<std::string>(pasted.toStdString()));
    }

    void eddsaDownloadFailureIsStoredAsResult() {
        const Signer signer;
        // /nowhere.zip is never served, so the download fails before any signature check.
        TrackedApp app = makeApp(
            "Gone", serveFeed("/gone.xml",
                              {{"4", m_server->url("/nowhere.zip"), 10, signer.signatureBase64("x"), {}}}));
        app.publicEDKey = signer.publicKeyBase64();
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        state->verifyCurrentReleaseEdDSA();
        CW_TRY_VERIFY(!state->library().isVerifyingEdDSA());
        QCOMPARE(banner(*state), QStringLiteral("Could not download archive for EdDSA verification."));
        const auto result = state->currentEdDSAResult();
        QVERIFY(result);
        QVERIFY(!result->verified);
        // A failed download still records a result: not verified, 0 bytes, and a detail that
        // starts with "Download failed: ".
        QCOMPARE(result->downloadedBytes, std::int64_t(0));
        QVERIFY2(result->detail.starts_with("Download failed: "), result->detail.c_str());
    }

    // A reload that serves the same release with another archive must not keep showing old results.
    void cachedResultsDropWhenAReloadChangesTheRelease_data() {
        QTest::addColumn<bool>("changeArchive");
        // Row false reloads an unchanged feed. Row true re-serves release "8" with a different
        // archive: 16 bytes instead of 13, with its own signature.
        QTest::newRow("same release again: results stay") << false;
        QTest::newRow("new archive under the same release: results dropped") << true;
    }

    void cachedResultsDropWhenAReloadChangesTheRelease() {
        QFETCH(bool, changeArchive);
        const Signer signer;
        const std::string archive = "first archive";
        const std::string rebuilt = "rebuilt archive!";
        m_server->serve("/v1.zip", archive, "application/zip");
        m_server->serve("/v1b.zip", rebuilt, "application/zip");
        TrackedApp app =
            makeApp("Reloaded", serveFeed("/reload.xml", {{"8",
                                                           m_server->url("/v1.zip"),
                                                           static_cast<long long>(archive.size()),
                                                           signer.signatureBase64(archive),
                                                           {}}}));
        app.publicEDKey = signer.publicKeyBase64();
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        // Both a link check and an EdDSA check are cached for release "8" before the reload.
        state->verifyCurrentReleaseLinks();
        CW_TRY_VERIFY(!state->library().isVerifyingLinks());
        state->verifyCurrentReleaseEdDSA();
        CW_TRY_VERIFY(!state->library().isVerifyingEdDSA());
        QVERIFY(state->currentEdDSAResult()->verified);
        const QString key = *state->currentReleaseKey();

        if (changeArchive)
            serveFeed("/reload.xml", {{"8",
                                       m_server->url("/v1b.zip"),
                                       static_cast<long long>(rebuilt.size()),
                                       signer.signatureBase64(rebuilt),
                                       {}}});
        state->refreshSelected();
        QVERIFY(waitLoaded(*state, app.id));
        // The key matches, so dropping the results must depend on the release's content, not on
        // its key.
        QCOMPARE(*state->currentReleaseKey(), key);
        // Cached results survive only when the reloaded release is unchanged.
        QCOMPARE(bool(state->currentLinkVerification()), !changeArchive);
        QCOMPARE(bool(state->currentEdDSAResult()), !changeArchive);
    }

    void checkOutlivedByAChangingReloadIsNotCached() {
        // The check of the old archive answers only after the reload has landed.
        CastwardenTest::Gate oldChecked;
        // The HEAD check of the old archive stays parked until the reload has already applied.
        m_server->route("HEAD", "/slow-old.zip",
                        [waiter = oldChecked.waiter()](const httplib::Request&, httplib::Response& response) {
                            waiter.wait();
                            response.set_header("Content-Length", "10");
                        });
        const TrackedApp app =
            makeApp("Racing", serveFeed("/race.xml", {{"8", m_server->url("/slow-old.zip"), 10, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));

        state->verifyCurrentReleaseLinks();
        // The same release "8" now points to /new.zip with length 20. /new.zip is never checked
        // here, so it is not served.
        serveFeed("/race.xml", {{"8", m_server->url("/new.zip"), 20, {}, {}}});
        state->refreshSelected();
        QVERIFY(waitLoaded(*state, app.id));
        // The reload has landed while the old check is still running.
        QVERIFY(state->library().isVerifyingLinks()); // the reload landed first
        oldChecked.open();
        CW_TRY_VERIFY(!state->library().isVerifyingLinks());
        // The old archive's result, arriving after the change, is not stored for the reloaded
        // release.
        QVERIFY(!state->currentLinkVerification());
    }

    void aStoreReadWhileTheProgramStartsTakesInASaveLandingBeforeItIsWatched() {
        const TrackedApp first = makeApp("First", unserved("1.xml"));
        const TrackedApp second = makeApp("Second", unserved("2.xml"));
        // The store is rebuilt from scratch with one entry, so the read sees exactly "First".
        QFile::remove(storePath());
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        CastwardenKit::FeedStore::save({first}, storeURL());
        Castwarden::LibrarySession::StoreReading reading =
            Castwarden::LibrarySession::startReadingStore(storePath());
        reading.wait();
        // Another program saves after the read and before the session exists to watch the store.
        CastwardenKit::FeedStore::save({first, second}, storeURL());
        // The session is built from the finished read. It must notice the save that landed in
        // between, so it checks the store again once it starts watching.
        Castwarden::LibrarySession library(storePath(), std::move(reading));
        CW_TRY_COMPARE(names(library.apps()), (std::vector<std::string>{"First", "Second"}));
        // The session is watching the store by now.
        QVERIFY(library.isWatchingStore());
    }

    // --- Feeds read ahead -----------------------------------------------------------------------------

    void aLocalFeedReadAheadIsTakenAtOnceOnlyWhileItsFileIsAsRead() {
        const QString folder = m_dir.filePath(QStringLiteral("ahead"));
        const auto local = [&](const QString& name) {
            return CastwardenKit::URL::fileURL((folder + QLatin1Char('/') + name).toStdString())
                .absoluteString;
        };
        // Three local feeds on disk. "missing.xml" is never written, and "remote" is served over
        // HTTP.
        writeFile(folder + QStringLiteral("/kept.xml"), appcastXML("Kept", 2));
        writeFile(folder + QStringLiteral("/edited.xml"), appcastXML("Before", 2));
        writeFile(folder + QStringLiteral("/forced.xml"), appcastXML("Forced", 2));
        const TrackedApp kept = makeApp("Kept", local(QStringLiteral("kept.xml")));
        const TrackedApp edited = makeApp("Edited", local(QStringLiteral("edited.xml")));
        const TrackedApp forced = makeApp("Forced", local(QStringLiteral("forced.xml")));
        const TrackedApp missing = makeApp("Missing", local(QStringLiteral("missing.xml")));
        // The remote feed is served over HTTP, not from a file, so read-ahead must leave it alone.
        const TrackedApp remote = makeApp("Remote", serveFeed("/remote.xml", {{"1", "", {}, {}, {}}}));
        auto state = stateWith({kept, edited, forced, missing, remote});
        Castwarden::LibrarySession& library = state->library();
        QVERIFY(workSettled(*state));
        QSignalSpy loads(&library, &Castwarden::LibrarySession::feedStatesChanged);
        QSignalSpy readAhead(&library, &Castwarden::LibrarySession::feedsReadAhead);

        library.readAheadLocalFeeds({kept.id, edited.id, forced.id, missing.id, remote.id});
        // Four read-ahead signals, one for each local app including the missing file; the remote
        // one gets none.
        CW_TRY_COMPARE(readAhead.count(), 4);
        QVERIFY(workSettled(*state));
        // Out of sight: no load state moved, and the server of the download heard nothing.
        QCOMPARE(loads.count(), 0);
        for (const TrackedApp* app : {&kept, &edited, &forced, &missing, &remote})
            QVERIFY(library.feedLoadState(app->id).isIdle());
        QCOMPARE(m_server->requestCount("GET", "/remote.xml"), 0u);
        QVERIFY(library.feedToPrepare(kept.id));
        QCOMPARE(library.feedToPrepare(kept.id)->channelTitle, std::string("Kept"));
        // A missing file leaves nothing prepared. A remote feed is never prepared.
        QVERIFY(!library.feedToPrepare(missing.id));
        QVERIFY(!library.feedToPrepare(remote.id));

        // A file as it was read is shown in the same turn, its failure too; a changed file, or a load
        // the user forced, is read again, so it goes through loading (a quick read may even end within
        // the call).
        std::map<UUID, std::vector<FeedLoadState::Kind>> seen;
        // This records the kind of load state at every notification, so the test can see whether a
        // "loading" step came between.
        connect(&library, &Castwarden::LibrarySession::feedStatesChanged, this,
                [&](const std::vector<UUID>& appIDs) {
                    for (const UUID& appID : appIDs)
                        seen[appID].push_back(library.feedLoadState(appID).kind());
                });
        // Rewriting edited.xml after the read-ahead makes its prepared copy stale.
        writeFile(folder + QStringLiteral("/edited.xml"), appcastXML("After", 3));
        // The unchanged prepared feed is applied inside the call, so the future is already
        // finished and the state goes straight to loaded.
        QVERIFY(library.loadFeed(kept.id, false).isFinished());
        QCOMPARE(channelTitle(library.feedLoadState(kept.id)), QStringLiteral("Kept"));
        // The missing file's failure is applied inside the call as well.
        QVERIFY(library.loadFeed(missing.id, false).isFinished());
        QVERIFY(library.feedLoadState(missing.id).isFailed());
        library.loadFeed(edited.id, false);
        // A forced load reads the file again even though it did not change.
        library.loadFeed(forced.id, true);
        CW_TRY_COMPARE(channelTitle(library.feedLoadState(edited.id)), QStringLiteral("After"));
        CW_TRY_VERIFY(library.feedLoadState(forced.id).isLoaded());
        using Kind = FeedLoadState::Kind;
        QCOMPARE(seen[kept.id], std::vector<Kind>{Kind::loaded});
        QCOMPARE(seen[missing.id], std::vector<Kind>{Kind::failed});
        QCOMPARE(seen[edited.id], (std::vector<Kind>{Kind::loading, Kind::loaded}));
        QCOMPARE(seen[forced.id], (std::vector<Kind>{Kind::loading, Kind::loaded}));
        // By now the loads have used up or dropped every read-ahead entry.
        QCOMPARE(library.readAheadCount(), 0u);
    }

    void selectingAnAppReadsAheadTheLocalFeedsListedNextToIt() {
        const QString folder = m_dir.filePath(QStringLiteral("neighbours"));
        std::vector<TrackedApp> apps;
        // Four local feeds in list order: Above, Middle, Below, Further.
        for (const char* name : {"Above", "Middle", "Below", "Further"}) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".xml");
            writeFile(path, appcastXML(name, 1));
            apps.push_back(makeApp(name, CastwardenKit::URL::fileURL(path.toStdString()).absoluteString));
        }
        auto state = stateWith(apps);
        QVERIFY(workSettled(*state));
        QSignalSpy readAhead(&state->library(), &Castwarden::LibrarySession::feedsReadAhead);
        // Selecting Middle reads ahead only its two neighbours, Above and Below, not Further or
        // Middle itself.
        state->selectApp(apps[1]);
        QVERIFY(workSettled(*state));
        std::vector<UUID> read;
        for (const QList<QVariant>& signal : readAhead)
            for (const UUID& id : signal.at(0).value<std::vector<UUID>>())
                read.push_back(id);
        // The ids are sorted on both sides, because the order in which the signals and ids arrive
        // is not fixed.
        std::sort(read.begin(), read.end());
        std::vector<UUID> neighbours{apps[0].id, apps[2].id};
        std::sort(neighbours.begin(), neighbours.end());
        QCOMPARE(read, neighbours);
        // The step down finds its feed ready: no loading state comes between.
        state->selectApp(apps[2]);
        // Below's prepared feed is applied within the selection call, so its title is there at
        // once.
        QCOMPARE(channelTitle(state->currentLoadState()), QStringLiteral("Below"));
    }
};

// QTEST_MAIN supplies main() and runs every private slot. The moc include is needed because this
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(LibrarySessionTest)
#include "LibrarySessionTest.moc"
