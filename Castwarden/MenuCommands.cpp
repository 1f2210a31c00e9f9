// The menu commands. Linux has no application menu: "Check for Updates…" sits in Help, and Quit in File.
#include "Castwarden/MenuCommands.h"

#include "Castwarden/AppState.h"
#include "Castwarden/platform/Workspace.h"
#include "Castwarden/ui/Widgets.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace Castwarden {

MenuCommands::MenuCommands(AppState& state, QMainWindow& window, HelpPages helpPages)
    : QObject(&window), m_state(state), m_window(window), m_helpPages(std::move(helpPages)) {
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    connect(add(m_fileMenu, "addFeedCommand", QStringLiteral("Add Sparkle Feed\u2026"),
                QKeySequence(QStringLiteral("Ctrl+N"))),
            &QAction::triggered, this, [this] { m_state.setShowingAddSheet(true); });
    connect(add(m_fileMenu, "openLocalCommand", QStringLiteral("Open Local Appcast File\u2026"),
                QKeySequence(QStringLiteral("Ctrl+O"))),
            &QAction::triggered, this, [this] { m_state.openLocalAppcastPanel(); });
    connect(add(m_fileMenu, "bulkPasteCommand", QStringLiteral("Bulk Paste Feed URLs\u2026"),
                QKeySequence(QStringLiteral("Shift+Ctrl+V"))),
            &QAction::triggered, this, [this] { m_state.setShowingBulkImportSheet(true); });
    connect(add(m_fileMenu, "scanCommand", QStringLiteral("Scan /Applications Folder\u2026"),
                QKeySequence(QStringLiteral("Shift+Ctrl+S"))),
            &QAction::triggered, this, [this] { m_state.setShowingScannerSheet(true); });
    m_fileMenu->addSeparator();
    connect(add(m_fileMenu, "agentSetupCommand", QStringLiteral("AI Agents, CLI & MCP Setup\u2026"),
                QKeySequence(QStringLiteral("Ctrl+,"))),
            &QAction::triggered, this, [this] { m_state.setShowingAgentSheet(true); });
    connect(add(m_fileMenu, "restoreFamousCommand", QStringLiteral("Restore Default Famous Feeds")),
            &QAction::triggered, this, [this] { m_state.restoreFamousDefaults(); });
    m_fileMenu->addSeparator();
    connect(add(m_fileMenu, "quitCommand", QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q"))),
            &QAction::triggered, qApp, &QApplication::closeAllWindows);

    m_feedMenu = bar->addMenu(QStringLiteral("Fee&d"));
    m_feedMenu->setObjectName(QStringLiteral("feedMenu"));
    connect(add(m_feedMenu, "previewModeCommand", QStringLiteral("Sparkle Preview View"),
                QKeySequence(QStringLiteral("Ctrl+1"))),
            &QAction::triggered, this, [this] {
                if (m_state.workspaceMode() != WorkspaceMode::preview)
                    m_state.setWorkspaceMode(WorkspaceMode::preview);
            });
    connect(add(m_feedMenu, "dashboardModeCommand", QStringLiteral("All Apps Dashboard View"),
                QKeySequence(QStringLiteral("Ctrl+2"))),
            &QAction::triggered, this, [this] {
                if (m_state.workspaceMode() != WorkspaceMode::dashboard)
                    m_state.setWorkspaceMode(WorkspaceMode::dashboard);
            });
    m_feedMenu->addSeparator();
    connect(add(m_feedMenu, "refreshCommand", QStringLiteral("Refresh Current Feed"),
                QKeySequence(QStringLiteral("Ctrl+R"))),
            &QAction::triggered, this, [this] { m_state.refreshSelected(); });
    connect(add(m_feedMenu, "refreshAllCommand", QStringLiteral("Refresh All Visible Feeds"),
                QKeySequence(QStringLiteral("Shift+Ctrl+R"))),
            &QAction::triggered, this, [this] { m_state.refreshAllVisible(); });
    connect(add(m_feedMenu, "verifyLinksCommand", QStringLiteral("Verify Live Links & File Size"),
                QKeySequence(QStringLiteral("Shift+Ctrl+L"))),
            &QAction::triggered, this, [this] { m_state.verifyCurrentReleaseLinks(); });
    m_feedMenu->addSeparator();
    connect(add(m_feedMenu, "copyBriefCommand", QStringLiteral("Copy Diagnostic Brief for AI Agent"),
                QKeySequence(QStringLiteral("Shift+Ctrl+C"))),
            &QAction::triggered, this, [this] { m_state.copyCurrentForAI(false); });
    connect(add(m_feedMenu, "copyJSONCommand", QStringLiteral("Copy Structured JSON Audit for AI Agent"),
                QKeySequence(QStringLiteral("Shift+Ctrl+J"))),
            &QAction::triggered, this, [this] { m_state.copyCurrentForAI(true); });
    m_feedMenu->addSeparator();
    m_olderAction = add(m_feedMenu, "olderReleaseCommand", QStringLiteral("Older Release"),
                        QKeySequence(QStringLiteral("Ctrl+[")));
    connect(m_olderAction, &QAction::triggered, this, [this] { m_state.goOlder(); });
    m_newerAction = add(m_feedMenu, "newerReleaseCommand", QStringLiteral("Newer Release"),
                        QKeySequence(QStringLiteral("Ctrl+]")));
    connect(m_newerAction, &QAction::triggered, this, [this] { m_state.goNewer(); });
    m_feedMenu->addSeparator();
    connect(add(m_feedMenu, "findAppCommand", QStringLiteral("Find / Jump to App"),
                QKeySequence(QStringLiteral("Ctrl+F"))),
            &QAction::triggered, this,
            [this] { m_state.setFocusSearchTrigger(m_state.focusSearchTrigger() + 1); });
    m_inspectorAction =
        add(m_feedMenu, "toggleInspectorCommand", QString(), QKeySequence(QStringLiteral("Alt+Ctrl+I")));
    connect(m_inspectorAction, &QAction::triggered, this,
            [this] { m_state.setShowInspector(!m_state.showInspector()); });

    m_helpMenu = bar->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    auto openPage = [](const QString& address) {
        if (const std::optional<QUrl> url = HelpPages::url(address))
            Workspace::openHelpPage(*url);
    };
    connect(add(m_helpMenu, "manualCommand", QStringLiteral("Castwarden Manual"),
                QKeySequence(QStringLiteral("Ctrl+?"))),
            &QAction::triggered, this, [this, openPage] { openPage(m_helpPages.manualAddress); });
    connect(add(m_helpMenu, "websiteCommand", QStringLiteral("Castwarden Website")), &QAction::triggered,
            this, [this, openPage] { openPage(m_helpPages.websiteAddress); });
    m_helpMenu->addSeparator();
    connect(add(m_helpMenu, "supportCommand", m_helpPages.supportTitle), &QAction::triggered, this,
            [this, openPage] { openPage(m_helpPages.supportAddress); });
    m_helpMenu->addSeparator();
    connect(add(m_helpMenu, "checkForUpdatesCommand", QStringLiteral("Check for Updates\u2026")),
            &QAction::triggered, this, [this] { m_state.setShowingUpdateSheet(true); });

    bindState();
}

QAction* MenuCommands::add(QMenu* menu, const char* objectName, const QString& title,
                           const QKeySequence& shortcut) {
    QAction* action = menu->addAction(ui::escapeMnemonic(title));
    action->setObjectName(QString::fromLatin1(objectName));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Shortcuts also work while the menu bar is hidden by the desktop.
    m_window.addAction(action);
    return action;
}

QAction* MenuCommands::action(const QString& objectName) const {
    return m_window.findChild<QAction*>(objectName);
}

void MenuCommands::bindState() {
    for (auto signal :
         {&AppState::showInspectorChanged, &AppState::selectedAppIDChanged, &AppState::feedsByAppIDChanged,
          &AppState::selectedReleaseIndexByAppIDChanged, &AppState::appsChanged})
        connect(&m_state, signal, this, &MenuCommands::updateStates);
    updateStates();
}

void MenuCommands::updateStates() {
    m_inspectorAction->setText(m_state.showInspector() ? QStringLiteral("Hide Inspector")
                                                       : QStringLiteral("Show Inspector"));
    m_olderAction->setEnabled(m_state.canGoOlder());
    m_newerAction->setEnabled(m_state.currentReleaseIndex() >= 1);
}

} // namespace Castwarden
