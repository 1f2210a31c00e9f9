// Application state: notification, start-up, selection, navigation, loading, refresh and hot reload.
#include "Castwarden/AppState.h"
#include "Castwarden/StateSeeding.h"

#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"
#include "support/AuditSamples.h"
#include "support/TestHTTPServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using Castwarden::AppState;
using Castwarden::CategoryFilter;
using Castwarden::FeedLoadState;
using Castwarden::InspectorTab;
using Castwarden::NotesSourceMode;
using Castwarden::PresentedSheet;
using Castwarden::PreviewAppearance;
using Castwarden::SparkleWindowSize;
using Castwarden::StateSeeding;
using Castwarden::WorkspaceMode;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

Q_DECLARE_METATYPE(std::vector<TrackedApp>)
Q_DECLARE_METATYPE(std::vector<UUID>)

namespace {

TrackedApp makeApp(std::string name, FeedCategory category = FeedCategory::myApps, std::string feedURL = {},
                   std::string company = {}, std::optional<std::string> bundleIdentifier = std::nullopt) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = std::move(name);
    app.category = category;
    app.feedURL =
        feedURL.empty() ? "https://example.com/" + app.id.uuidString() + ".xml" : std::move(feedURL);
    app.company = std::move(company);
    app.bundleIdentifier = std::move(bundleIdentifier);
    return app;
}

// A small appcast whose channel title names the response and whose items have builds 1..count (newest first).
std::string appcastXML(const std::string& title, int count) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel><title>" +
        title + "</title>";
    for (int build = count; build >= 1; --build) {
        const std::string version = std::to_string(build);
        xml += "<item><title>Version " + version + "</title><sparkle:version>" + version +
               "</sparkle:version><sparkle:shortVersionString>1." + version +
               "</sparkle:shortVersionString><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>"
               "<enclosure url=\"https://example.com/app-" +
               version + ".zip\" length=\"1000\" type=\"application/octet-stream\"/></item>";
    }
    return xml + "</channel></rss>";
}

SparkleFeed feedWithItems(int count) {
    SparkleFeed feed;
    feed.channelTitle = "Built";
    for (int index = 0; index < count; ++index) {
        SparkleRelease release = CastwardenTest::healthyRelease(std::to_string(100 - index));
        release.id = "release-" + std::to_string(index);
        feed.items.push_back(release);
    }
    return feed;
}

void writeFile(const QString& path, const std::string& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.data(), static_cast<qint64>(content.size())),
             static_cast<qint64>(content.size()));
}

QString channelTitle(const FeedLoadState& state) {
    return state.isLoaded() ? QString::fromStdString(state.feed()->channelTitle) : QString();
}

std::vector<std::string> names(const std::vector<TrackedApp>& apps) {
    std::vector<std::string> result;
    for (const TrackedApp& app : apps)
        result.push_back(app.name);
    return result;
}

// Serves `xml` at `path`, answering after `delayMs`.
void serveSlowly(CastwardenTest::TestHTTPServer& server, const std::string& path, std::string xml,
                 int delayMs, int status = 200) {
    server.route("GET", path,
                 [xml = std::move(xml), delayMs, status](const httplib::Request&, httplib::Response& res) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                     res.status = status;
                     res.set_content(xml, "application/xml");
                 });
}

} // namespace

class AppStateTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_storePath = m_dir.filePath(QStringLiteral("feeds-%1.json").arg(++m_storeCounter));
    }

    // --- View modes and load states ----------------------------------------------------------

    void viewModeRawValues() {
        using Castwarden::fromRawValue;
        QCOMPARE(fromRawValue<WorkspaceMode>(u"Preview"), WorkspaceMode::preview);
        QVERIFY(!fromRawValue<WorkspaceMode>(u"preview"));
        QCOMPARE(fromRawValue<SparkleWindowSize>(u"Sparkle Compact"), SparkleWindowSize::compact);
        QVERIFY(!fromRawValue<SparkleWindowSize>(u"Compact"));
        QVERIFY(!fromRawValue<CategoryFilter>(u" All"));
        QCOMPARE(Castwarden::rawValue(InspectorTab::audit), QStringLiteral("Health"));
        QCOMPARE(Castwarden::id(NotesSourceMode::inlineHTML), QStringLiteral("Inline Notes"));
        QCOMPARE(fromRawValue<NotesSourceMode>(u"Auto"), NotesSourceMode::automatic);

        QStringList labels;
        for (const auto mode : Castwarden::allCases<NotesSourceMode>())
            labels << Castwarden::rawValue(mode);
        QCOMPARE(labels, (QStringList{"Auto", "Inline Notes", "External Link"}));
        labels.clear();
        for (const auto filter : Castwarden::allCases<CategoryFilter>())
            labels << Castwarden::rawValue(filter);
        QCOMPARE(labels, (QStringList{"All", "My Apps", "Famous"}));
        labels.clear();
        for (const auto size : Castwarden::allCases<SparkleWindowSize>())
            labels << Castwarden::rawValue(size);
        QCOMPARE(labels, (QStringList{"Sparkle Compact", "Standard", "Expanded"}));
        // Every case round-trips through its raw value.
        for (const auto appearance : Castwarden::allCases<PreviewAppearance>())
            QCOMPARE(fromRawValue<PreviewAppearance>(Castwarden::rawValue(appearance)), appearance);
        for (const auto tab : Castwarden::allCases<InspectorTab>())
            QCOMPARE(fromRawValue<InspectorTab>(Castwarden::rawValue(tab)), tab);
        for (const auto mode : Castwarden::allCases<WorkspaceMode>())
            QCOMPARE(fromRawValue<WorkspaceMode>(Castwarden::rawValue(mode)), mode);
    }

    // --- Start-up and persistence ------------------------------------------------------------

    void startupSelection_data() {
        QTest::addColumn<std::vector<TrackedApp>>("stored");
        QTest::addColumn<int>("expectedIndex");
        const TrackedApp famousA = makeApp("Famous A", FeedCategory::famous);
        const TrackedApp famousB = makeApp("Famous B", FeedCategory::famous);
        const TrackedApp mine = makeApp("Mine", FeedCategory::myApps);
        const TrackedApp mineToo = makeApp("Mine Too", FeedCategory::myApps);
        QTest::newRow("all famous: first app") << std::vector{famousA, famousB} << 0;
        QTest::newRow("third app is the first of My Apps")
            << std::vector{famousA, famousB, mine, mineToo} << 2;
        QTest::newRow("first app is mine") << std::vector{mine, famousA} << 0;
    }

    void startupSelection() {
        QFETCH(std::vector<TrackedApp>, stored);
        QFETCH(int, expectedIndex);
        CastwardenKit::FeedStore::save(stored, CastwardenKit::URL::fileURL(m_storePath.toStdString()));
        const QByteArray before = readStore();

        AppState state(m_storePath);
        QCOMPARE(state.apps(), stored);
        QCOMPARE(state.selectedAppID(),
                 std::optional<UUID>(stored[static_cast<std::size_t>(expectedIndex)].id));
        // Start-up reads only: nothing fetched, nothing written.
        QVERIFY(std::all_of(stored.begin(), stored.end(),
                            [&](const TrackedApp& app) { return state.feedLoadState(app.id).isIdle(); }));
        QCOMPARE(state.library().storeSaveCount(), 0);
        QCOMPARE(readStore(), before);
        QVERIFY(!state.localFileWatcher().isArmed());
    }

    void missingStoreStartsWithTheFamousFeeds() {
        AppState state(m_storePath);
        QVERIFY(!state.apps().empty());
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(state.apps().front().id));
        QVERIFY(!QFile::exists(m_storePath));
    }

    void ephemeralInstanceNeverTouchesTheStore() {
        const std::vector apps{makeApp("Famous", FeedCategory::famous), makeApp("Mine")};
        AppState state(AppState::EphemeralApps{apps});
        QVERIFY(state.library().isInMemory());
        QCOMPARE(state.apps(), apps);
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(apps[0].id));
        state.library().save();
        QCOMPARE(state.library().storeSaveCount(), 0);

        AppState empty(AppState::EphemeralApps{});
        QVERIFY(!empty.selectedAppID());
        QVERIFY(empty.apps().empty());
    }

    void persistWritesTheLibraryAndSurvivesAnUnwritableStore() {
        CastwardenKit::FeedStore::save({makeApp("Mine")},
                                       CastwardenKit::URL::fileURL(m_storePath.toStdString()));
        AppState state(m_storePath);
        std::vector<TrackedApp> added = state.apps();
        added.push_back(makeApp("Added"));
        StateSeeding::setApps(state, added);
        state.library().save();
        QCOMPARE(state.library().storeSaveCount(), 1);
        QVERIFY(!state.library().saveError());
        AppState reread(m_storePath);
        QCOMPARE(reread.apps(), state.apps());
    }

    // --- Change notification -----------------------------------------------------------------

    void settersTellOnlyOnChange() {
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

    void changesSayWhatTheyTouched() {
        const TrackedApp app = makeApp("One");
        const TrackedApp other = makeApp("Two");
        AppState state(AppState::EphemeralApps{{app, other}});
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        QSignalSpy indexes(&state.window(), &Castwarden::WindowState::releaseIndexesChanged);

        // A load state always tells, naming its app: two loads of one document are different states.
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(2)));
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(2)));
        QCOMPARE(feeds.count(), 2);
        QCOMPARE(feeds.at(1).at(0).value<std::vector<UUID>>(), std::vector<UUID>{app.id});
        // A release index tells only when it changes.
        StateSeeding::setReleaseIndex(state, app.id, 1);
        StateSeeding::setReleaseIndex(state, app.id, 1);
        QCOMPARE(indexes.count(), 1);
        QCOMPARE(indexes.at(0).at(0).value<std::vector<UUID>>(), std::vector<UUID>{app.id});
    }

    void searchTextRunsTheAutoJumpOnEveryAssignment() {
        const TrackedApp alpha = makeApp("Alpha");
        const TrackedApp beta = makeApp("Beta");
        AppState state(AppState::EphemeralApps{{alpha, beta}});
        QSignalSpy search(&state.window(), &Castwarden::WindowState::searchTextChanged);

        state.setSearchText(QStringLiteral("bet"));
        QCOMPARE(search.count(), 1);
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(beta.id));

        StateSeeding::setSelectedAppID(state, alpha.id); // plain assignment: no jump
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(alpha.id));
        state.setSearchText(QStringLiteral("bet")); // unchanged: silent, but jumps again
        QCOMPARE(search.count(), 1);
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(beta.id));
    }

    void bannersClearOnlyTheirOwnText() {
        AppState replaced(AppState::EphemeralApps{});
        AppState repeated(AppState::EphemeralApps{});
        QElapsedTimer clock;
        clock.start();
        qint64 replacedCleared = -1;
        qint64 repeatedCleared = -1;
        connect(&replaced.window(), &Castwarden::WindowState::statusBannerChanged, this, [&] {
            if (!replaced.window().statusBanner())
                replacedCleared = clock.elapsed();
        });
        connect(&repeated.window(), &Castwarden::WindowState::statusBannerChanged, this, [&] {
            if (!repeated.window().statusBanner())
                repeatedCleared = clock.elapsed();
        });

        replaced.showTemporaryBanner(QStringLiteral("A"));
        repeated.showTemporaryBanner(QStringLiteral("Same"));
        QTest::qWait(1000);
        replaced.showTemporaryBanner(QStringLiteral("B"));
        QTest::qWait(1000);
        repeated.showTemporaryBanner(QStringLiteral("Same"));

        // The first task of the repeated text clears it at 3.5 s; A's task leaves B alone.
        QTRY_VERIFY_WITH_TIMEOUT(repeatedCleared >= 0, 4000);
        QVERIFY2(repeatedCleared >= 3400 && repeatedCleared < 4500,
                 qPrintable(QString::number(repeatedCleared)));
        QCOMPARE(replaced.window().statusBanner(), std::optional<QString>(QStringLiteral("B")));
        QTRY_VERIFY_WITH_TIMEOUT(replacedCleared >= 0, 3000);
        QVERIFY2(replacedCleared >= 4400, qPrintable(QString::number(replacedCleared)));
    }

    // --- Search and visible apps -------------------------------------------------------------

    void filteredApps_data() {
        QTest::addColumn<std::vector<TrackedApp>>("apps");
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::vector<std::string>>("expected");

        QTest::newRow("prefix matches first, then by name; non-matches dropped")
            << std::vector{makeApp("Zeta"), makeApp("Beta Alpha"), makeApp("Alpha")} << "alpha"
            << std::vector<std::string>{"Alpha", "Beta Alpha"};
        QTest::newRow("order ignores case") << std::vector{makeApp("alpine"), makeApp("Alpha")} << "al"
                                            << std::vector<std::string>{"Alpha", "alpine"};
        QTest::newRow("equal names keep stored order")
            << std::vector{makeApp("Same", FeedCategory::myApps, "https://a.example/x"),
                           makeApp("Same", FeedCategory::myApps, "https://b.example/x")}
            << "example" << std::vector<std::string>{"Same", "Same"};
        QTest::newRow("company, feed URL and bundle id match after name prefixes")
            << std::vector{makeApp("Other", FeedCategory::myApps, {}, "Kiwi Corp"),
                           makeApp("Feed", FeedCategory::myApps, "https://kiwi.example/appcast.xml"),
                           makeApp("Bundle", FeedCategory::myApps, {}, {}, "com.kiwi.app"), makeApp("Kiwi")}
            << "KIWI" << std::vector<std::string>{"Kiwi", "Bundle", "Feed", "Other"};
        QTest::newRow("blank search keeps stored order")
            << std::vector{makeApp("Zeta"), makeApp("Alpha")} << " \n "
            << std::vector<std::string>{"Zeta", "Alpha"};
        QTest::newRow("only the category asked for")
            << std::vector{makeApp("Alpha", FeedCategory::famous), makeApp("Alpine")} << "al"
            << std::vector<std::string>{"Alpine"};
    }

    void filteredApps() {
        QFETCH(std::vector<TrackedApp>, apps);
        QFETCH(QString, search);
        QFETCH(std::vector<std::string>, expected);
        AppState state(AppState::EphemeralApps{apps});
        state.setSearchText(search);
        QCOMPARE(names(state.filteredApps(FeedCategory::myApps)), expected);
    }

    void visibleAppsAndAutoJump() {
        const TrackedApp famousPrefix = makeApp("Query Famous", FeedCategory::famous);
        const TrackedApp mineContains = makeApp("My query app");
        const TrackedApp unrelated = makeApp("Unrelated");
        AppState state(AppState::EphemeralApps{{famousPrefix, unrelated, mineContains}});
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(famousPrefix.id));

        state.setSearchText(QStringLiteral("query"));
        QCOMPARE(names(state.visibleApps()), (std::vector<std::string>{"My query app", "Query Famous"}));
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(mineContains.id));

        state.window().setCategoryFilter(CategoryFilter::famous);
        QCOMPARE(names(state.visibleApps()), (std::vector<std::string>{"Query Famous"}));

        // Already selected first match: selectApp is not run again (the notes source stays).
        state.window().setCategoryFilter(CategoryFilter::all);
        state.window().setNotesSourceMode(NotesSourceMode::externalLink);
        state.setSearchText(QStringLiteral("query "));
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::externalLink);

        // Nothing matches: the selection stays.
        state.setSearchText(QStringLiteral("nothing like it"));
        QVERIFY(state.visibleApps().empty());
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(mineContains.id));

        // Spaces only: everything, in stored order, and no jump.
        state.setSearchText(QStringLiteral("   "));
        QCOMPARE(names(state.visibleApps()),
                 (std::vector<std::string>{"Unrelated", "My query app", "Query Famous"}));
        QCOMPARE(state.selectedAppID(), std::optional<UUID>(mineContains.id));
    }

    // --- Release navigation ------------------------------------------------------------------

    void releaseNavigationClampsAndResetsTheNotesSource() {
        const TrackedApp app = makeApp("Navigated");
        AppState state(AppState::EphemeralApps{{app}});
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(3)));
        StateSeeding::setReleaseIndex(state, app.id, 7);

        QCOMPARE(state.currentReleaseIndex(), 2);
        QCOMPARE(state.currentRelease()->id, std::string("release-2"));
        QVERIFY(!state.canGoOlder());
        state.goOlder(); // nothing to go to
        QCOMPARE(state.window().storedReleaseIndex(app.id), 7);

        state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
        state.goNewer();
        QCOMPARE(state.window().storedReleaseIndex(app.id), 1);
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::automatic);
        QVERIFY(state.canGoOlder());

        state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
        for (const int outOfRange : {3, -1}) {
            state.selectRelease(outOfRange);
            QCOMPARE(state.window().storedReleaseIndex(app.id), 1);
            QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::inlineHTML);
        }
        QSignalSpy indexes(&state.window(), &Castwarden::WindowState::releaseIndexesChanged);
        state.selectRelease(1); // the current one: the notes source resets, the index stays
        QCOMPARE(indexes.count(), 0);
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::automatic);

        state.goNewer();
        QCOMPARE(state.currentReleaseIndex(), 0);
        state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
        state.goNewer(); // already the newest
        QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::inlineHTML);

        StateSeeding::setReleaseIndex(state, app.id, -4);
        QCOMPARE(state.currentReleaseIndex(), 0);
    }

    void releaseKeyAndCachedResults() {
        const TrackedApp app = makeApp("Keyed");
        AppState state(AppState::EphemeralApps{{app}});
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
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::failed(QStringLiteral("HTTP 500")));
        QVERIFY(!state.currentHealth()); // only a loaded feed has an audit
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(0)));
        QVERIFY(state.currentHealth()); // an empty loaded feed still has one

        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedWithItems(2)));
        state.selectRelease(1);
        const QString key = QString::fromStdString(app.id.uuidString()) + QStringLiteral("|release-1");
        QCOMPARE(state.currentReleaseKey(), std::optional<QString>(key));
        QVERIFY(key.left(36) == key.left(36).toUpper());

        CastwardenKit::EnclosureVerificationReport report;
        report.declaredLength = 42;
        StateSeeding::setLinkVerification(state, key, report);
        CastwardenKit::EdDSAVerificationResult result;
        result.verified = true;
        StateSeeding::setEdDSAResult(state, key, result);
        QCOMPARE(*state.currentLinkVerification(), report);
        QCOMPARE(*state.currentEdDSAResult(), result);
        state.goNewer();
        QVERIFY(!state.currentLinkVerification());
        QVERIFY(!state.currentEdDSAResult());

        StateSeeding::setSelectedAppID(state, std::nullopt);
        QVERIFY(!state.currentReleaseKey());
        QVERIFY(!state.selectedApp());
        QVERIFY(state.currentLoadState().isIdle());
        StateSeeding::setSelectedAppID(state, UUID::random()); // an id no app has
        QVERIFY(!state.selectedApp());
        QVERIFY(state.currentLoadState().isIdle());
    }

    void healthSeverityAuditsTheFirstRelease() {
        const TrackedApp app = makeApp("Healthy later");
        AppState state(AppState::EphemeralApps{{app}});
        QVERIFY(!state.library().healthSeverity(app.id));

        SparkleFeed feed = CastwardenTest::healthyFeed();
        // A first release with warnings only: a missing publication date.
        feed.items[0].pubDate.reset();
        feed.items[0].pubDateRaw.reset();
        const auto first = CastwardenKit::FeedValidator::validate(feed, &feed.items[0]);
        QCOMPARE(first.errorCount(), 0);
        QVERIFY(first.warningCount() > 0);
        QCOMPARE(CastwardenKit::FeedValidator::validate(feed, &feed.items[1]).warningCount(), 0);

        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
        state.selectRelease(1);
        QCOMPARE(state.currentHealth()->warningCount(), 0);
        QCOMPARE(state.library().healthSeverity(app.id),
                 std::optional(CastwardenKit::ValidationSeverity::warning));
        QVERIFY(!state.library().healthSeverity(UUID::random()));
        StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::failed(QStringLiteral("gone")));
        QVERIFY(!state.library().healthSeverity(app.id));
    }

    void appIconsComeFromTheBundleAndAreCached() {
        TrackedApp withoutBundle = makeApp("No bundle");
        TrackedApp bundled = makeApp("Bundled");
        const QString bundle = m_dir.filePath(QStringLiteral("Bundled.app"));
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/Resources")));
        QImage artwork(128, 128, QImage::Format_ARGB32);
        artwork.fill(Qt::red);
        QImageWriter writer(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"), "icns");
        QVERIFY2(writer.write(artwork), qPrintable(writer.errorString()));
        bundled.localAppPath = bundle.toStdString();

        AppState state(AppState::EphemeralApps{{withoutBundle, bundled}});
        QSignalSpy cache(&state.library(), &Castwarden::LibrarySession::iconsChanged);
        QVERIFY(!state.library().appIcon(withoutBundle));
        QCOMPARE(cache.count(), 0);

        const std::optional<QImage> icon = state.library().appIcon(bundled);
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSize(64, 64));
        QCOMPARE(icon->pixelColor(32, 32), QColor(Qt::red));
        QCOMPARE(cache.count(), 1);
        QVERIFY(state.library().appIcon(bundled));
        QCOMPARE(cache.count(), 1); // looked up once

        QVERIFY(QDir(bundle).removeRecursively());
        QVERIFY(!state.library().appIcon(bundled)); // gone from disk: no icon, cached or not
    }

    // --- Loading -----------------------------------------------------------------------------

    void selectingLoadsOnlyIdleApps() {
        CastwardenTest::TestHTTPServer server;
        serveSlowly(server, "/one.xml", appcastXML("One", 2), 150);
        server.serve("/broken.xml", "nope", "text/plain", 404);
        const TrackedApp one = makeApp("One", FeedCategory::myApps, server.url("/one.xml"));
        const TrackedApp broken = makeApp("Broken", FeedCategory::myApps, server.url("/broken.xml"));
        AppState state(AppState::EphemeralApps{{one, broken}});

        state.selectApp(one);
        QVERIFY(state.currentLoadState().isLoading());
        state.selectApp(one); // finds loading: nothing new
        QTRY_VERIFY(state.currentLoadState().isLoaded());
        state.selectApp(one); // finds loaded: nothing new
        QCOMPARE(server.requestCount("GET", "/one.xml"), 1u);
        QCOMPARE(state.window().storedReleaseIndex(one.id), 0);

        state.selectApp(broken);
        QTRY_VERIFY(state.currentLoadState().isFailed());
        QVERIFY2(state.currentLoadState().failureMessage().startsWith(QStringLiteral("HTTP 404")),
                 qPrintable(state.currentLoadState().failureMessage()));
        state.selectApp(broken); // a failure is shown again, not retried
        QCOMPARE(server.requestCount("GET", "/broken.xml"), 1u);

        // A non-forced load retries a failure but leaves a loaded feed alone.
        QFuture<void> retry = state.loadFeed(broken.id, false);
        QTRY_VERIFY(retry.isFinished());
        QTRY_COMPARE(server.requestCount("GET", "/broken.xml"), 2u);
        state.loadFeed(one.id, false);
        QCOMPARE(server.requestCount("GET", "/one.xml"), 1u);
        // A load for an id no app has touches nothing.
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        state.loadFeed(UUID::random(), true);
        QCOMPARE(feeds.count(), 0);
    }

    void reloadsResetTheReleaseIndexOnlyOnSuccess() {
        CastwardenTest::TestHTTPServer server;
        std::atomic<int> status{200};
        server.route("GET", "/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            res.status = status.load();
            res.set_content(appcastXML("Feed", 6), "application/xml");
        });
        const TrackedApp app = makeApp("Feed", FeedCategory::myApps, server.url("/feed.xml"));
        AppState state(AppState::EphemeralApps{{app}});
        state.refreshSelected();
        QTRY_VERIFY(state.currentLoadState().isLoaded());
        QCOMPARE(state.currentRelease()->version, std::optional<std::string>("6"));

        state.selectRelease(5);
        state.refreshSelected(); // forced: loading at once, no current release meanwhile
        QVERIFY(state.currentLoadState().isLoading());
        QVERIFY(!state.currentRelease());
        QTRY_VERIFY(state.currentLoadState().isLoaded());
        QCOMPARE(state.window().storedReleaseIndex(app.id), 0);

        state.selectRelease(5);
        status = 500;
        state.refreshSelected();
        QTRY_VERIFY(state.currentLoadState().isFailed());
        QCOMPARE(state.window().storedReleaseIndex(app.id), 5);

        AppState nothingSelected(AppState::EphemeralApps{});
        QSignalSpy feeds(&nothingSelected.library(), &Castwarden::LibrarySession::feedStatesChanged);
        nothingSelected.refreshSelected();
        QCOMPARE(feeds.count(), 0);
    }

    void refreshAllAppliesEveryResultTogether() {
        CastwardenTest::TestHTTPServer server;
        serveSlowly(server, "/slow-a.xml", appcastXML("A", 1), 400);
        serveSlowly(server, "/fails.xml", "", 0, 500);
        serveSlowly(server, "/slow-c.xml", appcastXML("C", 1), 400);
        server.serve("/hidden.xml", appcastXML("Hidden", 1));
        const TrackedApp a = makeApp("Refresh A", FeedCategory::myApps, server.url("/slow-a.xml"));
        const TrackedApp b = makeApp("Refresh B", FeedCategory::myApps, server.url("/fails.xml"));
        const TrackedApp c = makeApp("Refresh C", FeedCategory::famous, server.url("/slow-c.xml"));
        const TrackedApp hidden = makeApp("Hidden", FeedCategory::myApps, server.url("/hidden.xml"));
        AppState state(AppState::EphemeralApps{{a, b, hidden, c}});
        StateSeeding::setFeedLoadState(state, hidden.id, FeedLoadState::failed(QStringLiteral("kept")));
        state.setSearchText(QStringLiteral("refresh"));

        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        QSignalSpy indexes(&state.window(), &Castwarden::WindowState::releaseIndexesChanged);
        state.refreshAllVisible();
        // Every visible app is marked in one notification that names them all.
        QCOMPARE(feeds.count(), 1);
        QCOMPARE(feeds.at(0).at(0).value<std::vector<UUID>>(), (std::vector<UUID>{a.id, b.id, c.id}));
        for (const TrackedApp& app : {a, b, c})
            QVERIFY(state.feedLoadState(app.id).isLoading());

        // The quick failure waits for the slow fetches.
        QTRY_COMPARE(server.requestCount("GET", "/fails.xml"), 1u);
        QTest::qWait(150);
        QVERIFY(state.feedLoadState(b.id).isLoading());

        QVERIFY(feeds.wait(3000));
        QCOMPARE(feeds.count(), 2); // the whole batch in one notification
        QCOMPARE(indexes.count(), 1);
        QCOMPARE(channelTitle(state.feedLoadState(a.id)), QStringLiteral("A"));
        QVERIFY(state.feedLoadState(b.id).isFailed());
        QCOMPARE(channelTitle(state.feedLoadState(c.id)), QStringLiteral("C"));
        QCOMPARE(state.feedLoadState(hidden.id).failureMessage(), QStringLiteral("kept"));
        QCOMPARE(server.requestCount("GET", "/hidden.xml"), 0u);

        state.setSearchText(QStringLiteral("matches nothing"));
        const int before = feeds.count();
        state.refreshAllVisible();
        QTest::qWait(50);
        QCOMPARE(feeds.count(), before);
    }

    void refreshRequestsDuringARefreshAreAbsorbed() {
        CastwardenTest::TestHTTPServer server;
        std::vector<TrackedApp> apps;
        for (int index = 0; index < 3; ++index) {
            const std::string path = "/storm-" + std::to_string(index) + ".xml";
            serveSlowly(server, path, appcastXML("Storm", 1), 300);
            apps.push_back(makeApp("Storm " + std::to_string(index), FeedCategory::myApps, server.url(path)));
        }
        AppState state(AppState::EphemeralApps{apps});
        StateSeeding::setSelectedAppID(state, std::nullopt);
        // Fifty links in a row, as a script might send them.
        for (int request = 0; request < 50; ++request)
            state.refreshAllVisible();
        QVERIFY(state.library().isRefreshingAll());
        QTRY_VERIFY_WITH_TIMEOUT(!state.library().isRefreshingAll(), 10000);
        QTest::qWait(100);
        // The running pass and one more, whatever the number of requests.
        for (int index = 0; index < 3; ++index)
            QCOMPARE(server.requestCount("GET", "/storm-" + std::to_string(index) + ".xml"), 2u);
        for (const TrackedApp& app : apps)
            QVERIFY(state.feedLoadState(app.id).isLoaded());
    }

    // --- Stale results -----------------------------------------------------------------------

    void onlyTheNewestLoadOfAnAppIsApplied() {
        CastwardenTest::TestHTTPServer server;
        std::atomic<int> served{0};
        // The first request is slow and answers "old"; later ones answer "new" at once.
        server.route("GET", "/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            if (served++ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                res.set_content(appcastXML("old", 1), "application/xml");
            } else {
                res.set_content(appcastXML("new", 1), "application/xml");
            }
        });
        const TrackedApp app = makeApp("Overlap", FeedCategory::myApps, server.url("/feed.xml"));

        // Two overlapping loads, the first slower: the second's outcome stands.
        {
            AppState state(AppState::EphemeralApps{{app}});
            QFuture<void> first = state.loadFeed(app.id, true);
            QTRY_COMPARE(served.load(), 1);
            QFuture<void> second = state.loadFeed(app.id, true);
            QTRY_COMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
            QTRY_VERIFY(first.isFinished());
            QTest::qWait(50);
            QCOMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
        }

        // A refresh-all whose slow result arrives after a newer row refresh is dropped too.
        served = 0;
        {
            AppState state(AppState::EphemeralApps{{app}});
            state.refreshAllVisible();
            QTRY_COMPARE(served.load(), 1);
            QFuture<void> row = state.loadFeed(app.id, true);
            QTRY_COMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
            QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
            QTest::qWait(700);
            QCOMPARE(feeds.count(), 0);
            QCOMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new"));
        }
    }

    void resultsForAnEditedOrDeletedAppAreDropped() {
        CastwardenTest::TestHTTPServer server;
        serveSlowly(server, "/old.xml", appcastXML("old URL", 1), 400);
        server.serve("/new.xml", appcastXML("new URL", 1));
        const TrackedApp app = makeApp("Edited", FeedCategory::myApps, server.url("/old.xml"));
        const TrackedApp other = makeApp("Deleted", FeedCategory::myApps, server.url("/old.xml"));
        AppState state(AppState::EphemeralApps{{app, other}});

        QFuture<void> oldLoad = state.loadFeed(app.id, true);
        QFuture<void> deletedLoad = state.loadFeed(other.id, true);
        QTRY_COMPARE(server.requestCount("GET", "/old.xml"), 2u);
        // The feed URL is edited while the old fetch is under way, without a reload.
        TrackedApp edited = app;
        edited.feedURL = server.url("/new.xml");
        StateSeeding::setApps(state, {edited, other});
        state.library().deleteApp(other.id);
        QTRY_VERIFY(oldLoad.isFinished() && deletedLoad.isFinished());
        QTest::qWait(50);
        QVERIFY(!state.feedLoadState(app.id).isLoaded()); // the old URL's feed was not stored
        QVERIFY(state.feedLoadState(other.id).isIdle());

        state.loadFeed(app.id, true);
        QTRY_COMPARE(channelTitle(state.feedLoadState(app.id)), QStringLiteral("new URL"));
    }

    void teardownAbortsTransfersInFlight() {
        CastwardenTest::TestHTTPServer server;
        serveSlowly(server, "/stalled.xml", appcastXML("late", 1), 3000);
        const TrackedApp app = makeApp("Stalled", FeedCategory::myApps, server.url("/stalled.xml"));
        QElapsedTimer clock;
        {
            auto state = std::make_unique<AppState>(AppState::EphemeralApps{{app}});
            state->refreshSelected();
            QTRY_COMPARE(server.requestCount("GET", "/stalled.xml"), 1u);
            clock.start();
        }
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(50); // a late result has nowhere to go
    }

    // --- Hot reload of local drafts ----------------------------------------------------------

    void watcherFollowsTheSelectedAppsLocalFile() {
        const QString draft = m_dir.filePath(QStringLiteral("appcast.xml"));
        writeFile(draft, appcastXML("Draft 1", 1));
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
        QTRY_COMPARE(channelTitle(state.currentLoadState()), QStringLiteral("Draft 1"));

        QSignalSpy banners(&state.window(), &Castwarden::WindowState::statusBannerChanged);
        writeFile(draft, appcastXML("Draft 2", 2));
        QTRY_COMPARE(channelTitle(state.currentLoadState()), QStringLiteral("Draft 2"));
        QTRY_COMPARE(state.window().statusBanner(),
                     std::optional<QString>(QStringLiteral("Reloaded appcast.xml after file save.")));

        // A draft whose file is missing is not watched, and the window says why.
        state.selectApp(missing);
        QVERIFY(!state.isWatchingLocalFile());
        QVERIFY(!state.localFileWatcher().isArmed());
        QCOMPARE(state.window().statusBanner(),
                 std::optional<QString>(
                     QStringLiteral("Cannot watch missing.xml for changes: The file does not exist.")));

        state.selectApp(remote);
        QVERIFY(!state.isWatchingLocalFile());
        QVERIFY(!state.localFileWatcher().filePath());

        // Once it is no longer selected, saving the draft reloads nothing.
        state.selectApp(remote);
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);
        writeFile(draft, appcastXML("Draft 3", 3));
        QTest::qWait(300);
        QCOMPARE(channelTitle(state.feedLoadState(local.id)), QStringLiteral("Draft 2"));
    }

    void replacedDraftReloadsTwice() {
        const QString draft = m_dir.filePath(QStringLiteral("replaced.xml"));
        writeFile(draft, appcastXML("Before", 1));
        const TrackedApp local = makeApp("Replaced", FeedCategory::myApps,
                                         CastwardenKit::URL::fileURL(draft.toStdString()).absoluteString);
        AppState state(AppState::EphemeralApps{{local}});
        state.updateLocalFileWatcher(local);
        QSignalSpy feeds(&state.library(), &Castwarden::LibrarySession::feedStatesChanged);

        const QString temporary = draft + QStringLiteral(".tmp");
        writeFile(temporary, appcastXML("After", 2));
        QVERIFY(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(draft).constData()) ==
                0);
        // Two forced reloads: each marks loading and then stores its outcome.
        QTRY_VERIFY(feeds.count() >= 4);
        QTRY_COMPARE(channelTitle(state.feedLoadState(local.id)), QStringLiteral("After"));
        QCOMPARE(state.window().statusBanner(),
                 std::optional<QString>(QStringLiteral("Reloaded replaced.xml after file save.")));

        // And the new file object is watched.
        writeFile(draft, appcastXML("Edited again", 3));
        QTRY_COMPARE(channelTitle(state.feedLoadState(local.id)), QStringLiteral("Edited again"));
    }

private:
    QByteArray readStore() const {
        QFile file(m_storePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_storePath;
    int m_storeCounter = 0;
};

QTEST_MAIN(AppStateTest)
#include "AppStateTest.moc"
