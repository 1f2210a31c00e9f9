// Single instance the freedesktop way: the running window owns a bus name and serves
// org.freedesktop.Application; a second start hands its request over and exits.
#pragma once

#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/CastwardenIntents.h"

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace Castwarden::Automation {

inline constexpr const char* applicationBusName = "org.castwarden.Castwarden";
inline constexpr const char* applicationObjectPath = "/org/castwarden/Castwarden";
inline constexpr const char* applicationInterface = "org.freedesktop.Application";

// The object the running instance exports. Requests come in on the GUI thread and go to the
// handlers; an action that is unknown or has bad parameters is answered with an error.
class ApplicationService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    struct Handlers {
        std::function<void()> activate;
        std::function<void(const QList<QUrl>&)> open;
        std::function<void(const AnyIntent&)> activateAction;
    };

    explicit ApplicationService(Handlers handlers, QObject* parent = nullptr);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platform_data);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platform_data);
    // `parameter` is empty, or holds one a{sv} of parameter names (as on the command line) to texts.
    Q_SCRIPTABLE void ActivateAction(const QString& action_name, const QVariantList& parameter,
                                     const QVariantMap& platform_data);

private:
    Handlers m_handlers;
};

enum class BusRegistration {
    owner,         // this process serves the name
    otherInstance, // another process owns it: hand the request over
    unavailable,   // no session bus, or the name could not be taken: run alone
};

// Starts connecting to the session bus on another thread, once the application object exists, so
// that the program's own start-up goes on meanwhile; registerApplicationService takes that connection
// (and waits for it, if need be).
void connectToSessionBusAhead();

// Exports `service` and takes the well-known name.
BusRegistration registerApplicationService(ApplicationService& service);

// Gives the name and the object up again.
void unregisterApplicationService();

// Hands a second start's request to the running instance: the open action when one is given, else
// the links, else a plain activation. True when the instance answered.
bool forwardToRunningInstance(const QList<QUrl>& links,
                              const std::optional<ActionCommandLine::Invocation>& windowAction);

} // namespace Castwarden::Automation
