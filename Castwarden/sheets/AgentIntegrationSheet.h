// AI agents, the command-line tool and MCP set-up.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <optional>

namespace Castwarden {

class AppState;

class AgentIntegrationSheet : public QDialog {
    Q_OBJECT

public:
    explicit AgentIntegrationSheet(AppState& state, std::optional<QString> demoBinaryPathOverride,
                                   QWidget* parent = nullptr);

private:
    AppState& m_state;
    std::optional<QString> m_demoBinaryPathOverride;
};

} // namespace Castwarden
