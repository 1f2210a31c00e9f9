// The all-apps health dashboard.
#pragma once

#include <QWidget>

namespace Castwarden {

class AppState;

class DashboardView : public QWidget {
    Q_OBJECT

public:
    explicit DashboardView(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};

} // namespace Castwarden
