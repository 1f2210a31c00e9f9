// The inspector pane on screen: placeholder and tab picker, each tab's texts as plain text, the copy
// actions, the live link check and the EdDSA check against a local server.
#include "Castwarden/inspector/InspectorPane.h"

#include "Castwarden/AppState.h"
#include "Castwarden/inspector/WrappingText.h"
#include "Castwarden/inspector/XMLTextView.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/support/URL.h"
#include "support/Gate.h"
#include "support/SigningKey.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace Castwarden;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using CastwardenTest::SigningKey;
using CastwardenTest::TemporaryFolder;
using CastwardenTest::TestHTTPServer;

namespace {

// Bytes that the local server returns for /App.zip. feed() signs these exact bytes with m_key, and
// markupFeed writes their size as the enclosure length, so the live check can report an exact
// Content-Length match.
const std::string archive = "PK\x03\x04 a small archive standing in for an application bundle";

// Two releases whose texts carry markup that must never render, the first with a download on `base`.
std::string markupFeed(const std::string& base, const std::string& signature) {
    // The entities decode to literal text such as "<b>Bold</b> Channel", which the Details tab
    // must show unrendered. The CDATA description carries HTML as well. Only the first item has an
    // enclosure and a notes link, so goOlder reaches a release with no download.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel><title>&lt;b&gt;Bold&lt;/b&gt; Channel</title>\n"
           "<item><title>&lt;i&gt;Two&lt;/i&gt; &amp;&amp; more</title>"
           "<sparkle:version>200</sparkle:version><sparkle:shortVersionString>2.0</"
           "sparkle:shortVersionString>"
           "<sparkle:releaseNotesLink>" +
           base +
           "/notes.html</sparkle:releaseNotesLink>"
           "<description><![CDATA[<h1>Notes</h1>]]></description>"
           "<enclosure url=\"" +
           base + "/App.zip\" length=\"" + std::to_string(archive.size()) +
           "\" type=\"application/zip\" sparkle:edSignature=\"" + signature +
           "\"/></item>\n"
           "<item><title>One</title><sparkle:version>100</sparkle:version></item>\n"
           "</channel></rss>\n";
}

// Three releases: the two newest drawn alike (a signed download, notes), the oldest with neither.
std::string steppingFeed(const std::string& base) {
    // Items appear newest first, so the pane opens on Version 3. goOlder then steps to 2, and
    // after that to 1.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
        "<channel><title>Steps</title>\n";
    // Each version string builds its own paths and length: "3" gives App-3.zip, notes-3.html and
    // length "3000". The signature is 86 'A's plus "==", which is 88 Base64 characters, or 64
    // bytes. Both items therefore show the same signed-download rows.
    for (const std::string version : {"3", "2"})
        xml += "<item><title>Version " + version + "</title><sparkle:version>" + version +
               "</sparkle:version><sparkle:releaseNotesLink>" + base + "/notes-" + version +
               ".html</sparkle:releaseNotesLink><enclosure url=\"" + base + "/App-" + version +
               ".zip\" length=\"" + version + "000\" type=\"application/zip\" sparkle:edSignature=\"" +
               std::string(86, 'A') + "==\"/></item>\n";
    // The oldest item has no notes link and no enclosure. Stepping to it should drop those rows.
    return xml +
           "<item><title>Version 1</title><sparkle:version>1</sparkle:version></item>\n</channel></rss>\n";
}

// Runs one event turn first so that pending pane updates are applied. Widgets are then kept only
// if they are visible relative to root. An empty name matches every child of type T.
template <typename T> QList<T*> visible(QWidget* root, const QString& name = QString()) {
    QCoreApplication::processEvents();
    QList<T*> found;
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisibleTo(root))
            found << widget;
    return found;
}

// Gathers label texts first, then WrappingText texts. Callers only test membership, so the order
// does not matter.
QStringList shownTexts(QWidget* root) {
    QCoreApplication::processEvents();
    QStringList texts;
    for (QLabel* label : visible<QLabel>(root))
        texts << label->text();
    for (auto* text : visible<Inspector::WrappingText>(root))
        texts << text->text();
    return texts;
}

// Returns nullptr when no visible button has that name. Tests use this to assert that a control is
// absent.
QPushButton* button(QWidget* root, const QString& name) {
    const auto buttons = visible<QPushButton>(root, name);
    return buttons.isEmpty() ? nullptr : buttons.front();
}

// The copy button of the copyable box with that title.
QPushButton* copyButton(QWidget* root, const QString& title) {
    // Copyable boxes share one object name and are told apart by their accessible name. The result
    // is nullptr when no such box is shown, for example on a release without an enclosure.
    for (QWidget* box : visible<QWidget>(root, QStringLiteral("copyableValue")))
        if (box->accessibleName() == title)
            return box->findChild<QPushButton*>(QStringLiteral("copyButton"));
    return nullptr;
}

// A pane wired to the window as the main window wires it.
std::unique_ptr<InspectorPane> makePane(AppState& state) {
    // The pane only emits signals, so these three connections carry tab choices, key edits and
    // banners into WindowState. Tests read all three back from state.window().
    auto pane = std::make_unique<InspectorPane>(state.selection(), state.commands());
    WindowState& window = state.window();
    // Without this link a click on the picker would not change window().inspectorTab(), and the
    // pane would never switch pages.
    QObject::connect(pane.get(), &InspectorPane::inspectorTabChosen, &window, &WindowState::setInspectorTab);
    QObject::connect(pane.get(), &InspectorPane::eddsaKeyEdited, &window, &WindowState::setEdDSAKeyOverride);
    QObject::connect(pane.get(), &InspectorPane::bannerRequested, &window, &WindowState::showTemporaryBanner);
    return pane;
}

// Returns an empty string when no banner is showing, so comparisons need no optional handling.
QString banner(const AppState& state) {
    return state.window().statusBanner().value_or(QString());
}

// One app tracking a feed in a temporary file, loaded, shown in a pane.
struct Fixture {
    // The folder holds appcast.xml for as long as the fixture lives.
    TemporaryFolder folder;
    std::unique_ptr<AppState> state;
    // Members are destroyed in reverse order, so the pane goes first. It is built from state's
    // selection and commands, and those must outlive it.
    std::unique_ptr<InspectorPane> pane;

    // A non-empty feedPath is used as it is and xml is ignored. grabTabs relies on this to load a
    // corpus file.
    explicit Fixture(const std::string& xml, std::optional<std::string> publicKey = std::nullopt,
                     const std::string& feedPath = {}) {
        TrackedApp app;
        app.id = UUID::random();
        app.name = "Markup & Co";
        app.feedURL = CastwardenKit::URL::fileURL(feedPath.empty() ? folder.file("appcast.xml", xml).string()
                                                                   : feedPath)
                          .absoluteString;
        app.publicEDKey = std::move(publicKey);
        state = std::make_unique<AppState>(AppState::EphemeralApps{{app}});
        pane = makePane(*state);
        // The width matches the inspector column used on screen, so wrapping happens as it does
        // there.
        pane->resize(335, 900);
        pane->show();
        // The outcome is applied on this thread, so the loop must run while the feed loads.
        const QFuture<void> loading = state->loadFeed(app.id, true);
        // The wait is bounded at 60000 ms of event processing. Results are delivered to this
        // thread while the loop runs.
        QDeadlineTimer deadline(60000);
        while (!loading.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more turn applies anything posted just as the future finished.
        QCoreApplication::processEvents();
    }

    // What the pane shows once the updates of this turn have run.
    QWidget* current() const {
        // Processes events first, so the page returned reflects the latest selection and tab.
        QCoreApplication::processEvents();
        // The current page's object name identifies it: inspectorPlaceholder, detailsTab, auditTab
        // or xmlTab.
        return pane->findChild<QStackedWidget*>("inspectorContent")->currentWidget();
    }
    // Segments are 0 for Details, 1 for Health and 2 for XML, and their buttons are named
    // "segment0" to "segment2". The click goes through makePane's connection into WindowState.
    void choose(int segment) const {
        QTest::mouseClick(pane->findChild<QWidget*>("inspectorTabPicker")
                              ->findChild<QAbstractButton*>(QStringLiteral("segment%1").arg(segment)),
                          Qt::LeftButton);
    }
};

} // namespace

// All slots share one HTTP server and one signing key. The archive route can be held with a gate,
// so a test can observe a check while it is still running.
class InspectorPaneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHTTPServer> m_server;
    // Its public key verifies the signature in feed(). A fresh SigningKey serves as the
    // mismatching key.
    SigningKey m_key;
    // The archive answers at once unless a test holds it, to see a check under way first.
    std::mutex m_archiveMutex;
    // The server thread reads this pointer for each archive request, so every swap or read happens
    // under m_archiveMutex.
    std::unique_ptr<CastwardenTest::Gate> m_archiveReply = std::make_unique<CastwardenTest::Gate>();

    // A new gate holds later archive replies until releaseArchive opens it. A request that already
    // took a waiter from the previous gate is not affected.
    void holdArchive() {
        const std::lock_guard lock(m_archiveMutex);
        m_archiveReply = std::make_unique<CastwardenTest::Gate>();
    }
    // Opens whichever gate is current. initTestCase calls this first, so replies flow until a test
    // holds them.
    void releaseArchive() {
        const std::lock_guard lock(m_archiveMutex);
        m_archiveReply->open();
    }

    // The server's root URL. The feeds append paths such as "/App.zip" and "/notes.html" to it.
    std::string base() const { return m_server->url(""); }
    // The enclosure signature covers the exact archive bytes. The markup feed therefore verifies
    // only against m_key's public key.
    std::string feed() const {
        return markupFeed(base(),
                          m_key.signDigest(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()),
                                                     archive.size())));
    }

private slots:
    void initTestCase() {
        UI::Theme::install(*qApp);
        m_server = std::make_unique<TestHTTPServer>();
        // Opens the initial gate, so archive requests answer at once until a test holds them.
        releaseArchive();
        m_server->route("GET", "/App.zip", [this](const httplib::Request&, httplib::Response& response) {
            // The waiter is taken under the lock, but the wait happens outside it. This lets
            // releaseArchive take the lock while a request is blocked.
            const CastwardenTest::Gate::Waiter reply = [&] {
                const std::lock_guard lock(m_archiveMutex);
                return m_archiveReply->waiter();
            }();
            // Blocks the server's request thread only. The GUI thread keeps running, so the test
            // can inspect the in-progress state.
            reply.wait();
            response.set_content(archive, "application/zip");
        });
        // This is the target of the markup feed's releaseNotesLink. The live check expects HTTP
        // 200 from it.
        m_server->serve("/notes.html", "<p>notes</p>", "text/html");
    }

    void placeholderUntilAFeedLoads() {
        // An AppState with no apps has nothing selected, so the pane shows its placeholder.
        AppState state(AppState::EphemeralApps{{}});
        const std::unique_ptr<InspectorPane> made = makePane(state);
        InspectorPane& pane = *made;
        pane.show();
        auto* picker = pane.findChild<UI::SegmentedControl*>("inspectorTabPicker");
        // The picker fixes the tab order that choose() relies on: Details, Health, XML.
        QCOMPARE(picker->button(0)->text(), QStringLiteral("Details"));
        QCOMPARE(picker->button(1)->text(), QStringLiteral("Health"));
        QCOMPARE(picker->button(2)->text(), QStringLiteral("XML"));
        QCOMPARE(pane.findChild<QStackedWidget*>("inspectorContent")->currentWidget()->objectName(),
                 QStringLiteral("inspectorPlaceholder"));

        // The picker works above the placeholder; the chosen tab shows once a feed is there.
        QTest::mouseClick(picker->button(2), Qt::LeftButton);
        // The click travels through makePane's connection into WindowState, even with no feed
        // loaded.
        QCOMPARE(state.window().inspectorTab(), InspectorTab::xml);
        // Choosing a tab does not replace the placeholder while there is no feed.
        QCOMPARE(pane.findChild<QStackedWidget*>("inspectorContent")->currentWidget()->objectName(),
                 QStringLiteral("inspectorPlaceholder"));

        // A loaded feed without items: still the placeholder, but the label counts its audit.
        Fixture empty(
            "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>None</title></channel></rss>");
        // A feed with a channel but no items still leaves the placeholder showing.
        QCOMPARE(empty.current()->objectName(), QStringLiteral("inspectorPlaceholder"));
        // The audit exists even without releases, so the Health label can carry its counts.
        QVERIFY(empty.state->currentHealth());
        // The picker button holds the label after UI::escapeMnemonic, so the expected value goes
        // through the same escaping.
        QCOMPARE(empty.pane->findChild<UI::SegmentedControl*>("inspectorTabPicker")->button(1)->text(),
                 UI::escapeMnemonic(Inspector::tabLabel(InspectorTab::audit, *empty.state->currentHealth())));

        Fixture loaded(feed());
        // Setting the tab on WindowState directly, rather than clicking, must also drive both the
        // page and the picker.
        loaded.state->window().setInspectorTab(InspectorTab::xml);
        QCOMPARE(loaded.current()->objectName(), QStringLiteral("xmlTab"));
        QCOMPARE(loaded.pane->findChild<UI::SegmentedControl*>("inspectorTabPicker")->selectedIndex(), 2);
        // The Health label begins with "Health" and may carry a suffix derived from the audit.
        QVERIFY(loaded.pane->tabLabel(InspectorTab::audit).startsWith("Health"));
        QCOMPARE(loaded.pane->findChild<UI::SegmentedControl*>("inspectorTabPicker")->button(1)->text(),
                 UI::escapeMnemonic(loaded.pane->tabLabel(InspectorTab::audit)));
    }

    void detailsShowFeedTextsAsPlainText() {
        Fixture fixture(feed());
        // With a feed loaded and the default tab, Details is the page shown.
        QCOMPARE(fixture.current()->objectName(), QStringLiteral("detailsTab"));
        const QStringList texts = shownTexts(fixture.current());
        // Entities decoded from the feed must appear as literal characters, markup included.
        QVERIFY2(texts.contains("<i>Two</i> && more"), qPrintable(texts.join('\n')));
        QVERIFY(texts.contains("<b>Bold</b> Channel"));
        QVERIFY(texts.contains("VERSION & RELEASE"));
        // The enclosure's edSignature is checked for form in the Details rows.
        QVERIFY(texts.contains("Valid 64-byte Base64"));
        // Every visible label must use plain text format, so feed text can never be interpreted as
        // rich text.
        for (QLabel* label : visible<QLabel>(fixture.current()))
            QCOMPARE(label->textFormat(), Qt::PlainText);

        // The copy button copies the box's whole value and names the box in the banner.
        QPushButton* copy = copyButton(fixture.current(), "Enclosure URL");
        QVERIFY(copy);
        QTest::mouseClick(copy, Qt::LeftButton);
        // The copied value is the whole enclosure URL, not a shortened display form.
        QCOMPARE(Clipboard::plainText(), QString::fromStdString(base() + "/App.zip"));
        QCOMPARE(banner(*fixture.state), QStringLiteral("Copied Enclosure URL."));

        // Values select and copy as they stand.
        Inspector::WrappingText* title = nullptr;
        for (auto* text : visible<Inspector::WrappingText>(fixture.current()))
            if (text->text() == "<i>Two</i> && more")
                title = text;
        QVERIFY(title);
        title->setFocus();
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard::plainText(), QStringLiteral("<i>Two</i> && more"));

        // The older release has no download: its fallbacks, and no signature controls.
        fixture.state->goOlder();
        const QStringList older = shownTexts(fixture.current());
        QVERIFY(older.contains("No enclosure on this item."));
        QVERIFY(older.contains("Missing"));
        // Signature controls and the enclosure copy box exist only for releases with a download.
        QVERIFY(!button(fixture.current(), "verifyEdDSAButton"));
        QVERIFY(!copyButton(fixture.current(), "Enclosure URL"));
    }

    // A window made dark on its own (as the capture mode does) over a light application: every label
    // the tabs draw afterwards reads on the dark boxes.
    void labelsReadInADarkWindow() {
        // The window scope is only meaningful over a light application. grabTabs resets the
        // appearance to light for the same reason.
        QCOMPARE(UI::Theme::applicationAppearance(), UI::Appearance::light);
        Fixture fixture(feed());
        // Only the pane is made dark. The application palette stays light.
        UI::Theme::setAppearanceScope(fixture.pane.get(), UI::Appearance::dark);
        const QColor box = UI::Theme::color(UI::ColorRole::controlBackground, UI::Appearance::dark);
        // Health first, then Details. Stepping older and back makes each tab update its rows after
        // the dark scope was set.
        for (const int tab : {1, 0}) {
            fixture.choose(tab);
            fixture.state->goOlder();
            fixture.state->goNewer();
            QCoreApplication::processEvents();
            const QList<UI::PlainLabel*> labels = visible<UI::PlainLabel>(fixture.current());
            QVERIFY(!labels.isEmpty());
            for (UI::PlainLabel* label : labels) {
                // Each label's text colour is checked against the dark control background using
                // the theme's legibility threshold.
                const QColor text = label->palette().color(QPalette::WindowText);
                QVERIFY2(UI::Theme::contrastRatio(text, box) >= UI::Theme::legibleContrast,
                         qPrintable(label->text()));
            }
        }
    }

    void healthTabRunsTheLiveCheck() {
        Fixture fixture(feed());
        fixture.choose(1);
        QCOMPARE(fixture.state->window().inspectorTab(), InspectorTab::audit);
        QCOMPARE(fixture.current()->objectName(), QStringLiteral("auditTab"));
        const auto health = fixture.state->currentHealth();
        // One finding widget is expected for each issue in the current audit.
        QCOMPARE(qsizetype(visible<QWidget>(fixture.current(), "finding").size()),
                 qsizetype(health->issues.size()));
        for (QLabel* label : visible<QLabel>(fixture.current()))
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // No live card appears until a check has run for this release.
        QVERIFY(!visible<QWidget>(fixture.current(), "liveVerificationCard").size());

        // Holding the archive keeps the link check running while its in-progress state is
        // asserted.
        holdArchive();
        QTest::mouseClick(button(fixture.current(), "verifyLinksButton"), Qt::LeftButton);
        QVERIFY(fixture.state->library().isVerifyingLinks());
        QVERIFY(shownTexts(fixture.current()).contains(QStringLiteral("Checking live URLs\u2026")));
        // The button stays disabled while a check is running.
        QVERIFY(!button(fixture.current(), "verifyLinksButton")->isEnabled());
        releaseArchive();

        // Waits until the check ends, which becomes possible once the archive is released.
        CW_TRY_VERIFY(!fixture.state->library().isVerifyingLinks());
        QCOMPARE(visible<QWidget>(fixture.current(), "liveVerificationCard").size(), 1);
        const QStringList texts = shownTexts(fixture.current());
        // Only the prefix is fixed. The rest of the line follows "HTTP 200, ", and exactly one
        // such line must appear.
        QVERIFY2(texts.filter("Enclosure reachable (HTTP 200, ").size() == 1, qPrintable(texts.join('\n')));
        // The length in markupFeed is archive.size(), and the server sends exactly those bytes, so
        // the counts match.
        QVERIFY(texts.contains(
            QStringLiteral("Content-Length matches XML exactly (%1 bytes).").arg(archive.size())));
        QCOMPARE(texts.filter("External releaseNotesLink OK (HTTP 200, ").size(), 1);
        QVERIFY(button(fixture.current(), "verifyLinksButton")->isEnabled());

        // Another release has no report, so no card.
        fixture.state->goOlder();
        // Live reports belong to one release. The older item has none, so no card is shown.
        QVERIFY(!visible<QWidget>(fixture.current(), "liveVerificationCard").size());
    }

    void xmlTabKeepsItsScopeAndCopies() {
        Fixture fixture(feed());
        fixture.choose(2);
        auto* text = fixture.current()->findChild<Inspector::XMLTextView*>("xmlText");
        const auto release = *fixture.state->currentRelease();
        const auto whole = fixture.state->currentLoadState().feed()->rawXML;
        // The default item scope shows the current item's raw XML as stored.
        QCOMPARE(text->text(), QString::fromStdString(release.rawItemXML->str()));
        // Entities stay escaped in the raw view, unlike in Details.
        QVERIFY(text->text().contains("<title>&lt;i&gt;Two"));

        auto* scope = fixture.current()->findChild<UI::SegmentedControl*>("xmlScopePicker");
        // Segment 1 shows the whole feed's raw XML.
        QTest::mouseClick(scope->button(1), Qt::LeftButton);
        QCOMPARE(text->text(), QString::fromStdString(whole.str()));

        // The scope survives moving to another release and another tab.
        fixture.state->goOlder();
        fixture.choose(0);
        fixture.choose(2);
        QCOMPARE(scope->selectedIndex(), 1);
        QCOMPARE(text->text(), QString::fromStdString(whole.str()));
        QTest::mouseClick(fixture.current()->findChild<QPushButton*>("xmlCopyButton"), Qt::LeftButton);
        QCOMPARE(Clipboard::plainText(), QString::fromStdString(whole.str()));
        QCOMPARE(banner(*fixture.state), QStringLiteral("Copied XML to clipboard."));

        // Back in item scope, the view shows the current release, which is now the older item.
        QTest::mouseClick(scope->button(0), Qt::LeftButton);
        QCOMPARE(text->text(), QString::fromStdString(fixture.state->currentRelease()->rawItemXML->str()));
    }

    void xmlViewCopesWithLongLinesAndSelectsVerbatim() {
        // Short lines with tabs and CR LF, then one long line of two-byte characters.
        std::string xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Big</title>\n";
        // 2000 short lines, each with a tab and CR LF.
        for (int line = 0; line < 2000; ++line)
            xml += "\t<!-- line " + std::to_string(line) + " -->\r\n";
        xml += "<item><title>";
        // 400000 repeats of a two-byte UTF-8 sequence: 800000 bytes forming one 400000-character
        // line.
        for (int repeat = 0; repeat < 400000; ++repeat)
            xml += "\xC3\xA9";
        xml += "</title></item></channel></rss>\n";
        Fixture fixture(xml);
        fixture.choose(2);
        auto* scope = fixture.current()->findChild<UI::SegmentedControl*>("xmlScopePicker");
        QTest::mouseClick(scope->button(1), Qt::LeftButton);
        auto* view = fixture.current()->findChild<Inspector::XMLTextView*>("xmlText");
        QCOMPARE(view->text(), QString::fromStdString(xml));
        // Line count: two header lines, plus 2000 comment lines, plus the item line, plus the
        // empty line after the final newline, gives 2004.
        QCOMPARE(view->lineCount(), 2000 + 4);
        view->selectAll();
        // Selecting everything returns the source unchanged, CR LF and tabs included.
        QCOMPARE(view->selectedText(), QString::fromStdString(xml));
        // A drag over the start of the third line takes its tab and text as stored.
        view->verticalScrollBar()->setValue(0);
        const QFontMetrics metrics(view->font());
        // The y value is the middle of the third line, below an assumed 10 px top inset. The first
        // comment line sits there.
        const int y = 10 + 2 * metrics.lineSpacing() + metrics.lineSpacing() / 2;
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(10, y));
        // A move with no button changing but the left button held, sent straight to the viewport,
        // continues the drag begun by the press.
        QMouseEvent move(QEvent::MouseMove, QPointF(10 + 9 * metrics.horizontalAdvance('M'), y),
                         view->viewport()->mapToGlobal(QPointF(0, 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        QCOMPARE(view->selectedText(), QStringLiteral("\t<!-- "));
        // The long line is painted a window at a time.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        QElapsedTimer timer;
        timer.start();
        view->viewport()->repaint();
        // One repaint there must finish within a second.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    void eddsaCheckEndToEnd_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("detail");
        // Leading and trailing blanks around the right key still verify.
        QTest::newRow("the signing key, pasted with blanks")
            << " " + QString::fromStdString(m_key.publicKeyBase64()) + "  " << true
            << "Verified! Cryptographic Ed25519 signature matches SUPublicEDKey (Sparkle 2 SHA-512 digest).";
        // A newly made key is well formed but differs from m_key, so the bytes do not match.
        QTest::newRow("another key") << QString::fromStdString(SigningKey().publicKeyBase64()) << false
                                     << "Signature MISMATCH! The archive bytes do not match "
                                        "sparkle:edSignature for this SUPublicEDKey.";
        QTest::newRow("not Base64") << "not a key!" << false
                                    << "SUPublicEDKey is not a valid 32-byte Base64 Ed25519 public key.";
        // 22 Base64 characters plus "==" decode to 16 bytes, short of the 32 an Ed25519 key needs.
        QTest::newRow("16 bytes") << "AAAAAAAAAAAAAAAAAAAAAA==" << false
                                  << "SUPublicEDKey is not a valid 32-byte Base64 Ed25519 public key.";
    }
    void eddsaCheckEndToEnd() {
        QFETCH(QString, typed);
        QFETCH(bool, verified);
        QFETCH(QString, detail);
        Fixture fixture(feed());
        QWidget* tab = fixture.current();
        auto* field = tab->findChild<QLineEdit*>("publicKeyField");
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), QStringLiteral("Base64 Ed25519 public key\u2026"));
        // With no stored key and an empty field, verification is unavailable.
        QVERIFY(!button(tab, "verifyEdDSAButton")->isEnabled());
        // Blanks alone do not enable the button.
        QTest::keyClicks(field, "   ");
        QVERIFY(!button(tab, "verifyEdDSAButton")->isEnabled());
        field->clear();
        field->setFocus();
        // The first three characters are typed as keys and the rest is inserted in one call.
        QTest::keyClicks(field, typed.left(3));
        field->insert(typed.mid(3));
        QVERIFY(button(tab, "verifyEdDSAButton")->isEnabled());
        // The override keeps the text exactly as typed, blanks included.
        QCOMPARE(fixture.state->window().eddsaKeyOverride(), typed);

        holdArchive();
        // Verification downloads the held archive, so the in-progress text and the disabled button
        // can be seen.
        QTest::mouseClick(button(tab, "verifyEdDSAButton"), Qt::LeftButton);
        QVERIFY(fixture.state->library().isVerifyingEdDSA());
        QVERIFY(shownTexts(tab).contains(QStringLiteral("Downloading & Verifying\u2026")));
        QVERIFY(!button(tab, "verifyEdDSAButton")->isEnabled());
        releaseArchive();
        CW_TRY_VERIFY(!fixture.state->library().isVerifyingEdDSA());

        // Exactly one detail line appears after the check, with the text for its outcome.
        const auto details = visible<Inspector::WrappingText>(tab, "eddsaResultDetail");
        QCOMPARE(details.size(), 1);
        QCOMPARE(details.front()->text(), detail);
        // The detail uses the primary text colour on success and red otherwise.
        QCOMPARE(
            details.front()->textColor(),
            UI::Theme::color(verified ? UI::ColorRole::primaryText : UI::ColorRole::red, details.front()));
        QCOMPARE(fixture.state->currentEdDSAResult()->verified, verified);
        // The pasted text stays in the pane whatever became of it.
        QCOMPARE(fixture.state->window().eddsaKeyOverride(), typed);
    }

    void storedKeyVerifiesWithoutAnEntry() {
        Fixture fixture(feed(), m_key.publicKeyBase64());
        QWidget* tab = fixture.current();
        // With a stored key there is no entry field. The key appears as a copyable box instead.
        QVERIFY(!tab->findChild<QLineEdit*>("publicKeyField"));
        QVERIFY(copyButton(tab, "Local App SUPublicEDKey"));
        // Verification starts from the stored key without any typing.
        QTest::mouseClick(button(tab, "verifyEdDSAButton"), Qt::LeftButton);
        CW_TRY_VERIFY(!fixture.state->library().isVerifyingEdDSA());
        QVERIFY(fixture.state->currentEdDSAResult()->verified);
        QCOMPARE(visible<Inspector::WrappingText>(tab, "eddsaResultDetail").size(), 1);
        QCOMPARE(banner(*fixture.state),
                 QStringLiteral("\u2705 EdDSA signature cryptographically verified!"));
    }

    // A step to a release drawn alike keeps every widget and shows the new texts; the copy buttons copy
    // the new values. A release with other rows gets new ones where they differ.
    void releaseStepUpdatesInPlace() {
        Fixture fixture(steppingFeed(base()));
        QWidget* tab = fixture.current();
        // Records every child widget pointer, in order, before the step.
        const QList<QWidget*> widgets = tab->findChildren<QWidget*>();
        QVERIFY(shownTexts(tab).contains("Version 3"));

        fixture.state->goOlder();
        QCOMPARE(fixture.current(), tab);
        // The same widgets in the same order: the step updated them in place.
        QCOMPARE(tab->findChildren<QWidget*>(), widgets);
        const QStringList texts = shownTexts(tab);
        QVERIFY2(texts.contains("Version 2"), qPrintable(texts.join('\n')));
        QVERIFY(!texts.contains("Version 3"));
        QTest::mouseClick(copyButton(tab, "Enclosure URL"), Qt::LeftButton);
        // The copy button now copies the newer value from Version 2, not the one it was built
        // with.
        QCOMPARE(Clipboard::plainText(), QString::fromStdString(base() + "/App-2.zip"));
        QCOMPARE(banner(*fixture.state), QStringLiteral("Copied Enclosure URL."));

        // Version 1 has no enclosure or notes link, so those rows and sections disappear.
        fixture.state->goOlder();
        const QStringList oldest = shownTexts(tab);
        QVERIFY(oldest.contains("Version 1"));
        QVERIFY(oldest.contains("No enclosure on this item."));
        QVERIFY(!copyButton(tab, "Enclosure URL"));
        QVERIFY(!button(tab, "verifyEdDSAButton"));
        QVERIFY(!tab->findChild<QLineEdit*>("publicKeyField"));
        QStringList sections;
        for (QWidget* section : visible<QWidget>(tab, "inspectorSection"))
            sections << section->accessibleName();
        QVERIFY(!sections.contains("Release Notes Links"));

        // And back: the rows of a signed download are made again, and work.
        fixture.state->goNewer();
        QVERIFY(shownTexts(tab).contains("Version 2"));
        QTest::mouseClick(copyButton(tab, "Enclosure URL"), Qt::LeftButton);
        QCOMPARE(Clipboard::plainText(), QString::fromStdString(base() + "/App-2.zip"));
        QVERIFY(tab->findChild<QLineEdit*>("publicKeyField"));

        // The Health tab keeps its pills and findings through a step too.
        fixture.choose(1);
        QWidget* audit = fixture.current();
        const QList<QWidget*> findings = visible<QWidget>(audit, "finding");
        QVERIFY(!findings.isEmpty());
        // Steps from Version 2 to 3. The finding widgets must be the same objects as before.
        fixture.state->goNewer();
        QCOMPARE(visible<QWidget>(audit, "finding"), findings);
    }

    // Typing a key and stepping on leaves the field as it was: its text, the caret and the focus.
    void keyFieldKeepsItsCaretThroughAStep() {
        Fixture fixture(steppingFeed(base()));
        // Activating the window lets the field actually hold focus for the check after the step.
        fixture.pane->activateWindow();
        QWidget* tab = fixture.current();
        auto* field = tab->findChild<QLineEdit*>("publicKeyField");
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, "abcdef");
        // The caret is moved away from the end so that a reset would be visible.
        field->setCursorPosition(2);
        QVERIFY(button(tab, "verifyEdDSAButton")->isEnabled());

        fixture.state->goOlder();
        QVERIFY(shownTexts(tab).contains("Version 2"));
        // The step keeps the very same field object, along with its text, caret and focus.
        QCOMPARE(tab->findChild<QLineEdit*>("publicKeyField"), field);
        QCOMPARE(field->text(), QStringLiteral("abcdef"));
        QCOMPARE(field->cursorPosition(), 2);
        QVERIFY(field->hasFocus());
        QVERIFY(button(tab, "verifyEdDSAButton")->isEnabled());

        // Emptied, the button follows without the field being made again.
        field->clear();
        QVERIFY(!button(tab, "verifyEdDSAButton")->isEnabled());
        QCOMPARE(tab->findChild<QLineEdit*>("publicKeyField"), field);
        QCOMPARE(fixture.state->window().eddsaKeyOverride(), QString());
    }

    // A step that makes a text wrap to more lines has the tab laid out for it in the turn the tab is
    // updated, so the window repaints once, not once per level of boxes.
    void releaseStepLaysTheTabOutAtOnce() {
        std::string xml =
            "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle="
            "\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>T</title>\n";
        // Both items share version 2. "Short" is newer, so goOlder moves to the long title.
        for (const char* title : {"Short", "Long: a title that goes on and on, over several lines of the "
                                           "inspector's column, as a nightly's generated title can"})
            xml += std::string("<item><title>") + title +
                   "</title><sparkle:version>2</sparkle:version></item>\n";
        Fixture fixture(xml + "</channel></rss>\n");
        QWidget* tab = fixture.current();
        // Lets the first layout settle before the step.
        QCoreApplication::processEvents();

        fixture.state->goOlder();
        // One turn: the pane's update runs; nothing after it.
        QCoreApplication::processEvents();
        bool sawLongTitle = false;
        for (auto* text : tab->findChildren<Inspector::WrappingText*>()) {
            if (!text->isVisibleTo(tab))
                continue;
            sawLongTitle = sawLongTitle || text->text().startsWith("Long:");
            // Each visible text's height must already equal its preferred height at its width, so
            // layout ran in the same turn.
            QCOMPARE(text->height(), text->heightForWidth(text->width()));
        }
        QVERIFY(sawLongTitle);
    }

    // A text given a new value measures as a text made with it: no height or width is kept from before.
    void wrappingTextMeasuresItsNewText_data() {
        QTest::addColumn<QString>("text");
        // The cases cover a single word, wrapping prose, explicit breaks with an empty line, a
        // word wider than any width tried, a trailing break and the empty string.
        QTest::newRow("one word") << "1.300";
        QTest::newRow("a sentence")
            << "Specify minimum macOS version so older Macs don't get offered updates.";
        QTest::newRow("lines") << "first line\nsecond, a little longer line\n\nfourth";
        QTest::newRow("a long word") << QString(400, QLatin1Char('A'));
        QTest::newRow("a trailing break") << "ends with a break\n";
        QTest::newRow("empty") << "";
    }
    void wrappingTextMeasuresItsNewText() {
        QFETCH(QString, text);
        const QFont font = UI::Fonts::system(11.5);
        QWidget holder;
        holder.resize(400, 400);
        // Starts with a two-line text, right aligned, then measures it at three widths, so any
        // earlier measurement is in place before setText.
        auto* reused = new Inspector::WrappingText(QStringLiteral("a previous value\nof two lines"), font,
                                                   UI::Tint::of(UI::ColorRole::primaryText), true,
                                                   Qt::AlignRight, &holder);
        reused->setGeometry(0, 0, 240, 40);
        holder.show();
        for (const int width : {240, 60, 4000})
            reused->heightForWidth(width);
        reused->setText(text);
        QCOMPARE(reused->text(), text);
        // Widths include 30, narrower than most words, and 240 twice, so a result kept from an
        // earlier query would show up.
        for (const int width : {240, 30, 120, 2000, 240}) {
            Inspector::WrappingText fresh(text, font, UI::Tint::of(UI::ColorRole::primaryText), true);
            QCOMPARE(reused->heightForWidth(width), fresh.heightForWidth(width));
        }
        Inspector::WrappingText fresh(text, font, UI::Tint::of(UI::ColorRole::primaryText), true);
        // The size hint must also match a widget built with the new text.
        QCOMPARE(reused->sizeHint(), fresh.sizeHint());
    }

    // Writes each tab of a corpus feed, light and dark, to $CASTWARDEN_GRAB_DIR for a look by eye.
    void grabTabs() {
        const QString folder = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
        // Skips unless a folder is given. Nothing is written in normal runs.
        if (folder.isEmpty())
            QSKIP("CASTWARDEN_GRAB_DIR is not set");
        const std::string corpus = CASTWARDEN_CORPUS "/sparkle-website-files-sparkletestcast-signed.xml";
        for (const UI::Appearance appearance : {UI::Appearance::light, UI::Appearance::dark}) {
            UI::Theme::setApplicationAppearance(appearance);
            // Empty XML with a corpus path loads that file directly.
            Fixture fixture({}, std::nullopt, corpus);
            // The link check is run and waited out, so the Health image includes its results.
            fixture.state->verifyCurrentReleaseLinks();
            CW_TRY_VERIFY(!fixture.state->library().isVerifyingLinks());
            const QString suffix = appearance == UI::Appearance::dark ? "-dark.png" : "-light.png";
            for (int tab = 0; tab < 3; ++tab) {
                fixture.choose(tab);
                QCoreApplication::processEvents();
                // Files are named by tab index and appearance, for example inspector-2-dark.png.
                QVERIFY(fixture.pane->grab().save(
                    QDir(folder).filePath(QStringLiteral("inspector-%1%2").arg(tab).arg(suffix))));
            }
        }
        // Leaves the application light, which labelsReadInADarkWindow requires at its start.
        UI::Theme::setApplicationAppearance(UI::Appearance::light);
    }
};

// Creates the application and runs the private slots in declaration order.
QTEST_MAIN(InspectorPaneTest)
#include "InspectorPaneTest.moc"
