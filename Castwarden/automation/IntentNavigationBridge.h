// The one path by which links and the open-app action reach the window's model.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

namespace Castwarden {

class AppState;

// Lives on the GUI thread. Holds the window's AppState weakly: a link that arrives with no window
// does nothing.
class IntentNavigationBridge final : public QObject {
    Q_OBJECT

public:
    static IntentNavigationBridge& shared();

    AppState* appState() const { return m_appState.data(); }
    void setAppState(AppState* state);

    void handleURL(const QUrl& url);

private:
    IntentNavigationBridge() = default;

    QPointer<AppState> m_appState;
};

} // namespace Castwarden
