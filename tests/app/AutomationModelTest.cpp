// The automation model without a window: names, entity query, option lists and the shortcut list.
#include "CastwardenAutomation/AutomationOptions.h"
#include "CastwardenAutomation/CastwardenIntents.h"
#include "CastwardenAutomation/CastwardenShortcuts.h"
#include "CastwardenAutomation/TrackedAppEntity.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "support/TemporaryFolder.h"

#include <QTest>

#include <memory>

namespace Automation = Castwarden::Automation;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

// Builds an app with a fresh random id, so every setup gets distinct ids. The category is My Apps
// unless a caller passes another, as the Sketch entry does with famous.
TrackedApp makeApp(const std::string& name, const std::string& company, const std::string& feedURL,
                   FeedCategory category = FeedCategory::myApps) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = name;
    app.company = company;
    app.feedURL = feedURL;
    app.category = category;
    return app;
}

// Keeps the names in the order the query returned them, so one QCOMPARE against a QStringList
// checks both which entities came back and their order.
QStringList names(const std::vector<Automation::TrackedAppEntity>& entities) {
    QStringList result;
    for (const Automation::TrackedAppEntity& entity : entities)
        result << QString::fromStdString(entity.name);
    return result;
}

} // namespace

// Runs without a window. Each test reads the four apps that init saves into a fresh data folder.
class AutomationModelTest : public QObject {
    Q_OBJECT

private:
    // Holds the data folder for one test. init replaces it before each test and cleanup drops it,
    // so no test sees another's store.
    std::unique_ptr<CastwardenTest::TemporaryFolder> m_folder;
    // The apps saved by init. Tests read their ids, names and feed URLs to build the expected
    // results.
    std::vector<TrackedApp> m_apps;

private slots:
    // XDG_DATA_HOME is set to the new folder before saving. FeedStore::defaultFileURL then
    // resolves inside it, and both the save here and the queries in the tests use that file, not a
    // real user store.
    void init() {
        m_folder = std::make_unique<CastwardenTest::TemporaryFolder>();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_folder->path().string()));
        // Each entry covers one case. Writer has an empty company and Sketch a company of two
        // blanks, for the subtitle rules. Mailer's company "Notesworks" lets a search for "notes"
        // match by company rather than by name.
        m_apps = {makeApp("Notes Pro", "Acme", "https://updates.acme.com/notes.xml"),
                  makeApp("Writer", "", "https://feeds.example.org/writer.xml"),
                  makeApp("Sketch", "  ", "https://example.net/sketch.xml", FeedCategory::famous),
                  makeApp("Mailer", "Notesworks", "https://example.com/mail.xml")};
        CastwardenKit::FeedStore::save(m_apps, CastwardenKit::FeedStore::defaultFileURL());
    }
    // Drops the folder after each test, so the next init starts from a new one.
    void cleanup() { m_folder.reset(); }

    // One rule covers every row. A run of capitals is one word, and its last capital starts a new
    // word when a lowercase letter follows. So "URLString" gives "url-string" and "asJSON" gives
    // "as-json".
    void namesFollowOneRule_data() {
        QTest::addColumn<QString>("camel");
        QTest::addColumn<QString>("kebab");
        QTest::newRow("field with acronym") << "feedURL"
                                            << "feed-url";
        QTest::newRow("trailing acronym") << "asJSON"
                                          << "as-json";
        QTest::newRow("words") << "verifyLiveLinks"
                               << "verify-live-links";
        QTest::newRow("type name") << "OpenAppInCastwarden"
                                   << "open-app-in-castwarden";
        QTest::newRow("acronym then word") << "URLString"
                                           << "url-string";
    }
    void namesFollowOneRule() {
        QFETCH(QString, camel);
        QFETCH(QString, kebab);
        QCOMPARE(QString::fromStdString(Automation::kebabCase(camel.toStdString())), kebab);
    }

    // The names come out in allActions' own order, not sorted. Adding or reordering an action
    // means updating this list.
    void actionsHaveTheirNames() {
        QStringList actions;
        for (const Automation::ActionMetadata& action : Automation::allActions())
            actions << QString::fromStdString(Automation::actionName(action));
        QCOMPARE(actions,
                 (QStringList{"audit-sparkle-feed", "audit-all-sparkle-feeds", "get-latest-release-notes",
                              "scan-applications", "open-app-in-castwarden"}));
        // Only the open action brings the application to the front.
        for (const Automation::ActionMetadata& action : Automation::allActions())
            QCOMPARE(action.opensApplication, action.typeName == "OpenAppInCastwardenIntent");
    }

    // Suggestions list the stored apps in stored order. A query of only spaces, newlines and tabs
    // is treated as no query and returns the same list.
    void entityQuery() {
        QCOMPARE(names(Automation::TrackedAppEntityQuery::suggestedEntities()),
                 (QStringList{"Notes Pro", "Writer", "Sketch", "Mailer"}));
        QCOMPARE(names(Automation::TrackedAppEntityQuery::entitiesMatching(" \n\t ")),
                 (QStringList{"Notes Pro", "Writer", "Sketch", "Mailer"}));
        // Name, else company, else feed URL, any letter case.
        QCOMPARE(names(Automation::TrackedAppEntityQuery::entitiesMatching("  NOTES \n")),
                 (QStringList{"Notes Pro", "Mailer"}));
        // Only Writer's feed URL contains "feeds.example". The other names, companies and URLs do
        // not.
        QCOMPARE(names(Automation::TrackedAppEntityQuery::entitiesMatching("feeds.example")),
                 QStringList{"Writer"});
        // Results follow stored order, not request order. The unknown random id is dropped and the
        // repeated Mailer id yields one entity, so these four ids give Notes Pro then Mailer.
        QCOMPARE(names(Automation::TrackedAppEntityQuery::entities(
                     {m_apps[3].id, UUID::random(), m_apps[0].id, m_apps[3].id})),
                 (QStringList{"Notes Pro", "Mailer"}));
    }

    // The entities come back in init's stored order: [0] is Notes Pro, [1] is Writer and [2] is
    // Sketch.
    void entityDisplay() {
        const std::vector<Automation::TrackedAppEntity> entities =
            Automation::TrackedAppEntityQuery::suggestedEntities();
        QCOMPARE(entities[0].displayRepresentation(),
                 (Automation::DisplayRepresentation{"Notes Pro", "Acme"}));
        // Writer's company is empty, so the subtitle falls back to its feed URL.
        QCOMPARE(entities[1].displayRepresentation().subtitle, m_apps[1].feedURL);
        // Sketch's company of two blanks is kept as the subtitle as it is. Only an empty company
        // falls back to the URL; a blank one does not.
        QCOMPARE(entities[2].displayRepresentation().subtitle, std::string("  "));
        // The entity's category label for famous is "Famous Feeds". The option's display name
        // checked below is the longer "Famous Sparkle Feeds".
        QCOMPARE(entities[2].category, std::string("Famous Feeds"));
        QCOMPARE(entities[0].category, std::string("My Apps"));
        QCOMPARE(Automation::displayName(Automation::AppCategoryOption::famous),
                 std::string_view("Famous Sparkle Feeds"));
    }

    // With the store file removed, the query offers the built-in famous catalogue instead. The
    // count matches defaultFamousApps.
    void withoutStoreTheQueryOffersTheFamousFeeds() {
        std::filesystem::remove(CastwardenKit::FeedStore::defaultFileURL().path());
        const std::vector<TrackedApp> famous = CastwardenKit::FamousFeedsCatalog::defaultFamousApps();
        QCOMPARE(Automation::TrackedAppEntityQuery::suggestedEntities().size(), famous.size());
        // Lower-case "iterm" finds "iTerm2", so case is ignored for catalogue entries too.
        QCOMPARE(names(Automation::TrackedAppEntityQuery::entitiesMatching("iterm")), QStringList{"iTerm2"});
        // This passes only if the ids that defaultFamousApps returns here match the ones the query
        // looks up.
        QCOMPARE(Automation::TrackedAppEntityQuery::entities({famous[1].id}).front().name, famous[1].name);
    }

    // Raw values are the enumerator spellings, matched with case. "dashboard" and "myApps" parse.
    // "Dashboard" and the display label "My Apps" give nullopt.
    void optionsByRawValue() {
        using Automation::optionFromRawValue;
        QCOMPARE(optionFromRawValue<Automation::CastwardenViewOption>("dashboard"),
                 std::optional(Automation::CastwardenViewOption::dashboard));
        QCOMPARE(optionFromRawValue<Automation::CastwardenViewOption>("Dashboard"), std::nullopt);
        QCOMPARE(optionFromRawValue<Automation::AppCategoryOption>("myApps"),
                 std::optional(Automation::AppCategoryOption::myApps));
        QCOMPARE(optionFromRawValue<Automation::AppCategoryOption>("My Apps"), std::nullopt);
    }

    void shortcutList() {
        const auto& shortcuts = Automation::CastwardenShortcuts::appShortcuts();
        QStringList actions;
        for (const Automation::AppShortcut& shortcut : shortcuts) {
            // Records each shortcut's intent type name so the order can be checked after the loop.
            // metadata maps the intent variant to its metadata.
            actions << QString::fromStdString(Automation::metadata(shortcut.intent).typeName);
            QVERIFY(!shortcut.phrases.empty());
            for (const std::string& phrase : shortcut.phrases) {
                const std::string_view token = Automation::CastwardenShortcuts::applicationNameToken;
                // Each phrase must hold the application-name token once, at its very end. find
                // returns the first occurrence, so equality with size minus token length rules out
                // an earlier copy.
                QVERIFY(phrase.ends_with(token));
                QCOMPARE(phrase.find(token), phrase.size() - token.size());
            }
        }
        // Shortcuts come in alphabetical order of type name, which differs from the order
        // allActions gives.
        QCOMPARE(actions, (QStringList{"AuditAllSparkleFeedsIntent", "AuditSparkleFeedIntent",
                                       "GetLatestReleaseNotesIntent", "OpenAppInCastwardenIntent",
                                       "ScanApplicationsIntent"}));
        // spokenPhrase puts the app name in place of the token: the first phrase with "Castwarden"
        // reads "Audit my Sparkle feeds in Castwarden".
        QCOMPARE(Automation::CastwardenShortcuts::spokenPhrase(shortcuts[0].phrases[0], "Castwarden"),
                 std::string("Audit my Sparkle feeds in Castwarden"));
        // The first shortcut audits the default group as text lines, without live checks.
        const auto& first = std::get<Automation::AuditAllSparkleFeedsIntent>(shortcuts[0].intent);
        QVERIFY(first.category == Automation::AppCategoryOption::myApps && !first.verifyLiveLinks &&
                !first.asJSON);
        // Every shortcut tile shares the one colour, blue.
        QVERIFY(Automation::CastwardenShortcuts::shortcutTileColor == Automation::ShortcutTileColor::blue);
    }

    void resultTexts() {
        CastwardenKit::AgentFeedAuditReport report;
        report.appName = "Acme";
        report.overallStatus = "warning";
        report.warningCount = 2;
        report.selectedRelease = CastwardenKit::AgentFeedAuditReport::ReleaseSummary{};
        report.selectedRelease->shortVersion = "2.1";
        // A warning status gives the warning sign, the name, the short version as "(v2.1)", the
        // status in capitals, and then both counts. errorCount is left at its default and reads 0.
        QCOMPARE(Automation::auditSummaryLine(report),
                 std::string("\u26A0\uFE0F Acme (v2.1) \u2014 WARNING [0 errors, 2 warnings]"));
        report.overallStatus = "unexpected";
        report.selectedRelease.reset();
        // An unrecognised status gets the cross sign. With no selected release, the version reads
        // "v?".
        QCOMPARE(Automation::auditSummaryLine(report),
                 std::string("\u274C Acme (v?) \u2014 UNEXPECTED [0 errors, 2 warnings]"));
        report.selectedRelease = CastwardenKit::AgentFeedAuditReport::ReleaseSummary{};
        // Only the build version is set now, and the dialog shows "210" right after the app name.
        report.selectedRelease->buildVersion = "210";
        report.overallStatus = "error";
        report.errorCount = 1;
        report.warningCount = 1;
        // The counts are not made singular: one error still reads "1 errors".
        QCOMPARE(Automation::auditDialog("Acme", report),
                 std::string("Acme 210: ERROR with 1 errors and 1 warnings."));

        CastwardenKit::AgentFeedAuditReport pass = report;
        pass.overallStatus = "pass";
        // The total of 5 is passed apart from the three reports. The errors reported are 5 − 2
        // healthy − 0 warnings = 3, so the two feeds without a report count with the one error
        // report.
        QCOMPARE(Automation::auditAllDialog(5, {pass, pass, report}),
                 std::string("Audited 5 Sparkle feeds: 2 healthy, 0 with warnings, and 3 with errors."));

        const Automation::TrackedAppEntity entity = Automation::TrackedAppEntity::from(m_apps[0]);
        // The dashboard view names the dashboard even when an app is given. With preview, the
        // dialog names the app, or only Castwarden when there is no entity.
        QCOMPARE(Automation::openDialog(entity, Automation::CastwardenViewOption::dashboard),
                 std::string("Opened the All-Apps Health Dashboard in Castwarden."));
        QCOMPARE(Automation::openDialog(std::nullopt, Automation::CastwardenViewOption::preview),
                 std::string("Opened Castwarden."));
        QCOMPARE(Automation::openDialog(entity, Automation::CastwardenViewOption::preview),
                 std::string("Opened Notes Pro in Castwarden."));
    }
};

// The model needs no widgets, so the test runs under a non-GUI application object.
QTEST_GUILESS_MAIN(AutomationModelTest)
#include "AutomationModelTest.moc"
