// The form that adds a feed or edits one tracked app.
#include "Castwarden/sheets/SingleFeedEditorSheet.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

SingleFeedEditorSheet::SingleFeedEditorSheet(AppState& state,
                                             std::optional<CastwardenKit::TrackedApp> existingApp,
                                             QWidget* parent)
    : QDialog(parent), m_state(state), m_existingApp(std::move(existingApp)) {
    setObjectName(QStringLiteral("SingleFeedEditorSheet"));
}

} // namespace Castwarden
