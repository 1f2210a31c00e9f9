// The command table: the actions, their titles and shortcuts, and the buttons bound to them.
#include "Castwarden/state/CommandTable.h"

#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/Widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QList>
#include <QWidget>

namespace Castwarden {

// Every Command gets its action here or in makeRowCommands before anything else can run. action(),
// attach, bind and updateStates index m_actions directly, so a command left out would leave a null
// pointer there. The object names given here are what command() later matches.
CommandTable::CommandTable(HelpPages helpPages, QObject* parent)
    : QObject(parent), m_helpPages(std::move(helpPages)) {
    make(Command::addFeed, "addFeedCommand", QStringLiteral("Add Sparkle Feed\u2026"),
         QStringLiteral("Ctrl+N"), QKeySequence::New);
    make(Command::openLocal, "openLocalCommand", QStringLiteral("Open Local Appcast File\u2026"),
         QStringLiteral("Ctrl+O"), QKeySequence::Open);
    make(Command::bulkPaste, "bulkPasteCommand", QStringLiteral("Bulk Paste Feed URLs\u2026"),
         QStringLiteral("Shift+Ctrl+V"));
    make(Command::scan, "scanCommand", QStringLiteral("Scan /Applications Folder\u2026"),
         QStringLiteral("Shift+Ctrl+S"));
    make(Command::agentSetup, "agentSetupCommand", QStringLiteral("AI Agents, CLI & MCP Setup\u2026"),
         QStringLiteral("Ctrl+,"));
    make(Command::restoreFamous, "restoreFamousCommand", QStringLiteral("Restore Default Famous Feeds"), {});
    make(Command::quit, "quitCommand", QStringLiteral("Quit"), QStringLiteral("Ctrl+Q"), QKeySequence::Quit);

    make(Command::previewMode, "previewModeCommand", QStringLiteral("Sparkle Preview View"),
         QStringLiteral("Ctrl+1"));
    make(Command::dashboardMode, "dashboardModeCommand", QStringLiteral("All Apps Dashboard View"),
         QStringLiteral("Ctrl+2"));
    make(Command::refresh, "refreshCommand", QStringLiteral("Refresh Current Feed"),
         QStringLiteral("Ctrl+R"));
    make(Command::refreshAll, "refreshAllCommand", QStringLiteral("Refresh All Visible Feeds"),
         QStringLiteral("Shift+Ctrl+R"));
    make(Command::verifyLinks, "verifyLinksCommand", QStringLiteral("Verify Live Links & File Size"),
         QStringLiteral("Shift+Ctrl+L"));
    make(Command::verifyEdDSA, "verifyEdDSACommand", QStringLiteral("Verify EdDSA Cryptographically"), {});
    make(Command::copyBrief, "copyBriefCommand", QStringLiteral("Copy Diagnostic Brief for AI Agent"),
         QStringLiteral("Shift+Ctrl+C"));
    make(Command::copyJSON, "copyJSONCommand", QStringLiteral("Copy Structured JSON Audit for AI Agent"),
         QStringLiteral("Shift+Ctrl+J"));
    make(Command::copyAllReports, "copyAllReportsCommand",
         QStringLiteral("Copy All Loaded Apps Audit (JSON)"), {});
    make(Command::olderRelease, "olderReleaseCommand", QStringLiteral("Older Release"),
         QStringLiteral("Ctrl+["));
    make(Command::newerRelease, "newerReleaseCommand", QStringLiteral("Newer Release"),
         QStringLiteral("Ctrl+]"));
    make(Command::findApp, "findAppCommand", QStringLiteral("Find / Jump to App"), QStringLiteral("Ctrl+F"));
    // The inspector toggle is made with an empty title. Only the icon text and tooltip set below
    // name it, unless a title rule is set for it later.
    make(Command::toggleInspector, "toggleInspectorCommand", QString(), QStringLiteral("Alt+Ctrl+I"));
    make(Command::manual, "manualCommand", QStringLiteral("Castwarden Manual"), QStringLiteral("Ctrl+?"),
         QKeySequence::HelpContents);
    make(Command::website, "websiteCommand", QStringLiteral("Castwarden Website"), {});
    // This title comes from the help pages rather than a literal, so setHelpPages has to reset
    // this action's text whenever the pages change.
    make(Command::support, "supportCommand", m_helpPages.supportTitle, {});
    make(Command::checkForUpdates, "checkForUpdatesCommand", QStringLiteral("Check for Updates\u2026"), {});
    // The row commands are made last and start disabled; setRowApp is what enables them.
    makeRowCommands();

    // The toolbar's shorter labels and help texts; the menus show the titles.
    action(Command::scan)->setIconText(QStringLiteral("Scan /Applications"));
    // withShortcut reads the key that make has just set. These tooltips must therefore be built
    // after the make calls; for scan the result is the help text followed by Shift+Ctrl+S in the
    // platform's native notation.
    action(Command::scan)
        ->setToolTip(withShortcut(QStringLiteral("Scan /Applications folder for Sparkle feeds by company"),
                                  action(Command::scan)));
    action(Command::openLocal)->setIconText(QStringLiteral("Open Draft"));
    action(Command::openLocal)
        ->setToolTip(withShortcut(QStringLiteral("Open a local appcast.xml draft with live hot-reload"),
                                  action(Command::openLocal)));
    action(Command::refresh)->setIconText(QStringLiteral("Refresh"));
    action(Command::refresh)
        ->setToolTip(withShortcut(QStringLiteral("Refresh current Sparkle feed"), action(Command::refresh)));
    action(Command::toggleInspector)->setIconText(QStringLiteral("Inspector"));
    action(Command::toggleInspector)
        ->setToolTip(
            withShortcut(QStringLiteral("Toggle Developer Inspector"), action(Command::toggleInspector)));

    // The DeferredUpdate callback ignores its change bits and reruns every title and enabled rule.
    // That is why scheduleUpdate needs no argument.
    m_updates = new UI::DeferredUpdate(this, [this](unsigned) { updateStates(); });
}

QAction* CommandTable::make(Command command, const char* objectName, const QString& title,
                            const QString& shortcut, std::optional<QKeySequence::StandardKey> standardKey) {
    // Titles go through UI::escapeMnemonic here and in every later setText, so a title produced by
    // a rule is treated exactly like the first title.
    auto* created = new QAction(UI::escapeMnemonic(title), this);
    created->setObjectName(QString::fromLatin1(objectName));
    // The key the command is known by comes first (tooltips name it); the desktop's standard keys for
    // the same command (F1 for the manual, say) work beside it.
    QList<QKeySequence> keys;
    // Take the manual as an example: Ctrl+? goes first, then each HelpContents binding not already
    // in the list. QAction::shortcut() returns that first key, which is the one withShortcut
    // shows.
    if (!shortcut.isEmpty())
        keys.append(QKeySequence(shortcut));
    if (standardKey)
        for (const QKeySequence& standard : QKeySequence::keyBindings(*standardKey))
            if (!keys.contains(standard))
                keys.append(standard);
    created->setShortcuts(keys);
    // The connection captures the index, not the function, so setEffect can install or replace the
    // effect at any time after the action exists. A trigger that comes before any effect is set
    // does nothing.
    const std::size_t index = std::size_t(command);
    connect(created, &QAction::triggered, this, [this, index] {
        if (m_effects[index])
            m_effects[index]();
    });
    m_actions[index] = created;
    return created;
}

void CommandTable::makeRowCommands() {
    make(Command::refreshApp, "refreshAppCommand", QStringLiteral("Refresh Feed"), {});
    make(Command::editApp, "editAppCommand", QStringLiteral("Edit App\u2026"), {});
    make(Command::moveApp, "moveAppCommand", QStringLiteral("Move to Famous Feeds"), {});
    make(Command::copyFeedURL, "copyFeedURLCommand", QStringLiteral("Copy Feed URL"), {});
    make(Command::openFeedURL, "openFeedURLCommand", QStringLiteral("Open Feed URL in Browser"), {});
    make(Command::removeApp, "removeAppCommand", QStringLiteral("Remove"), {});
    // Nothing to act on until a row's menu opens.
    for (const Command command : rowCommands)
        action(command)->setEnabled(false);
}

// This replaces any earlier effect for the command; an empty function turns the trigger into a
// no-op.
void CommandTable::setEffect(Command command, std::function<void()> perform) {
    m_effects[std::size_t(command)] = std::move(perform);
}

// The app is read when the command is triggered, not when the effect is set. It is the copy stored
// by the most recent setRowApp, and until one has been stored the command does nothing.
void CommandTable::setRowEffect(Command command, RowEffect perform) {
    // Each runs on the row's app as it was when its menu opened.
    setEffect(command, [this, perform = std::move(perform)] {
        if (m_rowApp)
            perform(*m_rowApp, m_rowSection);
    });
}

// The rule runs once at once, so the action is right before the first deferred update. The rule is
// then kept and runs again on every updateStates.
void CommandTable::setEnabledRule(Command command, std::function<bool()> rule) {
    action(command)->setEnabled(rule());
    m_enabledRules[std::size_t(command)] = std::move(rule);
}

// This works like setEnabledRule: the rule's title is applied now and worked out again on each
// update.
void CommandTable::setTitleRule(Command command, std::function<QString()> rule) {
    action(command)->setText(UI::escapeMnemonic(rule()));
    m_titleRules[std::size_t(command)] = std::move(rule);
}

// Every rule of every command runs, whatever changed. An action without rules keeps whatever text
// or enabled state was last set on it directly.
void CommandTable::updateStates() {
    for (std::size_t index = 0; index < commandCount; ++index) {
        if (m_titleRules[index])
            m_actions[index]->setText(UI::escapeMnemonic(m_titleRules[index]()));
        if (m_enabledRules[index])
            m_actions[index]->setEnabled(m_enabledRules[index]());
    }
}

// This is a linear search over all the actions. An unknown name gives nullopt rather than a
// default command.
std::optional<Command> CommandTable::command(const QString& objectName) const {
    for (std::size_t index = 0; index < commandCount; ++index)
        if (m_actions[index]->objectName() == objectName)
            return Command(index);
    return std::nullopt;
}

// Only the support action's text comes from the pages inside this class, so only that one is reset
// here.
void CommandTable::setHelpPages(HelpPages pages) {
    m_helpPages = std::move(pages);
    action(Command::support)->setText(UI::escapeMnemonic(m_helpPages.supportTitle));
}

void CommandTable::attach(QWidget& window) {
    for (QAction* each : m_actions)
        window.addAction(each);
}

// Take refresh as an example: the result is "Refresh current Sparkle feed" followed by its Ctrl+R
// key in native text. An action with no key returns the help text unchanged.
QString CommandTable::withShortcut(const QString& help, const QAction* action) {
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty())
        return help;
    return help + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

// The entry has no shortcut keys of its own, only the text that names them. Triggering it triggers
// the command's action, which runs the effect.
QAction* CommandTable::makeMenuEntry(Command command, const QString& title, QObject* parent) {
    QAction* bound = action(command);
    auto* entry = new QAction(UI::escapeMnemonic(withShortcut(title, bound)), parent);
    entry->setObjectName(bound->objectName() + QStringLiteral("Entry"));
    connect(entry, &QAction::triggered, bound, &QAction::trigger);
    // follow runs once now to copy the current enabled state, then again on each changed signal of
    // the command's action. With the entry as the connection context, the link ends when the entry
    // is destroyed.
    const auto follow = [entry, bound] { entry->setEnabled(bound->isEnabled()); };
    connect(bound, &QAction::changed, entry, follow);
    follow();
    return entry;
}

// This works like makeMenuEntry, but for a button: a click triggers the action, and the button is
// disabled whenever the action is. An empty help leaves the button's tooltip as it was.
void CommandTable::bind(QAbstractButton* button, Command command, const QString& help) {
    QAction* bound = action(command);
    connect(button, &QAbstractButton::clicked, bound, &QAction::trigger);
    const auto follow = [button, bound] { button->setEnabled(bound->isEnabled()); };
    connect(bound, &QAction::changed, button, follow);
    follow();
    if (!help.isEmpty())
        button->setToolTip(withShortcut(help, bound));
}

// This only marks that an update is due; the rules run later through the callback set up in the
// constructor.
void CommandTable::scheduleUpdate() {
    m_updates->mark();
}

// The app is stored by value, so a later change to the library does not change what the row
// commands act on. The Move title follows the app's own category, not the section: a famous app
// gets "Move to My Apps".
void CommandTable::setRowApp(const CastwardenKit::TrackedApp& app, CastwardenKit::FeedCategory section) {
    m_rowApp = app;
    m_rowSection = section;
    action(Command::moveApp)
        ->setText(app.category == CastwardenKit::FeedCategory::famous
                      ? QStringLiteral("Move to My Apps")
                      : QStringLiteral("Move to Famous Feeds"));
    for (const Command command : rowCommands)
        action(command)->setEnabled(true);
}

} // namespace Castwarden
