// The command table: the actions, their titles and shortcuts, and the buttons bound to them.
#include "Castwarden/state/CommandTable.h"

#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/Widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

namespace Castwarden {

QAction* CommandTable::make(Command command, const char* objectName, const QString& title,
                            const QString& shortcut, std::function<void()> perform) {
    auto* created = new QAction(UI::escapeMnemonic(title), this);
    created->setObjectName(QString::fromLatin1(objectName));
    if (!shortcut.isEmpty())
        created->setShortcut(QKeySequence(shortcut));
    connect(created, &QAction::triggered, this, [perform = std::move(perform)] { perform(); });
    m_actions[std::size_t(command)] = created;
    return created;
}

std::optional<Command> CommandTable::command(const QString& objectName) const {
    for (std::size_t index = 0; index < commandCount; ++index)
        if (m_actions[index]->objectName() == objectName)
            return Command(index);
    return std::nullopt;
}

void CommandTable::setHelpPages(HelpPages pages) {
    m_helpPages = std::move(pages);
    action(Command::support)->setText(UI::escapeMnemonic(m_helpPages.supportTitle));
}

void CommandTable::attach(QWidget& window) {
    for (QAction* each : m_actions)
        window.addAction(each);
}

QString CommandTable::withShortcut(const QString& help, const QAction* action) {
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty())
        return help;
    return help + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

QAction* CommandTable::makeMenuEntry(Command command, const QString& title, QObject* parent) {
    QAction* bound = action(command);
    auto* entry = new QAction(UI::escapeMnemonic(withShortcut(title, bound)), parent);
    entry->setObjectName(bound->objectName() + QStringLiteral("Entry"));
    connect(entry, &QAction::triggered, bound, &QAction::trigger);
    const auto follow = [entry, bound] { entry->setEnabled(bound->isEnabled()); };
    connect(bound, &QAction::changed, entry, follow);
    follow();
    return entry;
}

void CommandTable::bind(QAbstractButton* button, Command command, const QString& help) {
    QAction* bound = action(command);
    connect(button, &QAbstractButton::clicked, bound, &QAction::trigger);
    const auto follow = [button, bound] { button->setEnabled(bound->isEnabled()); };
    connect(bound, &QAction::changed, button, follow);
    follow();
    if (!help.isEmpty())
        button->setToolTip(withShortcut(help, bound));
}

void CommandTable::scheduleUpdate() {
    m_updates->mark();
}

void CommandTable::setRowApp(const CastwardenKit::TrackedApp& app, CastwardenKit::FeedCategory section) {
    m_rowApp = app;
    m_rowSection = section;
    action(Command::moveApp)
        ->setText(app.category == CastwardenKit::FeedCategory::famous
                      ? QStringLiteral("Move to My Apps")
                      : QStringLiteral("Move to Famous Feeds"));
    for (const Command command : {Command::refreshApp, Command::editApp, Command::moveApp,
                                  Command::copyFeedURL, Command::openFeedURL, Command::removeApp})
        action(command)->setEnabled(true);
}

} // namespace Castwarden
