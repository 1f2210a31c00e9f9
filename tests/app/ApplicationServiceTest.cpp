// Single instance over a private session bus, between real processes, and the desktop entry.
#include "Castwarden/automation/ApplicationService.h"
#include "Castwarden/AppState.h"
#include "Castwarden/automation/ActionCommandLine.h"
#include "Castwarden/automation/CastwardenShortcuts.h"
#include "Castwarden/CastwardenApp.h"
#include "CastwardenKit/FeedStore.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

using Castwarden::AppState;
using Castwarden::CastwardenApp;
using Castwarden::WorkspaceMode;
namespace Automation = Castwarden::Automation;
using CastwardenKit::TrackedApp;

namespace {

using DesktopGroups = std::map<QString, std::map<QString, QString>>;

DesktopGroups readDesktopEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    DesktopGroups groups;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            group = line.mid(1, line.size() - 2);
        } else {
            const qsizetype equals = line.indexOf('=');
            groups[group][line.left(equals)] = line.mid(equals + 1);
        }
    }
    return groups;
}

bool nameIsOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(Automation::applicationBusName));
}

} // namespace

class ApplicationServiceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CastwardenTest::TemporaryFolder> m_folder;
    std::vector<TrackedApp> m_apps;

    QProcessEnvironment childEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString((m_folder->path() / "data").string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR",
                           QString::fromStdString((m_folder->path() / "runtime").string()));
        environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        return environment;
    }

    // Starts the launcher and waits (serving this process's own bus calls meanwhile) for it to end.
    struct Finished {
        int status = -1;
        QString err;
    };
    Finished runToEnd(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(childEnvironment());
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), arguments);
        if (!finished.wait(60000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return Finished{process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    // A start that opens its own window: it prints the open action's dialog once the window is up.
    void expectOwnWindow(const QProcessEnvironment& environment, const QString& dialog) const {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE),
                      {"--action", "open-app-in-castwarden", "--view-mode", "dashboard"});
        QVERIFY(process.waitForStarted());
        QString err;
        QElapsedTimer timer;
        timer.start();
        while (!err.contains(dialog) && process.state() == QProcess::Running && timer.elapsed() < 60000) {
            process.waitForReadyRead(500);
            err += QString::fromUtf8(process.readAllStandardError());
        }
        const bool stillRunning = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished();
        QVERIFY2(err.contains(dialog), qPrintable(err + process.errorString()));
        QVERIFY(stillRunning);
    }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the private session bus is not there");
        m_folder = std::make_unique<CastwardenTest::TemporaryFolder>();
        TrackedApp acme;
        acme.id = CastwardenKit::UUID::random();
        acme.name = "Acme";
        acme.feedURL = (m_folder->path() / "missing-acme.xml").string();
        TrackedApp beta = acme;
        beta.id = CastwardenKit::UUID::random();
        beta.name = "Beta";
        beta.feedURL = (m_folder->path() / "missing-beta.xml").string();
        m_apps = {acme, beta};
        CastwardenKit::FeedStore::save(
            m_apps,
            CastwardenKit::URL::fileURL((m_folder->path() / "data" / "Castwarden" / "feeds.json").string()));
        std::filesystem::create_directories(m_folder->path() / "runtime");
        std::filesystem::permissions(m_folder->path() / "runtime", std::filesystem::perms::owner_all);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((m_folder->path() / "data").string()));
    }

    void desktopEntryMatchesTheShortcuts() {
        QProcess validate;
        validate.start("desktop-file-validate", {QStringLiteral(CASTWARDEN_DESKTOP_ENTRY)});
        QVERIFY2(validate.waitForFinished(30000), "desktop-file-validate (desktop-file-utils) did not run");
        QCOMPARE(validate.exitCode(), 0);
        QCOMPARE(validate.readAll(), QByteArray());

        const DesktopGroups entry = readDesktopEntry(QStringLiteral(CASTWARDEN_DESKTOP_ENTRY));
        const auto& main = entry.at("Desktop Entry");
        QVERIFY(main.at("MimeType").split(';').contains("x-scheme-handler/castwarden"));
        QStringList expectedActions;
        for (const Automation::AppShortcut& shortcut : Automation::CastwardenShortcuts::appShortcuts()) {
            const QString name =
                QString::fromStdString(Automation::actionName(Automation::metadata(shortcut.intent)));
            expectedActions << name;
            const auto& action = entry.at("Desktop Action " + name);
            QCOMPARE(action.at("Name"), QString::fromStdString(shortcut.shortTitle));
            QCOMPARE(action.at("Exec"), "castwarden-app --action " + name);
            const std::string_view symbol = shortcut.systemImageName.name();
            const QString icon =
                "castwarden-" +
                QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())).replace('.', '-');
            QCOMPARE(action.at("Icon"), icon);
            const QString iconFile = QFileInfo(QStringLiteral(CASTWARDEN_DESKTOP_ENTRY)).absolutePath() +
                                     "/icons/" + icon + ".svg";
            QVERIFY2(QFile::exists(iconFile), qPrintable(iconFile));
        }
        QCOMPARE(main.at("Actions"), expectedActions.join(';') + ';');
    }

    void withoutRunningWindowAStartOpensItsOwn() {
        QVERIFY(!nameIsOwned());
        const QString dialog = "Opened the All-Apps Health Dashboard in Castwarden.";
        QProcessEnvironment noBus = childEnvironment();
        noBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/castwarden-test-bus");
        expectOwnWindow(noBus, dialog);
        expectOwnWindow(childEnvironment(), dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!nameIsOwned(), 10000);
    }

    void secondStartsForwardToTheRunningWindow() {
        CastwardenApp app;
        QCOMPARE(app.registerOnSessionBus(), Automation::BusRegistration::owner);
        AppState& state = app.state();
        QCOMPARE(state.apps(), m_apps);

        const Finished link = runToEnd({"castwarden://dashboard"});
        QCOMPARE(link.status, 0);
        QTRY_COMPARE(state.workspaceMode(), WorkspaceMode::dashboard);

        const Finished open = runToEnd({"--action", "open-app-in-castwarden", "--app", "Beta"});
        QCOMPARE(open.status, 0);
        QCOMPARE(open.err, QStringLiteral("Opened Beta in Castwarden.\n"));
        QTRY_COMPARE(state.workspaceMode(), WorkspaceMode::preview);
        QTRY_COMPARE(state.selectedAppID(), std::optional(m_apps[1].id));

        const Finished plain = runToEnd({});
        QCOMPARE(plain.status, 0);

        // Another process on the bus asking for actions directly.
        QDBusMessage bad =
            QDBusMessage::createMethodCall(Automation::applicationBusName, Automation::applicationObjectPath,
                                           Automation::applicationInterface, "ActivateAction");
        bad << QString("delete-everything") << QVariantList() << QVariantMap();
        QCOMPARE(QDBusConnection::sessionBus().call(bad, QDBus::BlockWithGui).type(),
                 QDBusMessage::ErrorMessage);

        QDBusMessage audit =
            QDBusMessage::createMethodCall(Automation::applicationBusName, Automation::applicationObjectPath,
                                           Automation::applicationInterface, "ActivateAction");
        const QString missing = QString::fromStdString(m_apps[0].feedURL);
        audit << QString("get-latest-release-notes")
              << QVariantList{QVariant::fromValue(QVariantMap{{"feed-url", missing}})} << QVariantMap();
        QCOMPARE(QDBusConnection::sessionBus().call(audit, QDBus::BlockWithGui).type(),
                 QDBusMessage::ReplyMessage);
        // The action ran in the background; its failure shows in the banner.
        QTRY_VERIFY(state.statusBanner() && state.statusBanner()->startsWith("Could not read local file"));
        QCOMPARE(state.apps(), m_apps);
    }
};

int main(int argc, char** argv) {
    // The bus tests need a session bus of their own.
    CastwardenTest::rerunUnderPrivateSessionBus(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ApplicationServiceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationServiceTest.moc"
