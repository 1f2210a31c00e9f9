// The preview pane as a whole: its buttons driving the state, and images of it on request.
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/preview/FeedInfoStrip.h"
#include "Castwarden/preview/PreviewToolbar.h"
#include "Castwarden/preview/ReleaseActionRow.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/preview/SparkleWindowCard.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "CastwardenKit/support/URL.h"
#include "PreviewPaneFixture.h"
#include "support/EventLoopTurn.h"
#include "support/Waits.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWebEngineView>

using namespace Castwarden;
using namespace PreviewPaneFixture;
using CastwardenKit::SparkleFeed;
using CastwardenKit::TrackedApp;
using PreviewTestSamples::makeApp;
using PreviewTestSamples::watchADraft;

namespace {

// Takes the URLs the desktop would be asked to open.
class OpenedLinks : public QObject {
    Q_OBJECT

public:
    // The URLs that reached open, in the order they arrived.
    std::vector<QUrl> urls;
    // Registers this object for both web schemes, so QDesktopServices::openUrl calls the open slot
    // instead of starting a browser. The method is named as a string, so it must stay declared as
    // a slot.
    OpenedLinks() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Removes both handlers, so no later openUrl call is sent to an object that no longer exists.
    ~OpenedLinks() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// How many colours `image` holds, up to two.
int colourCount(const QImage& image) {
    // A null image has no pixels and counts as zero colours.
    if (image.isNull())
        return 0;
    // Every pixel is compared with the top-left one. The first mismatch returns 2 at once, so 2
    // means "at least two". An image of one uniform colour scans fully and returns 1.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return 2;
    return 1;
}

} // namespace

// The test functions use the shared preview-pane fixture, whose run function starts them from main
// below.
class SparklePreviewPaneTest : public QObject {
    Q_OBJECT

private slots:
    void buttonsDriveTheState();
    void aMissingDraftShowsItsErrorWithTheLiveBadge();
    void grabsPreviews();
};

// The pane is wired to a real AppState, so every click is checked by what the state holds
// afterwards.
void SparklePreviewPaneTest::buttonsDriveTheState() {
    TrackedApp app = makeApp("Acme App");
    app.notes = "Ships on Tuesdays";
    AppState state(AppState::EphemeralApps{{app}});
    SparkleFeed feed = CastwardenTest::healthyFeed();
    // The space makes the second release's enclosure URL fail to parse. This is used below to
    // check that Install does nothing while Copy still works.
    feed.items[1].enclosure->url = "https://acme.com/a b.zip"; // does not parse
    // Seeds a loaded feed straight into the state, so nothing is fetched.
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
    SparklePreviewPane pane(state.selection(), state.commands());
    // Connects the pane's signals to the state's actions. Without this, the clicks below would
    // change nothing.
    ContentView::connectPreview(pane, state);
    // Created after the pane, and it stays alive to the end of the test, so every link the pane
    // opens is caught.
    OpenedLinks opened;

    auto* row = child<ReleaseActionRow>(&pane, "releaseActionRow");
    // On the newest release, Install opens its enclosure URL through the desktop handler, which is
    // caught instead of opening a browser.
    child<QPushButton>(row, "installUpdateButton")->click();
    QCOMPARE(opened.urls, std::vector<QUrl>{QUrl(QStringLiteral("https://acme.com/App-210.zip"))});
    QCOMPARE(child<QPushButton>(row, "installUpdateButton")->toolTip(),
             QStringLiteral("Open the enclosure download URL in your browser: https://acme.com/App-210.zip"));
    // Copy puts the same URL on the clipboard and shows a status banner.
    child<QPushButton>(row, "copyLinkButton")->click();
    QCOMPARE(Clipboard::plainText(), QStringLiteral("https://acme.com/App-210.zip"));
    QCOMPARE(state.window().statusBanner().value_or(QString()),
             QStringLiteral("Copied enclosure download URL."));

    // The feed has two releases, so Older moves from index 0 to 1, the oldest.
    child<QPushButton>(row, "olderButton")->click();
    QCOMPARE(state.currentReleaseIndex(), 1);
    // Lets the row apply the new index before its buttons are checked.
    QCoreApplication::processEvents();
    QVERIFY(!child<QPushButton>(row, "olderButton")->isEnabled());
    // The enclosure URL does not parse, so Install opens nothing and the count stays at one.
    child<QPushButton>(row, "installUpdateButton")->click(); // unparsable: nothing
    QCOMPARE(opened.urls.size(), 1u);
    // Copy still hands over the raw text, even though it cannot be opened.
    child<QPushButton>(row, "copyLinkButton")->click();
    QCOMPARE(Clipboard::plainText(), QStringLiteral("https://acme.com/a b.zip"));

    // The menu lists every release and marks the shown one; choosing the shown one resets the source.
    state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
    // One action for each of the two releases. Only the shown one, index 1, has an icon.
    QMenu* menu = row->populatedMenu();
    QCOMPARE(menu->actions().size(), 2);
    QVERIFY(menu->actions()[0]->icon().isNull());
    QVERIFY(!menu->actions()[1]->icon().isNull());
    // Choosing the release already shown keeps it and resets the notes source from inline HTML to
    // automatic.
    menu->actions()[1]->trigger();
    QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::automatic);
    menu->actions()[0]->trigger();
    QCOMPARE(state.currentReleaseIndex(), 0);
    // Older, then Newer, comes back to index 0.
    child<QPushButton>(row, "olderButton")->click();
    child<QPushButton>(row, "newerButton")->click();
    QCOMPARE(state.currentReleaseIndex(), 0);

    auto* strip = child<FeedInfoStrip>(&pane, "feedInfoStrip");
    // The app has notes, so the strip shows the container of the notes label.
    QVERIFY(shown(child<UI::PlainLabel>(strip, "appNotesLabel")->parentWidget()));
    child<QPushButton>(strip, "copyFeedURLButton")->click();
    // The copied text is the app's own feed URL.
    QCOMPARE(Clipboard::plainText(), QStringLiteral("https://example.com/appcast.xml"));
    QCOMPARE(state.window().statusBanner().value_or(QString()), QStringLiteral("Copied feed URL."));

    auto* toolbar = child<PreviewToolbar>(&pane, "previewToolbar");
    // Segment 2 of the size picker is the expanded size, and segment 1 of the appearance picker is
    // light.
    child<UI::SegmentedControl>(toolbar, "windowSizePicker")->button(2)->click();
    QCOMPARE(state.window().previewSize(), SparkleWindowSize::expanded);
    child<UI::SegmentedControl>(toolbar, "appearancePicker")->button(1)->click();
    QCOMPARE(state.window().previewAppearance(), PreviewAppearance::light);

    // With no selection, the stack shows its no-selection page. The size picker stays, while the
    // notes-source picker and the notes-page button hide.
    StateSeeding::setSelectedAppID(state, std::nullopt);
    QCOMPARE(child<QStackedWidget>(&pane, "previewContent")->currentWidget()->objectName(),
             QStringLiteral("noSelectionView"));
    QVERIFY(shown(child<UI::SegmentedControl>(toolbar, "windowSizePicker")));
    QVERIFY(!shown(child<UI::SegmentedControl>(toolbar, "notesSourcePicker")));
    QVERIFY(!shown(child<QPushButton>(toolbar, "openNotesPageButton")));
    // The scan button in the empty view asks the state to present the scanner sheet.
    child<QPushButton>(&pane, "scanApplicationsButton")->click();
    QVERIFY(state.window().isPresenting(SheetKind::scanner));
}

// The badge follows the kind of the feed's address: a local draft whose file is gone cannot be watched,
// and its error shows under the badge all the same.
void SparklePreviewPaneTest::aMissingDraftShowsItsErrorWithTheLiveBadge() {
    QTemporaryDir folder;
    TrackedApp draft = makeApp("Gone Draft");
    // A file URL into a subfolder of the temporary folder that is never created, so the draft's
    // file cannot exist.
    draft.feedURL =
        CastwardenKit::URL::fileURL(folder.filePath(QStringLiteral("missing/appcast.xml")).toStdString())
            .absoluteString;
    const TrackedApp remote = makeApp("Remote App");
    // Both apps are listed, but only the remote one is given a loaded feed.
    AppState state(AppState::EphemeralApps{{remote, draft}});
    StateSeeding::setFeedLoadState(state, remote.id, FeedLoadState::loaded(CastwardenTest::healthyFeed()));
    const std::unique_ptr<SparklePreviewPane> pane = shownPane(state, {900, 600});
    auto* content = child<QStackedWidget>(pane.get(), "previewContent");
    auto* badge = child<QWidget>(child<PreviewToolbar>(pane.get(), "previewToolbar"), "liveBadge");

    // Selecting the draft starts a load that fails. The CW_TRY checks wait for this because it
    // does not happen at once.
    state.selectApp(draft);
    CW_TRY_VERIFY(state.currentLoadState().isFailed());
    CW_TRY_COMPARE(content->currentWidget()->objectName(), QStringLiteral("errorView"));
    // The state counts the draft as a local file to watch, but the watcher is not armed because
    // the file is missing.
    QVERIFY(state.isWatchingLocalFile());
    QVERIFY(!state.localFileWatcher().isArmed());
    CW_TRY_VERIFY(shown(badge));

    // Going back to the remote app shows the card stage, ends the watch and hides the badge.
    state.selectApp(remote);
    CW_TRY_COMPARE(content->currentWidget()->objectName(), QStringLiteral("sparkleStage"));
    QVERIFY(!state.isWatchingLocalFile());
    CW_TRY_VERIFY(!shown(badge));
}

// Writes the preview of a corpus feed in both appearances and two window sizes when
// CASTWARDEN_GRAB_DIR names a folder; nothing is checked.
void SparklePreviewPaneTest::grabsPreviews() {
    // The test only writes images, and only when this variable names a folder.
    const QString folder = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
    if (folder.isEmpty())
        QSKIP("set CASTWARDEN_GRAB_DIR to write preview images");
    TrackedApp app = makeApp("CodexBar", "0.53.0", "53");
    // The corpus feed is read from a local file, so loading needs no network.
    app.feedURL =
        CastwardenKit::URL::fileURL(CASTWARDEN_CORPUS "/steipete-CodexBar-appcast.xml").absoluteString;
    app.notes = "Menu bar app; signed with the team key.";
    // Two appearances times two sizes gives four images, each from a new state and pane.
    for (const UI::Appearance appearance : {UI::Appearance::light, UI::Appearance::dark}) {
        UI::Theme::setApplicationAppearance(appearance);
        for (const SparkleWindowSize size : {SparkleWindowSize::compact, SparkleWindowSize::standard}) {
            AppState state(AppState::EphemeralApps{{app}});
            state.window().setPreviewSize(size);
            // The preview appearance matches the application's, so the card and the window around
            // it look alike in each image.
            state.window().setPreviewAppearance(
                appearance == UI::Appearance::dark ? PreviewAppearance::dark : PreviewAppearance::light);
            SparklePreviewPane pane(state.selection(), state.commands());
            ContentView::connectPreview(pane, state);
            state.loadFeed(app.id, true);
            // Waits until the load has finished and produced a current release.
            CW_TRY_VERIFY(state.currentRelease());
            // The pane is 700 wide for the compact size and 980 for the standard size.
            pane.resize(size == SparkleWindowSize::compact ? 700 : 980, 760);
            pane.show();
            QVERIFY(CastwardenTest::waitForExposed(&pane));
            auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
            // The engine starts after the first frame.
            CW_TRY_VERIFY(card->notesView()->webView());
            // Until the engine has drawn the notes: more than the one colour of an empty box.
            QVERIFY(CastwardenTest::waitFor(
                [&] { return colourCount(card->notesView()->grab().toImage()) > 1; }));
            // The file name holds the appearance, then the raw value of the size.
            const QString name =
                QStringLiteral("preview-%1-%2.png")
                    .arg(appearance == UI::Appearance::dark ? "dark" : "light", rawValue(size));
            QVERIFY(pane.grab().save(QDir(folder).filePath(name)));
        }
    }
    // The state views, in light.
    UI::Theme::setApplicationAppearance(UI::Appearance::light);
    AppState state(AppState::EphemeralApps{{app}});
    // A failed load state is seeded, so the pane shows its error view for the first state image.
    StateSeeding::setFeedLoadState(state, app.id,
                                   FeedLoadState::failed(QStringLiteral("HTTP 500 while fetching ") +
                                                         QString::fromStdString(app.feedURL)));
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    pane.resize(700, 500);
    pane.show();
    QVERIFY(CastwardenTest::waitForExposed(&pane));
    QVERIFY(pane.grab().save(QDir(folder).filePath(QStringLiteral("preview-error.png"))));
    // The same pane is then shown with no selection and grabbed again.
    StateSeeding::setSelectedAppID(state, std::nullopt);
    QVERIFY(pane.grab().save(QDir(folder).filePath(QStringLiteral("preview-no-selection.png"))));

    // Every toolbar control and the external capsule.
    SparkleFeed feed = CastwardenTest::healthyFeed();
    // The newest release gets a notes link, a title, a channel and the critical flag, so the
    // toolbar and card show every optional part.
    feed.items[0].releaseNotesLink = "https://acme.com/notes/2.1";
    feed.items[0].title = "2.1 Spring Update";
    feed.items[0].channel = "beta";
    feed.items[0].isCriticalUpdate = true;
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
    StateSeeding::setSelectedAppID(state, app.id);
    QTemporaryDir drafts;
    watchADraft(state, drafts);
    // The external-link source makes the card show its external capsule.
    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    pane.resize(1000, 700);
    settleLayout();
    // Runs the posted events so layout and repaint have finished before the grab.
    QVERIFY(CastwardenTest::passPostedEvents());
    QVERIFY(pane.grab().save(QDir(folder).filePath(QStringLiteral("preview-toolbar.png"))));
}

// The fixture's run sets the tests up and returns their exit code.
int main(int argc, char** argv) {
    return PreviewPaneFixture::run<SparklePreviewPaneTest>(argc, argv);
}

#include "SparklePreviewPaneTest.moc"
