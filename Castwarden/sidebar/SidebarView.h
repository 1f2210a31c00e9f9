// The sidebar of tracked apps: filter, search and the app list.
#pragma once

#include <QWidget>

namespace Castwarden {

class AppState;

class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};

} // namespace Castwarden
