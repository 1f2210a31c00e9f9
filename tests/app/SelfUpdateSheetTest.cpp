// The own-update check against feeds on a local HTTP server, its texts, and the sheet's states.
#include "Castwarden/sheets/SelfUpdateSheet.h"
#include "Castwarden/platform/BundleInfo.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/sheets/SelfUpdateModel.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/FeedFetcher.h"
#include "SheetGrab.h"
#include "support/EventLoopTurn.h"
#include "support/Gate.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"
#include "support/WebEngineTestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <string>

using Castwarden::SelfUpdateSheet;
using CastwardenTest::TestHTTPServer;
namespace Model = Castwarden::SelfUpdateModel;

namespace {

// Wraps item markup in an RSS 2.0 channel that declares the sparkle namespace; channelExtra is
// placed before the items, inside the channel.
std::string appcast(const std::string& items, const std::string& channelExtra = {}) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel><title>Castwarden</title>" +
           channelExtra + items + "</channel></rss>\n";
}

// One item; empty texts leave their element out.
std::string item(const std::string& build, const std::string& shortVersion, const std::string& enclosure = {},
                 const std::string& extra = {}) {
    // The title is always written, so an item with an empty short version is still titled
    // "Castwarden " with a trailing space; the order is title, version, short version, extra, then
    // enclosure.
    std::string xml = "<item><title>Castwarden " + shortVersion + "</title>";
    if (!build.empty())
        xml += "<sparkle:version>" + build + "</sparkle:version>";
    if (!shortVersion.empty())
        xml += "<sparkle:shortVersionString>" + shortVersion + "</sparkle:shortVersionString>";
    return xml + extra + enclosure + "</item>";
}

// Parses feed text in memory, without the server, against a fixed feed address, so the
// presentation tests need no network.
CastwardenKit::SparkleFeed parse(const std::string& xml) {
    return CastwardenKit::AppcastParser::parse(std::string_view(xml), "https://own.example/appcast.xml", 200,
                                               std::nullopt);
}

// findChild searches the whole tree, so a page counts only when its parent is the sheet itself;
// the first such name in this order wins, and "none" means no page is attached.
QString pageOf(const SelfUpdateSheet& sheet) {
    for (const char* name : {"checkingPage", "upToDatePage", "updateAvailablePage", "failedPage"})
        if (const auto* page = sheet.findChild<QWidget*>(QLatin1String(name));
            page && page->parent() == &sheet)
            return QLatin1String(name);
    return QStringLiteral("none");
}

QString labelText(const QWidget& root, const char* name) {
    const auto* label = root.findChild<QLabel*>(QLatin1String(name));
    // A missing label yields a text naming it, so a failing QCOMPARE reports which label is absent
    // instead of dereferencing null.
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

} // namespace

class SelfUpdateSheetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bundleValuesFallBackToDefaults();
    void checkOutcomes_data();
    void checkOutcomes();
    void failuresCarryTheFetchError();
    void presentationOfEachState();
    void downloadRowFollowsTheEnclosure_data();
    void downloadRowFollowsTheEnclosure();
    void notesBaseAddress();
    void sheetChecksOnShowAndRetries();
    void sheetOffersTheUpdate();
    void refusedDownloadKeepsTheSheetOpen();
    void lateResultAfterClosingDoesNothing();
    void grabForReview();

private:
    // Stores the feed address the next SelfUpdateSheet will check; each sheet test calls it before
    // building its sheet.
    void useFeed(const std::string& url);

    // initTestCase points native user-scope QSettings into this temporary folder, so the feed
    // addresses written by useFeed never touch the user's real settings.
    QTemporaryDir m_settingsFolder;
    // One server lives for the whole run, so every test serves its feeds under its own paths to
    // avoid replacing another test's content.
    TestHTTPServer m_server;
    // The pool the window lends its sheets; declared last so it is waited for first.
    QThreadPool m_pool;
};

void SelfUpdateSheetTest::initTestCase() {
    Castwarden::UI::Theme::install(*qApp);
    // The organization and application names decide where QSettings() stores its values inside the
    // redirected folder.
    QCoreApplication::setOrganizationName(QStringLiteral("CastwardenTest"));
    QCoreApplication::setApplicationName(QStringLiteral("SelfUpdateSheetTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder.path());
    // When the bundle names its own feed, the setting written by useFeed would not be the address
    // checked, so the whole class is skipped.
    if (Castwarden::BundleInfo::main().string(Castwarden::BundleInfo::feedURLKey))
        QSKIP("this build names its own SUFeedURL; the sheet tests set the default feed");
}

void SelfUpdateSheetTest::useFeed(const std::string& url) {
    QSettings().setValue(QStringLiteral("SelfUpdate/defaultFeedURL"), QString::fromStdString(url));
}

void SelfUpdateSheetTest::bundleValuesFallBackToDefaults() {
    // The built-in dictionary carries the project's version.
    const Castwarden::BundleInfo own = Castwarden::BundleInfo::main();
    // Both the short and the build version of the running program are expected to equal the
    // project version the tests were built with.
    QCOMPARE(own.string(Castwarden::BundleInfo::shortVersionKey), QStringLiteral(CASTWARDEN_VERSION));
    QCOMPARE(own.string(Castwarden::BundleInfo::buildVersionKey), QStringLiteral(CASTWARDEN_VERSION));

    const Model::Settings settings{QStringLiteral("https://example.com/own.xml"),
                                   QStringLiteral("https://example.com")};
    // An empty property list makes each value fall back: the feed address comes from the settings,
    // and the versions become "1.0.0" and "1".
    const Model::BundleValues missing =
        Model::bundleValues(Castwarden::BundleInfo::fromPropertyList({}), settings);
    QCOMPARE(missing.feedURL, QStringLiteral("https://example.com/own.xml"));
    QCOMPARE(missing.currentShortVersion, QStringLiteral("1.0.0"));
    QCOMPARE(missing.currentBuildVersion, QStringLiteral("1"));

    // Texts are taken as stored, empty ones too; other types fall back.
    const QByteArray plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>SUFeedURL</key><string></string>"
                             "<key>CFBundleShortVersionString</key><integer>2</integer>"
                             "<key>CFBundleVersion</key><string> 42 </string></dict></plist>";
    const Model::BundleValues stored =
        Model::bundleValues(Castwarden::BundleInfo::fromPropertyList(plist), settings);
    // An empty SUFeedURL string is kept as empty rather than replaced by the settings address.
    QCOMPARE(stored.feedURL, QString());
    // CFBundleShortVersionString stored as an integer is not a text, so it falls back to "1.0.0".
    QCOMPARE(stored.currentShortVersion, QStringLiteral("1.0.0"));
    // Surrounding spaces are kept, so " 42 " reaches the model unchanged.
    QCOMPARE(stored.currentBuildVersion, QStringLiteral(" 42 "));
}

void SelfUpdateSheetTest::checkOutcomes_data() {
    QTest::addColumn<QString>("runningBuild");
    QTest::addColumn<QString>("runningShort");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("offered"); // display version of the offered release

    const auto feed = [](const std::string& items) { return QByteArray::fromStdString(appcast(items)); };
    // When both sides carry a build, the builds decide: 101 beats 100 although both short versions
    // are 2.0.
    QTest::newRow("newer build, same short version") << "100"
                                                     << "2.0" << feed(item("101", "2.0")) << true << "2.0";
    // Equal builds mean no update, even though the feed's short version 3.0 is higher than the
    // running 2.0.
    QTest::newRow("same build, higher short version") << "100"
                                                      << "2.0" << feed(item("100", "3.0")) << false << "";
    QTest::newRow("older build is no update") << "100"
                                              << "2.0" << feed(item("99", "1.9")) << false << "";
    // The running build 6 is compared only with the first item's 5, so the later build 9 is never
    // seen and no update is offered.
    QTest::newRow("only the first item counts")
        << "6"
        << "1.6" << feed(item("5", "1.5") + item("9", "1.9")) << false << "";
    // With no build in the item, its display version 2.0 is compared against the running build
    // "1.5".
    QTest::newRow("no build: display version") << "1.5"
                                               << "1.5" << feed(item("", "2.0")) << true << "2.0";
    // An item with no version elements of its own takes its build from the enclosure's
    // sparkle:version attribute.
    QTest::newRow("build on the enclosure")
        << "1"
        << "1.0" << feed(item("", "", "<enclosure url=\"https://e.com/a.zip\" sparkle:version=\"2\"/>"))
        << true << "2";
    // A longer version with equal leading parts counts as newer: 1.0.0 beats 1.0.
    QTest::newRow("1.0 against 1.0.0") << "1.0"
                                       << "1.0" << feed(item("1.0.0", "1.0.0")) << true << "1.0.0";
    // A letter suffix ranks below the plain version: 1.0 beats 1.0b, while 1.0b does not beat 1.0.
    QTest::newRow("1.0b against 1.0") << "1.0b"
                                      << "1.0b" << feed(item("1.0", "1.0")) << true << "1.0";
    QTest::newRow("1.0 against 1.0b") << "1.0"
                                      << "1.0" << feed(item("1.0b", "1.0b")) << false << "";
    // An empty channel is reported as up to date rather than as a failure.
    QTest::newRow("a feed without items") << "1"
                                          << "1.0" << feed("") << false << "";
}

void SelfUpdateSheetTest::checkOutcomes() {
    QFETCH(QString, runningBuild);
    QFETCH(QString, runningShort);
    QFETCH(QByteArray, feed);
    QFETCH(bool, update);
    QFETCH(QString, offered);

    // Each data row gets a fresh path, so a row never reads a feed served for an earlier row on
    // the shared server.
    static int row = 0;
    const std::string path = "/outcome/" + std::to_string(++row) + ".xml";
    m_server.serve(path, feed.toStdString());
    const QString url = QString::fromStdString(m_server.url(path));
    // runCheck fetches and compares synchronously here, so its result can be inspected at once.
    const Model::CheckState state = Model::runCheck({url, runningShort, runningBuild});
    if (update) {
        const auto* available = std::get_if<Model::UpdateAvailable>(&state);
        QVERIFY(available);
        QCOMPARE(available->currentVersion, runningShort);
        QCOMPARE(QString::fromStdString(available->release.displayVersion()), offered);
        // The offered release must be the feed's first item, matched by id.
        QCOMPARE(available->feed.items.front().id, available->release.id);
    } else {
        const auto* upToDate = std::get_if<Model::UpToDate>(&state);
        QVERIFY(upToDate);
        QCOMPARE(upToDate->currentVersion, runningShort);
        QCOMPARE(upToDate->currentBuild, runningBuild);
        QCOMPARE(upToDate->feedURL, url);
    }
}

// Each address makes runCheck fail, and its message must be exactly the text FeedFetcher throws
// for the same address.
void SelfUpdateSheetTest::failuresCarryTheFetchError() {
    m_server.serve("/missing.xml", "gone", "text/plain", 404);
    m_server.serve("/broken.xml", "<rss><channel><title>x</channel></rss>");
    m_server.serve("/nochannel.xml", "<?xml version=\"1.0\"?><feed/>");
    // Returns the thrown exception's text, or an empty string if the fetch succeeds, so an
    // unexpected success also fails the comparison.
    const auto messageOf = [](const std::string& url) {
        try {
            CastwardenKit::FeedFetcher::fetch(url, 5);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    // The four failures are an HTTP 404, a malformed document, well-formed XML without an RSS
    // channel, and an empty address.
    for (const std::string& url : {m_server.url("/missing.xml"), m_server.url("/broken.xml"),
                                   m_server.url("/nochannel.xml"), std::string()}) {
        const QString feedURL = QString::fromStdString(url);
        const Model::CheckState state =
            Model::runCheck({feedURL, QStringLiteral("1.0"), QStringLiteral("1")});
        const auto* failed = std::get_if<Model::Failed>(&state);
        QVERIFY2(failed, url.c_str());
        QCOMPARE(failed->feedURL, feedURL);
        QVERIFY(!failed->message.isEmpty());
        QCOMPARE(failed->message, messageOf(url));
    }
    // The texts a user sees for the two commonest failures.
    QCOMPARE(messageOf(m_server.url("/missing.xml")),
             QStringLiteral("HTTP 404 while fetching ") +
                 QString::fromStdString(m_server.url("/missing.xml")));
    // The empty-address message ends in the empty address itself, leaving a trailing space after
    // the colon.
    QCOMPARE(messageOf(""), QStringLiteral("Invalid feed URL: "));
}

void SelfUpdateSheetTest::presentationOfEachState() {
    const Model::Settings settings{QStringLiteral("https://own.example/appcast.xml"),
                                   QStringLiteral("https://castwarden.app/download")};
    const QString feedURL = QStringLiteral("https://own.example/appcast.xml");

    // While checking, the feed line is the bare address and there are no buttons to press.
    const Model::Presentation checking = Model::present(Model::Checking{}, feedURL, settings);
    QCOMPARE(checking.title, QString::fromUtf8("Checking Castwarden Update Feed…"));
    QCOMPARE(checking.feedLine, feedURL);
    QVERIFY(checking.buttons.empty());

    const Model::Presentation upToDate = Model::present(
        Model::UpToDate{QStringLiteral("1.2"), QStringLiteral("34"), feedURL}, feedURL, settings);
    QCOMPARE(upToDate.title, QString::fromUtf8("You’re up to date!"));
    QCOMPARE(upToDate.message,
             QStringLiteral("Castwarden 1.2 (build 34) is currently the newest version available."));
    QCOMPARE(upToDate.buttons,
             (std::vector<Model::Button>{{QStringLiteral("OK"), Model::ButtonAction::dismiss, true}}));

    const CastwardenKit::SparkleFeed feed = parse(appcast(item("35", "1.3")));
    const Model::Presentation update = Model::present(
        Model::UpdateAvailable{QStringLiteral("1.2"), feed.items.front(), feed}, feedURL, settings);
    QCOMPARE(update.title, QStringLiteral("A new version of Castwarden is available!"));
    // The message pairs the release's display version 1.3 with the running short version 1.2.
    QCOMPARE(update.message, QString::fromUtf8("Castwarden 1.3 is now available — you have 1.2."));
    QVERIFY(update.notes);
    QCOMPARE(update.notes->mode, Castwarden::NotesSourceMode::automatic);
    QCOMPARE(update.notes->appearance, Castwarden::PreviewAppearance::system);
    // An https feed gives notes that may not load pages from disk; the loop at the end shows the
    // opposite case.
    QVERIFY(!update.notes->allowsLocalPages);

    const Model::Presentation failed = Model::present(
        Model::Failed{feedURL, QStringLiteral("HTTP 500 while fetching x")}, feedURL, settings);
    QCOMPARE(failed.title, QStringLiteral("Could Not Check for Updates"));
    QCOMPARE(failed.message, QStringLiteral("HTTP 500 while fetching x"));
    // Unlike the checking state's bare address, the failed state prefixes its feed line with the
    // setting's name.
    QCOMPARE(failed.feedLine, QStringLiteral("Configured SUFeedURL: ") + feedURL);
    QCOMPARE(failed.hint,
             QStringLiteral("Check your internet connection, or visit castwarden.app/download for the "
                            "latest download."));
    QCOMPARE(failed.buttons,
             (std::vector<Model::Button>{{QStringLiteral("Retry"), Model::ButtonAction::retry, false},
                                         {QStringLiteral("Close"), Model::ButtonAction::dismiss, true}}));

    // Notes pages from disk only for a feed read from disk.
    for (const QString& local :
         {QStringLiteral("/srv/appcast.xml"), QStringLiteral("file:///srv/appcast.xml")})
        QVERIFY(Model::present(Model::UpdateAvailable{QStringLiteral("1.2"), feed.items.front(), feed}, local,
                               settings)
                    .notes->allowsLocalPages);
}

void SelfUpdateSheetTest::downloadRowFollowsTheEnclosure_data() {
    QTest::addColumn<QByteArray>("enclosure");
    QTest::addColumn<bool>("sized");
    QTest::addColumn<bool>("downloadable");
    QTest::newRow("no enclosure") << QByteArray() << false << false;
    // A length of 1048576 bytes produces a size line; a zero or missing length produces none while
    // the download stays offered.
    QTest::newRow("with a length") << QByteArray(
                                          "<enclosure url=\"https://e.com/a.zip\" length=\"1048576\"/>")
                                   << true << true;
    QTest::newRow("zero length") << QByteArray("<enclosure url=\"https://e.com/a.zip\" length=\"0\"/>")
                                 << false << true;
    QTest::newRow("no length") << QByteArray("<enclosure url=\"https://e.com/a.zip\"/>") << false << true;
    // An address containing a space does not parse, so the download is withdrawn while the size
    // line still shows.
    QTest::newRow("URL that does not parse")
        << QByteArray("<enclosure url=\"https://e.com/a b.zip\" length=\"9\"/>") << true << false;
}

void SelfUpdateSheetTest::downloadRowFollowsTheEnclosure() {
    QFETCH(QByteArray, enclosure);
    QFETCH(bool, sized);
    QFETCH(bool, downloadable);
    const CastwardenKit::SparkleFeed feed = parse(appcast(item("2", "2.0", enclosure.toStdString())));
    const CastwardenKit::SparkleRelease& release = feed.items.front();
    // Default Settings are passed, since the download row depends only on the release's enclosure.
    const Model::Presentation view =
        Model::present(Model::UpdateAvailable{QStringLiteral("1.0"), release, feed},
                       QStringLiteral("https://own.example/a.xml"), {});
    QCOMPARE(view.downloadSize.has_value(), sized);
    if (sized)
        QCOMPARE(*view.downloadSize, QStringLiteral("Download size: ") +
                                         QString::fromStdString(*release.enclosure->formattedFileSize()));
    QCOMPARE(view.downloadURL.has_value(), downloadable);
    // Remind Me Later is always offered; Download Update is appended after it only when the
    // address is usable.
    std::vector<Model::Button> buttons{
        {QStringLiteral("Remind Me Later"), Model::ButtonAction::dismiss, false}};
    if (downloadable)
        buttons.push_back({QStringLiteral("Download Update"), Model::ButtonAction::download, true});
    QCOMPARE(view.buttons, buttons);
}

// The notes base address prefers the item's release notes link, then the channel's link, then the
// feed address itself.
void SelfUpdateSheetTest::notesBaseAddress() {
    const QString feedURL = QStringLiteral("https://own.example/appcast.xml");
    const auto base = [&](const std::string& channelExtra, const std::string& itemExtra) {
        const CastwardenKit::SparkleFeed feed = parse(appcast(item("2", "2.0", {}, itemExtra), channelExtra));
        return Model::notesBaseURL(feed.items.front(), feed, feedURL);
    };
    const std::string notes =
        "<sparkle:releaseNotesLink>https://own.example/notes/2.html</sparkle:releaseNotesLink>";
    const std::string channel = "<link>https://own.example/</link>";
    QCOMPARE(base(channel, notes), QStringLiteral("https://own.example/notes/2.html"));
    QCOMPARE(base(channel, ""), QStringLiteral("https://own.example/"));
    QCOMPARE(base("", ""), feedURL);
}

void SelfUpdateSheetTest::sheetChecksOnShowAndRetries() {
    // Each reply waits until the test has seen the checking page before it.
    CastwardenTest::Gate firstReply, secondReply;
    // The handler runs on the server's thread, so the request counter is atomic.
    std::atomic<int> replies = 0;
    // Captured by reference and filled in once the sheet exists; the second reply offers exactly
    // the running build, which the check treats as up to date.
    std::string runningBuild;
    m_server.route("GET", "/retry.xml",
                   [&, first = firstReply.waiter(),
                    second = secondReply.waiter()](const httplib::Request&, httplib::Response& response) {
                       // The first request is answered with 503 and every later one with the feed,
                       // each only after its gate opens.
                       if (++replies == 1) {
                           first.wait();
                           response.set_content("unavailable", "text/plain");
                           response.status = 503;
                       } else {
                           second.wait();
                           response.set_content(appcast(item(runningBuild, "9.9")), "application/xml");
                       }
                   });
    const std::string url = m_server.url("/retry.xml");
    useFeed(url);

    // The sheet runs its check on the borrowed pool, so the test class must outlive every fetch it
    // starts.
    SelfUpdateSheet sheet(m_pool);
    runningBuild = sheet.currentBuildVersion().toStdString();
    QCOMPARE(sheet.feedURL(), QString::fromStdString(url));
    QSignalSpy changes(&sheet, &SelfUpdateSheet::checkStateChanged);
    // Showing starts the check; because the first reply is held by its gate, the checking page is
    // certain to be visible here.
    sheet.show();
    QCOMPARE(pageOf(sheet), QStringLiteral("checkingPage"));
    QCOMPARE(labelText(*sheet.findChild<QWidget*>(QStringLiteral("checkingPage")), "feedLine"),
             QString::fromStdString(url));
    firstReply.open();
    // The result arrives from another thread, so the page change is polled for instead of read at
    // once.
    CW_TRY_COMPARE(pageOf(sheet), QStringLiteral("failedPage"));
    QWidget* failed = sheet.findChild<QWidget*>(QStringLiteral("failedPage"));
    QCOMPARE(labelText(*failed, "message"),
             QStringLiteral("HTTP 503 while fetching ") + QString::fromStdString(url));
    QCOMPARE(labelText(*failed, "feedLine"),
             QStringLiteral("Configured SUFeedURL: ") + QString::fromStdString(url));
    // Each page's default button has the keyboard.
    QCOMPARE(sheet.focusWidget(), failed->findChild<QPushButton*>(QStringLiteral("dismissButton")));

    // Retry switches back to the checking page synchronously, before the second reply is released.
    QTest::mouseClick(failed->findChild<QPushButton*>(QStringLiteral("retryButton")), Qt::LeftButton);
    QCOMPARE(pageOf(sheet), QStringLiteral("checkingPage"));
    secondReply.open();
    CW_TRY_COMPARE(pageOf(sheet), QStringLiteral("upToDatePage"));
    QWidget* upToDate = sheet.findChild<QWidget*>(QStringLiteral("upToDatePage"));
    QCOMPARE(labelText(*upToDate, "message"),
             QStringLiteral("Castwarden ") + sheet.currentShortVersion() + QStringLiteral(" (build ") +
                 sheet.currentBuildVersion() +
                 QStringLiteral(") is currently the newest version available."));
    QCOMPARE(sheet.focusWidget(), upToDate->findChild<QPushButton*>(QStringLiteral("dismissButton")));
    // Two requests in total: one when the sheet was shown and one for the retry.
    QCOMPARE(m_server.requestCount("GET", "/retry.xml"), std::size_t(2));

    QTest::mouseClick(upToDate->findChild<QPushButton*>(QStringLiteral("dismissButton")), Qt::LeftButton);
    // Dismissing from the up-to-date page accepts the dialog and hides it.
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QVERIFY(!sheet.isVisible());
}

void SelfUpdateSheetTest::sheetOffersTheUpdate() {
    // A build number chosen far above the running one ensures the check offers this release.
    m_server.serve(
        "/update.xml",
        appcast(item("999999", "99.0", "<enclosure url=\"https://own.example/C.zip\" length=\"2048\"/>")));
    useFeed(m_server.url("/update.xml"));
    SelfUpdateSheet sheet(m_pool);
    sheet.show();
    CW_TRY_COMPARE(pageOf(sheet), QStringLiteral("updateAvailablePage"));
    QWidget* page = sheet.findChild<QWidget*>(QStringLiteral("updateAvailablePage"));
    QCOMPARE(labelText(*page, "message"), QString::fromUtf8("Castwarden 99.0 is now available — you have ") +
                                              sheet.currentShortVersion() + QStringLiteral("."));
    // The enclosure's length of 2048 bytes is what produces the size note.
    QVERIFY(labelText(*page, "downloadNote").startsWith(QStringLiteral("Download size: ")));
    QVERIFY(page->findChild<Castwarden::ReleaseNotesArea*>());
    QVERIFY(!page->findChild<QLabel*>(QStringLiteral("applicationIcon"))->pixmap().isNull());
    QVERIFY(page->findChild<QPushButton*>(QStringLiteral("downloadButton")));
    QCOMPARE(sheet.focusWidget(), page->findChild<QPushButton*>(QStringLiteral("downloadButton")));
    // None of the sheet's push buttons takes QDialog's default or auto-default role, so only the
    // focus decides what Enter presses.
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        QVERIFY(!button->autoDefault() && !button->isDefault());
}

// The ftp address parses, so the download button is offered, but pressing it is refused, and the
// refusal is shown in place of the size note while the sheet stays open.
void SelfUpdateSheetTest::refusedDownloadKeepsTheSheetOpen() {
    m_server.serve("/ftp.xml",
                   appcast(item("999999", "99.0", "<enclosure url=\"ftp://own.example/C.zip\"/>")));
    useFeed(m_server.url("/ftp.xml"));
    SelfUpdateSheet sheet(m_pool);
    sheet.show();
    CW_TRY_COMPARE(pageOf(sheet), QStringLiteral("updateAvailablePage"));
    QWidget* page = sheet.findChild<QWidget*>(QStringLiteral("updateAvailablePage"));
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("downloadButton")), Qt::LeftButton);
    QVERIFY(sheet.isVisible());
    QCOMPARE(labelText(*page, "downloadNote"),
             QString::fromUtf8("Not opened: links with the scheme “ftp:” are not "
                               "allowed; only http and https links open."));
}

void SelfUpdateSheetTest::lateResultAfterClosingDoesNothing() {
    CastwardenTest::Gate reply;
    m_server.route("GET", "/slow.xml",
                   [waiter = reply.waiter()](const httplib::Request&, httplib::Response& response) {
                       waiter.wait();
                       response.set_content(appcast(item("999999", "99.0")), "application/xml");
                   });
    useFeed(m_server.url("/slow.xml"));
    // The QPointer turns null once the sheet is deleted, which is how the test observes its
    // destruction.
    QPointer<SelfUpdateSheet> sheet = new SelfUpdateSheet(m_pool);
    // With delete-on-close, reject() destroys the sheet through the event loop, hence the polling
    // on the next lines.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    // Waiting for the request to reach the server ensures the fetch is in flight before the sheet
    // goes.
    CW_TRY_COMPARE(m_server.requestCount("GET", "/slow.xml"), std::size_t(1));
    sheet->reject();
    CW_TRY_VERIFY(sheet.isNull());
    // The fetch finishes after the sheet is gone; nothing may reach it.
    reply.open();
    // Waiting for the pool lets the worker finish, and passing posted events delivers anything it
    // queued; the sheet must still be gone afterwards.
    QVERIFY(m_pool.waitForDone(CastwardenTest::waitBoundMs));
    QVERIFY(CastwardenTest::passPostedEvents());
    QVERIFY(sheet.isNull());
}

// Draws each state in light and dark (written to $CASTWARDEN_GRAB_DIR when set).
void SelfUpdateSheetTest::grabForReview() {
    // The update feed carries an 18874368-byte enclosure and an HTML description, so the size line
    // and the notes both appear in the picture.
    m_server.serve(
        "/grab-update.xml",
        appcast(item("999999", "2.4.0", "<enclosure url=\"https://own.example/C.zip\" length=\"18874368\"/>",
                     "<description><![CDATA[<ul><li>Faster feeds</li></ul>]]></description>")));
    m_server.serve("/grab-current.xml", appcast(item("1", "1.0")));
    m_server.serve("/grab-failed.xml", "nope", "text/plain", 404);
    // Held until the checking page has been drawn.
    CastwardenTest::Gate slowReply;
    // The held reply keeps this sheet on its checking page while it is grabbed.
    m_server.route("GET", "/grab-slow-never.xml",
                   [waiter = slowReply.waiter()](const httplib::Request&, httplib::Response& response) {
                       waiter.wait();
                       response.status = 404;
                   });
    const std::pair<const char*, const char*> cases[] = {{"/grab-update.xml", "updateAvailablePage"},
                                                         {"/grab-current.xml", "upToDatePage"},
                                                         {"/grab-failed.xml", "failedPage"},
                                                         {"/grab-slow-never.xml", "checkingPage"}};
    // The default feed is switched before each grab, because every new sheet reads it when it is
    // built.
    for (const auto& [path, page] : cases) {
        useFeed(m_server.url(path));
        const QString expected = QString::fromLatin1(page);
        // grabSheet takes a name, a factory building a fresh sheet, and a predicate on the built
        // sheet that is true once the expected page is attached.
        CastwardenTest::grabSheet(
            QStringLiteral("update-") + expected,
            [this] { return std::unique_ptr<QWidget>(std::make_unique<SelfUpdateSheet>(m_pool)); },
            [&](QWidget& sheet) { return pageOf(static_cast<SelfUpdateSheet&>(sheet)) == expected; });
    }
}

// The sheet's notes load the notes module, whose engine needs what the window prepares before its
// application object.
int main(int argc, char** argv) {
    CastwardenTest::prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    SelfUpdateSheetTest test;
    // qExec receives the command-line arguments so the usual QTest options still apply.
    return QTest::qExec(&test, argc, argv);
}
#include "SelfUpdateSheetTest.moc"
