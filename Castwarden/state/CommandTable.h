// Every command of the window as one QAction, shared by the menus, the toolbar and the buttons.
#pragma once

#include "Castwarden/platform/HelpPages.h"
#include "CastwardenKit/TrackedApp.h"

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
    // An entry of another menu (the toolbar's) that does what the command does under a title of its
    // own, written with the command's shortcut as the help texts write it; the entry itself takes no
    // key, and its enabled state follows the command's.
    QAction* makeMenuEntry(Command command, const QString& title, QObject* parent);

    // The app whose row menu opens, as it is now, and the section its row is listed in: the row commands
    // act on this copy, whatever the list or the selection become meanwhile, and Move takes the app out
    // of that section. The move command's title follows the app's stored category.
    void setRowApp(const CastwardenKit::TrackedApp& app, CastwardenKit::FeedCategory section);

    // Where the Open command asks for a draft file.
    using FileChooser = std::function<std::optional<QUrl>(QWidget* parent)>;

private:
    explicit CommandTable(AppState& state);
    QAction* make(Command command, const char* objectName, const QString& title, const QString& shortcut,
                  std::function<void()> perform);
    void scheduleUpdate();
    void updateStates();
    void copyReport(bool all, bool asJSON);
    void makeRowCommands();
    // A release with an EdDSA signature, a key to check it with, and no check running.
    bool canVerifyEdDSA() const;

    AppState& m_state;
    HelpPages m_helpPages;
    std::array<QAction*, commandCount> m_actions{};
    FileChooser m_chooseFile;
    UI::DeferredUpdate* m_updates = nullptr;
    std::optional<CastwardenKit::TrackedApp> m_rowApp;
    CastwardenKit::FeedCategory m_rowSection = CastwardenKit::FeedCategory::myApps;
};

} // namespace Castwarden
