// The agent sheet: tool location, MCP text, link installation on real files, and the sheet itself.
#include "Castwarden/sheets/AgentIntegrationSheet.h"
#include "Castwarden/platform/BundleInfo.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/sheets/AgentIntegrationModel.h"
#include "Castwarden/state/WindowState.h"
#include "Castwarden/ui/Theme.h"
#include "SheetGrab.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Castwarden::AgentIntegrationSheet;
using Castwarden::WindowState;
namespace Model = Castwarden::AgentIntegrationModel;

namespace {

void writeFile(const QString& path, const QByteArray& contents = "#!/bin/sh\n") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QString linkTarget(const QString& path) {
    return QFileInfo(path).symLinkTarget();
}

bool isSymlink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Returns a placeholder that names the missing object instead of dereferencing null, so a failed
// QCOMPARE shows which label name was absent.
QString labelText(const QWidget& root, const char* name) {
    const auto* label = root.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Keeps $HOME pointed at a temporary folder for one test.
class ScopedHome {
public:
    // The previous HOME value is captured before it is overwritten, so the destructor can put it
    // back when the test's scope ends.
    explicit ScopedHome(const QString& path) : m_old(qgetenv("HOME")) {
        qputenv("HOME", QFile::encodeName(path));
    }
    ~ScopedHome() { qputenv("HOME", m_old); }

private:
    QByteArray m_old;
};

} // namespace

// QTest runs these private slots in the order declared, calling initTestCase once before all the
// others, and each "_data" slot feeds rows to the slot of the same name.
class AgentIntegrationSheetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mcpConfigIsTheEightLineText();
    void mcpCommandIsEscapedAsJSON_data();
    void mcpCommandIsEscapedAsJSON();
    void toolPathFollowsOverrideBundleAndExecutable();
    void detectionTakesTheFirstExistingCandidate();
    void installCases_data();
    void installCases();
    void installWithoutWritePermissionFails();
    void sheetWithOverrideSkipsDetection();
    void sheetInstallSwitchesTheMCPCommandToTheLink();
    void sheetStatusAgreesWithTheInstall_data();
    void sheetStatusAgreesWithTheInstall();
    void sheetCopiesConfigAndCommands();
    void grabForReview();
};

// The theme is installed on the application once, before any sheet is built, so every sheet in the
// later slots is created under it.
void AgentIntegrationSheetTest::initTestCase() {
    Castwarden::UI::Theme::install(*qApp);
}

// The expected text is exact: two-space indentation, args fixed to a single "mcp", and no trailing
// newline after the closing brace.
void AgentIntegrationSheetTest::mcpConfigIsTheEightLineText() {
    QCOMPARE(
        Model::mcpConfigJSON(QStringLiteral("/Applications/Castwarden.app/Contents/Helpers/castwarden")),
        QStringLiteral("{\n"
                       "  \"mcpServers\": {\n"
                       "    \"castwarden\": {\n"
                       "      \"command\": \"/Applications/Castwarden.app/Contents/Helpers/castwarden\",\n"
                       "      \"args\": [\"mcp\"]\n"
                       "    }\n"
                       "  }\n"
                       "}"));
}

void AgentIntegrationSheetTest::mcpCommandIsEscapedAsJSON_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("literal");
    QTest::newRow("quotation mark") << QStringLiteral("/opt/a\"b/castwarden")
                                    << QStringLiteral("\"/opt/a\\\"b/castwarden\"");
    QTest::newRow("reverse solidus") << QStringLiteral("/opt/a\\b") << QStringLiteral("\"/opt/a\\\\b\"");
    QTest::newRow("short control escapes")
        << QStringLiteral("a\nb\tc\rd\be\ff") << QStringLiteral("\"a\\nb\\tc\\rd\\be\\ff\"");
    // The length 7 is given explicitly because the literal contains U+0000; the characters are a,
    // U+0001, b, U+001F, c, U+0000, d.
    QTest::newRow("other control characters") << QString::fromUtf16(u"a\u0001b\u001fc\u0000d", 7)
                                              << QStringLiteral("\"a\\u0001b\\u001fc\\u0000d\"");
    QTest::newRow("non-ASCII and solidus unchanged") << QString::fromUtf8("/home/zoë/日本/castwarden")
                                                     << QString::fromUtf8("\"/home/zoë/日本/castwarden\"");
    // Without a length, fromUtf16 reads up to the terminating NUL, which is fine here because this
    // literal has no embedded zero.
    QTest::newRow("DEL is no control character")
        << QString::fromUtf16(u"a\u007fb") << QString::fromUtf16(u"\"a\u007fb\"");
}

void AgentIntegrationSheetTest::mcpCommandIsEscapedAsJSON() {
    QFETCH(QString, path);
    QFETCH(QString, literal);
    // First the literal on its own, then the same path embedded in the full config text.
    QCOMPARE(Model::jsonStringLiteral(path), literal);
    // The whole text stays valid JSON and gives the path back.
    QJsonParseError error;
    // Parsing the whole config checks that every row, the NUL one included, still yields valid
    // JSON whose command field round-trips to the original path.
    const QJsonDocument document = QJsonDocument::fromJson(Model::mcpConfigJSON(path).toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object()["mcpServers"].toObject()["castwarden"].toObject()["command"].toString(), path);
}

// bundlePath climbs from an executable in X.app/Contents/MacOS to the X.app folder; for an
// executable outside any bundle it returns just the executable's folder, as the /usr/bin case
// shows.
void AgentIntegrationSheetTest::toolPathFollowsOverrideBundleAndExecutable() {
    QTemporaryDir folder;
    const QString bundle = folder.filePath(QStringLiteral("Castwarden.app"));
    const QString executable = bundle + QStringLiteral("/Contents/MacOS/castwarden-app");
    writeFile(executable);
    QCOMPARE(Castwarden::BundleInfo::bundlePath(executable), bundle);
    QCOMPARE(Castwarden::BundleInfo::bundlePath(QStringLiteral("/usr/bin/castwarden-app")),
             QStringLiteral("/usr/bin"));

    // ToolLocations holds the bundle path first and the executable path second; the
    // brace-initialised calls below rely on that order.
    const Model::ToolLocations inBundle{bundle, executable};
    // Without the helper inside the bundle, the executable's neighbour, whether it exists or not.
    QCOMPARE(Model::bundledCLIPath(std::nullopt, inBundle),
             bundle + QStringLiteral("/Contents/MacOS/castwarden"));
    // Once the helper file exists inside the bundle, it wins over the executable's neighbour.
    writeFile(bundle + QStringLiteral("/Contents/Helpers/castwarden"));
    QCOMPARE(Model::bundledCLIPath(std::nullopt, inBundle),
             bundle + QStringLiteral("/Contents/Helpers/castwarden"));
    // An override is returned as given, even though /demo/castwarden does not exist.
    QCOMPARE(Model::bundledCLIPath(QStringLiteral("/demo/castwarden"), inBundle),
             QStringLiteral("/demo/castwarden"));

    // The ".app" test is case-sensitive: another bundle name skips the helper even when it exists.
    const QString other = folder.filePath(QStringLiteral("Castwarden.APP"));
    writeFile(other + QStringLiteral("/Contents/Helpers/castwarden"));
    QCOMPARE(Model::bundledCLIPath(std::nullopt, {other, other + QStringLiteral("/Contents/MacOS/app")}),
             other + QStringLiteral("/Contents/MacOS/castwarden"));
    // Outside a bundle, the result is the executable's sibling named castwarden.
    QCOMPARE(Model::bundledCLIPath(std::nullopt,
                                   {QStringLiteral("/usr/bin"), QStringLiteral("/usr/bin/castwarden-app")}),
             QStringLiteral("/usr/bin/castwarden"));
    // With no locations at all, the result falls back to the bare name.
    QCOMPARE(Model::bundledCLIPath(std::nullopt, {}), QStringLiteral("castwarden"));
}

// Candidates are checked in list order, so the system-wide path always outranks the per-user link
// when both exist.
void AgentIntegrationSheetTest::detectionTakesTheFirstExistingCandidate() {
    QTemporaryDir folder;
    const QString system = folder.filePath(QStringLiteral("usr-local-bin/castwarden"));
    // linkPath gives the per-user link location under the given home; the same location is the
    // second detection candidate.
    const QString user = Model::linkPath(folder.path());
    QCOMPARE(Model::detectionCandidates(folder.path()),
             (QStringList{QStringLiteral("/usr/local/bin/castwarden"), user}));
    // detectExistingInstall takes any list, so passing paths under the temporary folder keeps
    // these checks independent of what this machine has in /usr/local/bin.
    const QStringList candidates{system, user};
    QCOMPARE(Model::detectExistingInstall(candidates), std::nullopt);

    // A dangling link is nothing; a link to some other program counts as installed.
    QDir().mkpath(QFileInfo(user).path());
    // QFile::link takes the target first and the link name second; here the target "gone" does not
    // exist yet, so the link dangles.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")), user));
    QCOMPARE(Model::detectExistingInstall(candidates), std::nullopt);
    // Creating the target makes the same link resolve to a regular file, which is enough to count
    // as installed.
    writeFile(folder.filePath(QStringLiteral("gone")));
    QCOMPARE(Model::detectExistingInstall(candidates), user);
    // With both candidates now present, the earlier system path is reported.
    writeFile(system);
    QCOMPARE(Model::detectExistingInstall(candidates), system);

    // A folder is no installed tool: the install would refuse to replace it.
    QVERIFY(QFile::remove(system) && QDir().mkpath(system));
    // Both candidates are now directories, and neither counts as an install.
    QVERIFY(QFile::remove(user) && QDir().mkpath(user));
    QCOMPARE(Model::detectExistingInstall(candidates), std::nullopt);
}

void AgentIntegrationSheetTest::installCases_data() {
    // The keywords in this column are interpreted by installCases: none, folderOnly, oldLink,
    // danglingLink, regularFile, folder, toolItself and noTool.
    QTest::addColumn<QString>("existing"); // what stands at the link path first
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("message"); // %1 the link path, %2 the tool path
    QTest::addColumn<QString>("linkTo");  // the link's destination afterwards; empty: no link there

    const QString symlinked =
        QStringLiteral("Symlinked to %1. Make sure ~/.local/bin is in your shell PATH.");
    // With "none", even the link's parent folder is missing, so the install has to create it;
    // installCases checks that folder's mode afterwards.
    QTest::newRow("nothing there, no link folder") << "none" << true << symlinked << "tool";
    QTest::newRow("nothing there, link folder exists") << "folderOnly" << true << symlinked << "tool";
    QTest::newRow("an old link is replaced") << "oldLink" << true << symlinked << "tool";
    QTest::newRow("a dangling link is replaced") << "danglingLink" << true << symlinked << "tool";
    QTest::newRow("a regular file is replaced") << "regularFile" << true << symlinked << "tool";
    QTest::newRow("a folder is left alone")
        << "folder" << false
        << QStringLiteral("Could not install symlink: %1 is a folder; it was left in place.") << "";
    // Here the tool path and the link path are the same file. The install reports it as already
    // installed, and linkTo stays empty because no symlink is expected.
    QTest::newRow("the tool itself is installed")
        << "toolItself" << true
        << QStringLiteral(
               "castwarden is already installed at %1. Make sure ~/.local/bin is in your shell PATH.")
        << "";
    // Only this row uses %2, the tool path. No tool file is written for it, and installCases
    // checks that nothing is created under home.
    QTest::newRow("no tool: nothing is created")
        << "noTool" << false
        << QStringLiteral("Bundled castwarden helper binary not found at %2. Rebuild with ./build-app.sh.")
        << "";
}

// Builds the row's starting state under a fresh temporary folder, runs installCLI, then checks the
// message, the outcome fields and what is left on disk.
void AgentIntegrationSheetTest::installCases() {
    QFETCH(QString, existing);
    QFETCH(bool, installed);
    QFETCH(QString, message);
    QFETCH(QString, linkTo);

    QTemporaryDir folder;
    const QString home = folder.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const QString link = Model::linkPath(home);
    // The tool path is not const because the toolItself row redirects it to the link path.
    QString tool = folder.filePath(QStringLiteral("app/bin/castwarden"));
    if (existing != QStringLiteral("noTool"))
        writeFile(tool);
    // The link's parent folder is pre-created for every row except none and noTool, so folderOnly
    // gets just that empty folder.
    if (existing != QStringLiteral("none") && existing != QStringLiteral("noTool"))
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    if (existing == QStringLiteral("oldLink")) {
        writeFile(folder.filePath(QStringLiteral("old-castwarden")));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("old-castwarden")), link));
    } else if (existing == QStringLiteral("danglingLink")) {
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("removed-castwarden")), link));
    } else if (existing == QStringLiteral("regularFile")) {
        writeFile(link, "a user's own file");
    } else if (existing == QStringLiteral("folder")) {
        writeFile(link + QStringLiteral("/keep.txt"), "inside");
    } else if (existing == QStringLiteral("toolItself")) {
        tool = link;
        writeFile(tool, "the tool");
    }

    // installCLI receives the tool path and the home folder, and derives the link path from home
    // itself.
    const Model::InstallOutcome outcome = Model::installCLI(tool, home);
    // QString::replace edits the fetched message in place, filling %1 with the link path and then
    // %2 with the tool path.
    QCOMPARE(outcome.message,
             message.replace(QStringLiteral("%1"), link).replace(QStringLiteral("%2"), tool));
    // installedAt is set only on success, and the toolItself row counts as a success.
    QCOMPARE(outcome.installedAt, installed ? std::optional<QString>(link) : std::nullopt);
    // A banner is requested exactly when the outcome counts as installed.
    QCOMPARE(outcome.showsBanner, installed);
    if (!linkTo.isEmpty()) {
        QVERIFY(isSymlink(link));
        QCOMPARE(linkTarget(link), tool);
        // isFile follows the link, which confirms that it resolves to the regular tool file.
        QVERIFY(QFileInfo(link).isFile());
        // Only when install created the folder itself: the 0x7777 mask keeps the four permission
        // nibbles, and the expected set amounts to rwxr-xr-x.
        if (existing == QStringLiteral("none"))
            QCOMPARE(QFileInfo(QFileInfo(link).path()).permissions() & 0x7777,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                         QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                         QFile::ReadOther | QFile::ExeOther);
        // No temporary link is left behind.
        QCOMPARE(QDir(QFileInfo(link).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("castwarden")});
    }
    // The refused folder keeps its contents.
    if (existing == QStringLiteral("folder")) {
        QVERIFY(QFileInfo::exists(link + QStringLiteral("/keep.txt")));
    } else if (existing == QStringLiteral("toolItself")) {
        // The toolItself row must leave the file untouched, not turned into a link and not
        // rewritten.
        QVERIFY(!isSymlink(link));
        QFile file(link);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the tool"));
    } else if (existing == QStringLiteral("noTool")) {
        // A missing tool makes the install stop before any folder is created, not even .local.
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local")));
    }
}

void AgentIntegrationSheetTest::installWithoutWritePermissionFails() {
    QTemporaryDir folder;
    // Readable for the unprivileged child: the tool must be found, only the link folder refuses.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                     QFile::ExeGroup));
    // QTemporaryDir is created before these paths, and mkpath below builds home, home/.local and
    // the link folder in one call.
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString tool = folder.filePath(QStringLiteral("castwarden"));
    writeFile(tool);
    const QString linkFolder = Model::linkFolderPath(home);
    QVERIFY(QDir().mkpath(linkFolder));
    // Mode 0555 takes write permission away from all three levels, so neither the link nor any
    // temporary entry can be created in the link folder.
    for (const QString& path : {home, home + QStringLiteral("/.local"), linkFolder})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0555) == 0);
    ::chmod(QFile::encodeName(tool).constData(), 0755);

    const QString expected = QStringLiteral("Could not install symlink: Permission denied");
    // For an ordinary user the call runs in-process; for root it runs in a forked child, because
    // root is not stopped by 0555.
    if (::geteuid() != 0) {
        QCOMPARE(Model::installCLI(tool, home).message, expected);
    } else {
        // Root writes through permissions: the install runs in a child without privileges.
        int channel[2];
        // The pipe carries the child's message back, because QTest checks in a forked child would
        // not be reported by the parent.
        QVERIFY(::pipe(channel) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child closes the pipe's read end, drops its groups and identity, runs the install
        // and reports through the pipe. Exit code 2 means the privilege drop failed, and 3 means
        // the message was only partly written.
        if (child == 0) {
            ::close(channel[0]);
            // Nobody, in no other group: the superuser's groups may include the folders' own.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const QByteArray message = Model::installCLI(tool, home).message.toUtf8();
            const bool written =
                ::write(channel[1], message.constData(), static_cast<size_t>(message.size())) ==
                static_cast<ssize_t>(message.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(channel[1]);
        // The parent closes its copy of the write end before reading. Otherwise read would never
        // see end-of-file after the child exits.
        QByteArray received;
        char buffer[512];
        for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, count);
        ::close(channel[0]);
        int status = 0;
        // Reaping the child and requiring exit status 0 rules out a failed privilege drop or a
        // short write before the message is compared.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(QString::fromUtf8(received), expected);
    }
    // Neither a working nor a dangling entry may exist at the link path after the refusal.
    QVERIFY(!QFileInfo::exists(Model::linkPath(home)));
    QVERIFY(!isSymlink(Model::linkPath(home)));
    // Write permission is restored so QTemporaryDir can delete the tree when it goes out of scope.
    for (const QString& path : {home, home + QStringLiteral("/.local"), linkFolder})
        ::chmod(QFile::encodeName(path).constData(), 0755);
}

void AgentIntegrationSheetTest::sheetWithOverrideSkipsDetection() {
    QTemporaryDir folder;
    // Detection looks under HOME, so pointing HOME at the temporary folder controls what the sheet
    // finds.
    const ScopedHome home(folder.path());
    // An existing link that detection would find.
    writeFile(Model::linkPath(folder.path()));

    // Even though a file stands at the link path, the sheet built with an override reports "Ready
    // to install". With an override, detection is skipped.
    AgentIntegrationSheet demo(QStringLiteral("/Applications/Castwarden.app/Contents/Helpers/castwarden"));
    demo.show();
    QVERIFY(CastwardenTest::waitForExposed(&demo));
    QCOMPARE(labelText(demo, "statusLine"), QStringLiteral("Ready to install to ~/.local/bin/castwarden"));
    QCOMPARE(labelText(demo, "bundledBinary"),
             QStringLiteral("Bundled binary: /Applications/Castwarden.app/Contents/Helpers/castwarden"));
    QCOMPARE(labelText(demo, "mcpConfig"), Model::mcpConfigJSON(QStringLiteral(
                                               "/Applications/Castwarden.app/Contents/Helpers/castwarden")));
    // The install message label stays hidden until an install has been attempted.
    QVERIFY(demo.findChild<QLabel*>(QStringLiteral("installMessage"))->isHidden());

    AgentIntegrationSheet detecting(std::nullopt);
    // Without an override the tool is looked for beside the running executable.
    QCOMPARE(detecting.bundledCLIPath(),
             QFileInfo(QCoreApplication::applicationFilePath()).path() + QStringLiteral("/castwarden"));
    detecting.show();
    QVERIFY(CastwardenTest::waitForExposed(&detecting));
    // A real system-wide install is the first candidate and would win over the per-user link, so
    // the remaining checks cannot hold here.
    if (QFileInfo::exists(QStringLiteral("/usr/local/bin/castwarden")))
        QSKIP("a system-wide castwarden is installed here");
    // Once detection finds the link, the MCP command switches from the bundled path to the
    // installed link.
    QCOMPARE(detecting.cliInstalledAt(), Model::linkPath(folder.path()));
    QCOMPARE(labelText(detecting, "statusLine"),
             QStringLiteral("Installed at ") + Model::linkPath(folder.path()));
    QCOMPARE(labelText(detecting, "mcpConfig"), Model::mcpConfigJSON(Model::linkPath(folder.path())));
}

void AgentIntegrationSheetTest::sheetInstallSwitchesTheMCPCommandToTheLink() {
    QTemporaryDir folder;
    // This HOME folder does not exist yet; the successful install below has to create the whole
    // link folder chain under it.
    const ScopedHome home(folder.filePath(QStringLiteral("home")));
    const QString tool = folder.filePath(QStringLiteral("bin/castwarden"));
    // WindowState receives the sheet's banner requests through the connection below, so
    // statusBanner shows what the sheet asked for.
    WindowState window;
    AgentIntegrationSheet sheet(tool);
    QObject::connect(&sheet, &AgentIntegrationSheet::bannerRequested, &window,
                     &WindowState::showTemporaryBanner);
    auto* install = sheet.findChild<QPushButton*>(QStringLiteral("installButton"));
    QVERIFY(install);

    // First without the tool: the message only, no banner, nothing installed.
    QTest::mouseClick(install, Qt::LeftButton);
    // With no tool file, the click only sets the message. No banner is requested, and the MCP text
    // keeps the tool path.
    QCOMPARE(sheet.installMessage(), QStringLiteral("Bundled castwarden helper binary not found at ") + tool +
                                         QStringLiteral(". Rebuild with ./build-app.sh."));
    QCOMPARE(window.statusBanner(), std::nullopt);
    QCOMPARE(labelText(sheet, "mcpConfig"), Model::mcpConfigJSON(tool));

    // After the tool is written, the same button produces a working link.
    writeFile(tool);
    QTest::mouseClick(install, Qt::LeftButton);
    const QString link = Model::linkPath(folder.filePath(QStringLiteral("home")));
    QCOMPARE(sheet.cliInstalledAt(), link);
    QCOMPARE(labelText(sheet, "installMessage"),
             QStringLiteral("Symlinked to ") + link +
                 QStringLiteral(". Make sure ~/.local/bin is in your shell PATH."));
    QCOMPARE(labelText(sheet, "statusLine"), QStringLiteral("Installed at ") + link);
    QCOMPARE(labelText(sheet, "mcpConfig"), Model::mcpConfigJSON(link));
    // The banner uses the ~ form, while the install message above spells out the full link path.
    QCOMPARE(window.statusBanner(), QStringLiteral("Installed castwarden CLI to ~/.local/bin/castwarden"));
}

void AgentIntegrationSheetTest::sheetStatusAgreesWithTheInstall_data() {
    QTest::addColumn<bool>("folder"); // what stands at the link path: a folder, else a regular file
    QTest::addColumn<QString>("statusBefore");
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<QString>("message");
    // A regular file at the link path already counts as installed, and the install replaces it
    // with a link to the tool.
    QTest::newRow("regular file") << false << "Installed at %1"
                                  << "Installed at %1"
                                  << "Symlinked to %1. Make sure ~/.local/bin is in your shell PATH.";
    // A folder at the link path is never detected, and the install refuses to replace it, so the
    // status line does not change.
    QTest::newRow("folder") << true << "Ready to install to ~/.local/bin/castwarden"
                            << "Ready to install to ~/.local/bin/castwarden"
                            << "Could not install symlink: %1 is a folder; it was left in place.";
}

void AgentIntegrationSheetTest::sheetStatusAgreesWithTheInstall() {
    QFETCH(bool, folder);
    QFETCH(QString, statusBefore);
    QFETCH(QString, statusAfter);
    QFETCH(QString, message);
    if (QFileInfo::exists(QStringLiteral("/usr/local/bin/castwarden")))
        QSKIP("a system-wide castwarden is installed here");
    QTemporaryDir root;
    const ScopedHome home(root.filePath(QStringLiteral("home")));
    const QString link = Model::linkPath(root.filePath(QStringLiteral("home")));
    if (folder)
        writeFile(link + QStringLiteral("/keep.txt"), "inside");
    else
        writeFile(link, "an old copy of the tool");
    // The sheet looks for the tool beside this test's executable.
    const QString tool =
        QFileInfo(QCoreApplication::applicationFilePath()).path() + QStringLiteral("/castwarden");
    // The tool is planted only when absent, so a real helper already next to the test executable
    // is neither overwritten nor deleted afterwards.
    const bool toolPlanted = !QFileInfo::exists(tool);
    if (toolPlanted)
        writeFile(tool);
    AgentIntegrationSheet sheet(std::nullopt);
    sheet.show();
    QVERIFY(CastwardenTest::waitForExposed(&sheet));
    QCOMPARE(labelText(sheet, "statusLine"), statusBefore.arg(link));

    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("installButton")), Qt::LeftButton);
    // The planted tool is removed right after the click, because the link already records its
    // target.
    if (toolPlanted)
        QFile::remove(tool);
    QCOMPARE(labelText(sheet, "statusLine"), statusAfter.arg(link));
    QCOMPARE(labelText(sheet, "installMessage"), message.arg(link));
    // A symlink stands at the link path only in the regular-file row.
    QCOMPARE(isSymlink(link), !folder);
    if (folder)
        QVERIFY(QFileInfo::exists(link + QStringLiteral("/keep.txt")));
    else
        QCOMPARE(linkTarget(link), tool);
}

void AgentIntegrationSheetTest::sheetCopiesConfigAndCommands() {
    WindowState window;
    // The quotation mark in this path checks that the copied text is the escaped JSON, not the raw
    // path pasted in.
    AgentIntegrationSheet sheet(QStringLiteral("/opt/cast\"warden"));
    QObject::connect(&sheet, &AgentIntegrationSheet::bannerRequested, &window,
                     &WindowState::showTemporaryBanner);
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("copyConfigButton")), Qt::LeftButton);
    QCOMPARE(Castwarden::Clipboard::plainText(), Model::mcpConfigJSON(QStringLiteral("/opt/cast\"warden")));
    QCOMPARE(window.statusBanner(), QStringLiteral("Copied MCP server config JSON."));

    // All command copy buttons share one object name, one button per entry in commandSnippets.
    const QList<QPushButton*> copyButtons =
        sheet.findChildren<QPushButton*>(QStringLiteral("copyCommandButton"));
    QCOMPARE(copyButtons.size(), static_cast<qsizetype>(Model::commandSnippets.size()));
    // The last button copies the last snippet, whose text is compared below.
    QTest::mouseClick(copyButtons.last(), Qt::LeftButton);
    QCOMPARE(Castwarden::Clipboard::plainText(),
             QStringLiteral("castwarden scan --company \"Acme Software\" --json"));
    QCOMPARE(window.statusBanner(), QStringLiteral("Copied command."));

    // Return presses "Done" only.
    QCOMPARE(sheet.findChild<QPushButton*>(QStringLiteral("doneButton"))->isDefault(), true);
    // Every other button has autoDefault turned off, so a focused button cannot take over the
    // Return key.
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button->objectName() != QStringLiteral("doneButton"))
            QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
}

// Draws the sheet, then after an install message, in light and dark (written to $CASTWARDEN_GRAB_DIR
// when set).
void AgentIntegrationSheetTest::grabForReview() {
    // Each call builds a new sheet with a bundled path that is passed as an override, so detection
    // is skipped.
    const auto make = [] {
        return std::make_unique<AgentIntegrationSheet>(
            QStringLiteral("/Applications/Castwarden.app/Contents/Helpers/castwarden"));
    };
    CastwardenTest::grabSheet(QStringLiteral("agent"), make);
    CastwardenTest::grabSheet(QStringLiteral("agent-message"), [&] {
        std::unique_ptr<AgentIntegrationSheet> sheet = make();
        // installCLI is called before the sheet is handed back, so the second grab shows whatever
        // install message that path produces, the not-found message when no helper exists there.
        sheet->installCLI();
        return std::unique_ptr<QWidget>(std::move(sheet));
    });
}

// QTEST_MAIN creates the application object and runs every private slot of the test class.
QTEST_MAIN(AgentIntegrationSheetTest)
#include "AgentIntegrationSheetTest.moc"
