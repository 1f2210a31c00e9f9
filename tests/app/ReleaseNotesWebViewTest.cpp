// The release-notes view: its controller against a recording surface, and the real engine against a
// local server.
#include "Castwarden/notes/ReleaseNotesWebView.h"
#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/notes/ReleaseNotesPagePool.h"
#include "Castwarden/notes/ReleaseNotesScheme.h"
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"
#include "NotesTestPages.h"
#include "support/EventLoopTurn.h"
#include "support/Gate.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"
#include "support/WebEngineTestEnvironment.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>
#include <map>
#include <vector>

using Castwarden::ReleaseNotesInputs;
namespace ReleaseNotesPageBuilder = Castwarden::ReleaseNotesPageBuilder;
using Castwarden::NotesSourceMode;
using Castwarden::PreviewAppearance;
using Castwarden::ReleaseNotesController;
using Castwarden::ReleaseNotesWebView;
using CastwardenKit::SparkleRelease;
using Decision = ReleaseNotesController::Decision;
using Navigation = ReleaseNotesController::Navigation;
using Status = ReleaseNotesController::Status;
using LoadEnd = ReleaseNotesController::LoadEnd;

namespace {

using NotesTestPages::inputs;
using NotesTestPages::OpenedLinks;
using NotesTestPages::PageAttempts;
using NotesTestPages::release;

// Writes down what the controller asks of the page.
class RecordingSurface final : public Castwarden::ReleaseNotesSurface {
public:
    struct Load {
        QString kind; // "url" or "html"
        QUrl url;     // the page, or the address the document loads under
        QString html;
    };
    std::vector<Load> loads;
    std::vector<std::optional<Castwarden::UI::Appearance>> appearances;
    std::vector<QUrl> opened;
    std::vector<QUrl> refused;
    std::map<QUrl, QString> documents;
    int stops = 0;

    void setAppearance(std::optional<Castwarden::UI::Appearance> appearance) override {
        appearances.push_back(appearance);
    }
    QUrl publishDocument(const QByteArray& html) override {
        const QUrl address(QStringLiteral("castwarden-notes:document-%1").arg(loads.size()));
        documents[address] = QString::fromUtf8(html);
        return address;
    }
    void loadURL(const QUrl& url) override {
        const auto document = documents.find(url);
        if (document != documents.end())
            loads.push_back({QStringLiteral("html"), url, document->second});
        else
            loads.push_back({QStringLiteral("url"), url, {}});
    }
    void stopLoading() override { ++stops; }
    void openExternally(const QUrl& url) override { opened.push_back(url); }
    void reportRefused(const QUrl& url) override { refused.push_back(url); }
    void reportRefusedLocalRedirect() override { ++localRedirectsRefused; }
    int localRedirectsRefused = 0;
};

// A shown view whose engine has started and finished loading the inputs' page.
struct ShownView {
    ReleaseNotesWebView view;
    QWebEnginePage* page = nullptr;

    bool show(const ReleaseNotesInputs& in, QSize size = QSize(400, 400)) {
        view.resize(size);
        view.show();
        if (!CastwardenTest::waitForExposed(&view))
            return false;
        view.setInputs(in);
        if (!CastwardenTest::waitFor([&] { return view.webView() != nullptr; }))
            return false;
        page = view.webView()->page();
        return waitForPage();
    }
    // Until the engine has finished the controller's current page, and the area shows it drawn or says
    // why it does not.
    bool waitForPage() const {
        return CastwardenTest::waitFor([&] {
            const ReleaseNotesController* controller = view.controller();
            const Status status = controller->status();
            return page->url() == controller->currentPageURL() && !page->isLoading() &&
                   (controller->hasBeenDrawn() || (status != Status::page && status != Status::loading));
        });
    }
    QWidget* surface() const { return view.webView()->focusProxy(); }
    bool clickLink(QPoint point, const QString& link) const {
        return NotesTestPages::clickLink(page, surface(), point, link);
    }
    // A form's button, once the engine has drawn its label: a frame takes clicks only once drawn.
    bool clickButton(QRect button) {
        const auto drawn = [&] {
            const QImage shot = view.grab(button).toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixelColor(x, y).lightness() < 96)
                        return true;
            return false;
        };
        if (!CastwardenTest::waitFor(drawn))
            return false;
        QTest::mouseMove(surface(), button.center());
        QTest::mouseClick(surface(), Qt::LeftButton, {}, button.center());
        return true;
    }
};

int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

// A block of one colour, as tall as a release's notes start with in these tests.
std::string colourBlock(const QColor& colour) {
    return "<div style=\"background:" + colour.name().toStdString() + ";height:200px\"></div>";
}

QString plainText(QWebEnginePage* page) {
    QString text;
    bool done = false;
    page->toPlainText([&](const QString& result) {
        text = result;
        done = true;
    });
    if (!CastwardenTest::waitFor([&] { return done; }))
        return QStringLiteral("(no answer from the page)");
    return text;
}

} // namespace

class ReleaseNotesWebViewTest : public QObject {
    Q_OBJECT

private slots:
    void reloadsOnlyWhenTheKeyChanges();
    void appliesTheAppearanceOnEveryUpdate();
    void failedExternalPageIsRetriedOnlyAfterKeyChanges();
    void localPagesNeedALocalDraft();
    void clickedLinksLeaveAndInlinePagesStay();
    void formsAndClicksLeaveThroughTheSurface();
    void aPageThatLeavesItsDocumentIsLoadedAgainOnce();
    void externalPageTimesOut();
    void noticeStandsInForAMissingPage();
    void allowsOnlyWebRequests_data();
    void allowsOnlyWebRequests();
    void startsTheEngineAfterTheFirstFrame();
    void engineRunsNoScriptAndKeepsItsPage();
    void engineKeepsFormsAndOtherSchemesFromTheDesktop();
    void engineShowsLargeInlineNotes();
    void engineCoversAPageUntilItIsDrawn();
    void aCoveredPaneKeepsItsNotesDrawn();
    void engineKeepsTheNotesOnAnAboutBlankClick();
    void engineOpensTheLinkUnderATapAtThatTap();
    void engineReadsLocalFilesOnlyForALocalDraft();
    void engineSaysWhenItsRendererIsKilled();
    void aRefusalNoClickExplainsEndsTheExternalLoad();
    void engineReportsRedirectsAndFramedFormsThatLeaveTheWeb();
};

void ReleaseNotesWebViewTest::reloadsOnlyWhenTheKeyChanges() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const SparkleRelease both = release("1", "<p>Inline</p>", "https://example.com/notes");

    controller.update(inputs(both));
    QCOMPARE(surface.loads.size(), 1u);
    QCOMPARE(surface.loads[0].kind, QStringLiteral("html"));
    QVERIFY(surface.loads[0].html.contains(QStringLiteral("<p>Inline</p>")));
    QCOMPARE(controller.currentPageURL(), surface.loads[0].url);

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

    // Inline pages carry their base URL, and another base is another page.
    const SparkleRelease image = release("2", "<img src=a.png>", std::nullopt);
    controller.update(inputs(image, NotesSourceMode::automatic, PreviewAppearance::light,
                             "https://example.com/app/appcast.xml"));
    QVERIFY(surface.loads.back().html.contains(
        QStringLiteral("<head><base href=\"https://example.com/app/appcast.xml\">")));
    QVERIFY(!controller.isShowingExternalPage());
    controller.update(inputs(image, NotesSourceMode::automatic, PreviewAppearance::light,
                             "https://other.example/appcast.xml"));
    QCOMPARE(surface.loads.size(), 5u);
    QVERIFY(surface.loads.back().html.contains(
        QStringLiteral("<base href=\"https://other.example/appcast.xml\">")));
}

void ReleaseNotesWebViewTest::appliesTheAppearanceOnEveryUpdate() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const SparkleRelease r = release("1", "<p>x</p>", std::nullopt);
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::dark));
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::dark));
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::system));
    controller.update(inputs(r, NotesSourceMode::automatic, PreviewAppearance::light));
    using Castwarden::UI::Appearance;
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
    controller.loadFinished(QUrl(QStringLiteral("https://example.com/down")), LoadEnd::failed);
    // A page that reached no server: the area says so and offers the browser, not a blank error page.
    QCOMPARE(controller.status(), ReleaseNotesController::Status::failed);
    QCOMPARE(controller.statusMessage(), QStringLiteral("The release notes page could not be loaded."));
    QCOMPARE(controller.pageToOpenInBrowser(),
             std::optional<QUrl>(QUrl(QStringLiteral("https://example.com/down"))));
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
    ReleaseNotesInputs in = inputs(release("1", std::nullopt, "file:///drafts/notes.html"));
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
    // A file on another host is not this machine's file of the same path, draft or not: the inline
    // page, which names the link, stands in for it.
    ReleaseNotesInputs remote = inputs(release("2", std::nullopt, "file://127.0.0.2/drafts/notes.html"));
    remote.allowsLocalPages = true;
    controller.update(remote);
    QCOMPARE(surface.loads.size(), 3u);
    QCOMPARE(surface.loads.back().kind, QStringLiteral("html"));
    QVERIFY(surface.loads.back().html.contains(QStringLiteral(">file://127.0.0.2/drafts/notes.html</a>")));
    QVERIFY(!controller.allowsRequest(QUrl(QStringLiteral("file://127.0.0.2/drafts/logo.png"))));
}

void ReleaseNotesWebViewTest::clickedLinksLeaveAndInlinePagesStay() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const QUrl page(QStringLiteral("https://example.com/"));
    const QUrl link(QStringLiteral("https://example.com/more"));

    // Two releases in quick succession: only the newer page may load, and nothing else replaces it.
    controller.update(inputs(release("0", "<p>y</p>", std::nullopt)));
    const QUrl older = controller.currentPageURL();
    controller.update(inputs(release("1", "<p>x</p>", std::nullopt)));
    const QUrl current = controller.currentPageURL();
    QVERIFY(older != current);
    QCOMPARE(controller.decideNavigation(older, Navigation::other, true), Decision::refuse);
    QCOMPARE(controller.decideNavigation(current, Navigation::other, true), Decision::allow);
    QCOMPARE(controller.decideNavigation(link, Navigation::other, true), Decision::refuse); // meta refresh
    QCOMPARE(controller.decideNavigation(link, Navigation::other, false), Decision::allow); // a frame inside
    QCOMPARE(controller.decideNavigation(older, Navigation::backForward, true), Decision::refuse);
    QCOMPARE(controller.decideNavigation(link, Navigation::linkClicked, true), Decision::openedOutside);
    QCOMPARE(controller.decideNavigation(QUrl(), Navigation::linkClicked, true), Decision::refuse);
    QCOMPARE(surface.opened, std::vector<QUrl>{link});
    // The click came while the page was still on its way, and the engine dropped the page for it:
    // the page is asked for once more.
    CW_TRY_COMPARE(surface.loads.size(), 3u);
    QCOMPARE(surface.loads.back().url, current);

    // The external page may redirect and refresh itself; its links still leave.
    controller.update(inputs(release("2", std::nullopt, "https://example.com/notes")));
    QCOMPARE(controller.decideNavigation(page, Navigation::other, true), Decision::allow);
    QCOMPARE(controller.decideNavigation(link, Navigation::other, true), Decision::allow);
    QCOMPARE(controller.decideNavigation(page, Navigation::backForward, true), Decision::refuse);
    const QUrl other(QStringLiteral("https://example.com/other"));
    QCOMPARE(controller.decideNavigation(other, Navigation::linkClicked, false), Decision::openedOutside);
    QCOMPARE(surface.opened.size(), 2u);
}

void ReleaseNotesWebViewTest::formsAndClicksLeaveThroughTheSurface() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const QUrl form(QStringLiteral("https://example.com/subscribe?mail=a"));
    const QUrl custom(QStringLiteral("smb://server/share"));
    for (const auto& notes : {inputs(release("1", "<form></form>", std::nullopt)),
                              inputs(release("2", std::nullopt, "https://example.com/notes"))}) {
        controller.update(notes);
        surface.opened.clear();
        // Forms leave from any frame, on inline and external pages alike.
        QCOMPARE(controller.decideNavigation(form, Navigation::formSubmitted, true), Decision::openedOutside);
        QCOMPARE(controller.decideNavigation(custom, Navigation::formSubmitted, false),
                 Decision::openedOutside);
        QCOMPARE(surface.opened, (std::vector<QUrl>{form, custom}));
        // A link the page stopped at its click leaves once for each click.
        const QUrl script(QStringLiteral("javascript:alert(1)"));
        controller.linkClicked(script);
        controller.linkClicked(script);
        QCOMPARE(surface.opened, (std::vector<QUrl>{form, custom, script, script}));
        QVERIFY(surface.refused.empty());
    }
    // The page stops the clicks the engine would refuse, so a refused navigation is no click's: it is
    // reported.
    controller.navigationRefused(QUrl(QStringLiteral("x-man-page://ls")));
    QCOMPARE(surface.refused, std::vector<QUrl>{QUrl(QStringLiteral("x-man-page://ls"))});
}

void ReleaseNotesWebViewTest::aPageThatLeavesItsDocumentIsLoadedAgainOnce() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    QSignalSpy changed(&controller, &ReleaseNotesController::statusChanged);
    const QUrl blank(QStringLiteral("about:blank"));
    controller.update(inputs(release("1", "<p>x</p>", std::nullopt)));
    const QUrl page = controller.currentPageURL();
    // Another document before this one is there is the page before, or a load given up.
    controller.loadCommitted(blank);
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(surface.loads.size(), 1u);
    controller.loadCommitted(page);
    controller.pageDrawn(page);
    controller.loadFinished(page, LoadEnd::succeeded);
    QCOMPARE(controller.status(), Status::page);

    // The engine asks nothing before about:blank replaces the page (a refresh to it, say): the notes
    // are loaded again, and the area says so until they are drawn.
    controller.loadCommitted(blank);
    QCOMPARE(controller.status(), Status::loading);
    QVERIFY(!controller.hasCommitted() && !controller.hasBeenDrawn());
    CW_TRY_COMPARE(surface.loads.size(), 2u);
    QCOMPARE(surface.loads.back().url, page);
    // The end of the other document's load says nothing about the notes.
    controller.loadFinished(blank, LoadEnd::succeeded);
    controller.pageDrawn(blank);
    QCOMPARE(controller.status(), Status::loading);
    controller.loadCommitted(page);
    controller.pageDrawn(page);
    QCOMPARE(controller.status(), Status::page);
    // Kept from the area, as a page that leaves for good is not kept to be shown again.
    controller.loadFinished(page, LoadEnd::succeeded);

    // A page that leaves again cannot be shown, and is not loaded round and round.
    controller.loadCommitted(blank);
    QCOMPARE(controller.status(), Status::failed);
    QCOMPARE(controller.statusMessage(), QStringLiteral("These release notes cannot be shown."));
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(surface.loads.size(), 2u);

    // The next release starts afresh.
    controller.update(inputs(release("2", "<p>y</p>", std::nullopt)));
    const QUrl next = controller.currentPageURL();
    controller.loadCommitted(next);
    controller.pageDrawn(next);
    QCOMPARE(controller.status(), Status::page);
    controller.loadCommitted(blank);
    CW_TRY_COMPARE(surface.loads.size(), 4u);
    QCOMPARE(surface.loads.back().url, next);
    QVERIFY(changed.count() > 0);
}

void ReleaseNotesWebViewTest::externalPageTimesOut() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    QCOMPARE(ReleaseNotesController::externalPageTimeout, std::chrono::milliseconds(60'000));
    controller.update(inputs(release("1", "<p>x</p>", std::nullopt)));
    QVERIFY(!controller.isTimeoutArmed());
    const QUrl slow(QStringLiteral("https://example.com/slow"));
    controller.update(inputs(release("2", std::nullopt, slow.toString().toStdString())));
    QVERIFY(controller.isTimeoutArmed());
    // Another navigation that ends leaves the page's own load running.
    controller.loadFinished(QUrl(QStringLiteral("https://example.com/clicked")), LoadEnd::failed);
    QVERIFY(controller.isTimeoutArmed());
    controller.loadFinished(slow, LoadEnd::succeeded);
    QVERIFY(!controller.isTimeoutArmed());

    controller.update(inputs(release("3", std::nullopt, slow.toString().toStdString())));
    QVERIFY(controller.isTimeoutArmed());
    controller.externalPageTimedOut();
    QCOMPARE(surface.stops, 1);
    QVERIFY(!controller.isTimeoutArmed());
    QCOMPARE(controller.status(), Status::timedOut);
    QCOMPARE(controller.statusMessage(),
             QStringLiteral("The release notes page did not finish loading within 60 seconds."));
    QCOMPARE(controller.pageToOpenInBrowser(), std::optional<QUrl>(slow));

    // An inline page that replaces a loading external page disarms the timer.
    controller.update(inputs(release("4", std::nullopt, slow.toString().toStdString())));
    controller.update(inputs(release("5", "<p>x</p>", std::nullopt)));
    QVERIFY(!controller.isTimeoutArmed());
    QCOMPARE(controller.pageToOpenInBrowser(), std::nullopt);
}

void ReleaseNotesWebViewTest::noticeStandsInForAMissingPage() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    QSignalSpy changed(&controller, &ReleaseNotesController::statusChanged);

    // A page drawn soon replaces the previous one without a notice.
    controller.update(inputs(release("1", "<p>one</p>", std::nullopt)));
    QVERIFY(controller.isLoadingNoticePending());
    controller.loadCommitted(controller.currentPageURL());
    controller.pageDrawn(controller.currentPageURL());
    QVERIFY(!controller.isLoadingNoticePending());
    controller.loadingNoticeDue();
    QCOMPARE(controller.status(), Status::page);
    controller.loadFinished(controller.currentPageURL(), LoadEnd::succeeded);
    QCOMPARE(changed.count(), 0);

    // One there but not drawn yet leaves the previous page on screen: it is covered like a slow one,
    // so the previous release's notes never stand under the new header; loaded, it is still to be
    // drawn.
    controller.update(inputs(release("1b", "<p>one</p>", std::nullopt)));
    controller.loadCommitted(controller.currentPageURL());
    QVERIFY(controller.isLoadingNoticePending());
    CW_TRY_COMPARE(controller.status(), Status::loading);
    controller.loadFinished(controller.currentPageURL(), LoadEnd::succeeded);
    QCOMPARE(controller.status(), Status::loading);
    controller.pageDrawn(controller.currentPageURL());
    QCOMPARE(controller.status(), Status::page);

    controller.update(inputs(release("2", "<p>two</p>", std::nullopt)));
    CW_TRY_COMPARE(controller.status(), Status::loading);
    // An older page drawn late says nothing about this one.
    controller.pageDrawn(surface.loads[0].url);
    QCOMPARE(controller.status(), Status::loading);
    QCOMPARE(controller.statusMessage(), QStringLiteral("Loading release notes\u2026"));
    // The end of an older page's load says nothing about this one.
    controller.loadFinished(surface.loads[0].url, LoadEnd::failed);
    QCOMPARE(controller.status(), Status::loading);
    // A load that something else cancelled is tried once more before the area gives up.
    const std::size_t loadsBefore = surface.loads.size();
    controller.loadFinished(controller.currentPageURL(), LoadEnd::cancelled);
    CW_TRY_COMPARE(surface.loads.size(), loadsBefore + 1);
    QCOMPARE(surface.loads.back().url, controller.currentPageURL());
    QCOMPARE(controller.status(), Status::loading);
    controller.loadFinished(controller.currentPageURL(), LoadEnd::cancelled);
    QCOMPARE(surface.loads.size(), loadsBefore + 1);
    QCOMPARE(controller.status(), Status::failed);
    QCOMPARE(controller.statusMessage(), QStringLiteral("These release notes cannot be shown."));
    QCOMPARE(controller.pageToOpenInBrowser(), std::nullopt);

    // The next release takes the notice down when its page is drawn, where it redirected to.
    controller.update(inputs(release("3", std::nullopt, "https://example.com/notes")));
    QCOMPARE(controller.status(), Status::loading);
    controller.loadCommitted(QUrl(QStringLiteral("https://example.com/notes/")));
    QCOMPARE(controller.status(), Status::loading);
    controller.pageDrawn(QUrl(QStringLiteral("https://example.com/notes/")));
    QCOMPARE(controller.status(), Status::page);

    using End = ReleaseNotesController::RendererEnd;
    const std::vector<std::pair<End, QString>> ends = {
        {End::killed,
         QStringLiteral("The release notes page stopped: its renderer was ended, for example for "
                        "using too much memory.")},
        {End::crashed, QStringLiteral("The release notes page stopped: its renderer crashed.")},
        {End::abnormal, QStringLiteral("The release notes page stopped: its renderer ended unexpectedly.")},
    };
    for (const auto& [end, message] : ends) {
        controller.rendererEnded(end);
        QCOMPARE(controller.status(), Status::rendererEnded);
        QCOMPARE(controller.statusMessage(), message);
        QCOMPARE(controller.pageToOpenInBrowser(),
                 std::optional<QUrl>(QUrl(QStringLiteral("https://example.com/notes"))));
    }
    // The failed load the engine reports afterwards does not change what the area says.
    controller.loadFinished(QUrl(QStringLiteral("https://example.com/notes")), LoadEnd::failed);
    QCOMPARE(controller.status(), Status::rendererEnded);
}

void ReleaseNotesWebViewTest::allowsOnlyWebRequests_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("allowedOutOfSight");
    QTest::newRow("https") << "https://cdn.example.com/a.png" << true << false;
    QTest::newRow("http") << "http://example.com/style.css" << true << false;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com/" << true << false;
    QTest::newRow("data image") << "data:image/png;base64,iVBORw0KGgo=" << true << true;
    QTest::newRow("the inline document") << "castwarden-notes:document-0" << true << true;
    QTest::newRow("another inline document") << "castwarden-notes:document-7" << false << false;
    QTest::newRow("file of a remote feed") << "file:///etc/passwd" << false << false;
    QTest::newRow("file of a local draft") << "file:///drafts/logo.png" << true << false;
    QTest::newRow("file of localhost in a local draft")
        << "file://localhost/drafts/logo.png" << true << false;
    QTest::newRow("file of another host in a local draft")
        << "file://127.0.0.2/drafts/logo.png" << false << false;
    QTest::newRow("ftp") << "ftp://example.com/a" << false << false;
    QTest::newRow("custom scheme") << "castwarden://refresh" << false << false;
    QTest::newRow("filesystem") << "filesystem:https://example.com/temporary/a" << false << false;
}

void ReleaseNotesWebViewTest::allowsOnlyWebRequests() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QFETCH(bool, allowedOutOfSight);
    auto in = inputs(release("1", "<p>x</p>", std::nullopt));
    in.allowsLocalPages = url.contains(QStringLiteral("drafts"));
    RecordingSurface surface;
    ReleaseNotesController shown(surface);
    shown.update(in);
    QCOMPARE(shown.allowsRequest(QUrl(url)), allowed);
    QCOMPARE(shown.admitRequest(QUrl(url)), allowed);
    QVERIFY(!shown.hasWithheldRequests());

    // Loaded ahead: only what the page on screen would fetch counts as withheld, until the next load.
    RecordingSurface aheadSurface;
    ReleaseNotesController ahead(aheadSurface);
    ahead.setOutOfSight(true);
    ahead.update(in);
    QCOMPARE(ahead.admitRequest(QUrl(url)), allowedOutOfSight);
    QCOMPARE(ahead.hasWithheldRequests(), allowed && !allowedOutOfSight);
    ahead.update(inputs(release("2", "<p>y</p>", std::nullopt)));
    QVERIFY(!ahead.hasWithheldRequests());
}

void ReleaseNotesWebViewTest::startsTheEngineAfterTheFirstFrame() {
    ReleaseNotesWebView view;
    QSignalSpy started(&view, &ReleaseNotesWebView::engineStarted);
    view.setInputs(inputs(release("1", "<p>x</p>", std::nullopt)));
    // Decided at once, loaded once there is a frame.
    QVERIFY(!view.controller()->lastRenderKey().empty());
    QCoreApplication::processEvents();
    QVERIFY(!view.webView());
    view.resize(300, 200);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    QVERIFY(CastwardenTest::waitForSignals(started));
    QWebEnginePage* page = view.webView()->page();
    QVERIFY(!page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!page->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    QVERIFY(!page->settings()->testAttribute(QWebEngineSettings::NavigateOnDropEnabled));
    QCOMPARE(page->settings()->unknownUrlSchemePolicy(), QWebEngineSettings::DisallowUnknownUrlSchemes);
    QVERIFY(page->profile()->isOffTheRecord());
    // Opaque, in the colour around the notes: a translucent page is composed late on X.
    QCOMPARE(page->backgroundColor(),
             Castwarden::UI::Theme::color(Castwarden::UI::ColorRole::windowBackground, &view));
    CW_TRY_COMPARE(page->url(), view.controller()->currentPageURL());
    QVERIFY(Castwarden::ReleaseNotesDocuments::isNotesAddress(page->url()));
}

void ReleaseNotesWebViewTest::engineRunsNoScriptAndKeepsItsPage() {
    CastwardenTest::TestHTTPServer server;
    server.serve("/ok.png", "", "image/png");
    const std::string base = server.url("");
    OpenedLinks opened({QStringLiteral("http")});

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
    ShownView shown;
    QSignalSpy decided(shown.view.controller(), &ReleaseNotesController::navigationDecided);
    QVERIFY(shown.show(inputs(release("1", notes, std::nullopt), NotesSourceMode::automatic,
                              PreviewAppearance::light, base + "/"),
                       QSize(400, 300)));
    const QUrl shownURL = shown.page->url();

    // The engine tries the refresh once the page has loaded, and is refused.
    const QUrl refreshed(QString::fromStdString(base + "/refreshed"));
    CW_TRY_VERIFY(std::any_of(decided.begin(), decided.end(), [&](const QList<QVariant>& decision) {
        return decision.at(0).toUrl() == refreshed && decision.at(1).value<Decision>() == Decision::refuse;
    }));
    QCOMPARE(shown.page->url(), shownURL);
    QCOMPARE(server.requestCount("GET", "/refreshed"), 0u);
    QCOMPARE(server.requestCount("GET", "/script-ran"), 0u);

    PageAttempts attempts(shown.page);
    QTest::mouseClick(shown.surface(), Qt::LeftButton, {}, QPoint(40, 40));
    CW_TRY_COMPARE(opened.urls.size(), 1u);
    const QUrl clicked(QString::fromStdString(base + "/clicked"));
    QCOMPARE(opened.urls[0], clicked);
    QTest::mouseClick(shown.surface(), Qt::LeftButton, {}, QPoint(40, 150));
    CW_TRY_COMPARE(opened.urls.size(), 2u);
    QCOMPARE(opened.urls[1], QUrl(QString::fromStdString(base + "/blank")));

    // Both were refused before any request; once the engine has ended its attempt at the first, the
    // page can be nothing but the notes.
    QVERIFY(attempts.waitForEnd(clicked));
    QCOMPARE(shown.page->url(), shownURL);
    QCOMPARE(server.requestCount("GET", "/clicked"), 0u);
    QCOMPARE(server.requestCount("GET", "/blank"), 0u);
}

void ReleaseNotesWebViewTest::engineKeepsFormsAndOtherSchemesFromTheDesktop() {
    CastwardenTest::TestHTTPServer server;
    const std::string block = "style=\"display:block;margin:0;height:40px;width:300px\"";
    const auto formPage = [&](const std::string& action) {
        return "<!DOCTYPE html><body style=\"margin:0\"><form action=\"" + action +
               "\" style=\"margin:0\"><input type=\"submit\" value=\"Go\" " + block + "></form></body>";
    };
    server.serve("/frame.html", formPage("smb://server/share"), "text/html");
    server.serve("/external.html", formPage("x-man-page://ls"), "text/html");
    OpenedLinks opened({QStringLiteral("smb"), QStringLiteral("x-man-page"), QStringLiteral("mailto"),
                        QStringLiteral("http")});

    // Inline notes: a form in an iframe, then links the engine does not follow itself.
    const std::string notes = "<iframe src=\"" + server.url("/frame.html") +
                              "\" style=\"display:block;border:0;margin:0;height:40px;width:300px\"></iframe>"
                              "<a href=\"javascript:void(0)\" " +
                              block +
                              ">script</a>"
                              "<a href=\"data:text/html,hi\" " +
                              block +
                              ">data</a>"
                              "<a href=\"smb://server/share\" " +
                              block +
                              ">smb</a>"
                              "<a href=\"mailto:dev@example.com\" " +
                              block + ">mail</a>";
    ShownView shown;
    QSignalSpy refusals(&shown.view, &ReleaseNotesWebView::linkRefused);
    QVERIFY(shown.show(
        inputs(release("1", "<div style=\"margin:-12px -16px\">" + notes + "</div>", std::nullopt))));
    PageAttempts attempts(shown.page);
    // The form in the frame is not sent anywhere, and the banner says why.
    const QRect button(0, 0, 300, 40);
    QVERIFY(shown.clickButton(button));
    CW_TRY_COMPARE(refusals.count(), 1);
    // Each link clicked says so once, the one to the form's address too.
    const QUrl share(QStringLiteral("smb://server/share"));
    QVERIFY(shown.clickLink(QPoint(20, 60), QStringLiteral("javascript:void(0)")));
    QVERIFY(shown.clickLink(QPoint(20, 100), QStringLiteral("data:text/html,hi")));
    QVERIFY(shown.clickLink(QPoint(20, 140), share.toString()));
    CW_TRY_COMPARE(refusals.count(), 4);
    const QStringList expected = {QStringLiteral("smb"), QStringLiteral("javascript"), QStringLiteral("data"),
                                  QStringLiteral("smb")};
    for (int index = 0; index < 4; ++index)
        QCOMPARE(refusals.at(index).at(0).toString(),
                 QStringLiteral("Not opened: links with the scheme \u201C") + expected[index] +
                     QStringLiteral(":\u201D are not allowed; only http and https links open."));
    // Mail links in notes still reach the mail program.
    const QUrl mail(QStringLiteral("mailto:dev@example.com"));
    QVERIFY(shown.clickLink(QPoint(20, 180), mail.toString()));
    CW_TRY_COMPARE(opened.urls.size(), 1u);
    QCOMPARE(opened.urls[0], mail);

    // The page stopped each of those links at its click: the engine tried none of them itself.
    QVERIFY(CastwardenTest::passPostedEvents());
    QVERIFY(!attempts.hasStarted(share) && !attempts.hasStarted(mail));
    // An external page with a form of its own.
    const QUrl external(QString::fromStdString(server.url("/external.html")));
    shown.view.setInputs(inputs(release("2", std::nullopt, external.toString().toStdString())));
    QVERIFY(shown.waitForPage());
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(shown.view.controller()->status(), Status::page);
    QCOMPARE(refusals.count(), 4);
    QVERIFY(shown.clickButton(button));
    CW_TRY_COMPARE(refusals.count(), 5);
    QVERIFY(refusals.at(4).at(0).toString().contains(QStringLiteral("\u201Cx-man-page:\u201D")));
    // The form's script stops the submission before it names it, so nothing more follows from the click.
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(refusals.count(), 5);
    QCOMPARE(opened.urls.size(), 1u);
    QCOMPARE(shown.page->url(), external);
}

void ReleaseNotesWebViewTest::engineShowsLargeInlineNotes() {
    // Three megabytes, beyond what an HTML text handed to the engine directly may hold.
    std::string notes = "<p>First paragraph</p>";
    const std::string paragraph = "<p>" + std::string(1000, 'x') + "</p>\n";
    while (notes.size() < 3 * 1024 * 1024)
        notes += paragraph;
    notes += "<p id=\"last\">Last paragraph</p>";
    ShownView shown;
    QVERIFY(shown.show(inputs(release("1", notes, std::nullopt))));
    const QString text = plainText(shown.page);
    QVERIFY(text.startsWith(QStringLiteral("First paragraph")));
    QVERIFY(text.endsWith(QStringLiteral("Last paragraph")));
    QCOMPARE(shown.view.controller()->status(), Status::page);
    QVERIFY(!shown.view.findChild<QWidget*>(QStringLiteral("releaseNotesNotice"))->isVisible());
}

void ReleaseNotesWebViewTest::engineCoversAPageUntilItIsDrawn() {
    CastwardenTest::TestHTTPServer server;
    CastwardenTest::Gate styleSheet;
    server.route("GET", "/style.css",
                 [waiter = styleSheet.waiter()](const httplib::Request&, httplib::Response& response) {
                     waiter.wait();
                     response.set_content("p { margin: 0 }", "text/css");
                 });
    const QColor before(0x11, 0xaa, 0x44);
    const QColor next(0x22, 0x55, 0xdd);
    std::string heavy = colourBlock(before);
    for (int paragraph = 0; paragraph < 2000; ++paragraph)
        heavy += "<p>" + std::string(200, 'x') + "</p>";
    ShownView shown;
    QVERIFY(shown.show(inputs(release("1", heavy, std::nullopt))));
    CW_TRY_VERIFY(pixelsOf(shown.view.grab().toImage(), before) > 1000);
    auto* notice = shown.view.findChild<QWidget*>(QStringLiteral("releaseNotesNotice"));
    auto* message = shown.view.findChild<QLabel*>(QStringLiteral("releaseNotesNoticeMessage"));
    QVERIFY(!notice->isVisible());

    // The next release's page is there well before it can be drawn: the server holds back the style
    // sheet its head names, as a page long to lay out holds back its first frame. Until it is drawn the
    // area says it is loading, and the page before never shows under the new release.
    shown.view.setInputs(inputs(release("2",
                                        "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"" +
                                            server.url("/style.css") + "\"></head><body>" +
                                            colourBlock(next) + "<p>Next notes</p></body></html>",
                                        std::nullopt)));
    CW_TRY_COMPARE(styleSheet.arrivals(), 1);
    QVERIFY(shown.view.controller()->hasCommitted());
    CW_TRY_VERIFY(notice->isVisible());
    QCOMPARE(message->text(), QStringLiteral("Loading release notes\u2026"));
    QCOMPARE(pixelsOf(shown.view.grab().toImage(), before), 0);
    QVERIFY(!shown.view.controller()->hasBeenDrawn());

    styleSheet.open();
    CW_TRY_VERIFY(!notice->isVisible());
    QCOMPARE(shown.view.controller()->status(), Status::page);
    CW_TRY_VERIFY(pixelsOf(shown.view.grab().toImage(), next) > 1000);
    QCOMPARE(pixelsOf(shown.view.grab().toImage(), before), 0);
}

void ReleaseNotesWebViewTest::aCoveredPaneKeepsItsNotesDrawn() {
    // The pane the notes lie in, hidden and shown again as the window's dashboard covers the preview.
    QWidget window;
    auto* pane = new QWidget(&window);
    (new QVBoxLayout(&window))->addWidget(pane);
    auto* view = new ReleaseNotesWebView(pane);
    (new QVBoxLayout(pane))->addWidget(view);
    window.resize(400, 400);
    window.show();
    QVERIFY(CastwardenTest::waitForExposed(&window));
    const QColor colour(0x22, 0x99, 0x55);
    view->setInputs(inputs(release("1", colourBlock(colour), std::nullopt)));
    QVERIFY(CastwardenTest::waitFor([&] { return view->webView() != nullptr; }));
    QWebEnginePage* page = view->webView()->page();
    CW_TRY_VERIFY(pixelsOf(view->grab().toImage(), colour) > 1000);
    QVERIFY(page->isVisible());

    // The engine is not told: it keeps what it has drawn, and the pane comes back with the notes at once.
    for (int round = 0; round < 2; ++round) {
        pane->hide();
        QVERIFY(page->isVisible());
        pane->show();
        QVERIFY(page->isVisible());
        QVERIFY(pixelsOf(view->grab().toImage(), colour) > 1000);
    }

    // The notes' own hide reaches it, and so does the show after it, also from under a hidden pane.
    view->hide();
    QVERIFY(!page->isVisible());
    view->show();
    QVERIFY(page->isVisible());
    pane->hide();
    view->hide();
    pane->show();
    QVERIFY(!page->isVisible());
    view->show();
    QVERIFY(page->isVisible());
    CW_TRY_VERIFY(pixelsOf(view->grab().toImage(), colour) > 1000);
}

void ReleaseNotesWebViewTest::engineKeepsTheNotesOnAnAboutBlankClick() {
    const std::string block = "style=\"display:block;margin:0;height:60px;width:300px\"";
    const QUrl web(QStringLiteral("https://example.com/more"));
    OpenedLinks opened({QStringLiteral("https"), QStringLiteral("about")});
    const ReleaseNotesInputs first = inputs(release(
        "1",
        "<div style=\"margin:-12px -16px\"><a href=\"about:blank\" " + block + ">Blank</a><a href=\"" +
            web.toString().toStdString() + "\" " + block + ">More</a></div><p>First notes</p>",
        std::nullopt));
    const ReleaseNotesInputs second = inputs(release("2", "<p>Second notes</p>", std::nullopt));
    ShownView shown;
    QSignalSpy refusals(&shown.view, &ReleaseNotesWebView::linkRefused);
    QVERIFY(shown.show(first));
    const QString firstText = plainText(shown.page);
    QVERIFY(firstText.endsWith(QStringLiteral("First notes")));

    // A click on the link, then on the web link below it: by the time the engine has ended its attempt
    // at the second, it would have begun one at the first.
    PageAttempts attempts(shown.page);
    QVERIFY(shown.clickLink(QPoint(20, 30), QStringLiteral("about:blank")));
    CW_TRY_COMPARE(refusals.count(), 1);
    QCOMPARE(refusals.at(0).at(0).toString(),
             QStringLiteral("Not opened: links with the scheme \u201Cabout:\u201D are not allowed; only http "
                            "and https links open."));
    QVERIFY(shown.clickLink(QPoint(20, 90), web.toString()));
    CW_TRY_COMPARE(opened.urls.size(), 1u);
    QCOMPARE(opened.urls[0], web);
    QVERIFY(attempts.waitForEnd(web));
    QVERIFY(!attempts.hasStarted(QUrl(QStringLiteral("about:blank"))));
    QCOMPARE(shown.page->url(), shown.view.controller()->currentPageURL());
    QCOMPARE(plainText(shown.page), firstText);

    // To another release, its page prepared ahead, and back to the page kept for this one.
    shown.view.setAdjacentInputs({second});
    const auto keyOf = [](const ReleaseNotesInputs& in) {
        return ReleaseNotesPageBuilder::renderKey(in.release, false, in.appearance, in.baseURLString);
    };
    CW_TRY_VERIFY(shown.view.pagePool()->isReady(keyOf(second), false));
    shown.view.setInputs(second);
    shown.page = shown.view.webView()->page();
    QVERIFY(shown.waitForPage());
    QCOMPARE(plainText(shown.page), QStringLiteral("Second notes"));
    QVERIFY(shown.view.pagePool()->isReady(keyOf(first), false));
    shown.view.setInputs(first);
    shown.page = shown.view.webView()->page();
    QVERIFY(shown.waitForPage());
    QCOMPARE(plainText(shown.page), firstText);
    QCOMPARE(shown.view.controller()->status(), Status::page);
    QCOMPARE(refusals.count(), 1);

    // The engine asks nothing before a refresh to about:blank either: the notes are loaded again, and
    // a page that leaves them once more cannot be shown, which the area says in place of a blank page.
    shown.view.setInputs(inputs(release(
        "3", "<meta http-equiv=\"refresh\" content=\"0;url=about:blank\"><p>Third notes</p>", std::nullopt)));
    CW_TRY_VERIFY(shown.view.controller()->status() == Status::failed);
    auto* notice = shown.view.findChild<QWidget*>(QStringLiteral("releaseNotesNotice"));
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("releaseNotesNoticeMessage"))->text(),
             QStringLiteral("These release notes cannot be shown."));
    QCOMPARE(refusals.count(), 1);
}

void ReleaseNotesWebViewTest::engineOpensTheLinkUnderATapAtThatTap() {
    const std::string block = "style=\"display:block;margin:0;height:60px;width:300px\"";
    const QUrl mail(QStringLiteral("mailto:dev@example.com"));
    const QUrl web(QStringLiteral("https://example.com/more"));
    OpenedLinks opened({QStringLiteral("mailto"), QStringLiteral("https")});
    ShownView shown;
    QSignalSpy refusals(&shown.view, &ReleaseNotesWebView::linkRefused);
    QVERIFY(shown.show(
        inputs(release("1",
                       "<div style=\"margin:-12px -16px\"><a href=\"" + mail.toString().toStdString() +
                           "\" " + block + ">Mail</a><p " + block + ">Plain text</p><a href=\"" +
                           web.toString().toStdString() + "\" " + block + ">More</a></div>",
                       std::nullopt))));
    // Each a move and a click at once, as a tap is: the engine has not said what lies under the pointer
    // before it is pressed.
    const auto tap = [&](QPoint point) {
        QTest::mouseMove(shown.surface(), point);
        QTest::mouseClick(shown.surface(), Qt::LeftButton, {}, point);
    };
    tap(QPoint(20, 30));
    CW_TRY_COMPARE(opened.urls.size(), 1u);
    QCOMPARE(opened.urls[0], mail);
    // Plain text opens nothing; the web link after it is the next thing opened.
    tap(QPoint(20, 90));
    tap(QPoint(20, 150));
    CW_TRY_COMPARE(opened.urls.size(), 2u);
    QCOMPARE(opened.urls[1], web);
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(opened.urls.size(), 2u);
    QCOMPARE(refusals.count(), 0);
    QCOMPARE(shown.page->url(), shown.view.controller()->currentPageURL());
}

void ReleaseNotesWebViewTest::engineReadsLocalFilesOnlyForALocalDraft() {
    CastwardenTest::TemporaryFolder folder;
    const QString image = QString::fromStdString((folder.path() / "local.png").string());
    QImage green(60, 60, QImage::Format_RGB32);
    green.fill(QColor(0x11, 0xaa, 0x44));
    QVERIFY(green.save(image));
    const auto greenPixels = [](const QImage& shot) {
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += shot.pixelColor(x, y) == QColor(0x11, 0xaa, 0x44);
        return count;
    };
    const std::string notes = "<img src=\"" + QUrl::fromLocalFile(image).toString().toStdString() + "\">";
    ReleaseNotesInputs in = inputs(release("1", notes, std::nullopt));
    ShownView shown;
    QVERIFY(shown.show(in));
    // The image's load ended with the page's, refused: nothing of the file was read.
    QCOMPARE(NotesTestPages::evaluate(shown.page, QStringLiteral("document.images[0].complete ? "
                                                                 "document.images[0].naturalWidth : -1"))
                 .toInt(),
             0);
    QCOMPARE(greenPixels(shown.view.grab().toImage()), 0);
    // The same notes in a local draft.
    in.allowsLocalPages = true;
    shown.view.setInputs(in);
    QVERIFY(shown.waitForPage());
    CW_TRY_VERIFY(greenPixels(shown.view.grab().toImage()) > 1000);
}

void ReleaseNotesWebViewTest::engineSaysWhenItsRendererIsKilled() {
    CastwardenTest::TestHTTPServer server;
    server.serve("/notes.html", "<!DOCTYPE html><p>External notes</p>", "text/html");
    const QUrl notesURL(QString::fromStdString(server.url("/notes.html")));
    OpenedLinks opened({QStringLiteral("http")});
    ShownView shown;
    QVERIFY(shown.show(inputs(release("1", std::nullopt, notesURL.toString().toStdString()))));
    const qint64 renderer = shown.page->renderProcessPid();
    QVERIFY(renderer > 0);
    QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);

    auto* notice = shown.view.findChild<QWidget*>(QStringLiteral("releaseNotesNotice"));
    CW_TRY_VERIFY(notice->isVisible());
    QCOMPARE(
        notice->findChild<QLabel*>(QStringLiteral("releaseNotesNoticeMessage"))->text(),
        QStringLiteral("The release notes page stopped: its renderer was ended, for example for using too "
                       "much memory."));
    auto* openButton = notice->findChild<QPushButton*>(QStringLiteral("openNotesInBrowserButton"));
    QVERIFY(openButton->isVisible());
    openButton->click();
    QCOMPARE(opened.urls, std::vector<QUrl>{notesURL});

    // Another release loads in a new renderer and takes the notice down.
    shown.view.setInputs(inputs(release("2", "<p>Inline</p>", std::nullopt)));
    CW_TRY_VERIFY(!notice->isVisible());
    CW_TRY_VERIFY(plainText(shown.page) == QStringLiteral("Inline"));
}

void ReleaseNotesWebViewTest::aRefusalNoClickExplainsEndsTheExternalLoad() {
    RecordingSurface surface;
    ReleaseNotesController controller(surface);
    const QUrl page(QStringLiteral("https://example.com/notes"));
    const QUrl elsewhere(QStringLiteral("smb://server/share"));
    controller.update(inputs(release("1", std::nullopt, page.toString().toStdString())));
    QVERIFY(controller.isTimeoutArmed());
    // The page's own load went there: said at once, and nothing is waited for any longer.
    controller.navigationRefused(elsewhere);
    QCOMPARE(surface.refused, std::vector<QUrl>{elsewhere});
    QCOMPARE(controller.status(), Status::failed);
    QVERIFY(!controller.isTimeoutArmed());
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(surface.loads.size(), 1u);

    // A redirect to a local address, which the engine does not name.
    controller.update(inputs(release("2", std::nullopt, "https://example.com/other")));
    controller.redirectRefused(QUrl(QStringLiteral("https://example.com/other")));
    QCOMPARE(surface.localRedirectsRefused, 1);
    QCOMPARE(controller.status(), Status::failed);
    QVERIFY(!controller.isTimeoutArmed());
    // The end of a load no longer shown says nothing.
    controller.redirectRefused(page);
    QCOMPARE(surface.localRedirectsRefused, 1);

    // Once the page is there, a refused navigation is reported and the page stays.
    controller.update(inputs(release("3", std::nullopt, page.toString().toStdString())));
    controller.loadCommitted(page);
    controller.pageDrawn(page);
    controller.loadFinished(page, LoadEnd::succeeded);
    controller.navigationRefused(QUrl(QStringLiteral("x-man-page://ls")));
    QCOMPARE(surface.refused.size(), 2u);
    QCOMPARE(controller.status(), Status::page);
}

void ReleaseNotesWebViewTest::engineReportsRedirectsAndFramedFormsThatLeaveTheWeb() {
    CastwardenTest::TestHTTPServer server;
    server.redirect("/to-app", "castwarden://refresh");
    server.redirect("/to-smb", "smb://server/share", 301);
    server.redirect("/via-web", "/to-smb", 307);
    server.redirect("/to-file", "file:///etc/passwd");
    server.serve("/frame.html",
                 "<!DOCTYPE html><body style=\"margin:0\"><form method=\"post\" action=\"smb://server/drop\" "
                 "style=\"margin:0\"><input type=\"submit\" value=\"Send\" "
                 "style=\"display:block;margin:0;height:60px;width:300px\"></form></body>",
                 "text/html");
    OpenedLinks opened({QStringLiteral("smb"), QStringLiteral("castwarden"), QStringLiteral("file"),
                        QStringLiteral("http")});
    const auto schemeRefusal = [](const QString& scheme) {
        return QStringLiteral("Not opened: links with the scheme \u201C") + scheme +
               QStringLiteral(":\u201D are not allowed; only http and https links open.");
    };
    ShownView shown;
    QSignalSpy refusals(&shown.view, &ReleaseNotesWebView::linkRefused);
    QVERIFY(shown.show(inputs(release("0", "<p>x</p>", std::nullopt))));
    auto* message = shown.view.findChild<QLabel*>(QStringLiteral("releaseNotesNoticeMessage"));
    QVERIFY(message);

    const struct {
        const char* path;
        QString banner;
    } redirects[] = {
        {"/to-app", schemeRefusal(QStringLiteral("castwarden"))},
        {"/to-smb", schemeRefusal(QStringLiteral("smb"))},
        {"/via-web", schemeRefusal(QStringLiteral("smb"))},
        {"/to-file",
         QStringLiteral("Not opened: the release notes page redirects to a local address; only http "
                        "and https links open.")},
    };
    for (const auto& redirect : redirects) {
        const int before = refusals.count();
        shown.view.setInputs(inputs(release(redirect.path, std::nullopt, server.url(redirect.path))));
        // At once, and well before the page's time-out.
        CW_TRY_COMPARE(refusals.count(), before + 1);
        QCOMPARE(refusals.last().at(0).toString(), redirect.banner);
        CW_TRY_VERIFY(shown.view.controller()->status() == Status::failed);
        QVERIFY(!shown.view.controller()->isTimeoutArmed());
        QCOMPARE(message->text(), QStringLiteral("The release notes page could not be loaded."));
        // The load has ended and has no more to say; the next hop to the same address is said again.
        QVERIFY(CastwardenTest::passPostedEvents());
        QCOMPARE(refusals.count(), before + 1);
    }

    // A form posted from a frame inside the notes.
    shown.view.setInputs(
        inputs(release("framed",
                       "<div style=\"margin:-12px -16px\"><iframe src=\"" + server.url("/frame.html") +
                           "\" style=\"display:block;border:0;margin:0;height:60px;"
                           "width:300px\"></iframe></div>",
                       std::nullopt)));
    QVERIFY(shown.waitForPage());
    CW_TRY_COMPARE(server.requestCount("GET", "/frame.html"), 1u);
    const int before = refusals.count();
    QVERIFY(shown.clickButton(QRect(0, 0, 300, 60)));
    CW_TRY_COMPARE(refusals.count(), before + 1);
    QCOMPARE(refusals.last().at(0).toString(), schemeRefusal(QStringLiteral("smb")));
    // The form's script stops the submission before it names it, so nothing more follows from the click.
    QVERIFY(CastwardenTest::passPostedEvents());
    QVERIFY(opened.urls.empty());
    QCOMPARE(refusals.count(), before + 1);
}

int main(int argc, char** argv) {
    CastwardenTest::prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    ReleaseNotesWebViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReleaseNotesWebViewTest.moc"
