// The application object: the one AppState, the window, its menus and the start-up actions.
#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

namespace Castwarden {

class AppState;
class ContentView;
class MenuCommands;

class CastwardenApp final : public QObject {
    Q_OBJECT

public:
    // Nothing is created yet: the state (and the store read) comes with the first call of state().
    explicit CastwardenApp(QObject* parent = nullptr);
    ~CastwardenApp() override;

    // The run's one AppState, created on first use.
    AppState& state();
    // The main window, created on first use; show() it to start.
    ContentView& window();
    MenuCommands& menus();

    // A URL the desktop hands to the application (an argument or a forwarded link).
    void openURL(const QUrl& url);

private:
    void windowAppeared();

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<ContentView> m_window;
    MenuCommands* m_menus = nullptr;
};

} // namespace Castwarden
