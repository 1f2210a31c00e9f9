// The user actions of AppState: library editing, live verification, reports and local drafts.
#include "Castwarden/AppState.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/AgentFeedAuditReport.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/JSONPrinter.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace Castwarden {

using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;

// --- Library editing ----------------------------------------------------------------------------

int AppState::importApps(const std::vector<TrackedApp>& incoming) {
    // firstEntry may name an existing entry that a draft was merged into rather than one that was
    // appended.
    const LibrarySession::ImportResult result = m_library.importApps(incoming);
    if (result.firstEntry) {
        if (const TrackedApp* first = m_library.app(*result.firstEntry)) {
            // A copy: selecting can change the library that `first` points into.
            const TrackedApp chosen = *first;
            // Under the famous filter, a My Apps entry would be selected but hidden, so the filter
            // widens to all. Other filters are kept.
            if (m_window.categoryFilter() == CategoryFilter::famous &&
                chosen.category == FeedCategory::myApps)
                m_window.setCategoryFilter(CategoryFilter::all);
            selectApp(chosen);
        }
    }
    // The count is only of appended entries. Incoming apps merged into existing entries add
    // nothing to it.
    return result.appended;
}

void AppState::addOrUpdateApp(const TrackedApp& app) {
    switch (m_library.addOrUpdateApp(app)) {
    // The same feed URL: the loaded feed is still current, so nothing is reloaded and the
    // selection is kept.
    case LibrarySession::Update::replaced:
        return;
    case LibrarySession::Update::replacedWithNewFeedURL:
        // The watch follows the new address: a draft that is no longer the feed must not reload it.
        if (selectedAppID() == app.id)
            updateLocalFileWatcher(app);
        m_library.loadFeed(app.id, true);
        return;
    // Nothing is read ahead here, unlike selectApp.
    case LibrarySession::Update::inserted:
        // One fetch: shown without a load, then loaded once, forced.
        showApp(app);
        m_library.loadFeed(app.id, true);
        return;
    }
}

void AppState::deleteApp(const TrackedApp& app) {
    // The ID is kept by value before deletion, so it stays usable whatever `app` referred to.
    const UUID deletedID = app.id;
    m_library.deleteApp(deletedID);
    // The window forgets the app whether or not it was selected.
    m_window.forgetApp(deletedID);
    // Deleting an app that is not selected leaves the selection, the watcher and all loads
    // untouched.
    if (selectedAppID() != deletedID)
        return;
    // The fallback order is the first visible app, then the library's first app when the filter
    // hides all of them, then no selection.
    std::optional<TrackedApp> next;
    if (const std::vector<const TrackedApp*>& visible = visibleApps(); !visible.empty())
        next = *visible.front();
    else if (!m_library.apps().empty())
        next = m_library.apps().front();
    m_window.setSelectedAppID(next ? std::optional<UUID>(next->id) : std::nullopt);
    // The deleted app's draft must not go on reloading: watch the new selection's file, or nothing.
    updateLocalFileWatcher(next);
    // Unforced: an already loaded neighbour is shown without another fetch.
    if (next)
        m_library.loadFeed(next->id, false);
}

void AppState::moveApp(const TrackedApp& app, FeedCategory category) {
    m_library.moveApp(app.id, category);
}

void AppState::restoreFamousDefaults() {
    const int restored = m_library.restoreFamousDefaults();
    // For example, 3 restored gives "Restored 3 famous feeds.", and 0 gives the "already present"
    // banner.
    if (restored > 0)
        showTemporaryBanner(QStringLiteral("Restored ") + QString::number(restored) +
                            QStringLiteral(" famous feeds."));
    else
        showTemporaryBanner(QStringLiteral("All famous feeds are already present."));
}

// --- Live verification --------------------------------------------------------------------------

void AppState::verifyCurrentReleaseLinks() {
    const SparkleRelease* release = currentRelease();
    // Without a selection or a shown release this does nothing and shows no banner.
    if (!selectedAppID() || !release)
        return;
    m_library.verifyLinks(*selectedAppID(), *release);
}

void AppState::verifyCurrentReleaseEdDSA(const std::optional<QString>& publicKeyOverride) {
    const QString nothingToCheck =
        QStringLiteral("Provide a SUPublicEDKey to verify EdDSA cryptographically.");
    const SparkleRelease* release = currentRelease();
    // A release without an enclosure or EdDSA signature gets the same banner as a missing key,
    // since there is nothing to check in either case.
    if (!selectedAppID() || !release || !release->enclosure || !release->enclosure->edSignature) {
        showTemporaryBanner(nothingToCheck);
        return;
    }
    std::optional<std::string> publicKey;
    bool keyFromOverride = false;
    // A non-blank override is used before the app's stored key. A blank override, such as "   ",
    // falls back to the stored key.
    if (publicKeyOverride && !CastwardenKit::Text::isBlank(toStdString(*publicKeyOverride))) {
        publicKey = toStdString(*publicKeyOverride); // untrimmed: the verifier trims before decoding
        keyFromOverride = true;
    } else if (const TrackedApp* app = m_library.app(*selectedAppID()); app && app->publicEDKey) {
        publicKey = app->publicEDKey;
    }
    if (!publicKey) {
        showTemporaryBanner(nothingToCheck);
        return;
    }
    // keyFromOverride tells the library whether the key came from the window's override or from
    // the app's stored key.
    m_library.verifyEdDSA(*selectedAppID(), *release, *publicKey, keyFromOverride);
}

// --- Reports ------------------------------------------------------------------------------------

AppState::Report AppState::currentReportForAI(bool asJSON) const {
    const std::optional<TrackedApp> app = selectedApp();
    const FeedLoadState state = currentLoadState();
    // A selected app whose feed is still loading or failed gets only the hint and no text.
    if (!app || !state.isLoaded())
        return {std::nullopt, QStringLiteral("Load a feed first to copy a diagnostic report.")};

    const SparkleRelease* release = currentRelease();
    // The shown release may be null, and the link results passed in are those of the current
    // release.
    const CastwardenKit::AgentFeedAuditReport report = CastwardenKit::AgentFeedAuditReport::build(
        app->name, *state.feed(), release, &*app, currentLinkVerification());
    if (asJSON)
        return {toQString(report.toJSONString()),
                QStringLiteral("Copied structured JSON audit for AI agent.")};
    return {toQString(report.toMarkdownBrief(release)),
            QStringLiteral("Copied Markdown diagnostic brief for AI agent.")};
}

AppState::Report AppState::allAppsReportForAI() const {
    // Each visible app whose feed is loaded adds one audit, always at its first release and
    // without link results. Apps not yet loaded are skipped without a word.
    nlohmann::json reports = nlohmann::json::array();
    for (const TrackedApp* listed : visibleApps()) {
        const TrackedApp& app = *listed;
        const FeedLoadState state = m_library.feedLoadState(app.id);
        if (!state.isLoaded())
            continue;
        const SparkleFeed& feed = *state.feed();
        const SparkleRelease* first = feed.items.empty() ? nullptr : &feed.items.front();
        reports.push_back(CastwardenKit::toJSON(
            CastwardenKit::AgentFeedAuditReport::build(app.name, feed, first, &app, nullptr)));
    }
    // Reached when no visible app is loaded, including when the visible list is empty.
    if (reports.empty())
        return {std::nullopt, QStringLiteral("Click Refresh All first to load feeds before exporting.")};

    std::string text;
    // A printer failure becomes a banner instead of an escaped exception, and nothing is copied.
    try {
        text = CastwardenKit::JSONPrinter::print(reports);
    } catch (const std::exception& error) {
        return {std::nullopt,
                QStringLiteral("Could not build the audit report: ") + QString::fromUtf8(error.what())};
    }
    // The text is checked before the UTF-8 conversion, so a feed with invalid bytes gives a banner
    // instead of a garbled copy.
    if (!CastwardenKit::Text::isValidUTF8(text))
        return {std::nullopt,
                QStringLiteral("Could not build the audit report: a feed holds text that is not UTF-8.")};
    return {toQString(text), QStringLiteral("Copied ") + QString::number(reports.size()) +
                                 QStringLiteral(" app audit reports as JSON for AI.")};
}

// --- Local appcast drafts -----------------------------------------------------------------------

void AppState::openLocalAppcastFile(const QUrl& url) {
    // A remote URL is ignored without a banner.
    if (!url.isLocalFile())
        return; // only files on this machine are drafts
    // One spelling per file: the panel and a drop give differently written URLs for the same file, and
    // the merge by feed URL only sees one entry when both become the same text.
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    const CastwardenKit::URL fileURL = CastwardenKit::URL::fileURL(toStdString(path));
    const QString fileName = QFileInfo(path).fileName();

    // The random ID is only used if the import appends the draft. A file already tracked keeps its
    // existing entry and ID, which firstEntry then names.
    TrackedApp draft;
    draft.id = UUID::random();
    draft.name = CastwardenKit::FeedStore::inferAppName(fileURL) + " (Draft)";
    draft.feedURL = fileURL.absoluteString;
    draft.category = FeedCategory::myApps;
    draft.company = "Local Draft";
    draft.notes = "Watching " + toStdString(fileName) + " for live hot-reload on save.";

    const LibrarySession::ImportResult result = m_library.importApps({draft});
    // Switches to preview even when no entry can be found afterwards.
    m_window.setWorkspaceMode(WorkspaceMode::preview);
    if (const TrackedApp* entry = result.firstEntry ? m_library.app(*result.firstEntry) : nullptr) {
        const TrackedApp chosen = *entry;
        // The draft is always in My Apps, so only the famous filter could hide it.
        if (m_window.categoryFilter() == CategoryFilter::famous)
            m_window.setCategoryFilter(CategoryFilter::all);
        // Shown, watched and loaded once: the file may have changed since an earlier open.
        showApp(chosen);
        m_library.loadFeed(chosen.id, true);
    }
    // The banner is shown whether or not an entry was found.
    showTemporaryBanner(QStringLiteral("Opened local draft ") + fileName +
                        QStringLiteral(" (auto-reloads on save)."));
}

} // namespace Castwarden
