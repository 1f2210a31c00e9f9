// The one path by which links and the open-app action reach the window's model.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "CastwardenKit/support/UUID.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace Castwarden {

class AppState;

// Lives on the GUI thread. Holds the window's AppState weakly: a link that arrives with no window
// does nothing. A link can only switch views, open the scanner, refresh or select: it never adds,
// deletes or saves anything.
class IntentNavigationBridge final : public QObject {
    Q_OBJECT

public:
    static IntentNavigationBridge& shared();

    AppState* appState() const;
    void setAppState(AppState* state);

    // One castwarden:// link: dashboard, scan, refresh, or open/preview (also the empty host) with
    // the query items "app" or "name" and "id". Anything else is ignored without a message.
    void handleURL(const QUrl& url);

    // Switches the workspace to `view`, then selects the app with `id`, else the first app whose
    // lower-cased name equals, begins with or contains the lower-cased `name`, in that order of passes.
    void openApp(const std::optional<CastwardenKit::UUID>& id, const std::optional<QString>& name,
                 WorkspaceMode view);

private:
    IntentNavigationBridge() = default;

    QPointer<AppState> m_appState;
};

} // namespace Castwarden
