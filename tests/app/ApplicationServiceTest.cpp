// Single instance over a private session bus, between real processes, and the desktop entry.
#include "Castwarden/automation/ApplicationService.h"
#include "Castwarden/AppState.h"
#include "Castwarden/CastwardenApp.h"
#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/CastwardenShortcuts.h"
#include "CastwardenKit/FeedStore.h"
#include "support/DesktopEntry.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

using Castwarden::AppState;
using Castwarden::CastwardenApp;
using Castwarden::WorkspaceMode;
namespace Automation = Castwarden::Automation;
using CastwardenKit::TrackedApp;
using CastwardenTest::DesktopGroups;
using CastwardenTest::readDesktopEntry;

namespace {

// Stands in for the desktop's notification service; answers as a server that reads markup.
class NotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One Notify call as recorded, keeping only the fields the checks read: sender name, summary,
    // body, and the hints where desktop-entry is looked up.
    struct Notification {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    // Every Notify call in arrival order; init() empties it before each test, and tests clear it
    // again between two actions so the second check only sees notices sent after the clear.
    std::vector<Notification> received;

public slots:
    // Advertising body-markup tells a client that bodies are read as markup, which is why
    // expectNotification compares against the HTML-escaped dialog.
    Q_SCRIPTABLE QStringList GetCapabilities() { return {"body", "body-markup"}; }
    // Records the call and returns its 1-based position as the notification id, so the first call
    // gets 1 and the second 2; replaces-id, icon, actions and timeout are ignored.
    Q_SCRIPTABLE uint Notify(const QString& app_name, uint, const QString&, const QString& summary,
                             const QString& body, const QStringList&, const QVariantMap& hints, int) {
        received.push_back({app_name, summary, body, hints});
        return static_cast<uint>(received.size());
    }
};

// Asks the bus daemon whether any connection holds the application's well-known name; tests use it
// to require that no window runs before they start, and that a window they ended has released the
// name.
bool nameIsOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(Automation::applicationBusName));
}

} // namespace

// Runs against the private session bus set up by main. initTestCase writes a two-app store and
// registers the fake notification server. A test that builds its own CastwardenApp becomes the
// name owner, and launcher child processes then act as second starts.
class ApplicationServiceTest : public QObject {
    Q_OBJECT

private:
    // Root for the data, runtime, config and cache directories handed to children and to bus
    // activation; it is created in initTestCase rather than at construction.
    std::unique_ptr<CastwardenTest::TemporaryFolder> m_folder;
    // The two apps written to feeds.json; tests compare the loaded state against this list, and
    // index 1 is Beta.
    std::vector<TrackedApp> m_apps;
    // A feed whose name needs escaping in a markup notification.
    QString m_feed;
    // Text the release-notes action is expected to report for m_feed: its path followed by version
    // 4.2, taken from the feed's shortVersionString.
    QString m_dialog;
    // Exported on a connection of its own in initTestCase, so it is a separate peer from this
    // process's default session connection.
    NotificationServer m_notifications;

    // Gives launched processes this test's store and runtime directory, plus the offscreen
    // platform so they need no display. The web engine sandbox is switched off both through its
    // variable and through a Chromium flag. Everything else, the session bus address included,
    // comes from this process's own environment.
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
        // -1 marks a run that did not end within the bound; a default Finished is returned then,
        // so any check for status 0 fails.
        int status = -1;
        QString err;
    };
    // The finished signal is waited for through a spy; exit code and standard error are read only
    // once it has fired.
    Finished runToEnd(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(childEnvironment());
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE), arguments);
        if (!CastwardenTest::waitForSignals(finished)) {
            // Past the wait bound the child is killed and reaped before returning, so no launcher
            // outlives the test.
            process.kill();
            process.waitForFinished();
            return {};
        }
        // Only standard error is kept, since the launcher prints action dialogs there, for example
        // "Opened Beta in Castwarden.\n".
        return Finished{process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    // A start that opens its own window: it prints the open action's dialog once the window is up.
    void expectOwnWindow(const QProcessEnvironment& environment, const QString& dialog) const {
        // Reads standard error in waits of up to 500 ms until the dialog shows, the process exits,
        // or the wait bound passes.
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CASTWARDEN_APP_EXECUTABLE),
                      {"--action", "open-app-in-castwarden", "--view-mode", "dashboard"});
        QVERIFY(process.waitForStarted(CastwardenTest::waitBoundMs));
        QString err;
        QElapsedTimer timer;
        timer.start();
        while (!err.contains(dialog) && process.state() == QProcess::Running &&
               timer.elapsed() < CastwardenTest::waitBoundMs) {
            process.waitForReadyRead(500);
            err += QString::fromUtf8(process.readAllStandardError());
        }
        // Sampled before the kill. A start that forwards to an owner prints and exits, so a
        // process still running after printing proves it kept its own window open.
        const bool stillRunning = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished();
        // The process error string is appended so a failed start explains itself.
        QVERIFY2(err.contains(dialog), qPrintable(err + process.errorString()));
        QVERIFY(stillRunning);
    }

    // The markup server gets the dialog escaped, under the action's title, from Castwarden's entry.
    // Found by its text: a notification of an earlier test's action may come in late.
    void expectNotification(const QString& summary = QStringLiteral("Get Sparkle Release Notes"),
                            std::optional<QString> dialog = std::nullopt) {
        // Escaped as a markup server expects; for example, "R&D <beta>.xml" in the path becomes
        // "R&amp;D &lt;beta&gt;.xml".
        const QString body = dialog.value_or(m_dialog).toHtmlEscaped();
        const auto& received = m_notifications.received;
        const auto isThis = [&](const NotificationServer::Notification& each) { return each.body == body; };
        CW_TRY_VERIFY(std::any_of(received.begin(), received.end(), isThis));
        // Exactly one matching notice is allowed, so a duplicate from one action fails the check.
        QCOMPARE(std::count_if(received.begin(), received.end(), isThis), 1);
        const NotificationServer::Notification& notification =
            *std::find_if(received.begin(), received.end(), isThis);
        QCOMPARE(notification.appName, QStringLiteral("Castwarden"));
        QCOMPARE(notification.summary, summary);
        QCOMPARE(notification.body, dialog.value_or(m_dialog).toHtmlEscaped());
        // The desktop-entry hint must equal the bus name, which is also the desktop file's base
        // name, as desktopEntryIsActivatedOverTheBus checks.
        QCOMPARE(notification.hints.value("desktop-entry").toString(),
                 QString::fromLatin1(Automation::applicationBusName));
    }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the private session bus is not there");
        m_folder = std::make_unique<CastwardenTest::TemporaryFolder>();
        // Both feed URLs point at files that are never created, so any fetch of them fails. beta
        // copies acme, then gets its own id, name and URL.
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
        // The XDG base directory rules expect the runtime directory to be owned by the user with
        // mode 0700, hence owner_all only.
        std::filesystem::create_directories(m_folder->path() / "runtime");
        std::filesystem::permissions(m_folder->path() / "runtime", std::filesystem::perms::owner_all);
        // Also set for this process, so each in-process CastwardenApp loads the same feeds.json
        // the children see.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((m_folder->path() / "data").string()));

        // The file name carries markup-special characters, and the feed holds one item with
        // version 42, shown as 4.2.
        m_feed = QString::fromStdString(
            m_folder
                ->file("R&D <beta>.xml",
                       "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
                       "sparkle\"><channel><item><sparkle:version>42</sparkle:version>"
                       "<sparkle:shortVersionString>4.2</sparkle:shortVersionString></item></channel></rss>")
                .string());
        m_dialog = m_feed + " version 4.2 release notes fetched.";

        // The notification service on a connection of its own, as another program on the bus.
        QDBusConnection notifications =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"));
        // ExportScriptableSlots exposes only the Q_SCRIPTABLE slots, GetCapabilities and Notify.
        QVERIFY(notifications.registerObject("/org/freedesktop/Notifications", &m_notifications,
                                             QDBusConnection::ExportScriptableSlots));
        QVERIFY(notifications.registerService("org.freedesktop.Notifications"));
        // What the bus gives a window it starts: this test's store, no display.
        QDBusMessage activation =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "UpdateActivationEnvironment");
        // Registers the map type so it marshals as a{ss}, the argument UpdateActivationEnvironment
        // takes.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QMap<QString, QString> variables;
        // Each XDG variable maps to a subdirectory of m_folder, so a window the bus starts uses
        // this test's store and directories.
        for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", "data"},
                                          {"XDG_RUNTIME_DIR", "runtime"},
                                          {"XDG_CONFIG_HOME", "config"},
                                          {"XDG_CACHE_HOME", "cache"}})
            variables.insert(name, QString::fromStdString((m_folder->path() / value).string()));
        variables.insert("QT_QPA_PLATFORM", "offscreen");
        activation << QVariant::fromValue(variables);
        const QDBusMessage updated = QDBusConnection::sessionBus().call(activation);
        // If the daemon refuses, a window started by bus activation would lack this store, so
        // setup stops here.
        QVERIFY2(updated.type() == QDBusMessage::ReplyMessage, qPrintable(updated.errorMessage()));
    }

    // Starts each test with an empty notification record.
    void init() { m_notifications.received.clear(); }

    // Bus activation needs the desktop file named after the bus name with DBusActivatable=true,
    // and a service file whose Exec is the built executable.
    void desktopEntryIsActivatedOverTheBus() {
        const QFileInfo entryFile(QStringLiteral(CASTWARDEN_DESKTOP_ENTRY));
        QCOMPARE(entryFile.fileName(), QString::fromLatin1(Automation::applicationBusName) + ".desktop");
        QCOMPARE(readDesktopEntry(entryFile.filePath()).at("Desktop Entry").at("DBusActivatable"), "true");
        const DesktopGroups service = readDesktopEntry(QStringLiteral(CASTWARDEN_SERVICE_DIR "/") +
                                                       Automation::applicationBusName + ".service");
        QCOMPARE(service.at("D-BUS Service").at("Name"), QString::fromLatin1(Automation::applicationBusName));
        QCOMPARE(service.at("D-BUS Service").at("Exec"), QStringLiteral(CASTWARDEN_APP_EXECUTABLE));
    }

    void desktopEntryMatchesTheShortcuts() {
        QProcess validate;
        validate.start("desktop-file-validate", {QStringLiteral(CASTWARDEN_DESKTOP_ENTRY)});
        QVERIFY2(validate.waitForFinished(CastwardenTest::waitBoundMs),
                 "desktop-file-validate (desktop-file-utils) did not run");
        // Both a zero exit and empty standard output are required, so warnings fail too.
        QCOMPARE(validate.exitCode(), 0);
        QCOMPARE(validate.readAll(), QByteArray());

        const DesktopGroups entry = readDesktopEntry(QStringLiteral(CASTWARDEN_DESKTOP_ENTRY));
        const auto& main = entry.at("Desktop Entry");
        QVERIFY(main.at("MimeType").split(';').contains("x-scheme-handler/castwarden"));
        QStringList expectedActions;
        // For each shortcut, the action name comes from its intent's metadata, and a matching
        // Desktop Action group must carry its short title, launcher Exec and icon.
        for (const Automation::AppShortcut& shortcut : Automation::CastwardenShortcuts::appShortcuts()) {
            const QString name =
                QString::fromStdString(Automation::actionName(Automation::metadata(shortcut.intent)));
            expectedActions << name;
            const auto& action = entry.at("Desktop Action " + name);
            QCOMPARE(action.at("Name"), QString::fromStdString(shortcut.shortTitle));
            // Where the desktop cannot activate the entry over the bus, Exec still goes through it.
            QCOMPARE(action.at("Exec"), "castwarden-app --activate-action " + name);
            const std::string_view symbol = shortcut.systemImageName.name();
            // Dots in the system image name become hyphens under a castwarden- prefix; for
            // example, "a.b" gives "castwarden-a-b", looked up as an SVG under icons beside the
            // entry.
            const QString icon =
                "castwarden-" +
                QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())).replace('.', '-');
            QCOMPARE(action.at("Icon"), icon);
            const QString iconFile = QFileInfo(QStringLiteral(CASTWARDEN_DESKTOP_ENTRY)).absolutePath() +
                                     "/icons/" + icon + ".svg";
            QVERIFY2(QFile::exists(iconFile), qPrintable(iconFile));
        }
        // Actions lists the names in shortcut order, each ending in ';'; for example, two actions
        // x and y give "x;y;".
        QCOMPARE(main.at("Actions"), expectedActions.join(';') + ';');
    }

    // Run twice: once pointed at a bus socket that does not exist, so there is no bus at all, and
    // once on the real private bus with no owner. Both must open their own window, and the killed
    // launcher must leave the name unowned.
    void withoutRunningWindowAStartOpensItsOwn() {
        QVERIFY(!nameIsOwned());
        const QString dialog = "Opened the All-Apps Health Dashboard in Castwarden.";
        QProcessEnvironment noBus = childEnvironment();
        noBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/castwarden-test-bus");
        expectOwnWindow(noBus, dialog);
        expectOwnWindow(childEnvironment(), dialog);
        CW_TRY_VERIFY(!nameIsOwned());
    }

    void secondStartsForwardToTheRunningWindow() {
        // This process owns the name, so every launcher started below is a second start forwarding
        // to it.
        CastwardenApp app;
        QCOMPARE(app.registerOnSessionBus(), Automation::BusRegistration::owner);
        AppState& state = app.state();
        // The window loaded the two apps written in initTestCase.
        QCOMPARE(state.apps(), m_apps);

        // A castwarden: link as the only argument switches the running window to the dashboard.
        const Finished link = runToEnd({"castwarden://dashboard"});
        QCOMPARE(link.status, 0);
        CW_TRY_COMPARE(state.window().workspaceMode(), WorkspaceMode::dashboard);

        const Finished open = runToEnd({"--action", "open-app-in-castwarden", "--app", "Beta"});
        QCOMPARE(open.status, 0);
        // The forwarded action's dialog is still printed by the second start, exactly once.
        QCOMPARE(open.err, QStringLiteral("Opened Beta in Castwarden.\n"));
        CW_TRY_COMPARE(state.window().workspaceMode(), WorkspaceMode::preview);
        CW_TRY_COMPARE(state.selectedAppID(), std::optional(m_apps[1].id));

        // A start with no arguments forwards and exits 0 as well.
        const Finished plain = runToEnd({});
        QCOMPARE(plain.status, 0);

        // Another process on the bus asking for actions directly.
        QDBusMessage bad =
            QDBusMessage::createMethodCall(Automation::applicationBusName, Automation::applicationObjectPath,
                                           Automation::applicationInterface, "ActivateAction");
        // Arguments follow ActivateAction's s, av, a{sv} form; an unknown action name must come
        // back as an error reply.
        bad << QString("delete-everything") << QVariantList() << QVariantMap();
        QCOMPARE(
            QDBusConnection::sessionBus().call(bad, QDBus::BlockWithGui, CastwardenTest::waitBoundMs).type(),
            QDBusMessage::ErrorMessage);

        QDBusMessage audit =
            QDBusMessage::createMethodCall(Automation::applicationBusName, Automation::applicationObjectPath,
                                           Automation::applicationInterface, "ActivateAction");
        // Acme's feed file, never created, so the action must fail.
        const QString missing = QString::fromStdString(m_apps[0].feedURL);
        audit << QString("get-latest-release-notes")
              << QVariantList{QVariant::fromValue(QVariantMap{{"feed-url", missing}})} << QVariantMap();
        QCOMPARE(QDBusConnection::sessionBus()
                     .call(audit, QDBus::BlockWithGui, CastwardenTest::waitBoundMs)
                     .type(),
                 QDBusMessage::ReplyMessage);
        // The action ran in the background; its failure shows in the banner.
        CW_TRY_VERIFY(state.window().statusBanner() &&
                      state.window().statusBanner()->startsWith("Could not read local file"));
        // A failed fetch leaves the stored apps unchanged.
        QCOMPARE(state.apps(), m_apps);
        // It answered as a notification too.
        expectNotification(QStringLiteral("Get Sparkle Release Notes"), *state.window().statusBanner());
    }

    void desktopActionDialogShowsInTheWindowInFull() {
        // Owns the name, so the launcher below hands it the desktop action.
        CastwardenApp app;
        QCOMPARE(app.registerOnSessionBus(), Automation::BusRegistration::owner);
        AppState& state = app.state();
        const Finished action =
            runToEnd({"--activate-action", "get-latest-release-notes", "--feed-url", m_feed});
        QCOMPARE(action.status, 0);
        // The banner must hold the whole dialog, not a shortened form.
        CW_TRY_COMPARE(state.window().statusBanner(), std::optional(m_dialog));
        expectNotification();
    }

    // The open action from the desktop answers as the other four do: in the banner and as a
    // notification, from a second start and straight over the bus alike.
    void openActionFromTheDesktopAnswersInTheWindow() {
        CastwardenApp app;
        QCOMPARE(app.registerOnSessionBus(), Automation::BusRegistration::owner);
        AppState& state = app.state();
        // The app named as a link names it: in any letter case, spaces around it ignored.
        const Finished second = runToEnd({"--activate-action", "open-app-in-castwarden", "--app", "  beta "});
        QCOMPARE(second.status, 0);
        CW_TRY_COMPARE(state.selectedAppID(), std::optional(m_apps[1].id));
        const QString opened = QStringLiteral("Opened Beta in Castwarden.");
        CW_TRY_COMPARE(state.window().statusBanner(), std::optional(opened));
        expectNotification(QStringLiteral("Open App in Castwarden"), opened);

        // Resets the record so the dashboard check only sees notices sent after this point.
        m_notifications.received.clear();
        QDBusMessage dashboard =
            QDBusMessage::createMethodCall(Automation::applicationBusName, Automation::applicationObjectPath,
                                           Automation::applicationInterface, "ActivateAction");
        // Asks for the dashboard with no app named; platform data is left empty.
        dashboard << QString("open-app-in-castwarden")
                  << QVariantList{QVariant::fromValue(QVariantMap{{"view-mode", "dashboard"}})}
                  << QVariantMap();
        QCOMPARE(QDBusConnection::sessionBus()
                     .call(dashboard, QDBus::BlockWithGui, CastwardenTest::waitBoundMs)
                     .type(),
                 QDBusMessage::ReplyMessage);
        CW_TRY_COMPARE(state.window().workspaceMode(), WorkspaceMode::dashboard);
        const QString shown = QStringLiteral("Opened the All-Apps Health Dashboard in Castwarden.");
        CW_TRY_COMPARE(state.window().statusBanner(), std::optional(shown));
        expectNotification(QStringLiteral("Open App in Castwarden"), shown);
    }

    // Two real processes: the window the bus starts for a desktop action, and a second start that
    // hands it another; each dialog reaches that window, which sends it on as a notification.
    void busStartsTheWindowForADesktopAction() {
        // With no owner, the call makes the bus start the executable from its service file, under
        // the activation environment set in initTestCase.
        QVERIFY(!nameIsOwned());
        QDBusMessage activate =
            QDBusMessage::createMethodCall(Automation::applicationBusName, Automation::applicationObjectPath,
                                           Automation::applicationInterface, "ActivateAction");
        activate << QString("get-latest-release-notes")
                 << QVariantList{QVariant::fromValue(QVariantMap{{"feed-url", m_feed}})} << QVariantMap();
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(activate, QDBus::BlockWithGui, CastwardenTest::waitBoundMs);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        expectNotification();

        m_notifications.received.clear();
        // The bus-started window now owns the name, so this launcher forwards to it.
        const Finished second =
            runToEnd({"--activate-action", "get-latest-release-notes", "--feed-url", m_feed});
        QCOMPARE(second.status, 0);
        expectNotification();

        // Finds the bus-started window by the name it owns, ends it with SIGTERM, and requires it
        // to release the name so later tests start without an owner.
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(
            QString::fromLatin1(Automation::applicationBusName));
        QVERIFY(pid.isValid());
        ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
        CW_TRY_VERIFY(!nameIsOwned());
    }
};

// Qt WebEngine requires shared OpenGL contexts to be requested before the application object
// exists, so the attribute is set before QApplication is constructed.
int main(int argc, char** argv) {
    // The bus tests need a session bus of their own, one that can start the window from its service file.
    CastwardenTest::rerunUnderPrivateSessionBus(argc, argv, false, CASTWARDEN_TEST_BUS_CONFIG);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ApplicationServiceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationServiceTest.moc"
