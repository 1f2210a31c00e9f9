// Desktop notifications through org.freedesktop.Notifications, when the session has that service.
#pragma once

#include <QString>

class QObject;

namespace Castwarden::Automation::DesktopNotifier {

// Sends `body` under `summary` as Castwarden's notification and returns at once. Without a session
// bus or a notification service nothing is shown and nothing is reported: the window's banner has
// said the same. `context` bounds the wait for the service's answers.
void notify(const QString& summary, const QString& body, QObject* context);

} // namespace Castwarden::Automation::DesktopNotifier
