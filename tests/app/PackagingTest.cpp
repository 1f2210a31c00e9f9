// What a desktop reads of an installed Castwarden: the tree cmake --install makes, each file checked
// by its own validator where that is installed, the manual page against the help, and the window's
// class on a real X server against the desktop entry.
#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/CastwardenIntents.h"
#include "support/DesktopEntry.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
namespace CommandLine = Castwarden::Automation::ActionCommandLine;
using CastwardenTest::readDesktopEntry;

namespace {

constexpr const char* applicationID = "org.castwarden.Castwarden";
const int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// A program's run to its end: status and what it wrote to either stream, or a reason it did not run.
struct Finished {
    int status = -1;
    QString output;
};

Finished runToEnd(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("did not finish: ") + process.errorString()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// The class half of WM_CLASS of the top-level windows that have one ("instance\0class\0").
QStringList windowClasses(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    QStringList classes;
    if (!tree)
        return classes;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int index = 0; index < xcb_query_tree_children_length(tree); ++index) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, children[index], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr);
        if (property) {
            const QList<QByteArray> parts =
                QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                           xcb_get_property_value_length(property))
                    .split('\0');
            if (parts.size() >= 2 && !parts[1].isEmpty())
                classes << QString::fromLatin1(parts[1]);
            std::free(property);
        }
    }
    std::free(tree);
    return classes;
}

// Text as the man page's plain rendering has it: words apart by single spaces.
QString words(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

} // namespace

class PackagingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CastwardenTest::TemporaryFolder> m_folder;
    fs::path m_prefix;
    QString m_installLog;

    fs::path installed(const fs::path& relative) const { return m_prefix / relative; }

private slots:
    void initTestCase() {
        m_folder = std::make_unique<CastwardenTest::TemporaryFolder>();
        m_prefix = m_folder->path() / "prefix";
        const Finished install = runToEnd(QStringLiteral(CASTWARDEN_CMAKE_COMMAND),
                                          {"--install", CASTWARDEN_BUILD_DIR, "--prefix", text(m_prefix)});
        m_installLog = install.output;
        QVERIFY2(install.status == 0, qPrintable(install.output));
    }

    void cleanupTestCase() { m_folder.reset(); }

    void installedTreeHoldsWhatADesktopReads() {
        const QString id = QString::fromLatin1(applicationID);
        const QStringList files{"bin/castwarden-app",
                                "bin/castwarden-window",
                                "share/applications/" + id + ".desktop",
                                "share/metainfo/" + id + ".metainfo.xml",
                                "share/man/man1/castwarden-app.1",
                                "share/dbus-1/services/" + id + ".service",
                                "share/icons/hicolor/scalable/apps/" + id + ".svg",
                                "share/castwarden/help/manual.html"};
        for (const QString& file : files)
            QVERIFY2(fs::is_regular_file(installed(file.toStdString())), qPrintable(file));
        // The installed launcher reads a command line in the module installed beside the window's
        // library.
        const Finished version = runToEnd(text(installed("bin/castwarden-app")), {QStringLiteral("--version")});
        QCOMPARE(version.status, 0);
        QVERIFY2(version.output.startsWith(QStringLiteral("Castwarden ")), qPrintable(version.output));
        // The entry's icon is the application id, as the entry is, drawn at the usual sizes too.
        const auto entry =
            readDesktopEntry(text(installed("share/applications/" + id.toStdString() + ".desktop")));
        QCOMPARE(entry.at("Desktop Entry").at("Icon"), id);
        for (const int size : iconSizes) {
            const fs::path image = installed("share/icons/hicolor/" + std::to_string(size) + "x" +
                                             std::to_string(size) + "/apps/" + applicationID + ".png");
            const QImage icon(text(image));
            QVERIFY2(icon.size() == QSize(size, size), qPrintable(text(image)));
            // Drawn, not blank: the corner is clear, the middle is not.
            QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
            QVERIFY(icon.pixelColor(size / 2, size / 2).alpha() > 200);
        }
        const auto service =
            readDesktopEntry(text(installed("share/dbus-1/services/" + id.toStdString() + ".service")));
        QCOMPARE(service.at("D-BUS Service").at("Exec"), text(installed("bin/castwarden-app")));
    }

    // Each installed file as the tool that checks its kind sees it; a tool that is not installed
    // skips its row (scripts/install-deps installs them all).
    void validatorsTakeTheInstalledFiles_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments"); // {file} for the installed file
        QTest::addColumn<QString>("file");
        const QString id = QString::fromLatin1(applicationID);
        QTest::newRow("desktop entry")
            << "desktop-file-validate" << QStringList{"{file}"} << "share/applications/" + id + ".desktop";
        QTest::newRow("metainfo") << "appstreamcli" << QStringList{"validate", "--no-net", "{file}"}
                                  << "share/metainfo/" + id + ".metainfo.xml";
        // Every warning groff has, to its standard error.
        QTest::newRow("manual page") << "groff" << QStringList{"-man", "-ww", "-z", "-Tutf8", "{file}"}
                                     << "share/man/man1/castwarden-app.1";
    }

    void validatorsTakeTheInstalledFiles() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP(qPrintable(program + " is not installed (scripts/install-deps installs it)"));
        arguments.replaceInStrings("{file}", text(installed(file.toStdString())));
        const Finished check = runToEnd(program, arguments);
        QVERIFY2(check.status == 0, qPrintable(check.output));
        // appstreamcli says it went well; the others say nothing.
        if (program != "appstreamcli")
            QVERIFY2(check.output.isEmpty(), qPrintable(check.output));
    }

    // The page is the help's table: every section, term and text of --help, and each action's
    // parameters as --action NAME --help gives them, in the page as a reader sees it.
    void manualPageIsTheHelp() {
        const fs::path page = installed("share/man/man1/castwarden-app.1");
        std::ifstream in(page, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        QCOMPARE(written, CommandLine::manualPage());
        if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty())
            QSKIP("groff is not installed (scripts/install-deps installs it)");
        // Plain text: no bold, underline or overstrike.
        const Finished rendered = runToEnd("groff", {"-man", "-Tascii", "-P-cbou", text(page)});
        QCOMPARE(rendered.status, 0);
        const QString reading = words(rendered.output);
        QStringList expected;
        for (const CommandLine::HelpSection& section : CommandLine::helpSections()) {
            // The usage is the page's synopsis.
            expected << (section.title == "Usage" ? QStringLiteral("SYNOPSIS")
                         : section.title.empty()  ? QStringLiteral("DESCRIPTION")
                                                  : QString::fromStdString(section.title).toUpper());
            for (const std::string& paragraph : section.paragraphs)
                expected << QString::fromStdString(paragraph);
            for (const CommandLine::HelpTerm& term : section.terms)
                expected << QString::fromStdString(term.term) << QString::fromStdString(term.text);
        }
        for (const Castwarden::Automation::ActionMetadata& action : Castwarden::Automation::allActions())
            for (const QString& line :
                 QString::fromStdString(CommandLine::actionHelpText(action)).split('\n'))
                if (!line.startsWith(QString::fromStdString(Castwarden::Automation::actionName(action)) +
                                     ":"))
                    expected << line;
        for (const QString& piece : expected)
            QVERIFY2(reading.contains(words(piece)), qPrintable(piece));
    }

    // Docks match a window to its launcher by the class of its WM_CLASS.
    void windowClassIsTheEntrysStartupClass() {
        CastwardenTest::XvfbServer xvfb;
        xvfb.start();
        const auto stop = qScopeGuard([&] { xvfb.stop(); });
        if (!xvfb.problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server of our own: ") + xvfb.problem));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("DISPLAY", QString::fromLatin1(xvfb.display));
        for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(folder, text(m_folder->path() / folder));
        // No bus: this start opens a window of its own whatever else runs.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/castwarden-test-bus");
        QProcess window;
        window.setProcessEnvironment(environment);
        window.start(text(installed("bin/castwarden-app")), QStringList{});
        const auto end = qScopeGuard([&] {
            window.kill();
            window.waitForFinished();
        });
        QVERIFY(window.waitForStarted());

        xcb_connection_t* connection = xcb_connect(xvfb.display.constData(), nullptr);
        const auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
        QVERIFY(!xcb_connection_has_error(connection));
        CW_TRY_VERIFY(!windowClasses(connection).isEmpty() || window.state() != QProcess::Running);
        const auto entry = readDesktopEntry(
            text(installed("share/applications/" + std::string(applicationID) + ".desktop")));
        QCOMPARE(windowClasses(connection), QStringList{entry.at("Desktop Entry").at("StartupWMClass")});
    }
};

QTEST_GUILESS_MAIN(PackagingTest)
#include "PackagingTest.moc"
