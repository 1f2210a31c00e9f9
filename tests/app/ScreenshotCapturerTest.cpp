// The --capture-screenshots mode, run as the real executable against demo feeds served locally.
#include "Castwarden/capture/ScreenshotCapturer.h"

#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Reads a file from the corpus folder fixed at build time and returns its bytes as UTF-8 text. A
// file that cannot be opened aborts the whole test run through qFatal instead of failing a single
// test.
QString corpusFile(const char* name) {
    QFile file(QStringLiteral(CASTWARDEN_CORPUS "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing corpus file %s", name);
    return QString::fromUtf8(file.readAll());
}

// Two releases, so that the history shot can step back one.
std::string rectangleFeed(const std::string& downloads) {
    // Builds a minimal RSS appcast by hand: one channel with one item per version. Each item
    // carries a title, a sparkle:version, HTML release notes inside CDATA, and an enclosure URL
    // made of the given prefix, the app name, the version and .dmg.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel><title>Rectangle</title>";
    // Newest first, 0.86 then 0.85, so the second item is the older release that the history shot
    // steps back to.
    for (const char* version : {"0.86", "0.85"})
        xml += std::string("<item><title>Version ") + version + "</title><sparkle:version>" + version +
               "</sparkle:version><description><![CDATA[<h2>Rectangle " + version +
               "</h2><ul><li>Fixes</li></ul>]]></description><enclosure url=\"" + downloads + "/Rectangle" +
               version + ".dmg\" length=\"4096\" type=\"application/octet-stream\"/></item>";
    return xml + "</channel></rss>";
}

// The executable with a display-less, store-less environment of its own: it must pick the offscreen
// platform (and, as root, the engine's sandbox setting) by itself.
QProcessEnvironment captureEnvironment(const std::filesystem::path& home) {
    // Starts from the test's own environment so that paths and library settings still reach the
    // child. It then strips every variable that would point the child at a real display or force a
    // platform or scale factor.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
        environment.remove(QString::fromLatin1(name));
    // As root, the sandbox opt-outs are removed as well, so the executable has to apply the
    // engine's sandbox setting itself rather than inherit it.
    if (::geteuid() == 0) {
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    }
    // All three XDG folders lie inside the given home, so settings, caches and any saved library
    // end up in the temporary folder. capturesTheFiveShots relies on this to check that
    // data/Castwarden/feeds.json stays absent.
    const QString root = QString::fromStdString(home.string());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    return environment;
}

// The demo feeds under their hosts, with their own links pointing back at the server; returns the
// mirror address for CASTWARDEN_CAPTURE_FEED_MIRROR.
QString serveDemoFeeds(CastwardenTest::TestHTTPServer& server) {
    const QString base = QString::fromStdString(server.url(""));
    QString iterm = corpusFile("gnachman-iterm2-website-final_modern.xml");
    // Only this feed's absolute links are rewritten to point at the server. Its download links
    // therefore reach the server, where the HEAD request for one of them is later counted.
    iterm.replace(QStringLiteral("https://iterm2.com/"), base + QStringLiteral("/iterm2.com/"));
    server.serve("/iterm2.com/appcasts/final_modern.xml", iterm.toStdString());
    server.serve("/raw.githubusercontent.com/p0deje/Maccy/master/appcast.xml",
                 corpusFile("p0deje-Maccy-appcast.xml").toStdString());
    server.serve("/transmissionbt.com/appcast.xml",
                 corpusFile("transmission-transmission.github.io-appcast.xml").toStdString());
    // The generated feed's enclosures point under the server's downloads path, so they also
    // resolve locally.
    server.serve("/rectangleapp.com/downloads/updates.xml",
                 rectangleFeed(server.url("/rectangleapp.com/downloads")));
    return base;
}

// An X display number nothing serves, by file socket or in the abstract namespace.
QString staleXDisplay() {
    // Walks upward from a fixed starting number until a display has neither a socket file nor a
    // listener. The loop has no upper bound and leaves only through the return inside it.
    for (int display = 4177;; ++display) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
        if (QFileInfo::exists(QString::fromStdString(name)))
            continue;
        // The zeroed address leaves sun_path[0] as NUL, so copying the name from offset 1 gives an
        // abstract-namespace address for the same path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A successful connect means some server answers for this number, so the number is skipped
        // just as one with a socket file is.
        const bool served = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        // The display is returned in DISPLAY form: a colon followed by the number.
        if (!served)
            return QStringLiteral(":") + QString::number(display);
    }
}

// What the web engine says of itself as it starts stays off standard error, and so does the
// offscreen platform's word on the windows' size limits.
bool hasToolkitReports(const QString& errorOutput) {
    // Each string marks one kind of toolkit log: the web engine context category, the engine's
    // sandbox notice, and the offscreen platform's size-hints message. Any one of them on standard
    // error counts.
    return errorOutput.contains(QStringLiteral("qt.webenginecontext")) ||
           errorOutput.contains(QStringLiteral("Sandboxing disabled by user.")) ||
           errorOutput.contains(QStringLiteral("propagateSizeHints"));
}

bool isSymlink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

QByteArray contents(const QString& path) {
    QFile file(path);
    // A path that cannot be opened yields an empty array, so a comparison against the expected
    // contents fails instead of the test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Run {
    // Stays -1 when the process did not exit normally, for example when it crashed, so a
    // meaningless exit code is never compared.
    int exitCode = -1;
    QStringList outputLines;
    QString errorOutput;
};

Run runCapture(const QStringList& arguments, const QProcessEnvironment& environment,
               const QString& workingDirectory) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    // CASTWARDEN_APP_EXECUTABLE is a build-time path to the real program, so argument parsing,
    // platform choice and output are all tested through the binary itself.
    process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), arguments);
    // A run that takes longer than two minutes is killed, and its output is still collected below.
    if (!process.waitForFinished(120000))
        process.kill();
    Run run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Standard output ends with a newline, so split leaves a trailing empty string, which is
    // dropped. For example, "a\nb\n" gives ["a","b"], and empty output gives an empty list, which
    // failsWhenTheFolderIsARegularFile expects.
    run.outputLines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (run.outputLines.last().isEmpty())
        run.outputLines.removeLast();
    run.errorOutput = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class ScreenshotCapturerTest : public QObject {
    Q_OBJECT

private slots:
    void returnsAtOnceWithoutAFolderArgument_data();
    void returnsAtOnceWithoutAFolderArgument();
    void snapshotsAtTwiceTheWindowSize();
    void capturesTheFiveShots();
    void capturesWhateverDisplayIsNamed_data();
    void capturesWhateverDisplayIsNamed();
    void reportsEachImageItCouldNotSave_data();
    void reportsEachImageItCouldNotSave();
    void failsWhenTheFolderIsARegularFile();
};

// Each row is an argument list that must not start a capture: no flag at all, the flag with no
// folder after it, or the flag in a different letter case.
void ScreenshotCapturerTest::returnsAtOnceWithoutAFolderArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("other arguments") << QStringList{QStringLiteral("castwarden://dashboard")};
    QTest::newRow("flag as the last argument")
        << QStringList{QStringLiteral("--verbose"), QStringLiteral("--capture-screenshots")};
    QTest::newRow("flag spelled differently")
        << QStringList{QStringLiteral("--Capture-Screenshots"), QStringLiteral("shots")};
}

// Calls runIfRequested in process rather than launching the binary. std::nullopt means the call
// did nothing and normal start-up would go on.
void ScreenshotCapturerTest::returnsAtOnceWithoutAFolderArgument() {
    QFETCH(QStringList, arguments);
    // storage owns the bytes, so the pointers in argv stay valid for the call. argv[0] is a
    // program name and the list ends with nullptr as in main. argc counts only storage, not the
    // null.
    std::vector<QByteArray> storage{QByteArrayLiteral("castwarden-app")};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QCOMPARE(Castwarden::ScreenshotCapturer::runIfRequested(int(storage.size()), argv.data()), std::nullopt);
}

void ScreenshotCapturerTest::snapshotsAtTwiceTheWindowSize() {
    CastwardenTest::TemporaryFolder folder;
    const QString root = QString::fromStdString(folder.path().string());
    QWidget window;
    // The odd sizes show that the image is an exact doubling: 301x157 gives 602x314, with no
    // rounding.
    window.setFixedSize(301, 157);
    window.show();

    const QString path = root + QStringLiteral("/shot.png");
    QVERIFY(Castwarden::ScreenshotCapturer::snapshotWindow(window, path));
    QCOMPARE(QImage(path, "png").size(), QSize(602, 314));

    // A name taken by a folder cannot be written: reported, so the capture can fail its exit status.
    QVERIFY(QDir(root).mkdir(QStringLiteral("taken.png")));
    QVERIFY(!Castwarden::ScreenshotCapturer::snapshotWindow(window, root + QStringLiteral("/taken.png")));
    // The failed save leaves the folder in place rather than removing it.
    QVERIFY(QFileInfo(root + QStringLiteral("/taken.png")).isDir());

    // A link planted at the name is replaced by the image; the file it pointed at stays as it was.
    CastwardenTest::TemporaryFolder outside;
    const QString target = QString::fromStdString(outside.file("precious.txt", "keep me").string());
    QVERIFY(QFile::link(target, root + QStringLiteral("/planted.png")));
    QVERIFY(Castwarden::ScreenshotCapturer::snapshotWindow(window, root + QStringLiteral("/planted.png")));
    QVERIFY(!isSymlink(root + QStringLiteral("/planted.png")));
    QCOMPARE(QImage(root + QStringLiteral("/planted.png"), "png").size(), QSize(602, 314));
    QCOMPARE(contents(target), QByteArray("keep me"));
    // No temporary file is left beside the images.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("planted.png"), QStringLiteral("shot.png"),
                          QStringLiteral("taken.png")}));
}

// Runs the binary end to end against the local mirror. It checks the printed lines, the image
// sizes and file modes, that nothing is left over, that the first image is not blank, the requests
// the server saw, and that no library was saved.
void ScreenshotCapturerTest::capturesTheFiveShots() {
    CastwardenTest::TestHTTPServer server;
    const QString base = serveDemoFeeds(server);

    CastwardenTest::TemporaryFolder folder;
    // An existing folder is reused and an old file of the same name replaced; a link planted at a
    // name is replaced too, not written through.
    QVERIFY(QDir(QString::fromStdString(folder.path().string())).mkpath(QStringLiteral("shots")));
    // An old file holding text at a shot's name must afterwards decode as a PNG of the right size.
    folder.file("shots/castwarden-dashboard.png", "not an image");
    const QString outside = QString::fromStdString(folder.file("outside.txt", "keep me").string());
    QVERIFY(QFile::link(outside,
                        QString::fromStdString((folder.path() / "shots/castwarden-ai-mcp.png").string())));
    QProcessEnvironment environment = captureEnvironment(folder.path());
    // The mirror variable sends the app's feed fetches to the local server instead of the real
    // hosts.
    environment.insert(QStringLiteral("CASTWARDEN_CAPTURE_FEED_MIRROR"), base);

    const QString root = QString::fromStdString(folder.path().string());
    // A relative folder, and a second flag that does not count.
    const Run run = runCapture({QStringLiteral("--capture-screenshots"), QStringLiteral("shots"),
                                QStringLiteral("--capture-screenshots"), QStringLiteral("ignored")},
                               environment, root);
    // Standard error is passed as the failure message, so a failing run shows what the program
    // reported.
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorOutput));
    QVERIFY2(!hasToolkitReports(run.errorOutput), qPrintable(run.errorOutput));

    const QString shots = QDir(root).absoluteFilePath(QStringLiteral("shots"));
    // Lines appear in capture order: four shots at 2440x1480, the last at 1400x1280, then the
    // folder as an absolute path even though a relative one was given.
    const QStringList expectedLines = {
        QStringLiteral("Saved castwarden-preview-light.png (2440x1480px)"),
        QStringLiteral("Saved castwarden-preview-dark.png (2440x1480px)"),
        QStringLiteral("Saved castwarden-xml-history.png (2440x1480px)"),
        QStringLiteral("Saved castwarden-dashboard.png (2440x1480px)"),
        QStringLiteral("Saved castwarden-ai-mcp.png (1400x1280px)"),
        QStringLiteral("Screenshots captured to ") + shots,
    };
    QCOMPARE(run.outputLines, expectedLines);

    const struct {
        const char* name;
        QSize size;
    } files[] = {{"castwarden-preview-light.png", {2440, 1480}},
                 {"castwarden-preview-dark.png", {2440, 1480}},
                 {"castwarden-xml-history.png", {2440, 1480}},
                 {"castwarden-dashboard.png", {2440, 1480}},
                 {"castwarden-ai-mcp.png", {1400, 1280}}};
    // umask can only be read by setting it, so it is set to 0 and restored at once. With umask
    // 022, for example, each image is expected to have mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const auto& file : files) {
        const QString path = shots + QLatin1Char('/') + QString::fromLatin1(file.name);
        const QImage image(path, "png");
        QVERIFY2(!image.isNull(), file.name);
        QCOMPARE(image.size(), file.size);
        // Readable as any new file is, not kept to the owner as the temporary file was.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
    }
    // Exactly five entries, hidden ones included, so no temporary file survived the saves.
    QCOMPARE(QDir(shots).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5);
    QVERIFY(!isSymlink(shots + QStringLiteral("/castwarden-ai-mcp.png")));
    QCOMPARE(contents(outside), QByteArray("keep me"));
    // The folder named after the second flag was never created, so only the first flag was acted
    // on.
    QVERIFY(!QFileInfo::exists(QDir(root).absoluteFilePath(QStringLiteral("ignored"))));

    // Samples every seventh pixel on both axes until one differs from the top-left pixel. A render
    // that came out blank or filled with one colour therefore fails.
    const QImage first(shots + QStringLiteral("/castwarden-preview-light.png"), "png");
    const QRgb corner = first.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < first.height() && !varied; y += 7)
        for (int x = 0; x < first.width() && !varied; x += 7)
            varied = first.pixel(x, y) != corner;
    QVERIFY2(varied, "the first shot is one colour");

    // The feeds came from the mirror, and the first shot checked iTerm2's download live.
    for (const char* path : {"/iterm2.com/appcasts/final_modern.xml",
                             "/rectangleapp.com/downloads/updates.xml", "/transmissionbt.com/appcast.xml"})
        QVERIFY2(server.requestCount("GET", path) == 1, path);
    bool checkedDownload = false;
    for (const CastwardenTest::RecordedRequest& request : server.requests())
        checkedDownload |= request.method == "HEAD" && request.path.starts_with("/iterm2.com/downloads/");
    QVERIFY(checkedDownload);
    // Demo data only: nothing was saved as the library.
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/data/Castwarden/feeds.json")));
}

// staleXDisplay runs once here, so both rows that name an X display share the same free number.
void ScreenshotCapturerTest::capturesWhateverDisplayIsNamed_data() {
    QTest::addColumn<QStringList>("settings");
    const QString stale = staleXDisplay();
    QTest::newRow("stale X display") << QStringList{QStringLiteral("DISPLAY=") + stale};
    QTest::newRow("missing Wayland socket")
        << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-castwarden-gone")};
    QTest::newRow("X platform chosen on a stale display")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + stale};
}

// A capture needs no display: one named that is not there leaves it drawing off screen.
void ScreenshotCapturerTest::capturesWhateverDisplayIsNamed() {
    QFETCH(QStringList, settings);
    CastwardenTest::TestHTTPServer server;
    CastwardenTest::TemporaryFolder folder;
    QProcessEnvironment environment = captureEnvironment(folder.path());
    environment.insert(QStringLiteral("CASTWARDEN_CAPTURE_FEED_MIRROR"), serveDemoFeeds(server));
    const QString root = QString::fromStdString(folder.path().string());
    // An empty runtime folder of the test's own, so a Wayland socket name looked up there finds
    // nothing.
    QVERIFY(QDir(root).mkpath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // Each setting is split at its first '='. Section 0 is the name and section 1 is the whole
    // rest, so "WAYLAND_DISPLAY=wayland-castwarden-gone" sets WAYLAND_DISPLAY to
    // wayland-castwarden-gone.
    for (const QString& setting : settings)
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));

    const Run run =
        runCapture({QStringLiteral("--capture-screenshots"), QStringLiteral("shots")}, environment, root);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errorOutput));
    // Five saved lines plus the summary line.
    QCOMPARE(run.outputLines.size(), 6);
    QCOMPARE(run.outputLines.last(), QStringLiteral("Screenshots captured to ") +
                                         QDir(root).absoluteFilePath(QStringLiteral("shots")));
    QCOMPARE(QImage(root + QStringLiteral("/shots/castwarden-dashboard.png"), "png").size(),
             QSize(2440, 1480));
    // No "could not" message means every image was saved despite the unusable display setting.
    QVERIFY2(!run.errorOutput.contains(QStringLiteral("could not")), qPrintable(run.errorOutput));
}

// Each row blocks one or two of the five output names.
void ScreenshotCapturerTest::reportsEachImageItCouldNotSave_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::newRow("one name") << QStringList{QStringLiteral("castwarden-dashboard.png")};
    QTest::newRow("two names") << QStringList{QStringLiteral("castwarden-preview-dark.png"),
                                              QStringLiteral("castwarden-ai-mcp.png")};
}

void ScreenshotCapturerTest::reportsEachImageItCouldNotSave() {
    QFETCH(QStringList, taken);
    CastwardenTest::TestHTTPServer server;
    CastwardenTest::TemporaryFolder folder;
    QProcessEnvironment environment = captureEnvironment(folder.path());
    environment.insert(QStringLiteral("CASTWARDEN_CAPTURE_FEED_MIRROR"), serveDemoFeeds(server));
    const QString root = QString::fromStdString(folder.path().string());
    // The names are taken by folders.
    for (const QString& name : taken)
        QVERIFY(QDir(root).mkpath(QStringLiteral("shots/") + name));

    const Run run =
        runCapture({QStringLiteral("--capture-screenshots"), QStringLiteral("shots")}, environment, root);
    // Exit status 1 when any image fails, yet the other images are still saved.
    QCOMPARE(run.exitCode, 1);
    // The others are saved, and the last line is printed all the same.
    QStringList expectedLines;
    for (const char* saved :
         {"castwarden-preview-light.png (2440x1480px)", "castwarden-preview-dark.png (2440x1480px)",
          "castwarden-xml-history.png (2440x1480px)", "castwarden-dashboard.png (2440x1480px)",
          "castwarden-ai-mcp.png (1400x1280px)"})
        if (!taken.contains(QString::fromLatin1(saved).section(QLatin1Char(' '), 0, 0)))
            expectedLines << QStringLiteral("Saved ") + QString::fromLatin1(saved);
    expectedLines << QStringLiteral("Screenshots captured to ") +
                         QDir(root).absoluteFilePath(QStringLiteral("shots"));
    QCOMPARE(run.outputLines, expectedLines);
    for (const QString& name : taken) {
        // One line per failed name: the name, then the system's message for writing to a
        // directory.
        const QString line = QStringLiteral("Could not save %1: Is a directory\n").arg(name);
        QVERIFY2(run.errorOutput.contains(line), qPrintable(run.errorOutput));
    }
}

// With a regular file where the folder should be, nothing is printed to standard output, the exit
// status is 1, and standard error names the path.
void ScreenshotCapturerTest::failsWhenTheFolderIsARegularFile() {
    CastwardenTest::TemporaryFolder folder;
    const std::filesystem::path file = folder.file("taken", "a file, not a folder");
    const QString path = QString::fromStdString(file.string());
    const Run run =
        runCapture({QStringLiteral("--capture-screenshots"), path}, captureEnvironment(folder.path()),
                   QString::fromStdString(folder.path().string()));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.outputLines, QStringList{});
    // The error line is searched for by its prefix, since other lines may come before it on
    // standard error.
    const QStringList errorLines = run.errorOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto failure = std::find_if(errorLines.begin(), errorLines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Failed to create screenshot directory: "));
    });
    QVERIFY2(failure != errorLines.end(), qPrintable(run.errorOutput));
    QVERIFY2(failure->contains(path), qPrintable(*failure));
}

// QTEST_MAIN creates the application object that the widgets need and runs each private slot. The
// moc include supplies the Q_OBJECT code for a class defined in this .cpp file.
QTEST_MAIN(ScreenshotCapturerTest)
#include "ScreenshotCapturerTest.moc"
