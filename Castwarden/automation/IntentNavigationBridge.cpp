// The navigation bridge between castwarden:// links and the window's model.
#include "Castwarden/automation/IntentNavigationBridge.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

IntentNavigationBridge& IntentNavigationBridge::shared() {
    static IntentNavigationBridge bridge;
    return bridge;
}

void IntentNavigationBridge::setAppState(AppState* state) {
    m_appState = state;
}

void IntentNavigationBridge::handleURL(const QUrl& url) {
    if (!m_appState || url.scheme().toLower() != QLatin1String("castwarden"))
        return;
}

} // namespace Castwarden
