// AI agents, the command-line tool and MCP set-up.
#include "Castwarden/sheets/AgentIntegrationSheet.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

AgentIntegrationSheet::AgentIntegrationSheet(AppState& state, std::optional<QString> demoBinaryPathOverride,
                                             QWidget* parent)
    : QDialog(parent), m_state(state), m_demoBinaryPathOverride(std::move(demoBinaryPathOverride)) {
    setObjectName(QStringLiteral("AgentIntegrationSheet"));
}

} // namespace Castwarden
