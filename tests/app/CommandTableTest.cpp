// Commands whose enabled state follows the shown release: the EdDSA check and the key it uses.
#include "Castwarden/CommandTable.h"

#include "Castwarden/AppState.h"
#include "CastwardenKit/support/URL.h"
#include "support/TemporaryFolder.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QTest>

#include <memory>

using namespace Castwarden;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using CastwardenTest::TemporaryFolder;

namespace {

using OptionalText = std::optional<std::string>;

std::string feed(const OptionalText& edSignature) {
    std::string enclosure =
        "<enclosure url=\"https://example.com/App.zip\" length=\"10\" type=\"application/zip\"";
    if (edSignature)
        enclosure += " sparkle:edSignature=\"" + *edSignature + "\"";
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle="
           "\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>T</title><item>"
           "<title>1</title><sparkle:version>1</sparkle:version>" +
           enclosure + "/></item></channel></rss>\n";
}

// One app, its feed loaded and selected.
struct Loaded {
    TemporaryFolder folder;
    std::unique_ptr<AppState> state;

    Loaded(const OptionalText& edSignature, const OptionalText& appKey) {
        TrackedApp app;
        app.id = UUID::random();
        app.name = "App";
        app.feedURL = CastwardenKit::URL::fileURL(folder.file("appcast.xml", feed(edSignature)).string())
                          .absoluteString;
        app.publicEDKey = appKey;
        state = std::make_unique<AppState>(AppState::EphemeralApps{{app}});
        const QFuture<void> loading = state->loadFeed(app.id, true);
        QDeadlineTimer deadline(60000);
        while (!loading.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<std::string>)

class CommandTableTest : public QObject {
    Q_OBJECT

private slots:
    // Enabled for a release with a signature attribute (even an empty one) and a key that is not
    // blank: the app's own when it has one, else the pasted one, never both.
    void verifyEdDSAFollowsTheSignatureAndTheKey_data() {
        QTest::addColumn<OptionalText>("signature");
        QTest::addColumn<OptionalText>("appKey");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        const std::string signature = std::string(86, 'A') + "==";
        QTest::newRow("no key anywhere") << OptionalText(signature) << OptionalText() << ""
                                         << "" << false;
        QTest::newRow("app key") << OptionalText(signature) << OptionalText("APPKEY") << ""
                                 << "APPKEY" << true;
        QTest::newRow("app key wins over a pasted one")
            << OptionalText(signature) << OptionalText("APPKEY") << "PASTED"
            << "APPKEY" << true;
        QTest::newRow("app key of blanks, pasted key ignored")
            << OptionalText(signature) << OptionalText("   ") << "PASTED"
            << "   " << false;
        QTest::newRow("empty app key counts as none")
            << OptionalText(signature) << OptionalText("") << "PASTED"
            << "PASTED" << true;
        QTest::newRow("pasted blanks") << OptionalText(signature) << OptionalText() << " \t "
                                       << " \t " << false;
        QTest::newRow("pasted key kept with its blanks")
            << OptionalText(signature) << OptionalText() << "  KEY  "
            << "  KEY  " << true;
        QTest::newRow("empty signature attribute still checks")
            << OptionalText("") << OptionalText("APPKEY") << ""
            << "APPKEY" << true;
        QTest::newRow("no signature attribute") << OptionalText() << OptionalText("APPKEY") << ""
                                                << "APPKEY" << false;
    }
    void verifyEdDSAFollowsTheSignatureAndTheKey() {
        QFETCH(OptionalText, signature);
        QFETCH(OptionalText, appKey);
        QFETCH(QString, pasted);
        QFETCH(QString, key);
        QFETCH(bool, enabled);
        Loaded loaded(signature, appKey);
        QVERIFY(loaded.state->currentRelease());
        QAction* verify = CommandTable::of(*loaded.state).action(Command::verifyEdDSA);
        QCOMPARE(verify->text(), QStringLiteral("Verify EdDSA Cryptographically"));
        loaded.state->window().setEdDSAKeyOverride(pasted);
        QCoreApplication::processEvents();
        QCOMPARE(loaded.state->selection().eddsaVerificationKey(), key);
        QCOMPARE(verify->isEnabled(), enabled);

        // Triggered while it may not run, it starts nothing.
        if (!enabled) {
            verify->trigger();
            QVERIFY(!loaded.state->library().isVerifyingEdDSA());
        }
    }
};

QTEST_MAIN(CommandTableTest)
#include "CommandTableTest.moc"
