// What a desktop reads of an installed Castwarden: the tree cmake --install makes, its desktop entry
// checked by the validator where that is installed, and the window's class on a real X server
// against the entry.
#include "support/DesktopEntry.h"
#include "support/TemporaryFolder.h"
#include "support/XvfbServer.h"

#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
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
                                "share/dbus-1/services/" + id + ".service",
                                "share/icons/hicolor/scalable/apps/" + id + ".svg",
                                "share/castwarden/help/manual.html"};
        for (const QString& file : files)
            QVERIFY2(fs::is_regular_file(installed(file.toStdString())), qPrintable(file));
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

    void desktopEntryIsValid() {
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/install-deps installs it)");
        const Finished check = runToEnd(
            "desktop-file-validate",
            {text(installed("share/applications/" + std::string(applicationID) + ".desktop"))});
        QVERIFY2(check.status == 0 && check.output.isEmpty(), qPrintable(check.output));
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
        QTRY_VERIFY_WITH_TIMEOUT(!windowClasses(connection).isEmpty() || window.state() != QProcess::Running,
                                 60000);
        const auto entry = readDesktopEntry(
            text(installed("share/applications/" + std::string(applicationID) + ".desktop")));
        QCOMPARE(windowClasses(connection), QStringList{entry.at("Desktop Entry").at("StartupWMClass")});
    }
};

QTEST_GUILESS_MAIN(PackagingTest)
#include "PackagingTest.moc"
