// The all-apps health dashboard.
#include "Castwarden/dashboard/DashboardView.h"

#include "Castwarden/AppState.h"

namespace Castwarden {

DashboardView::DashboardView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("DashboardView"));
}

} // namespace Castwarden
