// The command table: each command's title, shortcut, effect and enabled rule, in one place.
#include "Castwarden/state/CommandTable.h"

#include "Castwarden/AppState.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/platform/FileDialogs.h"
#include "Castwarden/platform/Workspace.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/Widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Castwarden {

CommandTable& CommandTable::of(AppState& state) {
    if (auto* table = state.findChild<CommandTable*>(QString(), Qt::FindDirectChildrenOnly))
        return *table;
    return *new CommandTable(state);
}

CommandTable::CommandTable(AppState& state)
    : QObject(&state), m_state(state), m_helpPages(HelpPages::fromSettings()),
      m_chooseFile(&FileDialogs::chooseLocalAppcast) {
    WindowState& window = state.window();
    const auto present = [&window](SheetKind kind) {
        return [&window, kind] { window.presentSheet(PresentedSheet::of(kind)); };
    };
    const auto openPage = [this](QString HelpPages::*address) {
        return [this, address] {
            if (const std::optional<QUrl> url = HelpPages::url(m_helpPages.*address))
                Workspace::openHelpPage(*url);
        };
    };

    make(Command::addFeed, "addFeedCommand", QStringLiteral("Add Sparkle Feed\u2026"),
         QStringLiteral("Ctrl+N"), present(SheetKind::addFeed));
    make(Command::openLocal, "openLocalCommand", QStringLiteral("Open Local Appcast File\u2026"),
         QStringLiteral("Ctrl+O"), [this] {
             auto* parent = qobject_cast<QWidget*>(QApplication::activeWindow());
             if (const std::optional<QUrl> chosen = m_chooseFile(parent))
                 m_state.openLocalAppcastFile(*chosen);
         });
    make(Command::bulkPaste, "bulkPasteCommand", QStringLiteral("Bulk Paste Feed URLs\u2026"),
         QStringLiteral("Shift+Ctrl+V"), present(SheetKind::bulkImport));
    make(Command::scan, "scanCommand", QStringLiteral("Scan /Applications Folder\u2026"),
         QStringLiteral("Shift+Ctrl+S"), present(SheetKind::scanner));
    make(Command::agentSetup, "agentSetupCommand", QStringLiteral("AI Agents, CLI & MCP Setup\u2026"),
         QStringLiteral("Ctrl+,"), present(SheetKind::agent));
    make(Command::restoreFamous, "restoreFamousCommand", QStringLiteral("Restore Default Famous Feeds"), {},
         [this] { m_state.restoreFamousDefaults(); });
    make(Command::quit, "quitCommand", QStringLiteral("Quit"), QStringLiteral("Ctrl+Q"),
         [] { QApplication::closeAllWindows(); });

    make(Command::previewMode, "previewModeCommand", QStringLiteral("Sparkle Preview View"),
         QStringLiteral("Ctrl+1"), [&window] { window.setWorkspaceMode(WorkspaceMode::preview); });
    make(Command::dashboardMode, "dashboardModeCommand", QStringLiteral("All Apps Dashboard View"),
         QStringLiteral("Ctrl+2"), [&window] { window.setWorkspaceMode(WorkspaceMode::dashboard); });
    make(Command::refresh, "refreshCommand", QStringLiteral("Refresh Current Feed"), QStringLiteral("Ctrl+R"),
         [this] { m_state.refreshSelected(); });
    make(Command::refreshAll, "refreshAllCommand", QStringLiteral("Refresh All Visible Feeds"),
         QStringLiteral("Shift+Ctrl+R"), [this] { m_state.refreshAllVisible(); });
    make(Command::verifyLinks, "verifyLinksCommand", QStringLiteral("Verify Live Links & File Size"),
         QStringLiteral("Shift+Ctrl+L"), [this] {
             // One check at a time, also in the turn before the enabled state follows a check begun.
             if (!m_state.library().isVerifyingLinks())
                 m_state.verifyCurrentReleaseLinks();
         });
    make(Command::verifyEdDSA, "verifyEdDSACommand", QStringLiteral("Verify EdDSA Cryptographically"), {},
         [this] {
             if (canVerifyEdDSA())
                 m_state.verifyCurrentReleaseEdDSA(m_state.selection().eddsaVerificationKey());
         });
    make(Command::copyBrief, "copyBriefCommand", QStringLiteral("Copy Diagnostic Brief for AI Agent"),
         QStringLiteral("Shift+Ctrl+C"), [this] { copyReport(false, false); });
    make(Command::copyJSON, "copyJSONCommand", QStringLiteral("Copy Structured JSON Audit for AI Agent"),
         QStringLiteral("Shift+Ctrl+J"), [this] { copyReport(false, true); });
    make(Command::copyAllReports, "copyAllReportsCommand",
         QStringLiteral("Copy All Loaded Apps Audit (JSON)"), {}, [this] { copyReport(true, true); });
    make(Command::olderRelease, "olderReleaseCommand", QStringLiteral("Older Release"),
         QStringLiteral("Ctrl+["), [this] { m_state.goOlder(); });
    make(Command::newerRelease, "newerReleaseCommand", QStringLiteral("Newer Release"),
         QStringLiteral("Ctrl+]"), [this] { m_state.goNewer(); });
    make(Command::findApp, "findAppCommand", QStringLiteral("Find / Jump to App"), QStringLiteral("Ctrl+F"),
         [&window] { window.requestSearchFocus(); });
    make(Command::toggleInspector, "toggleInspectorCommand", QString(), QStringLiteral("Alt+Ctrl+I"),
         [&window] { window.setShowInspector(!window.showInspector()); });
    make(Command::manual, "manualCommand", QStringLiteral("Castwarden Manual"), QStringLiteral("Ctrl+?"),
         openPage(&HelpPages::manualAddress));
    make(Command::website, "websiteCommand", QStringLiteral("Castwarden Website"), {},
         openPage(&HelpPages::websiteAddress));
    make(Command::support, "supportCommand", m_helpPages.supportTitle, {},
         openPage(&HelpPages::supportAddress));
    make(Command::checkForUpdates, "checkForUpdatesCommand", QStringLiteral("Check for Updates\u2026"), {},
         present(SheetKind::selfUpdate));
    makeRowCommands();

    // The toolbar's shorter labels and help texts; the menus show the titles.
    action(Command::scan)->setIconText(QStringLiteral("Scan /Applications"));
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

    m_updates = new UI::DeferredUpdate(this, [this](unsigned) { updateStates(); });
    connect(&window, &WindowState::showInspectorChanged, this, &CommandTable::scheduleUpdate);
    connect(&window, &WindowState::selectionChanged, this, &CommandTable::scheduleUpdate);
    // Only the selected app's feed and shown release decide the release commands.
    const auto aboutTheSelectedApp = [this](const std::vector<CastwardenKit::UUID>& appIDs) {
        const std::optional<CastwardenKit::UUID>& selected = m_state.selectedAppID();
        if (selected && std::find(appIDs.begin(), appIDs.end(), *selected) != appIDs.end())
            scheduleUpdate();
    };
    connect(&window, &WindowState::releaseIndexesChanged, this, aboutTheSelectedApp);
    connect(&window, &WindowState::eddsaKeyOverrideChanged, this, &CommandTable::scheduleUpdate);
    connect(&state.library(), &LibrarySession::feedStatesChanged, this, aboutTheSelectedApp);
    connect(&state.library(), &LibrarySession::appsChanged, this, &CommandTable::scheduleUpdate);
    connect(&state.library(), &LibrarySession::verificationsChanged, this, &CommandTable::scheduleUpdate);
    updateStates();
}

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

void CommandTable::updateStates() {
    QAction* inspector = action(Command::toggleInspector);
    inspector->setText(m_state.window().showInspector() ? QStringLiteral("Hide Inspector")
                                                        : QStringLiteral("Show Inspector"));
    action(Command::olderRelease)->setEnabled(m_state.canGoOlder());
    action(Command::newerRelease)->setEnabled(m_state.canGoNewer());
    // One check at a time: a second one would race the first for the same card.
    action(Command::verifyLinks)->setEnabled(!m_state.library().isVerifyingLinks());
    action(Command::verifyEdDSA)->setEnabled(canVerifyEdDSA());
}

bool CommandTable::canVerifyEdDSA() const {
    const CastwardenKit::SparkleRelease* release = m_state.currentRelease();
    const bool hasSignature = release && release->enclosure && release->enclosure->edSignature;
    return hasSignature && !m_state.library().isVerifyingEdDSA() &&
           !m_state.selection().eddsaVerificationKey().trimmed().isEmpty();
}

void CommandTable::makeRowCommands() {
    using CastwardenKit::FeedCategory;
    // Each runs on the row's app as it was when its menu opened.
    const auto onRowApp = [this](auto perform) {
        return [this, perform] {
            if (m_rowApp)
                perform(*m_rowApp);
        };
    };
    make(Command::refreshApp, "refreshAppCommand", QStringLiteral("Refresh Feed"), {},
         onRowApp([this](const TrackedApp& app) { m_state.loadFeed(app.id, true); }));
    make(Command::editApp, "editAppCommand", QStringLiteral("Edit App\u2026"), {},
         onRowApp(
             [this](const TrackedApp& app) { m_state.window().presentSheet(PresentedSheet::edit(app)); }));
    make(Command::moveApp, "moveAppCommand", QStringLiteral("Move to Famous Feeds"), {},
         onRowApp([this](const TrackedApp& app) {
             m_state.moveApp(app, m_rowSection == FeedCategory::myApps ? FeedCategory::famous
                                                                       : FeedCategory::myApps);
         }));
    make(Command::copyFeedURL, "copyFeedURLCommand", QStringLiteral("Copy Feed URL"), {},
         onRowApp([](const TrackedApp& app) { Clipboard::setPlainText(toQString(app.feedURL)); }));
    make(Command::openFeedURL, "openFeedURLCommand", QStringLiteral("Open Feed URL in Browser"), {},
         onRowApp([this](const TrackedApp& app) {
             // Text that forms no URL opens nothing and says nothing; a URL of a kind we never hand to
             // another program (a local draft's file URL, say) is refused with the banner.
             const QUrl url(toQString(app.feedURL), QUrl::StrictMode);
             if (!url.isValid() || url.isEmpty())
                 return;
             Workspace::openURL(url, Workspace::LinkSource::application,
                                [this](const QString& text) { m_state.showTemporaryBanner(text); });
         }));
    make(Command::removeApp, "removeAppCommand", QStringLiteral("Remove"), {},
         onRowApp([this](const TrackedApp& app) { m_state.deleteApp(app); }));
    for (const Command command : {Command::refreshApp, Command::editApp, Command::moveApp,
                                  Command::copyFeedURL, Command::openFeedURL, Command::removeApp})
        action(command)->setEnabled(false);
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

void CommandTable::copyReport(bool all, bool asJSON) {
    const AppState::Report report = all ? m_state.allAppsReportForAI() : m_state.currentReportForAI(asJSON);
    if (report.text)
        Clipboard::setPlainText(*report.text);
    m_state.showTemporaryBanner(report.banner);
}

} // namespace Castwarden
