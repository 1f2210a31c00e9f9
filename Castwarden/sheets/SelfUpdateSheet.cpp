// The check of the application's own update feed.
#include "Castwarden/sheets/SelfUpdateSheet.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

SelfUpdateSheet::SelfUpdateSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelfUpdateSheet"));
}

} // namespace Castwarden
