// Capabilities first, then the notification: the body is escaped only for a server that reads markup.
#include "Castwarden/automation/DesktopNotifier.h"

#include "Castwarden/automation/ApplicationService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace Castwarden::Automation::DesktopNotifier {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString iconName = QStringLiteral("castwarden");
// The server's own default time.
constexpr int defaultExpiry = -1;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

} // namespace

void notify(const QString& summary, const QString& body, QObject* context) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // An absent service answers with an error at once; a service the bus can start is started.
    auto* capabilities =
        new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities"))), context);
    QObject::connect(
        capabilities, &QDBusPendingCallWatcher::finished, context,
        [summary, body](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            const QDBusPendingReply<QStringList> reply = *watcher;
            if (reply.isError())
                return;
            // Feed data reaches the text: a markup server must show it, not interpret it.
            const bool markup = reply.value().contains(QStringLiteral("body-markup"));
            QDBusMessage message = call(QStringLiteral("Notify"));
            message << QStringLiteral("Castwarden") << 0u << iconName << summary
                    << (markup ? body.toHtmlEscaped() : body) << QStringList()
                    << QVariantMap{{QStringLiteral("desktop-entry"), QString::fromLatin1(applicationBusName)}}
                    << defaultExpiry;
            QDBusConnection::sessionBus().asyncCall(message);
        });
}

} // namespace Castwarden::Automation::DesktopNotifier
