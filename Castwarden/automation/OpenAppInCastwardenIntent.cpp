// The open action's run on the window, apart from the others so the window-less entry links none of it.
#include "Castwarden/automation/IntentNavigationBridge.h"
#include "Castwarden/state/TextConversion.h"
#include "CastwardenAutomation/CastwardenIntents.h"

namespace Castwarden::Automation {

ActionResult OpenAppInCastwardenIntent::perform(std::stop_token) const {
    const WorkspaceMode view =
        viewMode == CastwardenViewOption::dashboard ? WorkspaceMode::dashboard : WorkspaceMode::preview;
    IntentNavigationBridge::shared().openApp(app ? std::optional(app->id) : std::nullopt,
                                             app ? std::optional(toQString(app->name)) : std::nullopt, view);
    return ActionResult{std::nullopt, openDialog(app, viewMode)};
}

} // namespace Castwarden::Automation
