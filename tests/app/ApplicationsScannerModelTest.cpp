// The scanner sheet's model: lists, buckets, selection, clipboard, import and the scan's plumbing.
#include "Castwarden/sheets/ApplicationsScannerModel.h"
#include "Castwarden/AppState.h"
#include "Castwarden/sheets/ScannerAppRow.h"
#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"
#include "support/BundleBuilder.h"
#include "support/EventLoopTurn.h"
#include "support/Waits.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using Castwarden::ApplicationsScannerModel;
using Castwarden::AppState;
using Castwarden::CompanyBucket;
using Castwarden::CompanyChip;
using CastwardenKit::DiscoveredApp;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using Folders = ApplicationsScannerModel::Folders;

namespace {

using Apps = std::vector<DiscoveredApp>;

DiscoveredApp app(const std::string& name, std::optional<std::string> feedURL = std::nullopt,
                  const std::string& identifier = "", std::optional<std::string> developer = std::nullopt,
                  std::optional<std::string> copyright = std::nullopt) {
    DiscoveredApp result;
    result.name = name;
    // The bundle path is built from the name, so "Alpha" gets "/Applications/Alpha.app"; every
    // test app shares that folder, which lets the filter table show that paths are not searched.
    result.bundlePath = "/Applications/" + name + ".app";
    result.bundleIdentifier = identifier;
    result.developerName = std::move(developer);
    result.copyright = std::move(copyright);
    result.feedURL = std::move(feedURL);
    // Every test app reports the framework, so whether an app counts as dynamic in these tests
    // turns only on whether it has a feed URL.
    result.hasSparkleFramework = true;
    return result;
}

DiscoveredApp withFeed(const std::string& name, const std::string& identifier = "",
                       std::optional<std::string> developer = std::nullopt) {
    // The feed URL is built from the name, so "Beta" gets a URL ending in "/Beta/appcast.xml"; the
    // filter "beta/appcast" depends on that shape.
    return app(name, "https://example.com/" + name + "/appcast.xml", identifier, std::move(developer));
}

TrackedApp tracked(const std::string& name, const std::string& feedURL,
                   FeedCategory category = FeedCategory::myApps) {
    TrackedApp result;
    // Each call makes a fresh random id, so the merge test can tell an existing record from a
    // newly built one by comparing ids.
    result.id = CastwardenKit::UUID::random();
    result.name = name;
    result.feedURL = feedURL;
    result.category = category;
    return result;
}

// Keeps the scan's order, so QCOMPARE against a QStringList also checks the order in which the
// model lists apps.
QStringList names(const Apps& apps) {
    QStringList result;
    for (const DiscoveredApp& entry : apps)
        result << Castwarden::toQString(entry.name);
    return result;
}

// As the window wires the scanner: the import and the banner go to the state.
void wire(ApplicationsScannerModel& model, AppState& state) {
    // The checks on the status banner and on the library read AppState, so they see an import or a
    // banner only through these two connections.
    QObject::connect(&model, &ApplicationsScannerModel::importRequested, &state, &AppState::importApps);
    QObject::connect(&model, &ApplicationsScannerModel::bannerRequested, &state,
                     &AppState::showTemporaryBanner);
}

// A model whose scan returns `results` (changeable between scans) and whose clipboard is a string.
struct Harness {
    // The library seeds an in-memory AppState, and the results vector is shared so that the scan
    // closure returns whatever scan() stored last; the model is already scanning once it is built,
    // as freshModelScansAndOffersNothing shows.
    explicit Harness(std::vector<TrackedApp> library = {}, Apps initial = {})
        : state(AppState::EphemeralApps{std::move(library)}),
          results(std::make_shared<Apps>(std::move(initial))) {
        ApplicationsScannerModel::Services services;
        // The scan closure holds its own shared pointers to the results and to the folder record
        // rather than the harness, because the scan runs away from the GUI thread.
        auto shared = results;
        auto seen = scannedFolders;
        // The two flags and the stop token are ignored; each call overwrites the recorded folder
        // list with the one it was given and returns a copy of the current results.
        services.scan = [shared, seen](const Folders& folders, bool, bool, std::stop_token) {
            *seen = folders;
            return *shared;
        };
        // A single default folder, which scanFoldersAndChooser expects as the whole folder list of
        // the first scan.
        services.defaultDirectories = [] { return Folders{"/Applications"}; };
        // The chooser and clipboard closures capture this, so the harness has to stay where it was
        // built; an empty chooserAnswer starts no scan, as scanFoldersAndChooser checks.
        services.chooseFolders = [this](const QString& message) {
            chooserMessage = message;
            return chooserAnswer;
        };
        services.setClipboardText = [this](const QString& text) { clipboard = text; };
        // The services are moved into the model, so every closure must be set before this line.
        model = std::make_unique<ApplicationsScannerModel>(state.library(), std::move(services));
        wire(*model, state);
        // The sheet's list over the model, checked through every scan, filter and selection of a test.
        rows = std::make_unique<Castwarden::ScannerAppListModel>(*model);
        // With Fatal reporting, any inconsistent signal or index from the row model stops the test
        // at once rather than only logging it.
        rowsTester = std::make_unique<QAbstractItemModelTester>(
            rows.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The new results are stored before runScan so that this scan returns them; the check on
    // isScanning is then retried until the scan has finished asynchronously.
    void scan(Apps apps) {
        *results = std::move(apps);
        model->runScan();
        CW_TRY_VERIFY(!model->isScanning());
    }

    AppState state;
    std::shared_ptr<Apps> results;
    // Holds only the folder list of the most recent scan, not a history.
    std::shared_ptr<Folders> scannedFolders = std::make_shared<Folders>();
    std::optional<Folders> chooserAnswer;
    QString chooserMessage;
    QString clipboard;
    std::unique_ptr<ApplicationsScannerModel> model;
    std::unique_ptr<Castwarden::ScannerAppListModel> rows;
    std::unique_ptr<QAbstractItemModelTester> rowsTester;
};

} // namespace

// QTest::addColumn needs these vector types registered as metatypes before buckets_data can use
// them as columns.
Q_DECLARE_METATYPE(std::vector<DiscoveredApp>)
Q_DECLARE_METATYPE(std::vector<CompanyBucket>)

class ApplicationsScannerModelTest : public QObject {
    Q_OBJECT

private slots:
    void freshModelScansAndOffersNothing();
    void filters_data();
    void filters();
    void selectionSurvivesFiltersAndRescans();
    void dynamicAppsAreNeverSelectedCopiedOrCounted();
    void buckets_data();
    void buckets();
    void alreadyTracked_data();
    void alreadyTracked();
    void copyMatchingURLs();
    void rowsShowDirectionControlsAsMarks();
    void importBanners_data();
    void importBanners();
    void importBuildsRecordsAndSavesOnce();
    void emptyStateAndChips();
    void scanFoldersAndChooser();
    void realScanListsEachBundleOnceAndNamesUnreadableFolders();
    void newestScanWins();
    void scanRunsOffTheGuiThreadAndStopsWithTheModel();
};

// No runScan is called here: the model starts a scan as it is built, so it is still scanning, and
// every list, count and action is empty or disabled.
void ApplicationsScannerModelTest::freshModelScansAndOffersNothing() {
    Harness harness;
    ApplicationsScannerModel& model = *harness.model;
    QVERIFY(model.isScanning());
    QVERIFY(model.discovered().empty());
    QVERIFY(model.companyBuckets().empty());
    QVERIFY(model.chips().empty());
    QVERIFY(model.selectedPaths().empty());
    QVERIFY(!model.canImport());
    QVERIFY(!model.canSelectAllMatching());
    QVERIFY(!model.canClearSelection());
    // Zero takes the plural form "Apps"; one takes "App", as selectionSurvivesFiltersAndRescans
    // shows.
    QCOMPARE(model.importLabel(), QStringLiteral("Import 0 Apps"));
    QCOMPARE(model.contentState(), ApplicationsScannerModel::ContentState::scanning);
}

// Each row scans the same three apps, where Alpha and Beta have feeds and Dyn has none; "shown" is
// what the list displays and "importable" drops feedless apps whatever the toggle says.
void ApplicationsScannerModelTest::filters_data() {
    QTest::addColumn<bool>("includeDynamic");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("importable");

    const QStringList both{"Alpha", "Beta"};
    QTest::newRow("dynamic apps hidden") << false << "" << both << both;
    QTest::newRow("toggle shows dynamic apps") << true << "" << QStringList{"Alpha", "Beta", "Dyn"} << both;
    // A filter made only of spaces has no words, so it behaves like no filter for matching.
    QTest::newRow("spaces match everything") << false << "   " << both << both;
    // The filter is split into words and each word must occur, ignoring case, somewhere in the
    // app: "acme" matches Alpha's identifier "com.acme.alpha" and "ALPHA" matches its name, while
    // Beta lacks "acme".
    QTest::newRow("every word must occur")
        << false << "acme ALPHA" << QStringList{"Alpha"} << QStringList{"Alpha"};
    QTest::newRow("word missing from every app") << false << "acme zzz" << QStringList{} << QStringList{};
    QTest::newRow("feed URL is searched")
        << false << "beta/appcast" << QStringList{"Beta"} << QStringList{"Beta"};
    // Every bundle path contains "/Applications/", yet no app matches with the toggle on, so the
    // path is not among the searched fields.
    QTest::newRow("bundle path is not searched") << true << "applications" << QStringList{} << QStringList{};
    // With the toggle on, Dyn is listed by name but still offers nothing to import.
    QTest::newRow("dynamic app matched by name") << true << "dyn" << QStringList{"Dyn"} << QStringList{};
}

void ApplicationsScannerModelTest::filters() {
    QFETCH(bool, includeDynamic);
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, importable);
    Harness harness;
    harness.scan({withFeed("Alpha", "com.acme.alpha"), withFeed("Beta", "org.beta.tool"),
                  app("Dyn", std::nullopt, "net.dyn.app")});
    harness.model->setIncludeDynamicOnly(includeDynamic);
    harness.model->setFilterText(filter);
    QCOMPARE(names(harness.model->filteredApps()), shown);
    QCOMPARE(names(harness.model->importableFilteredApps()), importable);
    // The select-all label counts importable matches, not shown rows, so Dyn never adds to it.
    QCOMPARE(harness.model->selectAllLabel(),
             QStringLiteral("Select All Matching (%1)").arg(importable.size()));
}

// The selection is a set of bundle paths held apart from the filter and the scan results, so a
// hidden or vanished app stays in it.
void ApplicationsScannerModelTest::selectionSurvivesFiltersAndRescans() {
    Harness harness;
    ApplicationsScannerModel& model = *harness.model;
    const DiscoveredApp alpha = withFeed("Alpha", "com.acme.alpha");
    const DiscoveredApp beta = withFeed("Beta", "org.beta.tool");
    const DiscoveredApp gamma = withFeed("Gamma", "org.gamma.tool");
    harness.scan({alpha, beta, gamma});

    model.toggleSelection(alpha);
    QCOMPARE(model.importLabel(), QStringLiteral("Import 1 App"));
    // Alpha no longer matches "beta" but stays selected and importable.
    model.setFilterText("beta");
    QCOMPARE(names(model.selectedImportableApps()), QStringList{"Alpha"});

    // Select-all under two filters gives the union.
    model.selectAllMatching();
    model.setFilterText("gamma");
    // Selecting all under "beta" and then under "gamma" adds each match to the set without
    // dropping earlier entries.
    model.selectAllMatching();
    QCOMPARE(names(model.selectedImportableApps()), (QStringList{"Alpha", "Beta", "Gamma"}));
    QCOMPARE(model.importLabel(), QStringLiteral("Import 3 Apps"));

    // Toggling an app that is already selected removes it.
    model.toggleSelection(beta);
    QCOMPARE(names(model.selectedImportableApps()), (QStringList{"Alpha", "Gamma"}));

    // A rescan without Gamma drops it from the import but not from the set.
    harness.scan({alpha});
    // Gamma is still in the set, but only apps from the latest scan are offered for import,
    // leaving Alpha.
    QCOMPARE(names(model.selectedImportableApps()), QStringList{"Alpha"});
    model.toggleSelection(alpha);
    // After Alpha is toggled off, Gamma alone remains in the set: nothing can be imported, yet the
    // selection can still be cleared.
    QVERIFY(!model.canImport());
    QVERIFY(model.canClearSelection());
    model.clearSelection();
    QVERIFY(!model.canClearSelection());
}

// A feedless app shown through the toggle can be neither selected, copied nor counted in a company
// bucket or chip.
void ApplicationsScannerModelTest::dynamicAppsAreNeverSelectedCopiedOrCounted() {
    Harness harness;
    ApplicationsScannerModel& model = *harness.model;
    const DiscoveredApp dynamic = app("Dyn", std::nullopt, "net.dyn.app");
    harness.scan({dynamic, withFeed("Alpha", "com.acme.alpha")});
    model.setIncludeDynamicOnly(true);
    QSignalSpy selection(&model, &ApplicationsScannerModel::selectionChanged);
    model.toggleSelection(dynamic);
    QVERIFY(model.selectedPaths().empty());
    // The ignored toggle emits no selectionChanged at all.
    QCOMPARE(selection.count(), 0);
    model.selectAllMatching();
    QCOMPARE(names(model.selectedImportableApps()), QStringList{"Alpha"});
    model.copyMatchingURLs();
    // Each copied line is "name | feed URL"; with a single match there is no newline.
    QCOMPARE(harness.clipboard, QStringLiteral("Alpha | https://example.com/Alpha/appcast.xml"));
    // With no developer set, the company comes from the identifier's second dot-separated part:
    // "com.acme.alpha" gives "acme", and Dyn's "com.acme"-less identifier adds nothing because it
    // has no feed.
    QCOMPARE(model.companyBuckets(), (std::vector<CompanyBucket>{{"acme", 1}}));
    QCOMPARE(model.chips().front().label, QStringLiteral("All (1)"));
}

void ApplicationsScannerModelTest::buckets_data() {
    QTest::addColumn<std::vector<DiscoveredApp>>("apps");
    QTest::addColumn<std::vector<CompanyBucket>>("expected");

    // Thirteen companies, CompanyA to CompanyM, each with one app: all counts tie at one, so names
    // decide the order and the cap of twelve drops CompanyM.
    Apps thirteen;
    std::vector<CompanyBucket> firstTwelve;
    for (char letter = 'a'; letter <= 'm'; ++letter) {
        const std::string company = std::string("Company") + letter;
        thirteen.push_back(withFeed(std::string("App") + letter, "", company));
        if (letter != 'm')
            firstTwelve.push_back({QString::fromStdString(company), 1});
    }
    QTest::newRow("13 companies keep 12, by name") << thirteen << firstTwelve;
    // An identifier without dots ("single"), an empty identifier, and a present but empty
    // developer name each give no bucket.
    QTest::newRow("Unknown and empty companies count nowhere")
        << Apps{withFeed("One", "single"), withFeed("Two"), app("Three", "https://x.com/a.xml", "", "")}
        << std::vector<CompanyBucket>{};
    // Dyn shares the "acme" identifier part but has no feed, so the bucket counts only Alpha.
    QTest::newRow("apps without a feed never count")
        << Apps{app("Dyn", std::nullopt, "com.acme.dyn"), withFeed("Alpha", "com.acme.alpha")}
        << std::vector<CompanyBucket>{{"acme", 1}};
    // Grouping is case-sensitive, so "Acme" and "acme" make two buckets of one each.
    QTest::newRow("letter case makes two buckets")
        << Apps{withFeed("A", "", "Acme"), withFeed("B", "", "acme")}
        << std::vector<CompanyBucket>{{"acme", 1}, {"Acme", 1}};
    // Higher counts come first; at equal counts names sort ignoring case, so "Alpha" precedes
    // "beta" although the capital letter alone would order them the same way.
    QTest::newRow("count first, then name ignoring case")
        << Apps{withFeed("B1", "", "beta"),  withFeed("B2", "", "beta"), withFeed("A1", "", "Alpha"),
                withFeed("A2", "", "Alpha"), withFeed("Z1", "", "Zed"),  withFeed("Z2", "", "Zed"),
                withFeed("Z3", "", "Zed")}
        << std::vector<CompanyBucket>{{"Zed", 3}, {"Alpha", 2}, {"beta", 2}};
    QTest::newRow("copyright is the last source")
        << Apps{app("C", "https://x.com/a.xml", "single", std::nullopt, "© Crafts Ltd")}
        << std::vector<CompanyBucket>{{"© Crafts Ltd", 1}};
}

void ApplicationsScannerModelTest::buckets() {
    QFETCH(std::vector<DiscoveredApp>, apps);
    QFETCH(std::vector<CompanyBucket>, expected);
    Harness harness;
    harness.scan(apps);
    // No app matches "zzz", yet buckets are still computed over every scanned app with a feed.
    harness.model->setFilterText("zzz"); // the filter plays no part
    const std::vector<CompanyBucket> buckets = harness.model->companyBuckets();
    // This row is compared as a set because the two names tie on count and compare equal when case
    // is ignored.
    if (QTest::currentDataTag() == QByteArray("letter case makes two buckets")) {
        // The order of names equal but for case is not fixed; only the set is.
        QCOMPARE(buckets.size(), std::size_t{2});
        QVERIFY(std::is_permutation(buckets.begin(), buckets.end(), expected.begin()));
        return;
    }
    QCOMPARE(buckets, expected);
}

// Feed URLs are matched ignoring letter case in every part, but without trimming, so a trailing
// space makes a different feed.
void ApplicationsScannerModelTest::alreadyTracked_data() {
    QTest::addColumn<QString>("trackedURL");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same URL") << "https://example.com/Alpha/appcast.xml" << true;
    QTest::newRow("differs in letter case") << "HTTPS://EXAMPLE.com/alpha/APPCAST.xml" << true;
    QTest::newRow("trailing space") << "https://example.com/Alpha/appcast.xml " << false;
    QTest::newRow("other feed") << "https://example.com/Beta/appcast.xml" << false;
}

void ApplicationsScannerModelTest::alreadyTracked() {
    QFETCH(QString, trackedURL);
    QFETCH(bool, expected);
    // The check reads the library given to the model, so no scan is needed; the tracked name
    // "Alpha" plays no part beyond the row setup.
    Harness harness({tracked("Alpha", Castwarden::toStdString(trackedURL))});
    QCOMPARE(harness.model->isAlreadyTracked(withFeed("Alpha")), expected);
    // An app without a feed URL is never reported as tracked.
    QVERIFY(!harness.model->isAlreadyTracked(app("Alpha")));
}

void ApplicationsScannerModelTest::copyMatchingURLs() {
    Harness harness;
    ApplicationsScannerModel& model = *harness.model;
    harness.scan({withFeed("Alpha", "com.acme.alpha"), withFeed("Beta", "org.beta.tool"),
                  withFeed("Gamma", "org.gamma.tool")});
    // "org" occurs only in the identifiers of Beta and Gamma, so only their lines are copied,
    // joined by a newline in list order.
    model.setFilterText("org");
    model.copyMatchingURLs();
    QCOMPARE(harness.clipboard, QStringLiteral("Beta | https://example.com/Beta/appcast.xml\n"
                                               "Gamma | https://example.com/Gamma/appcast.xml"));
    // The banner travels through bannerRequested to AppState, so it is read from the state's
    // window.
    QCOMPARE(harness.state.window().statusBanner(),
             std::optional<QString>("Copied 2 feed URLs to clipboard."));
    model.setFilterText("gamma");
    model.copyMatchingURLs();
    QCOMPARE(harness.state.window().statusBanner(),
             std::optional<QString>("Copied 1 feed URLs to clipboard."));
}

// When any selected app is new, the banner counts only new apps and names the chosen category;
// when none is, it counts the tracked apps whose local data was refreshed, with "app" or "apps" by
// count.
void ApplicationsScannerModelTest::importBanners_data() {
    QTest::addColumn<int>("alreadyTrackedCount");
    QTest::addColumn<int>("newCount");
    QTest::addColumn<bool>("famous");
    QTest::addColumn<QString>("banner");
    QTest::newRow("two new, one tracked") << 1 << 2 << false << "Imported 2 Sparkle apps into My Apps.";
    QTest::newRow("one new into famous") << 0 << 1 << true << "Imported 1 Sparkle app into Famous Feeds.";
    QTest::newRow("one tracked only") << 1 << 0 << false << "Updated local metadata for 1 tracked app.";
    QTest::newRow("three tracked only") << 3 << 0 << true << "Updated local metadata for 3 tracked apps.";
}

void ApplicationsScannerModelTest::importBanners() {
    QFETCH(int, alreadyTrackedCount);
    QFETCH(int, newCount);
    QFETCH(bool, famous);
    QFETCH(QString, banner);
    Apps apps;
    std::vector<TrackedApp> library;
    // The first alreadyTrackedCount apps are tracked under other names ("Old0", ...) but with the
    // same feed URL, so matching against the library goes by feed, not by name.
    for (int i = 0; i < alreadyTrackedCount + newCount; ++i) {
        apps.push_back(withFeed("App" + std::to_string(i), "com.acme.app"));
        if (i < alreadyTrackedCount)
            library.push_back(tracked("Old" + std::to_string(i), *apps.back().feedURL));
    }
    Harness harness(library);
    harness.scan(apps);
    harness.model->setImportCategory(famous ? FeedCategory::famous : FeedCategory::myApps);
    harness.model->selectAllMatching();
    QSignalSpy dismissed(harness.model.get(), &ApplicationsScannerModel::dismissRequested);
    harness.model->performImport();
    QCOMPARE(harness.state.window().statusBanner(), std::optional<QString>(banner));
    // Tracked apps are merged rather than added again, so the library ends with exactly one record
    // per scanned app.
    QCOMPARE(harness.state.apps().size(), std::size_t(alreadyTrackedCount + newCount));
    // A completed import asks once for the sheet to close.
    QCOMPARE(dismissed.count(), 1);
}

// A bundle named "Bidi" RLO "exe.gnp" would read as "Bidipng.exe" in its row: the row shows the
// override as a mark, in the name and the identifiers alike, while the clipboard and the import take
// what the bundle says.
void ApplicationsScannerModelTest::rowsShowDirectionControlsAsMarks() {
    // The override sits in the name, the identifier and the developer, and the version also
    // carries a closing U+202C, which is shown as a mark too.
    DiscoveredApp bidi = withFeed("Bidi\u202eexe.gnp", "com.\u202eevil", "Evil\u202e Corp");
    bidi.shortVersion = "1.0\u202e0.2\u202c";
    bidi.feedURL = "https://example.com/App\u202egpj.xml";
    // An Arabic name keeps its own direction; its letter mark stays.
    const DiscoveredApp arabic = withFeed("\u0645\u062d\u0631\u0631\u200f");
    Harness harness;
    harness.scan({bidi, arabic});
    ApplicationsScannerModel& model = *harness.model;
    // Rows follow the scan's order, so row 0 is the bidi app and row 1 the Arabic one.
    const Castwarden::ScannerAppRow row = harness.rows->row(0);
    QCOMPARE(row.nameText(), QStringLiteral("Bidi<U+202E>exe.gnp"));
    QCOMPARE(
        harness.rows->data(harness.rows->index(0), Qt::AccessibleTextRole).toString(),
        QStringLiteral("Bidi<U+202E>exe.gnp, v1.0<U+202E>0.2<U+202C>, Evil<U+202E> Corp, com.<U+202E>evil, "
                       "https://example.com/App<U+202E>gpj.xml"));
    QCOMPARE(row.versionText(), std::optional<QString>("v1.0<U+202E>0.2<U+202C>"));
    QCOMPARE(row.bundleIdentifierText(), QStringLiteral("com.<U+202E>evil"));
    QCOMPARE(row.companyText(), QStringLiteral("Evil<U+202E> Corp"));
    QCOMPARE(row.thirdLine(), QStringLiteral("https://example.com/App<U+202E>gpj.xml"));
    QCOMPARE(harness.rows->row(1).nameText(), QStringLiteral("\u0645\u062d\u0631\u0631\u200f"));
    // Chip 0 is always "All", so the bidi company is chip 1; its label shows the mark while its
    // filter keeps the raw character so it still matches the developer name.
    QCOMPARE(model.chips().at(1).label, QStringLiteral("Evil<U+202E> Corp (1)"));
    QCOMPARE(model.chips().at(1).filter, QStringLiteral("Evil\u202e Corp"));

    // The clipboard takes the raw name and feed URL, not the marked text shown in the row.
    model.copyMatchingURLs();
    QVERIFY(harness.clipboard.startsWith(
        QStringLiteral("Bidi\u202eexe.gnp | https://example.com/App\u202egpj.xml")));
    model.toggleSelection(bidi);
    model.performImport();
    const auto& imported = harness.state.library().apps();
    const auto found = std::find_if(imported.begin(), imported.end(),
                                    [&](const TrackedApp& entry) { return entry.name == bidi.name; });
    QVERIFY(found != imported.end());
    // Each imported field equals the bundle's raw value, direction controls included.
    QCOMPARE(found->feedURL, *bidi.feedURL);
    QCOMPARE(found->company, *bidi.developerName);
    QCOMPARE(found->localShortVersion, bidi.shortVersion);
    QCOMPARE(found->bundleIdentifier, std::optional<std::string>(bidi.bundleIdentifier));
}

void ApplicationsScannerModelTest::importBuildsRecordsAndSavesOnce() {
    // This test uses a real feed store file in a temporary folder rather than the in-memory
    // library, so saves can be counted and the saved records read back.
    QTemporaryDir folder;
    const QString storePath = folder.filePath("feeds.json");
    // An existing record for Beta's feed under another name, in Famous Feeds and with an old local
    // path, to see which fields an import keeps.
    TrackedApp existing = tracked("Kept Name", "https://example.com/Beta/appcast.xml", FeedCategory::famous);
    existing.localAppPath = "/Old/Beta.app";
    CastwardenKit::FeedStore::save({existing},
                                   CastwardenKit::URL::fileURL(Castwarden::toStdString(storePath)));
    AppState state(storePath);
    const int savesBefore = state.library().storeSaveCount();

    // The standard services are kept except the scan and the default folders, which are replaced
    // so that the scan is fixed and reads no disk.
    ApplicationsScannerModel::Services services = ApplicationsScannerModel::standardServices();
    DiscoveredApp alpha = withFeed("Alpha", "com.acme.alpha", "");
    alpha.shortVersion = "1.2";
    alpha.buildVersion = "120";
    alpha.publicEDKey = "KEY";
    DiscoveredApp beta = withFeed("Beta", "org.beta.tool");
    beta.shortVersion = "2.0";
    const DiscoveredApp hiddenNew = withFeed("Hidden", "net.hidden.app");
    // The apps are copied into the closure because the scan runs away from the GUI thread.
    services.scan = [=](const Folders&, bool, bool, std::stop_token) { return Apps{alpha, beta, hiddenNew}; };
    services.defaultDirectories = [] { return Folders{}; };
    ApplicationsScannerModel model(state.library(), services);
    wire(model, state);
    model.runScan();
    CW_TRY_VERIFY(!model.isScanning());
    model.selectAllMatching();
    model.setFilterText("beta");                             // hidden apps stay ticked and are imported
    QCOMPARE(state.library().storeSaveCount(), savesBefore); // nothing saved before the user confirms
    model.performImport();
    // Three records, one of them a merge, produce exactly one save.
    QCOMPARE(state.library().storeSaveCount(), savesBefore + 1);

    const std::vector<TrackedApp> saved =
        CastwardenKit::FeedStore::load(CastwardenKit::URL::fileURL(Castwarden::toStdString(storePath)));
    // Alpha and Hidden are new and Beta merges into the existing record, so three records in all.
    QCOMPARE(saved.size(), std::size_t{3});
    const auto named = [&saved](const std::string& name) {
        return *std::find_if(saved.begin(), saved.end(), [&](const TrackedApp& a) { return a.name == name; });
    };
    const TrackedApp importedAlpha = named("Alpha");
    QCOMPARE(importedAlpha.company, std::string()); // a present, empty signer stays empty
    QCOMPARE(importedAlpha.category, FeedCategory::myApps);
    QCOMPARE(importedAlpha.bundleIdentifier, std::optional<std::string>("com.acme.alpha"));
    QCOMPARE(importedAlpha.localAppPath, std::optional<std::string>("/Applications/Alpha.app"));
    QCOMPARE(importedAlpha.localShortVersion, std::optional<std::string>("1.2"));
    QCOMPARE(importedAlpha.localBuildVersion, std::optional<std::string>("120"));
    QCOMPARE(importedAlpha.publicEDKey, std::optional<std::string>("KEY"));
    QCOMPARE(importedAlpha.notes, std::string());
    QCOMPARE(named("Hidden").company, std::string("hidden")); // no signer: the inferred company
    // The merged record keeps its name, id, category and local path, and only the local version
    // comes from the scan.
    const TrackedApp merged = named("Kept Name");
    QCOMPARE(merged.id, existing.id);
    QCOMPARE(merged.category, FeedCategory::famous);
    QCOMPARE(merged.localAppPath, std::optional<std::string>("/Old/Beta.app"));
    QCOMPARE(merged.localShortVersion, std::optional<std::string>("2.0"));
    // Beta merged into an existing record, so the banner counts two new apps, not three.
    QCOMPARE(state.window().statusBanner(), std::optional<QString>("Imported 2 Sparkle apps into My Apps."));
}

void ApplicationsScannerModelTest::emptyStateAndChips() {
    Harness harness;
    ApplicationsScannerModel& model = *harness.model;
    harness.scan({});
    QCOMPARE(model.contentState(), ApplicationsScannerModel::ContentState::empty);
    QCOMPARE(model.emptyStateText(), QStringLiteral("No Sparkle-enabled apps found."));
    QVERIFY(!model.showsClearFilterButton());
    // With nothing scanned, a filter does not change the text to the match wording, but the
    // clear-filter button appears.
    model.setFilterText("x");
    QCOMPARE(model.emptyStateText(), QStringLiteral("No Sparkle-enabled apps found."));
    QVERIFY(model.showsClearFilterButton());

    // Only dynamic apps, toggle off: the match text with nothing between the quotes.
    model.setFilterText("");
    // The scan holds only a feedless app and the toggle is off, so the list is empty because of
    // filtering and the match text is used, with an empty filter between the quotes.
    harness.scan({app("Dyn", std::nullopt, "net.dyn.app")});
    QCOMPARE(model.emptyStateText(), QStringLiteral("No Sparkle apps match \"\"."));
    // The clear-filter button stays hidden while the filter is empty.
    QVERIFY(!model.showsClearFilterButton());

    // "%1 Bolt" checks that a company name keeps its placeholder-like text in the chip label
    // instead of having it substituted.
    harness.scan({withFeed("A1", "", "Acme"), withFeed("A2", "", "Acme"), withFeed("B1", "", "%1 Bolt")});
    model.setFilterText("nothing here");
    QCOMPARE(model.emptyStateText(), QStringLiteral("No Sparkle apps match \"nothing here\"."));
    const auto chips = [&model] { return model.chips(); };
    model.setFilterText("");
    QCOMPARE(model.contentState(), ApplicationsScannerModel::ContentState::list);
    // "All" comes first and is active only while the filter is empty; the others follow bucket
    // order, each with its name as its filter.
    QCOMPARE(chips(),
             (std::vector<CompanyChip>{
                 {"All (3)", true, ""}, {"Acme (2)", false, "Acme"}, {"%1 Bolt (1)", false, "%1 Bolt"}}));
    // A chip is active when the filter equals its company ignoring case, so "ACME" activates Acme.
    model.setFilterText("ACME");
    QCOMPARE(chips()[0].active, false);
    QCOMPARE(chips()[1].active, true);
    model.setFilterText(" ");
    QCOMPARE(chips()[0].active, false); // spaces are not the empty filter
    // A filter made of spaces still counts as search text for the search field's clear button.
    QVERIFY(model.showsSearchClearButton());
}

void ApplicationsScannerModelTest::scanFoldersAndChooser() {
    Harness harness;
    ApplicationsScannerModel& model = *harness.model;
    harness.scan({});
    // The first scan uses only the default folders.
    QCOMPARE(*harness.scannedFolders, Folders{"/Applications"});

    QSignalSpy scanning(&model, &ApplicationsScannerModel::isScanningChanged);
    harness.chooserAnswer = std::nullopt;
    // With no folders chosen, no scan starts and isScanningChanged is never emitted.
    model.pickExtraFolder();
    QCOMPARE(harness.chooserMessage,
             QStringLiteral("Choose an additional folder containing macOS .app bundles to scan"));
    QVERIFY(!model.isScanning());
    QCOMPARE(scanning.count(), 0);

    harness.chooserAnswer = Folders{"/one", "/two"};
    model.pickExtraFolder();
    // A fast scan may already be over when the call returns; it must have said it started.
    QVERIFY(scanning.count() >= 1);
    CW_TRY_VERIFY(!model.isScanning());
    harness.chooserAnswer = Folders{"/one"};
    model.pickExtraFolder();
    CW_TRY_VERIFY(!model.isScanning());
    // Each chosen set is appended to the folder list used for later scans, duplicates included, so
    // "/one" appears twice.
    QCOMPARE(*harness.scannedFolders, (Folders{"/Applications", "/one", "/two", "/one"}));
}

void ApplicationsScannerModelTest::realScanListsEachBundleOnceAndNamesUnreadableFolders() {
    CastwardenTest::TemporaryFolder folder;
    CastwardenTest::makeBundle(folder.path(), "Alpha.app",
                               CastwardenTest::sparkleInfo("Alpha", "com.acme.alpha"));
    // A broken property list gives no app; a bundle without a signature has no developer name.
    CastwardenTest::writeFile(folder.path() / "Broken.app" / "Contents" / "Info.plist",
                              std::string("<plist"));
    // A plain file, offered as a folder, should produce a folder problem.
    CastwardenTest::writeFile(folder.path() / "plain-file", std::string("x"));

    AppState state(AppState::EphemeralApps{{}});
    ApplicationsScannerModel::Services services = ApplicationsScannerModel::standardServices();
    services.defaultDirectories = [] { return Folders{}; };
    services.chooseFolders = [&folder](const QString&) {
        // The readable folder is offered twice, next to a file and a path that does not exist.
        return std::optional<Folders>(
            Folders{folder.path(), folder.path(), folder.path() / "plain-file", folder.path() / "missing"});
    };
    ApplicationsScannerModel model(state.library(), services);
    wire(model, state);
    model.pickExtraFolder();
    CW_TRY_VERIFY(!model.isScanning());
    // The same folder scanned twice still lists Alpha once, and the broken bundle adds no app.
    QCOMPARE(names(model.discovered()), QStringList{"Alpha"});
    QCOMPARE(model.discovered().front().developerName, std::optional<std::string>());
    const QStringList problems = model.folderProblems();
    // The duplicate folder reports nothing: one problem for the file, then one for the missing
    // path, in the order they were chosen.
    QCOMPARE(problems.size(), 2);
    // Only the start and end of the first message are fixed here; its middle is not checked.
    QVERIFY(problems[0].startsWith("Could not read the folder " +
                                   QString::fromStdString((folder.path() / "plain-file").string())));
    QVERIFY(problems[0].endsWith(": it is not a folder."));
    QCOMPARE(problems[1], "Could not read the folder " +
                              QString::fromStdString((folder.path() / "missing").string()) +
                              ": it does not exist.");
}

void ApplicationsScannerModelTest::newestScanWins() {
    AppState state(AppState::EphemeralApps{{}});
    // The counter is atomic because the scan closure runs on worker threads.
    std::atomic<int> calls = 0;
    std::mutex mutex;
    // std::condition_variable_any is used because its wait can end when the stop token is
    // triggered.
    std::condition_variable_any changed;
    bool firstStopped = false;
    ApplicationsScannerModel::Services services;
    services.defaultDirectories = [] { return Folders{}; };
    services.scan = [&](const Folders&, bool, bool, std::stop_token stop) {
        std::unique_lock lock(mutex);
        // The predicate is always false, so only a stop request ends the first call's wait.
        if (calls++ == 0) {
            // The first scan is slow and comes back only once it has been told to stop.
            changed.wait(lock, stop, [] { return false; });
            firstStopped = true;
            changed.notify_all();
            // The stopped scan still returns a result, which the model must not show.
            return Apps{withFeed("Old")};
        }
        // The newer scan finishes after the stopped one.
        changed.wait(lock, [&] { return firstStopped; });
        return Apps{withFeed("New")};
    };
    ApplicationsScannerModel model(state.library(), services);
    wire(model, state);
    model.runScan();
    // Waits until the first scan is running, so the second runScan has to stop a scan in progress.
    CW_TRY_COMPARE(calls.load(), 1);
    model.runScan();
    CW_TRY_VERIFY(!model.isScanning());
    QVERIFY(firstStopped);
    // Both scans have come back and what they posted has been handled.
    CW_TRY_COMPARE(state.library().workPool().activeThreadCount(), 0);
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(names(model.discovered()), QStringList{"New"});
}

void ApplicationsScannerModelTest::scanRunsOffTheGuiThreadAndStopsWithTheModel() {
    AppState state(AppState::EphemeralApps{{}});
    std::atomic<bool> onGuiThread = true;
    std::atomic<bool> started = false;
    std::atomic<bool> stopped = false;
    ApplicationsScannerModel::Services services;
    services.defaultDirectories = [] { return Folders{}; };
    QThread* gui = QThread::currentThread();
    // One flag records three failures at once: running on the GUI thread, being asked to include
    // apps without a feed, or being told not to read signatures.
    services.scan = [&](const Folders&, bool includeWithoutFeed, bool readSigning, std::stop_token stop) {
        onGuiThread = QThread::currentThread() == gui || includeWithoutFeed || !readSigning;
        started = true;
        // A local mutex and condition variable that are never notified, so only the stop token
        // ends the wait.
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, stop, [] { return false; });
        stopped = true;
        return Apps{withFeed("Late")};
    };
    // Held in a unique_ptr so it can be destroyed in the middle of the test, as the sheet closing
    // would.
    auto model = std::make_unique<ApplicationsScannerModel>(state.library(), services);
    // The spy is made before the scan, so any delivery of the late result is counted.
    QSignalSpy discovered(model.get(), &ApplicationsScannerModel::discoveredChanged);
    model->runScan();
    CW_TRY_VERIFY(started);
    QVERIFY(!onGuiThread); // off the GUI thread, without apps lacking a feed, reading signatures
    model.reset();         // the sheet closes
    // Destroying the model has to stop its running scan, or this wait would never end.
    CW_TRY_VERIFY(stopped);
    CW_TRY_COMPARE(state.library().workPool().activeThreadCount(), 0);
    QVERIFY(CastwardenTest::passPostedEvents());
    // The "Late" result is never delivered, since the model that asked for it is gone.
    QCOMPARE(discovered.count(), 0);
}

// QTEST_MAIN creates the application object that the event loop, the signal spies and the worker
// threads need.
QTEST_MAIN(ApplicationsScannerModelTest)
#include "ApplicationsScannerModelTest.moc"
