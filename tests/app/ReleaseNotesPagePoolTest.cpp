// Notes pages loaded ahead: a step shows the page prepared for exactly its release, at the view's size,
// under the same gate as a page loaded when shown; nothing a page out of sight does reaches the user.
#include "Castwarden/notes/ReleaseNotesPagePool.h"
#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/notes/ReleaseNotesWebView.h"
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"
#include "Castwarden/ui/KeyboardOrder.h"
#include "NotesTestPages.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"
#include "support/WebEngineTestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using Castwarden::NotesSourceMode;
using Castwarden::PreviewAppearance;
using Castwarden::ReleaseNotesController;
using Castwarden::ReleaseNotesInputs;
using Castwarden::ReleaseNotesPagePool;
using Castwarden::ReleaseNotesSurface;
using Castwarden::ReleaseNotesWebView;
using CastwardenKit::SparkleRelease;
using Status = ReleaseNotesController::Status;
namespace ReleaseNotesPageBuilder = Castwarden::ReleaseNotesPageBuilder;

namespace {

using NotesTestPages::evaluate;
using NotesTestPages::inputs;
using NotesTestPages::OpenedLinks;
using NotesTestPages::PageAttempts;
using NotesTestPages::release;

std::string keyOf(const ReleaseNotesInputs& in) {
    return ReleaseNotesPageBuilder::renderKey(
        in.release, ReleaseNotesPageBuilder::showsExternalNotes(in.release, in.mode), in.appearance,
        in.baseURLString);
}

// Release N of a feed: its notes say which it is.
ReleaseNotesInputs numbered(int number, PreviewAppearance appearance = PreviewAppearance::light) {
    return inputs(release(std::to_string(number), "<p>Notes of release " + std::to_string(number) + "</p>"),
                  NotesSourceMode::automatic, appearance);
}

// A surface that has one prepared page to offer and records what the controller asks of it.
class PreparedSurface final : public ReleaseNotesSurface {
public:
    std::map<std::string, PreparedPage> prepared;
    std::vector<QUrl> loads;
    std::vector<std::optional<OutgoingPage>> outgoing;

    void setAppearance(std::optional<Castwarden::UI::Appearance>) override {}
    QUrl publishDocument(const QByteArray&) override {
        return QUrl(QStringLiteral("castwarden-notes:published-%1").arg(loads.size()));
    }
    void loadURL(const QUrl& url) override { loads.push_back(url); }
    void stopLoading() override {}
    void openExternally(const QUrl&) override {}
    void reportRefused(const QUrl&) override {}
    void reportRefusedLocalRedirect() override {}
    std::optional<PreparedPage> showPrepared(const std::string& renderKey, bool,
                                             const std::optional<OutgoingPage>& shown) override {
        outgoing.push_back(shown);
        const auto found = prepared.find(renderKey);
        if (found == prepared.end())
            return std::nullopt;
        PreparedPage page = found->second;
        prepared.erase(found);
        return page;
    }
};

QString bodyText(QWebEnginePage* page) {
    return evaluate(page, QStringLiteral("document.body ? document.body.innerText.trim() : ''")).toString();
}

// A shown notes view with pages prepared ahead.
struct Notes {
    ReleaseNotesWebView view;
    QSignalSpy refusals{&view, &ReleaseNotesWebView::linkRefused};

    bool show(const ReleaseNotesInputs& in, QSize size = QSize(420, 300)) {
        view.resize(size);
        view.show();
        if (!CastwardenTest::waitForExposed(&view))
            return false;
        view.setInputs(in);
        return CastwardenTest::waitFor([&] { return view.webView() && view.pagePool(); }) && settled();
    }
    QWebEnginePage* page() const { return view.webView()->page(); }
    // The controller's current page is the one on screen and done loading.
    bool settled() const {
        return CastwardenTest::waitFor([&] {
            return page()->url() == view.controller()->currentPageURL() && !page()->isLoading() &&
                   view.controller()->status() == Status::page && view.controller()->hasLoadEnded();
        });
    }
    bool prepare(const std::vector<ReleaseNotesInputs>& adjacent) {
        view.setAdjacentInputs(adjacent);
        return CastwardenTest::waitFor([&] {
            for (const ReleaseNotesInputs& in : adjacent)
                if (!view.pagePool()->isReady(keyOf(in), in.allowsLocalPages))
                    return false;
            return true;
        });
    }
    // Steps to `in`; true when the step showed a page loaded ahead rather than loading one.
    bool step(const ReleaseNotesInputs& in) {
        QWebEnginePage* before = page();
        view.setInputs(in);
        return page() != before;
    }
    // The controller stands as after a load of its own that has ended well.
    void expectShown(const ReleaseNotesInputs& in, const QString& text) {
        QVERIFY(settled());
        QCOMPARE(view.controller()->lastRenderKey(), keyOf(in));
        QCOMPARE(view.controller()->status(), Status::page);
        QVERIFY(view.controller()->hasCommitted());
        QVERIFY(view.controller()->hasLoadEnded());
        QCOMPARE(bodyText(page()), text);
    }
};

} // namespace

class ReleaseNotesPagePoolTest : public QObject {
    Q_OBJECT

private slots:
    void controllerTakesAPreparedPageAsItsOwnLoad();
    void stepsShowOnlyTheirOwnReleasesPage();
    void sizeChangeDuringASwapShowsTheRightSize();
    void aStepKeepsTheNotesOneFocusedTabStop();
    void preparedPagesKeepTheSandboxAndTellNobody();
    void preparedPagesAskNoServerUntilShown();
};

void ReleaseNotesPagePoolTest::controllerTakesAPreparedPageAsItsOwnLoad() {
    PreparedSurface surface;
    ReleaseNotesController controller(surface);
    const ReleaseNotesInputs first = numbered(1);
    controller.update(first);
    QCOMPARE(surface.loads.size(), 1u);
    QVERIFY(!surface.outgoing.back());
    controller.loadCommitted(controller.currentPageURL());
    controller.pageDrawn(controller.currentPageURL());
    controller.loadFinished(controller.currentPageURL(), ReleaseNotesController::LoadEnd::succeeded);
    const QUrl firstURL = controller.currentPageURL();

    // A loaded page: nothing is loaded, and the state is that of a finished load.
    const ReleaseNotesInputs second = numbered(2);
    const QUrl secondURL(QStringLiteral("castwarden-notes:prepared-2"));
    surface.prepared[keyOf(second)] = {secondURL, true, true, true};
    controller.update(second);
    QCOMPARE(surface.loads.size(), 1u);
    QCOMPARE(controller.currentPageURL(), secondURL);
    QCOMPARE(controller.lastRenderKey(), keyOf(second));
    QCOMPARE(controller.status(), Status::page);
    QVERIFY(controller.hasCommitted() && controller.hasBeenDrawn() && controller.hasLoadEnded());
    // The page it replaced was whole, so it may be kept for its key.
    QVERIFY(surface.outgoing.back());
    QCOMPARE(surface.outgoing.back()->renderKey, keyOf(first));
    QCOMPARE(surface.outgoing.back()->url, firstURL);
    // Loads of the replaced page no longer count.
    controller.loadFinished(firstURL, ReleaseNotesController::LoadEnd::failed);
    QCOMPARE(controller.status(), Status::page);

    // A page still on its way: its load goes on as the controller's own, the notice timer included.
    const ReleaseNotesInputs third = numbered(3);
    const QUrl thirdURL(QStringLiteral("castwarden-notes:prepared-3"));
    surface.prepared[keyOf(third)] = {thirdURL, false, false, false};
    controller.update(third);
    QCOMPARE(surface.loads.size(), 1u);
    QVERIFY(!controller.hasCommitted());
    controller.loadingNoticeDue();
    QCOMPARE(controller.status(), Status::loading);
    controller.loadCommitted(thirdURL);
    QCOMPARE(controller.status(), Status::loading);
    controller.pageDrawn(thirdURL);
    QCOMPARE(controller.status(), Status::page);

    // One there but not drawn yet (a page slow to lay out) is covered as if still on its way.
    const ReleaseNotesInputs drawing = numbered(5);
    const QUrl drawingURL(QStringLiteral("castwarden-notes:prepared-5"));
    surface.prepared[keyOf(drawing)] = {drawingURL, true, false, false};
    controller.update(drawing);
    QVERIFY(controller.hasCommitted() && !controller.hasBeenDrawn());
    QVERIFY(controller.isLoadingNoticePending());
    controller.loadingNoticeDue();
    QCOMPARE(controller.status(), Status::loading);
    controller.pageDrawn(drawingURL);
    QCOMPARE(controller.status(), Status::page);

    // An unfinished page is not offered for keeping; external pages are never asked for.
    const ReleaseNotesInputs external =
        inputs(release("4", "<p>Inline</p>", "https://example.com/notes"), NotesSourceMode::externalLink);
    const std::size_t asked = surface.outgoing.size();
    surface.prepared[keyOf(external)] = {QUrl(QStringLiteral("castwarden-notes:never")), true, true, true};
    controller.update(external);
    QCOMPARE(surface.outgoing.size(), asked);
    QCOMPARE(surface.loads.back(), QUrl(QStringLiteral("https://example.com/notes")));
    QVERIFY(controller.isTimeoutArmed());
}

void ReleaseNotesPagePoolTest::stepsShowOnlyTheirOwnReleasesPage() {
    CastwardenTest::TestHTTPServer server;
    server.serve("/notes.html", "<!DOCTYPE html><p>External notes</p>", "text/html");
    Notes notes;
    QVERIFY(notes.show(numbered(3)));

    // Forward onto a prepared page; the page it leaves stays prepared for the way back.
    QVERIFY(notes.prepare({numbered(2), numbered(4)}));
    QVERIFY(notes.step(numbered(4)));
    notes.expectShown(numbered(4), QStringLiteral("Notes of release 4"));
    QVERIFY(notes.view.pagePool()->isReady(keyOf(numbered(3)), false));
    QVERIFY(notes.step(numbered(3)));
    notes.expectShown(numbered(3), QStringLiteral("Notes of release 3"));

    // Two releases on: not prepared, so loaded in the shown page.
    QVERIFY(notes.prepare({numbered(2), numbered(4)}));
    QVERIFY(!notes.step(numbered(5)));
    notes.expectShown(numbered(5), QStringLiteral("Notes of release 5"));

    // The appearance changed since the neighbours were prepared: their pages are not taken.
    QVERIFY(notes.prepare({numbered(4), numbered(6)}));
    QVERIFY(!notes.step(numbered(6, PreviewAppearance::dark)));
    notes.expectShown(numbered(6, PreviewAppearance::dark), QStringLiteral("Notes of release 6"));
    QCOMPARE(evaluate(notes.page(), QStringLiteral("getComputedStyle(document.documentElement).colorScheme"))
                 .toString(),
             QStringLiteral("dark"));

    // Another notes choice for a prepared release: its external page, loaded when shown.
    const std::string link = server.url("/notes.html");
    const ReleaseNotesInputs both = inputs(release("7", "<p>Notes of release 7</p>", link));
    QVERIFY(notes.prepare({both}));
    QCOMPARE(server.requestCount("GET", "/notes.html"), 0u);
    QVERIFY(!notes.step(inputs(both.release, NotesSourceMode::externalLink)));
    QVERIFY(notes.settled());
    QCOMPARE(notes.page()->url(), QUrl(QString::fromStdString(link)));
    QCOMPARE(bodyText(notes.page()), QStringLiteral("External notes"));

    // External neighbours load only when shown; the pool never holds more than its capacity.
    std::vector<ReleaseNotesInputs> many = {inputs(release("8", std::nullopt, link))};
    for (int number = 9; number < 15; ++number)
        many.push_back(numbered(number));
    notes.view.setAdjacentInputs(many);
    CW_TRY_VERIFY(notes.view.pagePool()->isReady(keyOf(numbered(12)), false));
    QVERIFY(!notes.view.pagePool()->isReady(keyOf(numbered(13)), false));
    QCOMPARE(notes.view.pagePool()->pageCount(), ReleaseNotesPagePool::capacity);
    // A screen reader finds the shown page in the view, and none of those prepared under it.
    const QList<QWebEngineView*> preparedViews =
        notes.view.findChildren<QWebEngineView*>(QStringLiteral("releaseNotesPreparedView"));
    QVERIFY(!preparedViews.isEmpty());
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&notes.view);
    QVERIFY(tree);
    std::vector<QObject*> read;
    for (int index = 0; index < tree->childCount(); ++index)
        read.push_back(tree->child(index)->object());
    QCOMPARE(std::count(read.begin(), read.end(), notes.view.webView()), 1);
    for (QWebEngineView* prepared : preparedViews)
        QVERIFY(std::find(read.begin(), read.end(), prepared) == read.end());
    // Once a reader is there, the engine gives it the shown page's text, and still nothing of those.
    QAccessible::setActive(true);
    const auto readText = [&] {
        QStringList texts;
        const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                                         int depth) {
            if (!node || depth > 32)
                return;
            texts << node->text(QAccessible::Name) << node->text(QAccessible::Value);
            for (int index = 0; index < node->childCount(); ++index)
                walk(node->child(index), depth + 1);
        };
        walk(tree, 0);
        return texts.join(QLatin1Char('\n'));
    };
    CW_TRY_VERIFY(readText().contains(QStringLiteral("External notes")));
    for (int number = 9; number <= 12; ++number)
        QVERIFY(!readText().contains(QStringLiteral("Notes of release %1").arg(number)));
    QAccessible::setActive(false);
    // Ready to the fourth inline page and no further: the external page took no place to load in.
    QCOMPARE(server.requestCount("GET", "/notes.html"), 1u);
    QVERIFY(notes.step(numbered(10)));
    notes.expectShown(numbered(10), QStringLiteral("Notes of release 10"));
    QVERIFY(notes.view.pagePool()->pageCount() <= ReleaseNotesPagePool::capacity);
    // Nor more views to draw them in than one beyond it, however many steps come.
    for (int number = 9; number < 15; ++number) {
        notes.step(numbered(number));
        notes.view.setAdjacentInputs({numbered(number - 1), numbered(number + 1)});
        QVERIFY(notes.settled());
    }
    QVERIFY(notes.view.findChildren<QWebEngineView*>(QStringLiteral("releaseNotesPreparedView")).size() <=
            qsizetype(ReleaseNotesPagePool::capacity + 1));
}

void ReleaseNotesPagePoolTest::sizeChangeDuringASwapShowsTheRightSize() {
    Notes notes;
    QVERIFY(notes.show(numbered(1), QSize(420, 300)));
    QVERIFY(notes.prepare({numbered(2), numbered(3)}));

    // Resized in the same turn as the step, before it and after it.
    notes.view.resize(640, 260);
    QVERIFY(notes.step(numbered(2)));
    notes.expectShown(numbered(2), QStringLiteral("Notes of release 2"));
    CW_TRY_COMPARE(evaluate(notes.page(), QStringLiteral("window.innerWidth")).toInt(), 640);
    QCOMPARE(evaluate(notes.page(), QStringLiteral("window.innerHeight")).toInt(), 260);

    QVERIFY(notes.prepare({numbered(1), numbered(3)}));
    QVERIFY(notes.step(numbered(3)));
    notes.view.resize(360, 340);
    notes.expectShown(numbered(3), QStringLiteral("Notes of release 3"));
    CW_TRY_COMPARE(evaluate(notes.page(), QStringLiteral("window.innerWidth")).toInt(), 360);
    QCOMPARE(evaluate(notes.page(), QStringLiteral("window.innerHeight")).toInt(), 340);
    QCOMPARE(notes.view.webView()->size(), QSize(360, 340));
}

// The view a prepared page was drawn in takes the shown one's place: the notes stay one Tab stop
// between their neighbours, keep the keyboard and the focus ring, and the view left behind takes none.
void ReleaseNotesPagePoolTest::aStepKeepsTheNotesOneFocusedTabStop() {
    // Tab walks the stops in layout order, as in each of the program's windows.
    Castwarden::UI::KeyboardOrdered<QWidget> window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    // The notes stand in a pane of their own, as in the window.
    auto* pane = new QWidget(&window);
    auto* notes = new ReleaseNotesWebView(pane);
    (new QVBoxLayout(pane))->addWidget(notes);
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    after->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(before);
    layout->addWidget(pane, 1);
    layout->addWidget(after);
    window.resize(420, 360);
    window.show();
    QVERIFY(CastwardenTest::waitForActive(&window));
    notes->setInputs(numbered(1));
    CW_TRY_VERIFY(notes->webView() && notes->pagePool() && notes->webView()->focusProxy());
    notes->setAdjacentInputs({numbered(2)});
    CW_TRY_VERIFY(notes->pagePool()->isReady(keyOf(numbered(2)), false));
    const auto ring = [notes] { return notes->findChild<QWidget*>(QStringLiteral("focusRing")); };
    QVERIFY(ring());
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    CW_TRY_VERIFY(notes->webView()->isAncestorOf(QApplication::focusWidget()));
    CW_TRY_VERIFY(ring()->isVisible());

    QWebEngineView* shownBefore = notes->webView();
    notes->setInputs(numbered(2));
    QVERIFY(notes->webView() != shownBefore);
    QVERIFY(!shownBefore->isEnabled());
    QCOMPARE(shownBefore->objectName(), QStringLiteral("releaseNotesPreparedView"));
    CW_TRY_COMPARE(bodyText(notes->webView()->page()), QStringLiteral("Notes of release 2"));
    CW_TRY_VERIFY(notes->webView()->isAncestorOf(QApplication::focusWidget()) ||
                  QApplication::focusWidget() == notes->webView());
    QVERIFY(ring()->isVisible());
    QCOMPARE(ring()->geometry(), notes->rect());

    // Tab leaves for the control after the notes, Shift+Tab comes back to them and then to the one before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    CW_TRY_COMPARE(QApplication::focusWidget(), after);
    QVERIFY(!ring()->isVisible());
    QTest::keyClick(after, Qt::Key_Backtab);
    CW_TRY_VERIFY(notes->webView()->isAncestorOf(QApplication::focusWidget()) ||
                  QApplication::focusWidget() == notes->webView());
    QVERIFY(ring()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    CW_TRY_COMPARE(QApplication::focusWidget(), before);
}

void ReleaseNotesPagePoolTest::preparedPagesKeepTheSandboxAndTellNobody() {
    CastwardenTest::TestHTTPServer server;
    server.serve("/ok.png", "", "image/png");
    const std::string base = server.url("");
    OpenedLinks opened({QStringLiteral("http"), QStringLiteral("smb")});
    const std::string block = "style=\"display:block;margin:0;height:40px;width:300px\"";
    // A refresh to another program's scheme, a script, and links of both kinds.
    const std::string trap = "<div style=\"margin:-12px -16px\"><meta http-equiv=\"refresh\" "
                             "content=\"0;url=smb://server/share\"><script>document.write('<img src=\"" +
                             base + "/script-ran\">');</script><a href=\"" + base + "/clicked\" " + block +
                             ">web</a><a href=\"smb://server/other\" " + block + ">smb</a></div>";
    const ReleaseNotesInputs trapped = inputs(release("2", trap));

    Notes notes;
    QVERIFY(notes.show(numbered(1)));
    // Out of sight the refresh is refused without a word and the script does not run. The engine tries
    // the refresh once the page has loaded, in the view the pool draws it in.
    notes.view.setAdjacentInputs({trapped});
    std::unique_ptr<PageAttempts> outOfSight;
    QVERIFY(CastwardenTest::waitFor([&] {
        const auto carriers =
            notes.view.findChildren<QWebEngineView*>(QStringLiteral("releaseNotesPreparedView"));
        if (!outOfSight && !carriers.isEmpty())
            outOfSight = std::make_unique<PageAttempts>(carriers.front()->page());
        return outOfSight && outOfSight->hasEnded(QUrl(QStringLiteral("smb://server/share")));
    }));
    QVERIFY(notes.view.pagePool()->isReady(keyOf(trapped), false));
    QCOMPARE(notes.refusals.count(), 0);
    QVERIFY(opened.urls.empty());
    QCOMPARE(server.requestCount("GET", "/script-ran"), 0u);

    QWebEngineProfile* profile = notes.page()->profile();
    QVERIFY(notes.step(trapped));
    QVERIFY(notes.settled());
    QWebEnginePage* page = notes.page();
    QVERIFY(!page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!page->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    QCOMPARE(page->settings()->unknownUrlSchemePolicy(), QWebEngineSettings::DisallowUnknownUrlSchemes);
    QVERIFY(page->profile()->isOffTheRecord());
    QCOMPARE(page->profile(), profile);
    QCOMPARE(page->backgroundColor(),
             Castwarden::UI::Theme::color(Castwarden::UI::ColorRole::windowBackground, &notes.view));
    const QUrl shownURL = page->url();

    // Shown, its links leave through the desktop or are refused with the banner, as any page's.
    QWidget* surface = notes.view.webView()->focusProxy();
    PageAttempts attempts(page);
    const QUrl clicked(QString::fromStdString(base + "/clicked"));
    const QUrl other(QStringLiteral("smb://server/other"));
    QVERIFY(NotesTestPages::clickLink(page, surface, QPoint(20, 20), clicked.toString()));
    CW_TRY_COMPARE(opened.urls.size(), 1u);
    QCOMPARE(opened.urls[0], clicked);
    QVERIFY(NotesTestPages::clickLink(page, surface, QPoint(20, 60), other.toString()));
    CW_TRY_COMPARE(notes.refusals.count(), 1);
    QCOMPARE(notes.refusals.at(0).at(0).toString(),
             QStringLiteral("Not opened: links with the scheme \u201Csmb:\u201D are not allowed; only http "
                            "and https links open."));
    // The page stopped the other at its click; once the engine has ended its attempt at the web link,
    // neither can do more.
    QVERIFY(attempts.waitForEnd(clicked));
    QVERIFY(!attempts.hasStarted(other));
    QCOMPARE(notes.refusals.count(), 1);
    QCOMPARE(opened.urls.size(), 1u);
    QCOMPARE(page->url(), shownURL);
    QCOMPARE(server.requestCount("GET", "/clicked"), 0u);
    QCOMPARE(server.requestCount("GET", "/script-ran"), 0u);
}

void ReleaseNotesPagePoolTest::preparedPagesAskNoServerUntilShown() {
    CastwardenTest::TestHTTPServer server;
    struct Reference {
        const char* kind;
        std::string path;
        std::string markup;
    };
    const auto at = [&](const std::string& path) { return server.url(path); };
    const std::vector<Reference> references = {
        {"img", "/img.png", "<img src=\"" + at("/img.png") + "\">"},
        {"iframe", "/frame.html", "<iframe src=\"" + at("/frame.html") + "\"></iframe>"},
        {"stylesheet", "/style.css", "<link rel=\"stylesheet\" href=\"" + at("/style.css") + "\">"},
        {"CSS url()", "/background.png",
         "<style>.bg { background: url(\"" + at("/background.png") +
             "\"); height: 20px; }</style><div class=\"bg\"></div>"},
        {"link prefetch", "/prefetch.bin", "<link rel=\"prefetch\" href=\"" + at("/prefetch.bin") + "\">"},
        {"video poster", "/poster.png", "<video poster=\"" + at("/poster.png") + "\"></video>"},
        {"object", "/object.html",
         "<object data=\"" + at("/object.html") + "\" type=\"text/html\"></object>"},
    };
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&pngBuffer, "PNG");
    std::string notesHTML = "<p>Outside</p>";
    for (const Reference& reference : references) {
        if (reference.path.ends_with(".png"))
            server.serve(reference.path, png.toStdString(), "image/png");
        else
            server.serve(reference.path, "x", "text/plain");
        notesHTML += reference.markup;
    }
    // A page that only resolves against the server: nothing on it is fetched, shown or not.
    const std::string base = at("/feed/");
    const ReleaseNotesInputs plain = inputs(release("2", "<p>Plain <a href=\"relative.html\">more</a></p>"),
                                            NotesSourceMode::automatic, PreviewAppearance::light, base);
    const ReleaseNotesInputs outside =
        inputs(release("3", notesHTML), NotesSourceMode::automatic, PreviewAppearance::light, base);
    const auto requested = [&] {
        QStringList paths;
        for (const CastwardenTest::RecordedRequest& request : server.requests())
            paths << QString::fromStdString(request.path);
        return paths;
    };

    Notes notes;
    QVERIFY(notes.show(numbered(1)));
    // Both loads have ended: the engine has asked for every reference of the page by then.
    QVERIFY(notes.prepare({plain, outside}));
    QCOMPARE(requested(), QStringList());

    // A page that was refused nothing is shown at once, as before.
    QVERIFY(notes.step(plain));
    notes.expectShown(plain, QStringLiteral("Plain more"));
    QCOMPARE(requested(), QStringList());

    // One that was refused its resources is loaded when shown, and gets them then, once each.
    QVERIFY(!notes.step(outside));
    const auto showsOutside = [&] {
        return bodyText(notes.page()).section(QLatin1Char('\n'), 0, 0) == QStringLiteral("Outside");
    };
    QVERIFY(notes.settled());
    QVERIFY(showsOutside());
    for (const Reference& reference : references)
        CW_TRY_VERIFY2(server.requestCount("GET", reference.path) >= 1u, reference.kind);
    for (const Reference& reference : references)
        QVERIFY2(server.requestCount("GET", reference.path) == 1u,
                 qPrintable(QStringLiteral("%1 in %2").arg(reference.kind, requested().join(u' '))));

    // Shown whole, it may come back from the pool at once, without asking again.
    QVERIFY(notes.prepare({plain}));
    QVERIFY(notes.step(plain));
    QVERIFY(notes.prepare({outside}));
    QVERIFY(notes.step(outside));
    QVERIFY(notes.settled());
    QVERIFY(showsOutside());
    QCOMPARE(server.requests().size(), references.size());
}

int main(int argc, char** argv) {
    CastwardenTest::prepareWebEngineTestEnvironment();
    QApplication app(argc, argv);
    ReleaseNotesPagePoolTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReleaseNotesPagePoolTest.moc"
