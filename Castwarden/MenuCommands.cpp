// The menus. Linux has no application menu: "Check for Updates…" sits in Help, and Quit in File.
#include "Castwarden/MenuCommands.h"

#include "Castwarden/AppState.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>
#include <optional>

namespace Castwarden {

namespace {

// Commands in menu order; none stands for a divider.
void fill(QMenu* menu, CommandTable& commands, std::initializer_list<std::optional<Command>> entries) {
    // Each present entry adds the QAction that the command table returns for that command; an
    // empty entry adds a separator instead.
    for (const std::optional<Command>& entry : entries) {
        if (entry)
            menu->addAction(commands.action(*entry));
        else
            menu->addSeparator();
    }
}

} // namespace

// The object is parented to the window, so Qt deletes it with the window; the command table is
// borrowed from the state, which must outlive it.
MenuCommands::MenuCommands(AppState& state, QMainWindow& window, HelpPages helpPages)
    : QObject(&window), m_commands(state.commands()) {
    m_commands.setHelpPages(std::move(helpPages));
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // Naming std::nullopt lets the entry lists below read as commands and dividers, since each
    // entry is an optional Command.
    constexpr std::nullopt_t divider = std::nullopt;

    // The ampersand makes Alt+F the menu's mnemonic.
    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fill(m_fileMenu, m_commands,
         {Command::addFeed, Command::openLocal, Command::bulkPaste, Command::scan, divider,
          Command::agentSetup, Command::restoreFamous, divider, Command::quit});

    // The mnemonic is on the d (Alt+D), since F is taken by File.
    m_feedMenu = bar->addMenu(QStringLiteral("Fee&d"));
    m_feedMenu->setObjectName(QStringLiteral("feedMenu"));
    fill(m_feedMenu, m_commands,
         {Command::previewMode, Command::dashboardMode, divider, Command::refresh, Command::refreshAll,
          Command::verifyLinks, divider, Command::copyBrief, Command::copyJSON, divider,
          Command::olderRelease, Command::newerRelease, divider, Command::findApp, Command::toggleInspector});

    m_helpMenu = bar->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    fill(m_helpMenu, m_commands,
         {Command::manual, Command::website, divider, Command::support, divider, Command::checkForUpdates});
}

// Maps the object name to a Command through the table; nullptr when no command has that name.
QAction* MenuCommands::action(const QString& objectName) const {
    const std::optional<Command> command = m_commands.command(objectName);
    return command ? m_commands.action(*command) : nullptr;
}

} // namespace Castwarden
