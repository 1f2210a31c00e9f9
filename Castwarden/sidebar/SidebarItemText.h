// What a sidebar item says to a screen reader: what the row shows, in words.
#pragma once

#include "Castwarden/sidebar/SidebarListModel.h"

#include <QString>

namespace Castwarden {

// An app row: its name, company, latest version and the state of its feed ("Not checked", "Loading",
// "Failed", or the health of a loaded feed); a section header: its title and count; the notice its text.
QString sidebarItemAccessibleText(const SidebarItem& item, const AppRowBadge& badge);

} // namespace Castwarden
