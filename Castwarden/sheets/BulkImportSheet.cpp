// The bulk-paste import of feed URLs.
#include "Castwarden/sheets/BulkImportSheet.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

BulkImportSheet::BulkImportSheet(AppState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("BulkImportSheet"));
}

} // namespace Castwarden
