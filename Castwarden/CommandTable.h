// Every command of the window as one QAction, shared by the menus, the toolbar and the buttons.
#pragma once

#include "Castwarden/platform/HelpPages.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QWidget;

namespace Castwarden {

class AppState;
namespace ui {
class DeferredUpdate;
}

enum class Command {
    addFeed,
    openLocal,
    bulkPaste,
    scan,
    agentSetup,
    restoreFamous,
    quit,
    previewMode,
    dashboardMode,
    refresh,
    refreshAll,
    verifyLinks,
    copyBrief,
    copyJSON,
    copyAllReports,
    olderRelease,
    newerRelease,
    findApp,
    toggleInspector,
    manual,
    website,
    support,
    checkForUpdates,
};
inline constexpr std::size_t commandCount = std::size_t(Command::checkForUpdates) + 1;

// One table per state, made on first use and owned by it. Titles and enabled states follow the state
// (once per turn of the event loop, whatever changed); a menu, a toolbar or a button only shows them.
class CommandTable final : public QObject {
    Q_OBJECT

public:
    static CommandTable& of(AppState& state);

    QAction* action(Command command) const { return m_actions[std::size_t(command)]; }
    // The command whose action has this object name ("refreshCommand"), as tests and the window find them.
    std::optional<Command> command(const QString& objectName) const;
    // The Help pages' addresses and the support item's title.
    void setHelpPages(HelpPages pages);
    const HelpPages& helpPages() const { return m_helpPages; }

    // Shortcuts of every command work in `window`, also while its menu bar is hidden by the desktop.
    void attach(QWidget& window);
    // A button that does what the command does: a click triggers it, its enabled state follows the
    // command's, and its help text ends with the command's shortcut.
    void bind(QAbstractButton* button, Command command, const QString& help = {});
    // "Help text (Ctrl+Shift+S)" from the action's own shortcut; the help alone without one.
    static QString withShortcut(const QString& help, const QAction* action);

    // Where the Open command asks for a draft file.
    using FileChooser = std::function<std::optional<QUrl>(QWidget* parent)>;

private:
    explicit CommandTable(AppState& state);
    QAction* make(Command command, const char* objectName, const QString& title, const QString& shortcut,
                  std::function<void()> perform);
    void scheduleUpdate();
    void updateStates();
    void copyReport(bool all, bool asJSON);

    AppState& m_state;
    HelpPages m_helpPages;
    std::array<QAction*, commandCount> m_actions{};
    FileChooser m_chooseFile;
    ui::DeferredUpdate* m_updates = nullptr;
};

} // namespace Castwarden
