// The org.freedesktop.Application service of the running window and the client of a second start.
#include "Castwarden/automation/ApplicationService.h"

#include "Castwarden/state/TextConversion.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QThreadPool>

namespace Castwarden::Automation {

namespace {

// A running window answers at once; a hung one must not hold a second start for long.
constexpr int forwardTimeoutMs = 5000;

// Takes the one parameter in either form it can arrive in: a wire a{sv} still wrapped as a
// QDBusArgument, which is unpacked only when its current type is a map, or a QVariantMap already
// unpacked; anything else, such as a plain string, gives none.
std::optional<QVariantMap> variantMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::MapType)
            return std::nullopt;
        return qdbus_cast<QVariantMap>(argument);
    }
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    return std::nullopt;
}

} // namespace

ApplicationService::ApplicationService(Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers)) {}

void ApplicationService::Activate(const QVariantMap&) {
    m_handlers.activate();
}

// Each text becomes a QUrl without any checking here; the open handler gets all of them in the
// order sent.
void ApplicationService::Open(const QStringList& uris, const QVariantMap&) {
    QList<QUrl> links;
    for (const QString& uri : uris)
        links.append(QUrl(uri));
    m_handlers.open(links);
}

// Every value must be a string, because makeIntent reads texts only: a sender passing a number as
// int32 or a boolean as b gets InvalidArgs naming that key, and nothing runs.
void ApplicationService::ActivateAction(const QString& action_name, const QVariantList& parameter,
                                        const QVariantMap&) {
    ActionCommandLine::ArgumentPairs arguments;
    // Checked before any entry is read, so two dictionaries fail even when both are well formed.
    if (parameter.size() > 1) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Expected at most one parameter dictionary."));
        return;
    }
    if (!parameter.isEmpty()) {
        const std::optional<QVariantMap> values = variantMap(parameter.front());
        if (!values) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("The parameter must be an a{sv} dictionary."));
            return;
        }
        // QVariantMap iterates in key order, so the pairs reach makeIntent sorted by name, not in
        // the sender's order. One value of the wrong type rejects the whole call before anything
        // runs.
        for (auto entry = values->begin(); entry != values->end(); ++entry) {
            if (entry.value().typeId() != QMetaType::QString) {
                sendErrorReply(QDBusError::InvalidArgs,
                               QStringLiteral("The value of %1 must be a string.").arg(entry.key()));
                return;
            }
            arguments.emplace_back(toStdString(entry.key()), toStdString(entry.value().toString()));
        }
    }
    // The handler runs only with a complete intent; a wrong action name or bad value comes back to
    // the caller as InvalidArgs carrying the usage message.
    try {
        m_handlers.activateAction(ActionCommandLine::makeIntent(toStdString(action_name), arguments));
    } catch (const ActionCommandLine::UsageError& error) {
        sendErrorReply(QDBusError::InvalidArgs, QString::fromUtf8(error.what()));
    }
}

// The task is not awaited; sessionBus() returns one shared connection, so the GUI thread's later
// call gets the one this thread set up.
void connectToSessionBusAhead() {
    // Without a bus address libdbus first tries to launch one, which alone takes a while.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
}

// The object is exported before the name is taken, so a call that arrives as soon as the name is
// owned already finds the path.
BusRegistration registerApplicationService(ApplicationService& service) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return BusRegistration::unavailable;
    if (!bus.registerObject(QString::fromLatin1(applicationObjectPath), &service,
                            QDBusConnection::ExportScriptableSlots))
        return BusRegistration::unavailable;
    // Taking the name is the test: of two starts at the same moment exactly one wins.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QString::fromLatin1(applicationBusName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return BusRegistration::owner;
    // After losing the name, the export is withdrawn and the owner is asked about. Another process
    // holding the name means hand the request over. A failed query, or a name held by nobody,
    // means run alone.
    bus.unregisterObject(QString::fromLatin1(applicationObjectPath));
    const QDBusReply<bool> owned =
        bus.interface()->isServiceRegistered(QString::fromLatin1(applicationBusName));
    return owned.isValid() && owned.value() ? BusRegistration::otherInstance : BusRegistration::unavailable;
}

// The name goes first, so no new call is routed here while the object is still exported.
void unregisterApplicationService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(applicationBusName));
    bus.unregisterObject(QString::fromLatin1(applicationObjectPath));
}

bool forwardToRunningInstance(const QList<QUrl>& links,
                              const std::optional<ActionCommandLine::Invocation>& windowAction) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Every request goes to the same name, path and interface; only the method and its arguments
    // differ.
    const auto call = [&](const QString& method) {
        return QDBusMessage::createMethodCall(QString::fromLatin1(applicationBusName),
                                              QString::fromLatin1(applicationObjectPath),
                                              QString::fromLatin1(applicationInterface), method);
    };
    QDBusMessage message;
    if (windowAction) {
        QVariantMap parameters;
        for (const auto& [name, value] : windowAction->arguments)
            parameters.insert(toQString(name), toQString(value));
        message = call(QStringLiteral("ActivateAction"));
        // The parameters go as one a{sv} of strings inside a one-item list, the exact shape
        // ActivateAction accepts.
        message << toQString(windowAction->actionName) << QVariantList{QVariant::fromValue(parameters)}
                << QVariantMap();
    } else if (!links.isEmpty()) {
        QStringList uris;
        for (const QUrl& link : links)
            uris.append(link.toString(QUrl::FullyEncoded));
        message = call(QStringLiteral("Open"));
        message << uris << QVariantMap();
    } else {
        message = call(QStringLiteral("Activate"));
        message << QVariantMap();
    }
    // Blocks for at most forwardTimeoutMs. An error reply, a timeout, or a usage error returned as
    // InvalidArgs all give false.
    const QDBusMessage reply = bus.call(message, QDBus::Block, forwardTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace Castwarden::Automation
