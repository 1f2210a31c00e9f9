// Every command of the window as one QAction, shared by the menus, the toolbar and the buttons.
#pragma once

#include "Castwarden/platform/HelpPages.h"
#include "CastwardenKit/TrackedApp.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QWidget;

namespace Castwarden {

namespace UI {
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
    verifyEdDSA,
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
    // The app row's menu: these act on the row's app (see setRowApp).
    refreshApp,
    editApp,
    moveApp,
    copyFeedURL,
    openFeedURL,
    removeApp,
};
inline constexpr std::size_t commandCount = std::size_t(Command::removeApp) + 1;
inline constexpr std::array rowCommands = {Command::refreshApp,  Command::editApp,     Command::moveApp,
                                           Command::copyFeedURL, Command::openFeedURL, Command::removeApp};

// Every command as one action: title, shortcut and the buttons and menu entries bound to it. What a
// command does and when it is enabled are not the table's: the coordinator hands each in as functions
// (AppStateCommands.cpp), so that the table needs nothing of the model. Titles and enabled states are worked
// out again once per turn of the event loop after scheduleUpdate, whatever changed; a menu, a toolbar
// or a button only shows them.
class CommandTable final : public QObject {
    Q_OBJECT

public:
    explicit CommandTable(HelpPages helpPages, QObject* parent = nullptr);

    QAction* action(Command command) const { return m_actions[std::size_t(command)]; }
    // The command whose action has this object name ("refreshCommand"), as tests and the window find them.
    std::optional<Command> command(const QString& objectName) const;
    // The Help pages' addresses and the support item's title.
    void setHelpPages(HelpPages pages);
    const HelpPages& helpPages() const { return m_helpPages; }

    // What triggering the command does.
    void setEffect(Command command, std::function<void()> perform);
    // What a row command does to the app whose row menu opened, and the section its row is listed in.
    using RowEffect =
        std::function<void(const CastwardenKit::TrackedApp& app, CastwardenKit::FeedCategory section)>;
    void setRowEffect(Command command, RowEffect perform);
    // When the command is enabled, and the title it shows; both are asked again at each update.
    void setEnabledRule(Command command, std::function<bool()> rule);
    void setTitleRule(Command command, std::function<QString()> rule);
    // Works the titles and enabled states out again at the end of this turn of the event loop.
    void scheduleUpdate();

    // Shortcuts of every command work in `window`, also while its menu bar is hidden by the desktop.
    void attach(QWidget& window);
    // A button that does what the command does: a click triggers it, its enabled state follows the
    // command's, and its help text ends with the command's shortcut.
    void bind(QAbstractButton* button, Command command, const QString& help = {});
    // "Help text (Ctrl+Shift+S)" from the action's own shortcut; the help alone without one.
    static QString withShortcut(const QString& help, const QAction* action);
    // An entry of another menu (the toolbar's) that does what the command does under a title of its
    // own, written with the command's shortcut as the help texts write it; the entry itself takes no
    // key, and its enabled state follows the command's.
    QAction* makeMenuEntry(Command command, const QString& title, QObject* parent);

    // The app whose row menu opens, as it is now, and the section its row is listed in: the row commands
    // act on this copy, whatever the list or the selection become meanwhile, and Move takes the app out
    // of that section. The move command's title follows the app's stored category.
    void setRowApp(const CastwardenKit::TrackedApp& app, CastwardenKit::FeedCategory section);

private:
    QAction* make(Command command, const char* objectName, const QString& title, const QString& shortcut,
                  std::optional<QKeySequence::StandardKey> standardKey = std::nullopt);
    void makeRowCommands();
    void updateStates();

    HelpPages m_helpPages;
    std::array<QAction*, commandCount> m_actions{};
    std::array<std::function<void()>, commandCount> m_effects{};
    std::array<std::function<bool()>, commandCount> m_enabledRules{};
    std::array<std::function<QString()>, commandCount> m_titleRules{};
    UI::DeferredUpdate* m_updates = nullptr;
    std::optional<CastwardenKit::TrackedApp> m_rowApp;
    CastwardenKit::FeedCategory m_rowSection = CastwardenKit::FeedCategory::myApps;
};

} // namespace Castwarden
