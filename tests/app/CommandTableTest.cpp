// The command table's shared actions and enabled states, run as the menu or a button runs them.
#include "StateFixture.h"

#include "Castwarden/AppState.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/StateSeeding.h"
#include "CastwardenKit/support/URL.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using Castwarden::AppState;
using Castwarden::CategoryFilter;
using Castwarden::Command;
using Castwarden::StateSeeding;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using namespace CastwardenTest;

namespace {

using OptionalText = std::optional<std::string>;

// Builds a one-item Sparkle feed. The edSignature attribute is added whenever a value is given, so
// an empty string still yields the attribute with an empty value, which the EdDSA rows rely on.
std::string feed(const OptionalText& edSignature) {
    std::string enclosure =
        "<enclosure url=\"https://example.com/App.zip\" length=\"10\" type=\"application/zip\"";
    if (edSignature)
        enclosure += " sparkle:edSignature=\"" + *edSignature + "\"";
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle="
           "\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>T</title><item>"
           "<title>1</title><sparkle:version>1</sparkle:version>" +
           enclosure + "/></item></channel></rss>\n";
}

// One app, its feed loaded and selected.
struct Loaded {
    // Declared before state, so members are destroyed in reverse: the state goes first, then the
    // folder with its feed file.
    TemporaryFolder folder;
    std::unique_ptr<AppState> state;

    // Writes the feed into the folder and points the app at its file URL. It then pumps events
    // every 20 ms until loadFeed finishes or 60 seconds pass. The last processEvents delivers work
    // queued when the load finished.
    Loaded(const OptionalText& edSignature, const OptionalText& appKey) {
        TrackedApp app;
        app.id = UUID::random();
        app.name = "App";
        app.feedURL = CastwardenKit::URL::fileURL(folder.file("appcast.xml", feed(edSignature)).string())
                          .absoluteString;
        app.publicEDKey = appKey;
        state = std::make_unique<AppState>(AppState::EphemeralApps{{app}});
        const QFuture<void> loading = state->loadFeed(app.id, true);
        QDeadlineTimer deadline(60000);
        while (!loading.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
};

// Runs a command as the menu or a button does.
void trigger(AppState& state, Command command) {
    // Goes through the shared QAction rather than the state method, so the command runs on the
    // same path as a menu item or button.
    state.commands().action(command)->trigger();
}

} // namespace

// Lets QTest data columns hold optional strings and Command values.
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(Castwarden::Command)

class CommandTableTest : public QObject, private CastwardenTest::StateFixture {
    Q_OBJECT

private slots:
    // Puts the known text "untouched" on the clipboard before each test, so a test can show that a
    // command left the clipboard alone.
    void init() {
        startFixture();
        Castwarden::Clipboard::setPlainText(QStringLiteral("untouched"));
    }
    void cleanup() { stopFixture(); }

    // --- Keys --------------------------------------------------------------------------------------------

    // The key each command is known by comes first, as its tooltip names it; where Qt names the command,
    // the desktop's standard keys work beside it (F1 for the manual).
    void commandsTakeTheirOwnKeyAndQtsStandardOnes_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("ownKey");
        QTest::addColumn<QKeySequence::StandardKey>("standardKey");
        QTest::newRow("add feed") << Command::addFeed << "Ctrl+N" << QKeySequence::New;
        QTest::newRow("open draft") << Command::openLocal << "Ctrl+O" << QKeySequence::Open;
        QTest::newRow("quit") << Command::quit << "Ctrl+Q" << QKeySequence::Quit;
        QTest::newRow("manual") << Command::manual << "Ctrl+?" << QKeySequence::HelpContents;
    }
    // The command's own key must come first. Every platform binding of the standard key must be
    // present. The set-size check forbids any sequence appearing twice, for example when the own
    // key is also a standard binding.
    void commandsTakeTheirOwnKeyAndQtsStandardOnes() {
        QFETCH(Command, command);
        QFETCH(QString, ownKey);
        QFETCH(QKeySequence::StandardKey, standardKey);
        AppState state(AppState::EphemeralApps{{}});
        const QList<QKeySequence> keys = state.commands().action(command)->shortcuts();
        QVERIFY(!keys.isEmpty());
        QCOMPARE(keys.first(), QKeySequence(ownKey));
        for (const QKeySequence& standard : QKeySequence::keyBindings(standardKey))
            QVERIFY2(keys.contains(standard), qPrintable(standard.toString()));
        QCOMPARE(QSet<QKeySequence>(keys.begin(), keys.end()).size(), keys.size());
    }

    // --- Enabled states -------------------------------------------------------------------------------

    void overlappingLinkChecksEachEndTheirOwn() {
        // Counts the HEAD requests for the archive across both checks.
        std::atomic<int> served{0};
        // The first check's archive answers once the test lets it, the second's at once.
        CastwardenTest::Gate firstReply;
        // Only the first request waits on the gate; later ones answer at once. Each reply gives a
        // Content-Length of 10.
        m_server->route(
            "HEAD", "/overlap.zip",
            [&, waiter = firstReply.waiter()](const httplib::Request&, httplib::Response& response) {
                if (served++ == 0)
                    waiter.wait();
                response.set_header("Content-Length", "10");
            });
        // One release whose archive is /overlap.zip with length 10, matching the header above.
        const TrackedApp app =
            makeApp("Overlap", serveFeed("/overlap.xml", {{"1", m_server->url("/overlap.zip"), 10, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));
        QAction* command = state->commands().action(Command::verifyLinks);

        // The first check disables the menu action. Calling the state method again still starts a
        // second, overlapping check.
        state->verifyCurrentReleaseLinks();
        CW_TRY_VERIFY(!command->isEnabled()); // one check at a time from the menu
        QSignalSpy finished(&state->library(), &Castwarden::LibrarySession::notice);
        state->verifyCurrentReleaseLinks();
        // Both checks reached the server. The second one's notice arrives while the first still
        // waits, so the library still reports a check in progress.
        CW_TRY_COMPARE(served.load(), 2);
        CW_TRY_COMPARE(finished.count(), 1); // the quick one
        QVERIFY(state->library().isVerifyingLinks());
        // Once the first reply is released, the check flag clears and the action is enabled again.
        firstReply.open();
        CW_TRY_VERIFY(!state->library().isVerifyingLinks());
        CW_TRY_VERIFY(command->isEnabled());
    }

    // Enabled for a release with a signature attribute (even an empty one) and a key that is not
    // blank: the app's own when it has one, else the pasted one, never both.
    void verifyEdDSAFollowsTheSignatureAndTheKey_data() {
        QTest::addColumn<OptionalText>("signature");
        QTest::addColumn<OptionalText>("appKey");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        // 86 'A's plus "==" make 88 characters, the base64 length of 64 bytes.
        const std::string signature = std::string(86, 'A') + "==";
        QTest::newRow("no key anywhere") << OptionalText(signature) << OptionalText() << ""
                                         << "" << false;
        QTest::newRow("app key") << OptionalText(signature) << OptionalText("APPKEY") << ""
                                 << "APPKEY" << true;
        QTest::newRow("app key wins over a pasted one")
            << OptionalText(signature) << OptionalText("APPKEY") << "PASTED"
            << "APPKEY" << true;
        // A key of only blanks is still the app's key. It wins over the pasted key, and being
        // blank it disables the command.
        QTest::newRow("app key of blanks, pasted key ignored")
            << OptionalText(signature) << OptionalText("   ") << "PASTED"
            << "   " << false;
        // An empty app key counts as no key, so the pasted one applies.
        QTest::newRow("empty app key counts as none")
            << OptionalText(signature) << OptionalText("") << "PASTED"
            << "PASTED" << true;
        QTest::newRow("pasted blanks") << OptionalText(signature) << OptionalText() << " \t "
                                       << " \t " << false;
        // The pasted key is used as typed, not trimmed.
        QTest::newRow("pasted key kept with its blanks")
            << OptionalText(signature) << OptionalText() << "  KEY  "
            << "  KEY  " << true;
        QTest::newRow("empty signature attribute still checks")
            << OptionalText("") << OptionalText("APPKEY") << ""
            << "APPKEY" << true;
        // Without the signature attribute, the command stays off even with a key.
        QTest::newRow("no signature attribute") << OptionalText() << OptionalText("APPKEY") << ""
                                                << "APPKEY" << false;
    }
    void verifyEdDSAFollowsTheSignatureAndTheKey() {
        QFETCH(OptionalText, signature);
        QFETCH(OptionalText, appKey);
        QFETCH(QString, pasted);
        QFETCH(QString, key);
        QFETCH(bool, enabled);
        Loaded loaded(signature, appKey);
        QVERIFY(loaded.state->currentRelease());
        QAction* verify = loaded.state->commands().action(Command::verifyEdDSA);
        QCOMPARE(verify->text(), QStringLiteral("Verify EdDSA Cryptographically"));
        // The pasted key goes in through the window state. processEvents lets the enabled state
        // catch up before it is read.
        loaded.state->window().setEdDSAKeyOverride(pasted);
        QCoreApplication::processEvents();
        QCOMPARE(loaded.state->selection().eddsaVerificationKey(), key);
        QCOMPARE(verify->isEnabled(), enabled);

        // Triggered while it may not run, it starts nothing.
        if (!enabled) {
            // Triggering the command while it is disabled must start no verification.
            verify->trigger();
            QVERIFY(!loaded.state->library().isVerifyingEdDSA());
        }
    }

    // --- The app row's commands ----------------------------------------------------------------------

    void copyAndOpenFeedURL() {
        // The file URL keeps its percent-encoded space, and the copy must reproduce it.
        const TrackedApp draft =
            makeApp("Draft", FeedCategory::myApps, "file:///home/dev/draft%20appcast.xml");
        const TrackedApp empty = makeApp("No URL", FeedCategory::myApps);
        AppState state(AppState::EphemeralApps{{draft, empty}});
        Castwarden::CommandTable& commands = state.commands();
        // The row commands do nothing until a row's menu names their app.
        QVERIFY(!commands.action(Command::copyFeedURL)->isEnabled());
        // Names the row's app and then triggers the command, as a row's context menu does.
        const auto onRow = [&](TrackedApp app, Command command) {
            commands.setRowApp(app, FeedCategory::myApps);
            commands.action(command)->trigger();
        };
        // Clearing feedURL makes the URL empty whatever makeApp supplies by default.
        TrackedApp withoutURL = empty;
        withoutURL.feedURL.clear();

        onRow(draft, Command::copyFeedURL);
        QCOMPARE(Castwarden::Clipboard::plainText(), QStringLiteral("file:///home/dev/draft%20appcast.xml"));
        onRow(withoutURL, Command::copyFeedURL);
        // Copying an empty URL replaces "untouched" with empty text; the clipboard is still
        // written.
        QCOMPARE(Castwarden::Clipboard::plainText(), QString());

        // Text that is no URL opens nothing and says nothing; a file URL is never handed on.
        onRow(withoutURL, Command::openFeedURL);
        QVERIFY(!state.window().statusBanner());
        onRow(draft, Command::openFeedURL);
        // A file URL is not opened. A banner mentioning "file" is shown instead.
        QVERIFY(state.window().statusBanner());
        QVERIFY(state.window().statusBanner()->contains(QStringLiteral("file")));
    }

    // --- Reports to the clipboard ---------------------------------------------------------------------

    void copyCurrentNeedsALoadedFeed() {
        // /absent.xml is never served, so this feed's load fails.
        const TrackedApp failing = makeApp("Failing", m_server->url("/absent.xml"));
        auto state = stateWith({failing});
        // With nothing selected, copyJSON only sets the banner.
        trigger(*state, Command::copyJSON); // idle
        QCOMPARE(banner(*state), QStringLiteral("Load a feed first to copy a diagnostic report."));
        state->selectApp(failing);
        // waitLoaded returns false for the failed load. The banner is cleared so the next check
        // sees a fresh one.
        QVERIFY(!waitLoaded(*state, failing.id));
        StateSeeding::setStatusBanner(*state, std::nullopt);
        trigger(*state, Command::copyBrief); // failed
        QCOMPARE(banner(*state), QStringLiteral("Load a feed first to copy a diagnostic report."));
        // Neither attempt wrote to the clipboard.
        QCOMPARE(Castwarden::Clipboard::plainText(), QStringLiteral("untouched"));
    }

    void copyCurrentCopiesTheNavigatedReleaseWithItsLinkReport() {
        // Both releases point at this 50-byte archive with length 50, so the link check below
        // finds it.
        m_server->serve("/archive.zip", std::string(50, 'x'), "application/zip");
        const TrackedApp app =
            makeApp("Copied", serveFeed("/copy.xml", {{"2", m_server->url("/archive.zip"), 50, {}, {}},
                                                      {"1", m_server->url("/archive.zip"), 50, {}, {}}}));
        auto state = stateWith({app});
        state->selectApp(app);
        QVERIFY(waitLoaded(*state, app.id));

        // Copies the selected release, build 2. No link check has run yet, so the JSON has no
        // linkVerification key.
        trigger(*state, Command::copyJSON);
        QCOMPARE(banner(*state), QStringLiteral("Copied structured JSON audit for AI agent."));
        QJsonObject json = QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("appName")).toString(), QStringLiteral("Copied"));
        QCOMPARE(json.value(QStringLiteral("selectedRelease"))
                     .toObject()
                     .value(QStringLiteral("buildVersion"))
                     .toString(),
                 QStringLiteral("2"));
        QVERIFY(!json.contains(QStringLiteral("linkVerification")));

        // goOlder moves to build 1, and the link check runs on it. The next copy carries that
        // release and its link report.
        state->goOlder();
        state->verifyCurrentReleaseLinks();
        CW_TRY_VERIFY(!state->library().isVerifyingLinks());
        trigger(*state, Command::copyJSON);
        json = QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("selectedRelease"))
                     .toObject()
                     .value(QStringLiteral("buildVersion"))
                     .toString(),
                 QStringLiteral("1"));
        QVERIFY(json.contains(QStringLiteral("linkVerification")));

        // The brief shows "Live Check" for the checked release. After goNewer returns to build 2,
        // which was never checked, the section is gone.
        trigger(*state, Command::copyBrief);
        QCOMPARE(banner(*state), QStringLiteral("Copied Markdown diagnostic brief for AI agent."));
        QVERIFY(Castwarden::Clipboard::plainText().contains(QStringLiteral("Live Check")));
        state->goNewer();
        trigger(*state, Command::copyBrief);
        QVERIFY(!Castwarden::Clipboard::plainText().contains(QStringLiteral("Live Check")));
    }

    void copyAllTakesLoadedVisibleAppsInListOrder() {
        const TrackedApp first =
            makeApp("Able", serveFeed("/able.xml", {{"3", "", {}, {}, {}}, {"2", "", {}, {}, {}}}));
        const TrackedApp broken = makeApp("Baker", m_server->url("/baker-missing.xml"));
        const TrackedApp third = makeApp("Charlie", serveFeed("/charlie.xml", {{"7", "", {}, {}, {}}}));
        const TrackedApp hidden = makeApp("Dog", serveFeed("/dog.xml", {{"9", "", {}, {}, {}}}));
        const TrackedApp famous =
            makeApp("Easy", serveFeed("/easy.xml", {{"1", "", {}, {}, {}}}), FeedCategory::famous);
        auto state = stateWith({first, broken, third, hidden, famous});

        // Before any feed is loaded, copyAllReports only sets a banner and leaves the clipboard as
        // it was.
        trigger(*state, Command::copyAllReports);
        QCOMPARE(banner(*state), QStringLiteral("Click Refresh All first to load feeds before exporting."));
        QCOMPARE(Castwarden::Clipboard::plainText(), QStringLiteral("untouched"));

        // Waits only until Easy's load ends before narrowing the list.
        state->refreshAllVisible();
        CW_TRY_VERIFY(!state->feedLoadState(famous.id).isLoading());
        state->selectApp(first);
        // Selecting Able's second release does not change the export, which still reports build 3.
        state->selectRelease(1);                   // the all-apps copy ignores it
        // With the search "a" and the My Apps filter, Dog and the famous Easy are hidden. Baker's
        // feed failed to load, so only Able and Charlie are exported, in list order.
        state->setSearchText(QStringLiteral("a")); // hides Dog
        state->window().setCategoryFilter(CategoryFilter::myApps);

        trigger(*state, Command::copyAllReports);
        QCOMPARE(banner(*state), QStringLiteral("Copied 2 app audit reports as JSON for AI."));
        const QJsonArray reports =
            QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).array();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[0].toObject().value(QStringLiteral("appName")).toString(), QStringLiteral("Able"));
        QCOMPARE(reports[0]
                     .toObject()
                     .value(QStringLiteral("selectedRelease"))
                     .toObject()
                     .value(QStringLiteral("buildVersion"))
                     .toString(),
                 QStringLiteral("3"));
        QCOMPARE(reports[1].toObject().value(QStringLiteral("appName")).toString(),
                 QStringLiteral("Charlie"));
        // Reports copied for all apps carry no link report.
        for (const QJsonValue& report : reports)
            QVERIFY(!report.toObject().contains(QStringLiteral("linkVerification")));

        state->setSearchText(QString());
        state->window().setCategoryFilter(CategoryFilter::famous);
        trigger(*state, Command::copyAllReports);
        // Only Easy is in the Famous filter. The banner keeps the plural "reports" for a count of
        // 1.
        QCOMPARE(banner(*state), QStringLiteral("Copied 1 app audit reports as JSON for AI."));
        QCOMPARE(QJsonDocument::fromJson(Castwarden::Clipboard::plainText().toUtf8()).array().size(), 1);
    }
};

// Runs under a full QApplication, since the commands are QActions.
QTEST_MAIN(CommandTableTest)
#include "CommandTableTest.moc"
