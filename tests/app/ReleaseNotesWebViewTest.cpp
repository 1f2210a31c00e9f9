// The release-notes view: its controller against a recording surface, and the real engine once.
#include "Castwarden/preview/ReleaseNotesWebView.h"
#include "Castwarden/preview/ReleaseNotesController.h"
#include "support/TestHTTPServer.h"
#include "support/WebEngineTestEnvironment.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <vector>

using Castwarden::NotesSourceMode;
using Castwarden::PreviewAppearance;
using Castwarden::ReleaseNotesController;
using Castwarden::ReleaseNotesWebView;
using CastwardenKit::SparkleRelease;

namespace {

// Writes down what the controller asks of the page.
class RecordingSurface final : public Castwarden::ReleaseNotesSurface {
public:
    struct Load {
        QString kind; // "url" or "html"
        QUrl url;     // the page, or the base of an HTML load
        QString html;
    };
    std::vector<Load> loads;
    std::vector<std::optional<Castwarden::ui::Appearance>> appearances;
    std::vector<QUrl> opened;
    int stops = 0;

    void setAppearance(std::optional<Castwarden::ui::Appearance> appearance) override {
        appearances.push_back(appearance);
    }
    void loadURL(const QUrl& url) override { loads.push_back({QStringLiteral("url"), url, {}}); }
    void loadHTML(const QString& html, const QUrl& baseURL) override {
        loads.push_back({QStringLiteral("html"), baseURL, html});
    }
    void stopLoading() override { ++stops; }
    void openExternally(const QUrl& url) override { opened.push_back(url); }
};

SparkleRelease release(const std::string& id, std::optional<std::string> notes,
                       std::optional<std::string> link) {
    SparkleRelease r;
    r.id = id;
    r.descriptionHTML = std::move(notes);
    r.releaseNotesLink = std::move(link);
    return r;
}

ReleaseNotesWebView::Inputs inputs(SparkleRelease r, NotesSourceMode mode = NotesSourceMode::automatic,
                                   PreviewAppearance appearance = PreviewAppearance::light,
                                   std::optional<std::string> base = std::nullopt) {
    ReleaseNotesWebView::Inputs in;
    in.release = std::move(r);
    in.mode = mode;
    in.appearance = appearance;
    in.baseURLString = std::move(base);
    return in;
}

// Takes the URLs the desktop would be asked to open.
class OpenedLinks : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

} // namespace

class ReleaseNotesWebViewTest : public QObject {
    Q_OBJECT

private slots:
    void reloadsOnlyWhenTheKeyChanges();
    void appliesTheAppearanceOnEveryUpdate();
    void failedExternalPageIsRetriedOnlyAfterKeyChanges();
    void localPagesNeedALocalDraft();
    void clickedLinksLeaveAndInlinePagesStay();
    void externalPageTimesOut();
    void allowsOnlyWebRequests_data();
    void allowsOnlyWebRequests();
    void createsTheEngineOnFirstUse();
    void engineRunsNoScriptAndKeepsItsPage();
};

void ReleaseNotesWebViewTest::reloadsOnlyWhenTheKeyChanges() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const SparkleRelease both = release("1", "<p>Inline</p>", "https://example.com/notes");

    controller.update(inputs(both));
    QCOMPARE(surface.loads.size(), 1u);
    QCOMPARE(surface.loads[0].kind, QStringLiteral("html"));
    QVERIFY(surface.loads[0].html.contains(QStringLiteral("<p>Inline</p>")));

    // The same release again, the other inline mode or another notes format: no load.
    controller.update(inputs(both));
    controller.update(inputs(both, NotesSourceMode::inlineHTML));
    SparkleRelease markdown = both;
    markdown.descriptionFormat = CastwardenKit::ReleaseNotesFormat::markdown;
    controller.update(inputs(markdown));
    QCOMPARE(surface.loads.size(), 1u);

    controller.update(inputs(both, NotesSourceMode::externalLink));
    QCOMPARE(surface.loads.size(), 2u);
    QCOMPARE(surface.loads[1].kind, QStringLiteral("url"));
    QCOMPARE(surface.loads[1].url, QUrl(QStringLiteral("https://example.com/notes")));
    QVERIFY(controller.isShowingExternalPage());

    controller.update(inputs(both, NotesSourceMode::externalLink, PreviewAppearance::dark));
    QCOMPARE(surface.loads.size(), 3u);

    // Inline pages carry their base URL.
    controller.update(inputs(release("2", "<img src=a.png>", std::nullopt), NotesSourceMode::automatic,
                             PreviewAppearance::light, "https://example.com/app/appcast.xml"));
    QCOMPARE(surface.loads.back().url, QUrl(QStringLiteral("https://example.com/app/appcast.xml")));
    QVERIFY(!controller.isShowingExternalPage());
    // Another base is another page.
    controller.update(inputs(release("2", "<img src=a.png>", std::nullopt), NotesSourceMode::automatic,
                             PreviewAppearance::light, "https://other.example/appcast.xml"));
    QCOMPARE(surface.loads.back().url, QUrl(QStringLiteral("https://other.example/appcast.xml")));
}

void ReleaseNotesWebViewTest::appliesTheAppearanceOnEveryUpdate() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const SparkleRelease r = release("1", "<p>x</p>", std::nullopt);
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::dark));
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::dark));
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::system));
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::light));
    using Castwarden::ui::Appearance;
    const std::vector<std::optional<Appearance>> expected = {Appearance::dark, Appearance::dark, std::nullopt,
                                                             Appearance::light};
    QCOMPARE(surface.appearances, expected);
    QCOMPARE(surface.loads.size(), 3u);
}

void ReleaseNotesWebViewTest::failedExternalPageIsRetriedOnlyAfterKeyChanges() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const SparkleRelease external = release("1", std::nullopt, "https://example.com/down");
    controller.update(inputs(external));
    controller.loadFinished(); // whatever the outcome
    controller.update(inputs(external));
    QCOMPARE(surface.loads.size(), 1u);
    controller.update(inputs(release("2", "<p>other</p>", std::nullopt)));
    controller.update(inputs(external));
    QCOMPARE(surface.loads.size(), 3u);
    QCOMPARE(surface.loads.back().url, QUrl(QStringLiteral("https://example.com/down")));
}

void ReleaseNotesWebViewTest::localPagesNeedALocalDraft() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    ReleaseNotesWebView::Inputs in = inputs(release("1", std::nullopt, "file:///drafts/notes.html"));
    controller.update(in);
    QCOMPARE(surface.loads.back().kind, QStringLiteral("html"));
    QVERIFY(!controller.allowsRequest(QUrl(QStringLiteral("file:///drafts/logo.png"))));
    // Same key, but the page it makes changed: the draft's own page may now show.
    in.allowsLocalPages = true;
    controller.update(in);
    QCOMPARE(surface.loads.size(), 2u);
    QCOMPARE(surface.loads.back().kind, QStringLiteral("url"));
    QCOMPARE(surface.loads.back().url, QUrl(QStringLiteral("file:///drafts/notes.html")));
    QVERIFY(controller.allowsRequest(QUrl(QStringLiteral("file:///drafts/logo.png"))));
}

void ReleaseNotesWebViewTest::clickedLinksLeaveAndInlinePagesStay() {
    using Decision = ReleaseNotesController::Decision;
    using Navigation = ReleaseNotesController::Navigation;
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const QUrl page(QStringLiteral("https://example.com/"));
    const QUrl link(QStringLiteral("https://example.com/more"));
    const QUrl inlineDocument(QStringLiteral("data:text/html;charset=UTF-8,%3Cp%3E"));

    // Two releases in quick succession: both loads pass, then nothing else replaces the page.
    controller.update(inputs(release("0", "<p>y</p>", std::nullopt)));
    controller.update(inputs(release("1", "<p>x</p>", std::nullopt)));
    QCOMPARE(controller.decideNavigation(inlineDocument, Navigation::other, true), Decision::allow);
    QCOMPARE(controller.decideNavigation(inlineDocument, Navigation::other, true), Decision::allow);
    QCOMPARE(controller.decideNavigation(inlineDocument, Navigation::other, true), Decision::refuse);
    QCOMPARE(controller.decideNavigation(link, Navigation::other, true),
             Decision::refuse); // meta refresh, form
    QCOMPARE(controller.decideNavigation(link, Navigation::other, false), Decision::allow); // a frame inside
    QCOMPARE(controller.decideNavigation(link, Navigation::linkClicked, true), Decision::openedOutside);
    QCOMPARE(controller.decideNavigation(QUrl(), Navigation::linkClicked, true), Decision::refuse);
    QCOMPARE(surface.opened, std::vector<QUrl>{link});

    // The external page may redirect and refresh itself; its links still leave.
    controller.update(inputs(release("2", std::nullopt, "https://example.com/notes")));
    QCOMPARE(controller.decideNavigation(page, Navigation::other, true), Decision::allow);
    QCOMPARE(controller.decideNavigation(link, Navigation::other, true), Decision::allow);
    QCOMPARE(controller.decideNavigation(link, Navigation::linkClicked, true), Decision::openedOutside);
    QCOMPARE(surface.opened.size(), 2u);
}

void ReleaseNotesWebViewTest::externalPageTimesOut() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    QCOMPARE(ReleaseNotesController::externalPageTimeout, std::chrono::milliseconds(60'000));
    controller.update(inputs(release("1", "<p>x</p>", std::nullopt)));
    QVERIFY(!controller.isTimeoutArmed());
    controller.update(inputs(release("2", std::nullopt, "https://example.com/slow")));
    QVERIFY(controller.isTimeoutArmed());
    controller.loadFinished();
    QVERIFY(!controller.isTimeoutArmed());

    controller.update(inputs(release("3", std::nullopt, "https://example.com/slow")));
    QVERIFY(controller.isTimeoutArmed());
    controller.externalPageTimedOut();
    QCOMPARE(surface.stops, 1);
    QVERIFY(!controller.isTimeoutArmed());

    // An inline page that replaces a loading external page disarms the timer.
    controller.update(inputs(release("4", std::nullopt, "https://example.com/slow")));
    controller.update(inputs(release("5", "<p>x</p>", std::nullopt)));
    QVERIFY(!controller.isTimeoutArmed());
}

void ReleaseNotesWebViewTest::allowsOnlyWebRequests_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://cdn.example.com/a.png" << true;
    QTest::newRow("http") << "http://example.com/style.css" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com/" << true;
    QTest::newRow("inline document") << "data:text/html;charset=UTF-8,%3Cp%3E" << true;
    QTest::newRow("file of a remote feed") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://example.com/a" << false;
    QTest::newRow("custom scheme") << "castwarden://refresh" << false;
    QTest::newRow("filesystem") << "filesystem:https://example.com/temporary/a" << false;
}

void ReleaseNotesWebViewTest::allowsOnlyWebRequests() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    controller.update(inputs(release("1", "<p>x</p>", std::nullopt)));
    QCOMPARE(controller.allowsRequest(QUrl(url)), allowed);
}

void ReleaseNotesWebViewTest::createsTheEngineOnFirstUse() {
    ReleaseNotesWebView view;
    QVERIFY(!view.webView());
    QVERIFY(!view.controller());
    view.setInputs(inputs(release("1", "<p>x</p>", std::nullopt)));
    QVERIFY(view.webView());
    QVERIFY(!view.webView()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!view.webView()->page()->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    QVERIFY(!view.webView()->page()->settings()->testAttribute(QWebEngineSettings::NavigateOnDropEnabled));
    QVERIFY(view.webView()->page()->profile()->isOffTheRecord());
    QCOMPARE(view.webView()->page()->backgroundColor(), QColor(Qt::transparent));
}

void ReleaseNotesWebViewTest::engineRunsNoScriptAndKeepsItsPage() {
    CastwardenTest::TestHTTPServer server;
    server.serve("/ok.png", "", "image/png");
    const std::string base = server.url("");
    OpenedLinks opened;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");

    // A script that would fetch an image, a refresh to another page, a link and a new-window link.
    const std::string notes =
        "<meta http-equiv=\"refresh\" content=\"0;url=" + base +
        "/refreshed\">"
        "<script>document.write('<img src=\"" +
        base +
        "/script-ran\">');</script>"
        "<a id=\"same\" href=\"" +
        base +
        "/clicked\" style=\"display:block;height:100px\">Same window</a>"
        "<a href=\"" +
        base + "/blank\" target=\"_blank\" style=\"display:block;height:100px\">New window</a>";
    ReleaseNotesWebView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setInputs(inputs(release("1", notes, std::nullopt), NotesSourceMode::automatic,
                          PreviewAppearance::light, base + "/"));
    QWebEnginePage* page = view.webView()->page();
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    QVERIFY(loaded.wait(20000));
    const QUrl shownURL = page->url();

    // Give the refresh time to be tried.
    QTest::qWait(1500);
    QCOMPARE(page->url(), shownURL);
    QCOMPARE(server.requestCount("GET", "/refreshed"), 0u);
    QCOMPARE(server.requestCount("GET", "/script-ran"), 0u);

    QWidget* surface = view.webView()->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 40));
    QTRY_COMPARE_WITH_TIMEOUT(opened.urls.size(), 1u, 10000);
    QCOMPARE(opened.urls[0], QUrl(QString::fromStdString(base + "/clicked")));
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 150));
    QTRY_COMPARE_WITH_TIMEOUT(opened.urls.size(), 2u, 10000);
    QCOMPARE(opened.urls[1], QUrl(QString::fromStdString(base + "/blank")));

    QTest::qWait(300);
    QCOMPARE(page->url(), shownURL);
    QCOMPARE(server.requestCount("GET", "/clicked"), 0u);
    QCOMPARE(server.requestCount("GET", "/blank"), 0u);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

int main(int argc, char** argv) {
    CastwardenTest::prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    ReleaseNotesWebViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReleaseNotesWebViewTest.moc"
