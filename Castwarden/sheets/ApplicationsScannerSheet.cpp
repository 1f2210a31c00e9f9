// The Applications scanner: installed Sparkle apps to import.
#include "Castwarden/sheets/ApplicationsScannerSheet.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

ApplicationsScannerSheet::ApplicationsScannerSheet(AppState& state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("ApplicationsScannerSheet"));
}

} // namespace Castwarden
