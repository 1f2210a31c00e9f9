// The sidebar of tracked apps: filter, search and the app list.
#include "Castwarden/sidebar/SidebarView.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

SidebarView::SidebarView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("SidebarView"));
}

} // namespace Castwarden
