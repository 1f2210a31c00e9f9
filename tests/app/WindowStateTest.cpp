// The window state and the read side over it and the library: change notification, the banner, the
// filtered list and the shown release's key and cached results.
#include "StateFixture.h"

#include "Castwarden/AppState.h"
#include "Castwarden/StateSeeding.h"
#include "support/Waits.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

using Castwarden::AppState;
using Castwarden::CategoryFilter;
using Castwarden::FeedLoadState;
using Castwarden::PresentedSheet;
using Castwarden::SparkleWindowSize;
using Castwarden::StateSeeding;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using namespace CastwardenTest;

// Registers the vector of apps with Qt's meta-type system so it can serve as a QTest data column
// and be read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<TrackedApp>)

class WindowStateTest : public QObject, private CastwardenTest::StateFixture {
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after every test function and every data row, so each
    // one starts from a fresh fixture.
    void init() { startFixture(); }
    void cleanup() { stopFixture(); }

    // --- Change notification --------------------------------------------------------------------------

    void settersTellOnlyOnChange() {
        // The first block sets each value to what the test expects the new state already holds, so
        // not one of the six spies may count a signal.
        AppState state(AppState::EphemeralApps{{makeApp("One")}});
        QSignalSpy filter(&state.window(), &Castwarden::WindowState::categoryFilterChanged);
        QSignalSpy inspector(&state.window(), &Castwarden::WindowState::showInspectorChanged);
        QSignalSpy size(&state.window(), &Castwarden::WindowState::previewSizeChanged);
        QSignalSpy editing(&state.window(), &Castwarden::WindowState::presentedSheetChanged);
        QSignalSpy apps(&state.library(), &Castwarden::LibrarySession::appsChanged);
        QSignalSpy banner(&state.window(), &Castwarden::WindowState::statusBannerChanged);

        state.window().setCategoryFilter(CategoryFilter::all);
        state.window().setShowInspector(true);
        state.window().setPreviewSize(SparkleWindowSize::compact);
        state.window().dismissSheet();
        StateSeeding::setApps(state, state.apps());
        StateSeeding::setStatusBanner(state, std::nullopt);
        QCOMPARE(filter.count() + inspector.count() + size.count() + editing.count() + apps.count() +
                     banner.count(),
                 0);

        // The second block changes four values; presenting an equal edit sheet a second time must
        // not signal again, so editing counts one, not two.
        state.window().setCategoryFilter(CategoryFilter::famous);
        state.window().setShowInspector(false);
        state.window().setPreviewSize(SparkleWindowSize::expanded);
        state.window().presentSheet(PresentedSheet::edit(state.apps().front()));
        state.window().presentSheet(PresentedSheet::edit(state.apps().front()));
        QCOMPARE(filter.count(), 1);
        QCOMPARE(inspector.count(), 1);
        QCOMPARE(size.count(), 1);
        QCOMPARE(editing.count(), 1);
    }

    // Two separate states, so that the clearing of each banner is timed on its own and neither
    // clears the other's.
    void bannersClearOnlyTheirOwnText() {
        AppState replaced(AppState::EphemeralApps{});
        AppState repeated(AppState::EphemeralApps{});
        QElapsedTimer clock;
        clock.start();
        qint64 replacedCleared = -1;
        qint64 repeatedCleared = -1;
        // Records the moment, measured from the clock's start, at which this state's banner became
        // empty.
        connect(&replaced.window(), &Castwarden::WindowState::statusBannerChanged, this, [&] {
            if (!replaced.window().statusBanner())
                replacedCleared = clock.elapsed();
        });
        connect(&repeated.window(), &Castwarden::WindowState::statusBannerChanged, this, [&] {
            if (!repeated.window().statusBanner())
                repeatedCleared = clock.elapsed();
        });

        // Timeline: replaced shows A at 0 and B at about 1000 ms, and repeated shows "Same" at 0
        // and again at about 2000 ms; each showing's clearing task is due 3.5 s later.
        replaced.showTemporaryBanner(QStringLiteral("A"));
        repeated.showTemporaryBanner(QStringLiteral("Same"));
        // The later banners come about one and two seconds in, while the loop runs; each is timed as it
        // comes, as a busy machine runs the loop late.
        qint64 replacedAgain = -1;
        qint64 repeatedAgain = -1;
        QTimer::singleShot(1000, Qt::PreciseTimer, this, [&] {
            replacedAgain = clock.elapsed();
            replaced.showTemporaryBanner(QStringLiteral("B"));
        });
        QTimer::singleShot(2000, Qt::PreciseTimer, this, [&] {
            repeatedAgain = clock.elapsed();
            repeated.showTemporaryBanner(QStringLiteral("Same"));
        });

        // The first task of the repeated text clears it, 3.5 s after the first showing and before the
        // second showing's task is due; A's task leaves B alone.
        CW_TRY_VERIFY(repeatedCleared >= 0);
        // With repeated cleared at about 3500 and shown again at about 2000, the difference is
        // about 1500, well under 3400, so it was the first task that cleared it; 3400 rather than
        // 3500 allows 100 ms for timers that fire early.
        QVERIFY2(repeatedCleared >= 3400 && repeatedCleared - repeatedAgain < 3400,
                 qPrintable(
                     QStringLiteral("%1 ms, shown again at %2 ms").arg(repeatedCleared).arg(repeatedAgain)));
        // B must still be showing: A's task, due near the same moment, leaves a banner with
        // different text in place.
        QCOMPARE(replaced.window().statusBanner(), std::optional<QString>(QStringLiteral("B")));
        CW_TRY_VERIFY(replacedCleared >= 0);
        // B's own task clears it, for example shown at 1000 ms and cleared at about 4500 ms, a gap
        // of at least 3400.
        QVERIFY2(
            replacedCleared - replacedAgain >= 3400,
            qPrintable(QStringLiteral("%1 ms, B shown at %2 ms").arg(replacedCleared).arg(replacedAgain)));
    }

    // --- The selection's read side --------------------------------------------------------------------

    void filteredApps_data() {
        // Each row gives the stored apps, the search text and the names expected, in order, from
        // the myApps category.
        QTest::addColumn<std::vector<TrackedApp>>("apps");
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::vector<std::string>>("expected");

        // "alpha" matches "Alpha" as a prefix and "Beta Alpha" further in, so the prefix match
        // comes first, and "Zeta" is dropped.
        QTest::newRow("prefix matches first, then by name; non-matches dropped")
            << std::vector{makeApp("Zeta"), makeApp("Beta Alpha"), makeApp("Alpha")} << "alpha"
            << std::vector<std::string>{"Alpha", "Beta Alpha"};
        QTest::newRow("order ignores case") << std::vector{makeApp("alpine"), makeApp("Alpha")} << "al"
                                            << std::vector<std::string>{"Alpha", "alpine"};
        // Byte order would put every capital first.
        QTest::newRow("order ignores case, capital first in the store")
            << std::vector{makeApp("Alpine"), makeApp("alpha")} << "al"
            << std::vector<std::string>{"alpha", "Alpine"};
        // Both apps match only through their feed URL and have equal names, so the sort must be
        // stable for the stored order to survive.
        QTest::newRow("equal names keep stored order")
            << std::vector{makeApp("Same", FeedCategory::myApps, "https://a.example/x"),
                           makeApp("Same", FeedCategory::myApps, "https://b.example/x")}
            << "example" << std::vector<std::string>{"Same", "Same"};
        // The upper-case search finds "Kiwi" by name prefix first; the others, matched by company,
        // URL or bundle id, follow sorted by name: Bundle, Feed, Other.
        QTest::newRow("company, feed URL and bundle id match after name prefixes")
            << std::vector{makeApp("Other", FeedCategory::myApps, {}, "Kiwi Corp"),
                           makeApp("Feed", FeedCategory::myApps, "https://kiwi.example/appcast.xml"),
                           makeApp("Bundle", FeedCategory::myApps, {}, {}, "com.kiwi.app"), makeApp("Kiwi")}
            << "KIWI" << std::vector<std::string>{"Kiwi", "Bundle", "Feed", "Other"};
        // A search made only of whitespace counts as blank, so nothing is filtered and nothing is
        // reordered.
        QTest::newRow("blank search keeps stored order")
            << std::vector{makeApp("Zeta"), makeApp("Alpha")} << " \n "
            << std::vector<std::string>{"Zeta", "Alpha"};
        // "Alpha" matches the search but belongs to famous, and only myApps is asked for, so it is
        // left out.
        QTest::newRow("only the category asked for")
            << std::vector{makeApp("Alpha", FeedCategory::famous), makeApp("Alpine")} << "al"
            << std::vector<std::string>{"Alpine"};
    }

    // Every row builds a fresh state from its apps, sets the search and compares the names of the
    // filtered list.
    void filteredApps() {
        QFETCH(std::vector<TrackedApp>, apps);
        QFETCH(QString, search);
        QFETCH(std::vector<std::string>, expected);
        AppState state(AppState::EphemeralApps{apps});
        state.setSearchText(search);
        QCOMPARE(names(state.filteredApps(FeedCategory::myApps)), expected);
    }

    void releaseKeyAndCachedResults() {
        const TrackedApp app = makeApp("Keyed");
        AppState state(AppState::EphemeralApps{{app}});
        // In none of these load states is there a release to show, so there is no key, no release,
        // the index stays 0 and there is nothing older.
        const std::vector<std::pair<const char*, FeedLoadState>> withoutKey{
            {"idle", FeedLoadState::idle()},
            {"loading", FeedLoadState::loading()},
            {"failed", FeedLoadState::failed(QStringLiteral("HTTP 500"))},
            {"empty feed", FeedLoadState::loaded(feedWithItems(0))},
        };
        for (const auto& [name, loadState] : withoutKey) {
            StateSeeding::setFeedLoadState(state, app.id, loadState);
            QVERIFY2(!state.currentReleaseKey(), name);
            QVERIFY2(!state.currentRelease(), name);
            QCOMPARE(state.currentReleaseIndex(), 0);
            QVERIFY2(!state.canGoOlder(), name);
        }
        // The audit depends on the feed being loaded, not on it holding items.
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::failed(QStringLiteral("HTTP 500")));
        QVERIFY(!state.currentHealth()); // only a loaded feed has an audit
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(0)));
        QVERIFY(state.currentHealth()); // an empty loaded feed still has one

        // With two items, selecting index 1 gives the key: the app's id, a bar, then the item's
        // id.
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(2)));
        state.selectRelease(1);
        const QString key = QString::fromStdString(app.id.uuidString()) + QStringLiteral("|release-1");
        QCOMPARE(state.currentReleaseKey(), std::optional<QString>(key));
        // The first 36 characters are the id's text, which must already be upper case.
        QVERIFY(key.left(36) == key.left(36).toUpper());

        // Verification results are cached under the release key and read back through the current
        // selection.
        CastwardenKit::EnclosureVerificationReport report;
        report.declaredLength = 42;
        StateSeeding::setLinkVerification(state, key, report);
        CastwardenKit::EdDSAVerificationResult result;
        result.verified = true;
        StateSeeding::setEdDSAResult(state, key, result);
        QCOMPARE(*state.currentLinkVerification(), report);
        QCOMPARE(*state.currentEdDSAResult(), result);
        // Going newer moves from index 1 to 0, a different key, under which nothing is cached.
        state.goNewer();
        QVERIFY(!state.currentLinkVerification());
        QVERIFY(!state.currentEdDSAResult());

        // With no app selected there is no key and no app, and the load state falls back to idle.
        StateSeeding::setSelectedAppID(state, std::nullopt);
        QVERIFY(!state.currentReleaseKey());
        QVERIFY(!state.selectedApp());
        QVERIFY(state.currentLoadState().isIdle());
        // An id that matches no app behaves exactly like having no selection.
        StateSeeding::setSelectedAppID(state, UUID::random()); // an id no app has
        QVERIFY(!state.selectedApp());
        QVERIFY(state.currentLoadState().isIdle());
    }
};

// Creates the application object and runs every private slot of the test class in order.
QTEST_MAIN(WindowStateTest)
#include "WindowStateTest.moc"
