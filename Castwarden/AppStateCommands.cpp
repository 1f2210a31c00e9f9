// The window's commands over AppState: each command's effect and enabled rule, in one place.
#include "Castwarden/AppState.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/platform/FileDialogs.h"
#include "Castwarden/platform/HelpPages.h"
#include "Castwarden/platform/Workspace.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/state/TextConversion.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Castwarden {

namespace {

void copyReport(AppState& state, bool all, bool asJSON) {
    // The all-apps report is always JSON, so asJSON only matters for the shown release.
    const AppState::Report report = all ? state.allAppsReportForAI() : state.currentReportForAI(asJSON);
    // The clipboard is changed only when there is text. The banner shows in both cases, carrying
    // the reason when there is none.
    if (report.text)
        Clipboard::setPlainText(*report.text);
    state.showTemporaryBanner(report.banner);
}

// A release with an EdDSA signature, a key to check it with, and no check running.
bool canVerifyEdDSA(const AppState& state) {
    const CastwardenKit::SparkleRelease* release = state.currentRelease();
    const bool hasSignature = release && release->enclosure && release->enclosure->edSignature;
    // The key is the selection's verification key after trimming. For example, a key of "  "
    // counts as none and disables the command.
    return hasSignature && !state.library().isVerifyingEdDSA() &&
           !state.selection().eddsaVerificationKey().trimmed().isEmpty();
}

void wireRowCommands(CommandTable& table, AppState& state) {
    using CastwardenKit::FeedCategory;
    table.setRowEffect(Command::refreshApp,
                       [&state](const TrackedApp& app, FeedCategory) { state.loadFeed(app.id, true); });
    table.setRowEffect(Command::editApp, [&state](const TrackedApp& app, FeedCategory) {
        state.window().presentSheet(PresentedSheet::edit(app));
    });
    // The section passed in is the row's category, and the app moves to the other one. From My
    // Apps it goes to Famous, and from any other section it goes to My Apps.
    table.setRowEffect(Command::moveApp, [&state](const TrackedApp& app, FeedCategory section) {
        state.moveApp(app, section == FeedCategory::myApps ? FeedCategory::famous : FeedCategory::myApps);
    });
    table.setRowEffect(Command::copyFeedURL, [](const TrackedApp& app, FeedCategory) {
        Clipboard::setPlainText(toQString(app.feedURL));
    });
    table.setRowEffect(Command::openFeedURL, [&state](const TrackedApp& app, FeedCategory) {
        // Text that forms no URL opens nothing and says nothing; a URL of a kind we never hand to
        // another program (a local draft's file URL, say) is refused with the banner.
        const QUrl url(toQString(app.feedURL), QUrl::StrictMode);
        // A feed URL such as "not a url" fails strict parsing and is dropped without a banner. Any
        // refusal for a valid URL comes back through the callback.
        if (!url.isValid() || url.isEmpty())
            return;
        Workspace::openURL(url, Workspace::LinkSource::application,
                           [&state](const QString& text) { state.showTemporaryBanner(text); });
    });
    table.setRowEffect(Command::removeApp,
                       [&state](const TrackedApp& app, FeedCategory) { state.deleteApp(app); });
}

} // namespace

CommandTable& AppState::commands() {
    // The table is made and wired on the first call only. It is a child of this object, so Qt
    // deletes it with AppState.
    if (!m_commands) {
        m_commands = new CommandTable(HelpPages::fromSettings(), this);
        wireCommands(*m_commands);
    }
    return *m_commands;
}

// Hands the table every command's effect and enabled rule, and has it work its states out again
// whenever what they follow changes.
void AppState::wireCommands(CommandTable& table) {
    AppState& state = *this;
    WindowState& window = state.window();
    // Returns a fresh effect for each sheet kind, so every command presents its own sheet.
    const auto present = [&window](SheetKind kind) {
        return [&window, kind] { window.presentSheet(PresentedSheet::of(kind)); };
    };
    // The pointer to a member picks which address in the table's help pages to open. When
    // HelpPages::url yields nothing, the command opens nothing.
    const auto openPage = [&table](QString HelpPages::*address) {
        return [&table, address] {
            if (const std::optional<QUrl> url = HelpPages::url(table.helpPages().*address))
                Workspace::openHelpPage(*url);
        };
    };

    table.setEffect(Command::addFeed, present(SheetKind::addFeed));
    table.setEffect(Command::openLocal, [&state] {
        // The active window may be null, for example when no window has focus. The dialog is then
        // shown without a parent.
        auto* parent = qobject_cast<QWidget*>(QApplication::activeWindow());
        if (const std::optional<QUrl> chosen = FileDialogs::chooseLocalAppcast(parent))
            state.openLocalAppcastFile(*chosen);
    });
    table.setEffect(Command::bulkPaste, present(SheetKind::bulkImport));
    table.setEffect(Command::scan, present(SheetKind::scanner));
    table.setEffect(Command::agentSetup, present(SheetKind::agent));
    table.setEffect(Command::restoreFamous, [&state] { state.restoreFamousDefaults(); });
    table.setEffect(Command::quit, [] { QApplication::closeAllWindows(); });
    table.setEffect(Command::previewMode, [&window] { window.setWorkspaceMode(WorkspaceMode::preview); });
    table.setEffect(Command::dashboardMode, [&window] { window.setWorkspaceMode(WorkspaceMode::dashboard); });
    table.setEffect(Command::refresh, [&state] { state.refreshSelected(); });
    table.setEffect(Command::refreshAll, [&state] { state.refreshAllVisible(); });
    table.setEffect(Command::verifyLinks, [&state] {
        // One check at a time, also in the turn before the enabled state follows a check begun.
        if (!state.library().isVerifyingLinks())
            state.verifyCurrentReleaseLinks();
    });
    table.setEffect(Command::verifyEdDSA, [&state] {
        // The effect checks the enabled rule again, so a shortcut taken before the rule updates
        // does not start a second check.
        if (canVerifyEdDSA(state))
            state.verifyCurrentReleaseEdDSA(state.selection().eddsaVerificationKey());
    });
    table.setEffect(Command::copyBrief, [&state] { copyReport(state, false, false); });
    table.setEffect(Command::copyJSON, [&state] { copyReport(state, false, true); });
    table.setEffect(Command::copyAllReports, [&state] { copyReport(state, true, true); });
    table.setEffect(Command::olderRelease, [&state] { state.goOlder(); });
    table.setEffect(Command::newerRelease, [&state] { state.goNewer(); });
    table.setEffect(Command::findApp, [&window] { window.requestSearchFocus(); });
    table.setEffect(Command::toggleInspector,
                    [&window] { window.setShowInspector(!window.showInspector()); });
    table.setEffect(Command::manual, openPage(&HelpPages::manualAddress));
    table.setEffect(Command::website, openPage(&HelpPages::websiteAddress));
    table.setEffect(Command::support, openPage(&HelpPages::supportAddress));
    table.setEffect(Command::checkForUpdates, present(SheetKind::selfUpdate));
    wireRowCommands(table, state);

    table.setTitleRule(Command::toggleInspector, [&window] {
        return window.showInspector() ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector");
    });
    table.setEnabledRule(Command::olderRelease, [&state] { return state.canGoOlder(); });
    table.setEnabledRule(Command::newerRelease, [&state] { return state.canGoNewer(); });
    // One check at a time: a second one would race the first for the same card.
    table.setEnabledRule(Command::verifyLinks, [&state] { return !state.library().isVerifyingLinks(); });
    table.setEnabledRule(Command::verifyEdDSA, [&state] { return canVerifyEdDSA(state); });

    // Each source only schedules an update, so several signals in one turn lead to one pass over
    // the rules.
    const auto update = [&table] { table.scheduleUpdate(); };
    QObject::connect(&window, &WindowState::showInspectorChanged, &table, update);
    QObject::connect(&window, &WindowState::selectionChanged, &table, update);
    // Only the selected app's feed and shown release decide the release commands.
    const auto aboutTheSelectedApp = [&table, &state](const std::vector<CastwardenKit::UUID>& appIDs) {
        const std::optional<CastwardenKit::UUID>& selected = state.selectedAppID();
        if (selected && std::find(appIDs.begin(), appIDs.end(), *selected) != appIDs.end())
            table.scheduleUpdate();
    };
    QObject::connect(&window, &WindowState::releaseIndexesChanged, &table, aboutTheSelectedApp);
    QObject::connect(&window, &WindowState::eddsaKeyOverrideChanged, &table, update);
    // Both of these signals carry a list of app IDs, and an update is scheduled only when the
    // selected ID is in that list.
    QObject::connect(&state.library(), &LibrarySession::feedStatesChanged, &table, aboutTheSelectedApp);
    QObject::connect(&state.library(), &LibrarySession::appsChanged, &table, update);
    // Link and EdDSA checks that begin or end change the two verify rules, so every change here
    // schedules an update.
    QObject::connect(&state.library(), &LibrarySession::verificationsChanged, &table, update);
}

} // namespace Castwarden
