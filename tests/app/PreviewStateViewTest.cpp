// The loading and error views: a failed fetch, a retry passing through progress, the way to the editor.
#include "Castwarden/preview/PreviewStateView.h"
#include "Castwarden/ui/PlainLabel.h"
#include "PreviewPaneFixture.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"

#include <QPushButton>
#include <QStackedWidget>

#include <atomic>

using namespace Castwarden;
using namespace PreviewPaneFixture;
using CastwardenKit::TrackedApp;
using PreviewTestSamples::makeApp;

// The test class: PreviewPaneFixture::run hands it to QTest::qExec, which runs its one private
// slot as a test case.
class PreviewStateViewTest : public QObject {
    Q_OBJECT

private slots:
    void retryPassesThroughProgress();
};

// Serves the feed from a local HTTP server that fails with a different status on each attempt. A
// retry that ends on the error view can then be told apart from the error it replaced.
void PreviewStateViewTest::retryPassesThroughProgress() {
    CastwardenTest::TestHTTPServer server;
    std::atomic<int> attempts = 0;
    server.route("GET", "/feed.xml", [&](const httplib::Request&, httplib::Response& response) {
        // Counts the requests on this route: the first gets 500 and every later one gets 404.
        response.status = ++attempts == 1 ? 500 : 404;
    });
    TrackedApp app = makeApp("Broken");
    app.feedURL = server.url("/feed.xml");
    AppState state(AppState::EphemeralApps{{app}});
    // The pane is connected to the state before any fetch is made, so it opens on the loading
    // view, which names the app and its feed URL.
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    auto* content = child<QStackedWidget>(&pane, "previewContent");
    QCOMPARE(content->currentWidget()->objectName(), QStringLiteral("loadingView"));
    QCOMPARE(child<UI::PlainLabel>(&pane, "loadingTitle")->text(),
             "Fetching Sparkle feed for " + PreviewTestSamples::isolated("Broken") + "\u2026");
    QCOMPARE(child<UI::PlainLabel>(&pane, "loadingFeedURL")->text(), QString::fromStdString(app.feedURL));

    // Runs the first fetch. The server answers 500, so the pane settles on the error view, and the
    // message starts with that status.
    state.loadFeed(app.id, true);
    CW_TRY_COMPARE(content->currentWidget()->objectName(), QStringLiteral("errorView"));
    QVERIFY(child<UI::PlainLabel>(&pane, "errorMessage")->text().startsWith(QStringLiteral("HTTP 500")));
    QCOMPARE(child<UI::PlainLabel>(&pane, "errorTitle")->text(),
             "Could not load Sparkle feed for " + PreviewTestSamples::isolated("Broken"));

    // Connected only after the first failure, so `seen` records just the views the retry passes
    // through. `content` is the context object, so the connection ends when the stack is
    // destroyed.
    QStringList seen;
    connect(content, &QStackedWidget::currentChanged, content,
            [&] { seen << content->currentWidget()->objectName(); });
    child<QPushButton>(&pane, "retryButton")->click();
    // Two changes are expected: the loading view and then the error view again. The 404 in the
    // message shows that the second request's answer is displayed, not the earlier 500.
    CW_TRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen, (QStringList{"loadingView", "errorView"}));
    QVERIFY(child<UI::PlainLabel>(&pane, "errorMessage")->text().startsWith(QStringLiteral("HTTP 404")));

    // The error view's edit button puts this app, matched by id, into the window's editing slot.
    child<QPushButton>(&pane, "editFeedURLButton")->click();
    QVERIFY(state.window().editingApp());
    QCOMPARE(state.window().editingApp()->id, app.id);
}

// Runs the test in the program's setting: web engine prepared, TZ set to UTC, the theme installed,
// and ICU's default locale set to en_US.
int main(int argc, char** argv) {
    return PreviewPaneFixture::run<PreviewStateViewTest>(argc, argv);
}

#include "PreviewStateViewTest.moc"
