// The menu bar: the command table's actions in the File, Feed and Help menus.
#pragma once

#include "Castwarden/state/CommandTable.h"
#include "Castwarden/platform/HelpPages.h"

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;

namespace Castwarden {

class AppState;

class MenuCommands final : public QObject {
    Q_OBJECT

public:
    MenuCommands(AppState& state, QMainWindow& window, HelpPages helpPages);

    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* feedMenu() const { return m_feedMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    // Finds a command by its object name (as tests and the window refer to it).
    QAction* action(const QString& objectName) const;

private:
    CommandTable& m_commands;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_feedMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
};

} // namespace Castwarden
