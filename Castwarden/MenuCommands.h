// The menu bar: every command with its shortcut, title and enabled rule, each one AppState call.
#pragma once

#include "Castwarden/platform/HelpPages.h"

#include <QKeySequence>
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
    void bindState();
    void updateStates();
    QAction* add(QMenu* menu, const char* objectName, const QString& title,
                 const QKeySequence& shortcut = {});

    AppState& m_state;
    QMainWindow& m_window;
    HelpPages m_helpPages;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_feedMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_olderAction = nullptr;
    QAction* m_newerAction = nullptr;
    QAction* m_inspectorAction = nullptr;
};

} // namespace Castwarden
