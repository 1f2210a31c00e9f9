// The inspector on a real X server: after switching apps, the Details tab reads back from the server's
// screen exactly as a pane drawn for that app from the start.
#include "Castwarden/AppState.h"
#include "Castwarden/inspector/InspectorPane.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/URL.h"
#include "support/ScreenArea.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Castwarden;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

constexpr int screenWidth = 1400;
constexpr int screenHeight = 900;
constexpr int paneWidth = 335;
constexpr int paneHeight = 860;

using CastwardenTest::ownXServer;
using CastwardenTest::screenArea;

// A signed release whose values wrap over several lines of the pane: a long signature, a long
// download address, two deltas and a long public key.
std::string longSignedFeed() {
    const std::string word(150, 'x');
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle="
           "\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Every Badge</title>"
           "<item><title>2.0 with a title that goes on</title><sparkle:version>200</sparkle:version>"
           "<sparkle:criticalUpdate/><sparkle:phasedRolloutInterval>86400</sparkle:phasedRolloutInterval>"
           "<sparkle:deltas>"
           "<enclosure url=\"https://example.com/1.delta\" sparkle:deltaFrom=\"1." +
           word +
           "\" length=\"1234\" type=\"application/octet-stream\"/>"
           "<enclosure url=\"https://example.com/2.delta\" sparkle:deltaFrom=\"2." +
           word +
           "\" length=\"5678\" type=\"application/octet-stream\"/>"
           "</sparkle:deltas><enclosure url=\"https://example.com/downloads/" +
           word + ".zip\" length=\"1000\" type=\"application/zip\" sparkle:edSignature=\"" +
           std::string(172, 'A') + "==\"/></item></channel></rss>\n";
}

void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

class InspectorOnScreenTest : public QObject {
    Q_OBJECT

    CastwardenTest::TemporaryFolder m_folder;

    TrackedApp app(const char* name, const std::string& feedPath, std::optional<std::string> key) {
        TrackedApp made;
        made.id = UUID::random();
        made.name = name;
        made.feedURL = CastwardenKit::URL::fileURL(feedPath).absoluteString;
        made.publicEDKey = std::move(key);
        return made;
    }

    void load(AppState& state, const UUID& id) {
        const QFuture<void> loading = state.loadFeed(id, true);
        QDeadlineTimer deadline(60000);
        while (!loading.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        if (!ownXServer().problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + ownXServer().problem));
        UI::Theme::install(*qApp);
    }

    void detailsAfterAnAppSwitchMatchAFreshPane_data() {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(UI::Appearance::light);
        QTest::newRow("dark") << int(UI::Appearance::dark);
    }
    void detailsAfterAnAppSwitchMatchAFreshPane() {
        QFETCH(int, appearance);
        UI::Theme::setApplicationAppearance(UI::Appearance(appearance));
        const TrackedApp codexBar =
            app("CodexBar", CASTWARDEN_CORPUS "/steipete-CodexBar-appcast.xml", std::string(44, 'K'));
        const TrackedApp everyBadge =
            app("Every Badge", m_folder.file("every-badge.xml", longSignedFeed()).string(),
                std::string(120, 'P'));
        AppState state(AppState::EphemeralApps{{codexBar, everyBadge}});
        load(state, codexBar.id);
        load(state, everyBadge.id);

        // One pane shows the signed app first, then the app whose values wrap.
        InspectorPane switched(state.selection(), state.commands());
        switched.setWindowFlag(Qt::FramelessWindowHint);
        // Neither takes the focus, so both are drawn in the same (inactive) colours.
        switched.setAttribute(Qt::WA_ShowWithoutActivating);
        switched.setGeometry(0, 0, paneWidth, paneHeight);
        state.selectApp(codexBar);
        switched.show();
        QVERIFY(CastwardenTest::waitForExposed(&switched));
        settle(500);
        state.selectApp(everyBadge);
        // The turn that takes the new selection, then a paint straight away: what the window shows
        // before any later turn could mend it.
        QCoreApplication::processEvents();
        switched.repaint();
        const QImage firstPaint =
            screenArea(*switched.findChild<QScrollArea*>(QStringLiteral("detailsTab"))->viewport());
        settle(500);

        // The other is made for it.
        InspectorPane fresh(state.selection(), state.commands());
        fresh.setWindowFlag(Qt::FramelessWindowHint);
        fresh.setAttribute(Qt::WA_ShowWithoutActivating);
        fresh.setGeometry(paneWidth + 40, 0, paneWidth, paneHeight);
        fresh.show();
        QVERIFY(CastwardenTest::waitForExposed(&fresh));
        settle(500);

        // The rows as the server shows them, and the content's height through its scroll range (the
        // scroll bars themselves are drawn in the colours of a hover state the test does not set).
        const auto details = [](const InspectorPane& pane) {
            return pane.findChild<QScrollArea*>(QStringLiteral("detailsTab"));
        };
        QVERIFY(details(switched)->isVisible() && details(fresh)->isVisible());
        QCOMPARE(details(switched)->verticalScrollBar()->maximum(),
                 details(fresh)->verticalScrollBar()->maximum());
        const QImage afterSwitch = screenArea(*details(switched)->viewport());
        const QImage expected = screenArea(*details(fresh)->viewport());
        if (firstPaint != expected || afterSwitch != expected) {
            const QString folder = qEnvironmentVariableIsSet("CASTWARDEN_SCREEN_DIR")
                                       ? qEnvironmentVariable("CASTWARDEN_SCREEN_DIR")
                                       : QString::fromStdString(m_folder.path().string());
            firstPaint.save(QDir(folder).filePath(QStringLiteral("inspector-first-paint.png")));
            afterSwitch.save(QDir(folder).filePath(QStringLiteral("inspector-switched.png")));
            expected.save(QDir(folder).filePath(QStringLiteral("inspector-fresh.png")));
            QFAIL(qPrintable(QStringLiteral("the switched pane differs from a fresh one; both are in ") +
                             folder));
        }
        UI::Theme::setApplicationAppearance(UI::Appearance::light);
    }
};

int main(int argc, char** argv) {
    return CastwardenTest::runOnOwnXServer(
        [&] {
            QApplication application(argc, argv);
            InspectorOnScreenTest test;
            return QTest::qExec(&test, argc, argv);
        },
        screenWidth, screenHeight);
}

#include "InspectorOnScreenTest.moc"
