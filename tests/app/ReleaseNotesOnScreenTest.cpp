// The window program on a real X server: the release notes are read back from the server's screen.
#include "Castwarden/automation/ApplicationService.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The screen size handed to runOnOwnXServer in main; the whole 1400 by 900 screen is 1,260,000
// pixels, so one marker block is a small but distinctive part of it.
constexpr int screenWidth = 1400;
constexpr int screenHeight = 900;
// A marker block of the notes covers at least this many pixels of its colour.
constexpr int markerPixels = 5000;

// Each release's notes start with a block of a colour of its own.
const QRgb codexBarNewest = qRgb(0x11, 0xaa, 0x44);
// Each of the four colours is distinct, so a count of one colour says which release's notes are on
// screen.
const QRgb codexBarSecond = qRgb(0x22, 0x55, 0xdd);
const QRgb sparkleTestApp = qRgb(0xaa, 0x22, 0xaa);
const QRgb selfUpdate = qRgb(0xdd, 0x88, 0x00);

using CastwardenTest::ownXServer;

// Keys and the pointer as a user moves them: XTEST input, which the server takes for the user's own.
using Keyboard = CastwardenTest::XClient;

using namespace CastwardenTest::Keys;

// Counts the pixels whose red, green and blue match `colour`, ignoring the alpha byte. The image
// must be 32 bits per pixel, which screen() ensures. For example, a marker block 120 pixels high
// needs to be only about 42 pixels wide to reach markerPixels (5000 / 120 ≈ 41.7).
int pixelsOf(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The QRgb cast holds only for a 32-bit format such as Format_RGB32.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & 0xffffff) == (colour & 0xffffff);
    }
    return count;
}

// A copy of a corpus appcast whose inline notes each begin with a block of the next colour.
QByteArray markedFeed(const QString& corpusFile, const std::vector<QRgb>& colours) {
    // The result is empty when the corpus file cannot be opened, and initTestCase treats an empty
    // result as a failure. With fewer descriptions than colours, the remaining colours are left
    // out.
    QFile file(QStringLiteral(CASTWARDEN_CORPUS "/") + corpusFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    const QByteArray opening("<description><![CDATA[");
    qsizetype at = 0;
    for (const QRgb colour : colours) {
        // Searching from `at` gives the first colour the first description, the second colour the
        // next one, and so on.
        at = text.indexOf(opening, at);
        if (at < 0)
            break;
        at += opening.size();
        const QByteArray block = "<div style=\"background:" + QColor(colour).name().toLatin1() +
                                 ";height:120px;margin:0 0 8px 0\"></div>";
        text.insert(at, block);
        // Moving past the inserted block lets the next search start after this description's
        // opening.
        at += block.size();
    }
    return text;
}

} // namespace

// QTest runs the slots in the order they are declared, against the one window process. Each slot
// starts from the screen its predecessor left; for example, notesAfterReleaseStep expects the
// newest CodexBar release to be showing.
class ReleaseNotesOnScreenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CastwardenTest::TemporaryFolder> m_folder;
    std::unique_ptr<QProcess> m_window;
    std::unique_ptr<Keyboard> m_keyboard;

    // Resolves `name` inside the temporary folder, which holds every file the window program is
    // given.
    QString path(const char* name) const {
        return QString::fromStdString((m_folder->path() / name).string());
    }

    bool write(const QString& file, const QByteArray& contents) const {
        // Parent folders are created first, so nested paths such as "config/Castwarden/…" can be
        // written. A short write counts as failure.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size();
    }

    // Waits until `shown` covers a marker's worth of the screen and `gone` has left it; returns the
    // time that took, or -1.
    qint64 waitForNotes(QRgb shown, std::optional<QRgb> gone) const {
        QElapsedTimer timer;
        timer.start();
        // Requires `shown` to cover at least 5000 pixels and, when given, `gone` to cover fewer
        // than 500, so a transition that still shows both colours does not pass.
        if (CastwardenTest::waitFor([&] {
                const QImage now = screen();
                return pixelsOf(now, shown) >= markerPixels &&
                       (!gone || pixelsOf(now, *gone) < markerPixels / 10);
            }))
            return timer.elapsed();
        // On timeout, a screenshot goes to CASTWARDEN_SCREEN_DIR when it is set; otherwise it goes
        // into the temporary folder.
        const QString file =
            qEnvironmentVariableIsSet("CASTWARDEN_SCREEN_DIR")
                ? qEnvironmentVariable("CASTWARDEN_SCREEN_DIR") + QStringLiteral("/notes-missing.png")
                : path("screen-at-failure.png");
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        qWarning("The notes did not appear; the screen at that time is in %s", qPrintable(file));
        return -1;
    }

    // The conversion gives pixelsOf the 32-bit layout it reads.
    static QImage screen() {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
    }

    // Waits until the screen shows something else than `before` (a menu opened, an entry highlighted).
    static bool waitForScreenChange(const QImage& before) {
        return CastwardenTest::waitFor([&] { return screen() != before; });
    }

    // Waits until `colour` has left the screen.
    static bool waitForGone(QRgb colour) {
        return CastwardenTest::waitFor([&] { return pixelsOf(screen(), colour) < markerPixels / 10; });
    }

    void expectNotesAfter(const char* what, const std::vector<xcb_keysym_t>& keys, QRgb shown,
                          std::optional<QRgb> gone) {
        // Sending keys to a program that has exited would only time out later, so this check fails
        // first with a clearer message.
        QVERIFY2(m_window && m_window->state() == QProcess::Running, "the window program is not running");
        m_keyboard->chord(keys);
        const qint64 took = waitForNotes(shown, gone);
        QVERIFY2(took >= 0, what);
        qInfo("%s: notes on screen after %lld ms", what, took);
    }

private slots:
    // Skips the whole case without an X server. It writes two marked feeds, a self-update feed,
    // the app list and the config, then starts the window program with its XDG folders pointed at
    // them.
    void initTestCase() {
        if (!ownXServer().problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + ownXServer().problem));
        m_keyboard = std::make_unique<Keyboard>(ownXServer().display);
        QVERIFY2(m_keyboard->usable(), "no keyboard input on the X server");
        m_folder = std::make_unique<CastwardenTest::TemporaryFolder>();

        // CodexBar's first two descriptions are marked, so the newest release and the one before
        // it can be told apart.
        const QByteArray codexBar =
            markedFeed(QStringLiteral("steipete-CodexBar-appcast.xml"), {codexBarNewest, codexBarSecond});
        const QByteArray sparkle =
            markedFeed(QStringLiteral("sparkle-website-files-sparkletestcast-signed.xml"), {sparkleTestApp});
        QVERIFY(!codexBar.isEmpty() && !sparkle.isEmpty());
        QVERIFY(write(path("feeds/codexbar.xml"), codexBar));
        QVERIFY(write(path("feeds/sparkle.xml"), sparkle));
        // The self-update feed's only notes begin with the selfUpdate block, which
        // notesInTheUpdateSheet looks for.
        const QByteArray update =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
            "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
            "sparkle\"><channel><title>Castwarden</title>"
            "<item><title>99.0</title><sparkle:version>999999</sparkle:version>"
            "<sparkle:shortVersionString>99.0</sparkle:shortVersionString><description><![CDATA[<div "
            "style=\"background:" +
            QColor(selfUpdate).name().toLatin1() +
            ";height:120px\"></div><p>New</p>]]></description></item></channel></rss>";
        QVERIFY(write(path("feeds/update.xml"), update));
        // Builds one app entry whose feedURL is the absolute path of a feed written above.
        const auto app = [&](const char* id, const char* name, const char* feed) {
            return "{\"id\":\"" + QByteArray(id) + "\",\"name\":\"" + name + "\",\"feedURL\":\"" +
                   path(feed).toUtf8() + "\",\"category\":\"My Apps\",\"company\":\"\",\"notes\":\"\"}";
        };
        QVERIFY(write(
            path("data/Castwarden/feeds.json"),
            "[" + app("5A0C3E0E-1111-4B5B-9C41-0D6A3F4B2C11", "CodexBar", "feeds/codexbar.xml") + "," +
                app("5A0C3E0E-2222-4B5B-9C41-0D6A3F4B2C22", "Sparkle Test App", "feeds/sparkle.xml") + "]"));
        QVERIFY(write(path("config/Castwarden/Castwarden.conf"),
                      "[SelfUpdate]\ndefaultFeedURL=" + path("feeds/update.xml").toUtf8() + "\n"));

        // Starting from the system environment keeps whatever the process needs to run; the
        // inserted values then override it, so the program uses this X server and the prepared
        // files.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(ownXServer().display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("CASTWARDEN_APPEARANCE"), QStringLiteral("light"));
        // As root (in CI) the engine runs only without its sandbox.
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));
        // XDG_RUNTIME_DIR must exist before the program starts.
        QDir().mkpath(path("runtime"));
        m_window = std::make_unique<QProcess>();
        m_window->setProcessEnvironment(environment);
        // The program's stderr goes to the test's own output, so its warnings appear beside the
        // test log.
        m_window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_window->start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), {});
        QVERIFY(m_window->waitForStarted(CastwardenTest::waitBoundMs));
    }

    void notesAtStart() {
        // With no other colour to wait out, the newest CodexBar release has to be selected at
        // start.
        const qint64 took = waitForNotes(codexBarNewest, std::nullopt);
        QVERIFY2(took >= 0, "the selected release's notes at start");
        qInfo("start: notes on screen %lld ms after the window program started", took);
        // Over the window's inspector column, as a user's pointer would be before typing.
        m_keyboard->pointAt(QPoint(1100, 650));
        CW_TRY_COMPARE(m_keyboard->pointer(), QPoint(1100, 650));
    }

    void notesAfterReleaseStep() {
        // Key code 0x5b is "[". The newest release's marker has to drop below 500 pixels, so a
        // screen that still shows the old notes fails.
        expectNotesAfter("Ctrl+[ (older release)", {controlKey, 0x5b}, codexBarSecond, codexBarNewest);
    }

    void notesAfterViewSwitch() {
        // Waiting for the second release's marker to leave before pressing Ctrl+1 keeps the next
        // wait from passing on the screen as it was.
        m_keyboard->chord({controlKey, 0x32});
        QVERIFY2(waitForGone(codexBarSecond), "the dashboard in place of the notes");
        expectNotesAfter("Ctrl+2, then Ctrl+1", {controlKey, 0x31}, codexBarSecond, std::nullopt);
    }

    void notesAfterSelection() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus to hand the window a link");
        QDBusMessage open = QDBusMessage::createMethodCall(
            QString::fromLatin1(Castwarden::Automation::applicationBusName),
            QString::fromLatin1(Castwarden::Automation::applicationObjectPath),
            QString::fromLatin1(Castwarden::Automation::applicationInterface), QStringLiteral("Open"));
        // The link names the app by its "name" from the app list; the empty map is the call's
        // second argument.
        open << QStringList{QStringLiteral("castwarden://open?name=Sparkle%20Test%20App")} << QVariantMap();
        QCOMPARE(QDBusConnection::sessionBus().call(open, QDBus::Block, CastwardenTest::waitBoundMs).type(),
                 QDBusMessage::ReplyMessage);
        // Sparkle Test App's marker must appear while CodexBar's leaves, which shows a different
        // app was selected.
        const qint64 took = waitForNotes(sparkleTestApp, codexBarSecond);
        QVERIFY2(took >= 0, "another app selected");
        qInfo("selection: notes on screen after %lld ms", took);
    }

    void notesInTheUpdateSheet() {
        // Help, then its last entry, "Check for Updates…".
        const QImage beforeMenu = screen();
        // Key code 0x68 is "h", giving Alt+H for the Help menu.
        m_keyboard->chord({altKey, 0x68});
        QVERIFY2(waitForScreenChange(beforeMenu), "the Help menu open");
        const QImage beforeStep = screen();
        m_keyboard->chord({upKey});
        QVERIFY2(waitForScreenChange(beforeStep), "the menu's last entry highlighted");
        expectNotesAfter("Check for Updates\u2026", {returnKey}, selfUpdate, std::nullopt);
    }

    void cleanupTestCase() {
        if (m_window) {
            // The program gets 10 seconds to stop after terminate before it is killed. The second
            // wait reaps it in either case.
            m_window->terminate();
            if (!m_window->waitForFinished(10000))
                m_window->kill();
            m_window->waitForFinished();
        }
    }
};

int main(int argc, char** argv) {
    // A session bus of its own, so that the test can hand the window a link as a second start does;
    // without one that step is skipped.
    CastwardenTest::rerunUnderPrivateSessionBus(argc, argv, true);
    return CastwardenTest::runOnOwnXServer(
        [&] {
            // The application is built inside the callback, so its primary screen, which screen()
            // grabs, is the one of the server started for this run.
            QApplication application(argc, argv);
            ReleaseNotesOnScreenTest test;
            return QTest::qExec(&test, argc, argv);
        },
        screenWidth, screenHeight);
}

#include "ReleaseNotesOnScreenTest.moc"
