// The form that adds a feed or edits one tracked app.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <optional>

namespace Castwarden {

class AppState;

class SingleFeedEditorSheet : public QDialog {
    Q_OBJECT

public:
    explicit SingleFeedEditorSheet(AppState& state, std::optional<CastwardenKit::TrackedApp> existingApp,
                                   QWidget* parent = nullptr);

private:
    AppState& m_state;
    std::optional<CastwardenKit::TrackedApp> m_existingApp;
};

} // namespace Castwarden
