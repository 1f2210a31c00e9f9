// The user actions of AppState: library editing, live verification, report copies and local drafts.
#include "Castwarden/AppState.h"

#include "Castwarden/TextConversion.h"

#include "Castwarden/platform/Clipboard.h"
#include "CastwardenKit/AgentFeedAuditReport.h"
#include "CastwardenKit/EnclosureVerifier.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/JSONPrinter.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QCollatorSortKey>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>

namespace Castwarden {

using CastwardenKit::EdDSAVerificationResult;
using CastwardenKit::EnclosureVerificationReport;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;

namespace {

constexpr double linkCheckTimeoutSeconds = 15.0;
constexpr double archiveDownloadTimeoutSeconds = 120.0;

// Two entries track the same feed when these agree.
std::string mergeKey(const std::string& feedURL) {
    return CastwardenKit::Text::lowercased(CastwardenKit::Text::trimmed(feedURL));
}

// The release id inside a release key, when the key belongs to `appID`.
std::optional<std::string> releaseIDInKey(const QString& key, const QString& appPrefix) {
    if (!key.startsWith(appPrefix))
        return std::nullopt;
    return toStdString(key.mid(appPrefix.size()));
}

const SparkleRelease* findRelease(const SparkleFeed& feed, const std::string& releaseID) {
    const auto found = std::find_if(feed.items.begin(), feed.items.end(),
                                    [&](const SparkleRelease& item) { return item.id == releaseID; });
    return found == feed.items.end() ? nullptr : &*found;
}

// What the archive check hands back from the pool: a result, or the error that stopped it.
struct EdDSAOutcome {
    std::optional<EdDSAVerificationResult> result;
    QString errorMessage;
};

} // namespace

// --- Library editing ----------------------------------------------------------------------------

int AppState::importApps(const std::vector<TrackedApp>& incoming) {
    int appended = 0;
    std::optional<TrackedApp> firstTouched;
    modifyApps([&](std::vector<TrackedApp>& apps) {
        // One lookup per incoming app, so a pasted list of many thousands merges in linear time.
        std::unordered_map<std::string, std::size_t> indexByKey;
        indexByKey.reserve(apps.size() + incoming.size());
        for (std::size_t index = 0; index < apps.size(); ++index)
            indexByKey.emplace(mergeKey(apps[index].feedURL), index);
        for (const TrackedApp& app : incoming) {
            const auto [found, isNew] = indexByKey.emplace(mergeKey(app.feedURL), apps.size());
            if (!isNew) {
                TrackedApp* match = &apps[found->second];
                // A known installation path is never replaced; the other facts follow the newer scan.
                if (!match->localAppPath && app.localAppPath)
                    match->localAppPath = app.localAppPath;
                if (app.localShortVersion)
                    match->localShortVersion = app.localShortVersion;
                if (app.localBuildVersion)
                    match->localBuildVersion = app.localBuildVersion;
                if (app.publicEDKey)
                    match->publicEDKey = app.publicEDKey;
                if (app.bundleIdentifier)
                    match->bundleIdentifier = app.bundleIdentifier;
                if (!firstTouched)
                    firstTouched = *match;
            } else {
                apps.push_back(app);
                ++appended;
                if (!firstTouched)
                    firstTouched = app;
            }
        }
        // Sort keys once per app rather than converting both names on every comparison.
        std::vector<std::pair<QCollatorSortKey, TrackedApp>> keyed;
        keyed.reserve(apps.size());
        for (TrackedApp& app : apps)
            keyed.emplace_back(m_nameCollator.sortKey(toQString(app.name)), std::move(app));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
            if (x.second.category != y.second.category)
                return x.second.category == FeedCategory::myApps;
            return x.first.compare(y.first) < 0;
        });
        for (std::size_t index = 0; index < apps.size(); ++index)
            apps[index] = std::move(keyed[index].second);
    });
    persist();

    if (firstTouched) {
        if (m_categoryFilter == CategoryFilter::famous && firstTouched->category == FeedCategory::myApps)
            setCategoryFilter(CategoryFilter::all);
        selectApp(*firstTouched);
    }
    return appended;
}

void AppState::addOrUpdateApp(const TrackedApp& app) {
    const auto existing = std::find_if(m_apps.begin(), m_apps.end(),
                                       [&](const TrackedApp& entry) { return entry.id == app.id; });
    if (existing != m_apps.end()) {
        const std::size_t position = static_cast<std::size_t>(existing - m_apps.begin());
        const bool feedURLChanged = existing->feedURL != app.feedURL;
        modifyApps([&](std::vector<TrackedApp>& apps) { apps[position] = app; });
        persist();
        if (feedURLChanged)
            loadFeed(app.id, true);
        return;
    }

    modifyApps([&](std::vector<TrackedApp>& apps) { apps.insert(apps.begin(), app); });
    persist();
    selectApp(app);
    loadFeed(app.id, true);
}

void AppState::deleteApp(const TrackedApp& app) {
    const UUID deletedID = app.id;
    modifyApps([&](std::vector<TrackedApp>& apps) {
        std::erase_if(apps, [&](const TrackedApp& entry) { return entry.id == deletedID; });
    });
    removeFeedLoadState(deletedID);
    removeSelectedReleaseIndex(deletedID);

    if (m_selectedAppID == deletedID) {
        std::optional<UUID> next;
        if (const std::vector<TrackedApp> visible = visibleApps(); !visible.empty())
            next = visible.front().id;
        else if (!m_apps.empty())
            next = m_apps.front().id;
        setSelectedAppID(next);
        // The deleted app's draft must not go on reloading: watch the new selection's file, or nothing.
        const std::optional<TrackedApp> selected = selectedApp();
        updateLocalFileWatcher(selected);
        if (selected)
            loadFeed(selected->id, false);
    }
    persist();
}

void AppState::moveApp(const TrackedApp& app, FeedCategory category) {
    const auto entry = std::find_if(m_apps.begin(), m_apps.end(),
                                    [&](const TrackedApp& candidate) { return candidate.id == app.id; });
    if (entry == m_apps.end())
        return;
    const std::size_t position = static_cast<std::size_t>(entry - m_apps.begin());
    modifyApps([&](std::vector<TrackedApp>& apps) { apps[position].category = category; });
    persist();
}

void AppState::restoreFamousDefaults() {
    int restored = 0;
    modifyApps([&](std::vector<TrackedApp>& apps) {
        for (const TrackedApp& famous : CastwardenKit::FamousFeedsCatalog::defaultFamousApps()) {
            const std::string url = CastwardenKit::Text::lowercased(famous.feedURL);
            // Ids count too: an entry whose feed URL the user edited must not come back as a twin
            // sharing its id, since selection, load states and deletion all go by id.
            const bool present = std::any_of(apps.begin(), apps.end(), [&](const TrackedApp& app) {
                return app.id == famous.id || CastwardenKit::Text::lowercased(app.feedURL) == url;
            });
            if (present)
                continue;
            apps.push_back(famous);
            ++restored;
        }
    });
    persist();
    if (restored > 0)
        showTemporaryBanner(QStringLiteral("Restored ") + QString::number(restored) +
                            QStringLiteral(" famous feeds."));
    else
        showTemporaryBanner(QStringLiteral("All famous feeds are already present."));
}

// --- Live verification --------------------------------------------------------------------------

AppState::CheckedReleaseInputs AppState::linkCheckInputs(const SparkleRelease& release) {
    CheckedReleaseInputs inputs;
    if (release.enclosure) {
        inputs.enclosureURL = release.enclosure->url;
        inputs.enclosureLength = release.enclosure->length;
    }
    inputs.releaseNotesLink = release.releaseNotesLink;
    return inputs;
}

AppState::CheckedReleaseInputs AppState::eddsaCheckInputs(const SparkleRelease& release) {
    CheckedReleaseInputs inputs;
    if (release.enclosure) {
        inputs.enclosureURL = release.enclosure->url;
        inputs.edSignature = release.enclosure->edSignature;
    }
    return inputs;
}

bool AppState::checkedInputsStillCurrent(const QString& key, const CheckedReleaseInputs& checked,
                                         bool forLinks) const {
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return true;
    const std::optional<UUID> appID = UUID::fromString(toStdString(key.left(bar)));
    if (!appID)
        return true;
    const FeedLoadState state = feedLoadState(*appID);
    if (!state.isLoaded())
        return true; // a load under way compares when it is applied
    const SparkleRelease* release = findRelease(*state.feed(), toStdString(key.mid(bar + 1)));
    if (release == nullptr)
        return true;
    return (forLinks ? linkCheckInputs(*release) : eddsaCheckInputs(*release)) == checked;
}

void AppState::dropStaleVerifications(const UUID& appID, const SparkleFeed& feed) {
    const QString prefix = toQString(appID.uuidString()) + QLatin1Char('|');
    const auto staleKeys = [&](const std::map<QString, CheckedReleaseInputs>& inputsByKey, bool forLinks) {
        std::vector<QString> keys;
        for (const auto& [key, checked] : inputsByKey) {
            const std::optional<std::string> releaseID = releaseIDInKey(key, prefix);
            if (!releaseID)
                continue;
            // A release the new feed no longer serves cannot be shown, so its entry may stay.
            const SparkleRelease* release = findRelease(feed, *releaseID);
            if (release != nullptr &&
                (forLinks ? linkCheckInputs(*release) : eddsaCheckInputs(*release)) != checked)
                keys.push_back(key);
        }
        return keys;
    };
    for (const QString& key : staleKeys(m_linkCheckInputsByKey, true)) {
        m_linkCheckInputsByKey.erase(key);
        removeLinkVerification(key);
    }
    for (const QString& key : staleKeys(m_eddsaCheckInputsByKey, false)) {
        m_eddsaCheckInputsByKey.erase(key);
        removeEdDSAResult(key);
    }
}

void AppState::verifyCurrentReleaseLinks() {
    const std::optional<QString> key = currentReleaseKey();
    const std::optional<SparkleRelease> release = currentRelease();
    if (!key || !release)
        return;

    setIsVerifyingLinks(true);
    const CheckedReleaseInputs checked = linkCheckInputs(*release);
    const std::stop_token stop = m_stopSource.get_token();
    QtConcurrent::run(&m_pool, [release = *release, stop] {
        return CastwardenKit::EnclosureVerifier::verifyLinks(release, linkCheckTimeoutSeconds, stop);
    }).then(this, [this, key = *key, checked](EnclosureVerificationReport report) {
        // Stored under the key taken at the start, even if the user has moved on; but not when a
        // reload applied meanwhile changed what was checked.
        if (checkedInputsStillCurrent(key, checked, true)) {
            m_linkCheckInputsByKey.insert_or_assign(key, checked);
            setLinkVerification(key, report);
        }
        setIsVerifyingLinks(false);
        if (report.lengthMatches == false)
            showTemporaryBanner(QStringLiteral("\u26A0\uFE0F Enclosure Content-Length mismatch detected!"));
        else if (report.enclosureCheck && report.enclosureCheck->reachable)
            showTemporaryBanner(QStringLiteral("Live link check complete: HTTP ") +
                                QString::number(report.enclosureCheck->httpStatusCode.value_or(200)) +
                                QLatin1Char('.'));
        else
            showTemporaryBanner(QStringLiteral("Live link check found unreachable URL."));
    });
}

void AppState::verifyCurrentReleaseEdDSA(const std::optional<QString>& publicKeyOverride) {
    const QString nothingToCheck =
        QStringLiteral("Provide a SUPublicEDKey to verify EdDSA cryptographically.");
    const std::optional<QString> key = currentReleaseKey();
    const std::optional<SparkleRelease> release = currentRelease();
    if (!key || !release || !release->enclosure || !release->enclosure->edSignature) {
        showTemporaryBanner(nothingToCheck);
        return;
    }

    std::optional<std::string> publicKey;
    bool keyFromOverride = false;
    if (publicKeyOverride && !CastwardenKit::Text::isBlank(toStdString(*publicKeyOverride))) {
        publicKey = toStdString(*publicKeyOverride); // untrimmed: the verifier trims before decoding
        keyFromOverride = true;
    } else if (const std::optional<TrackedApp> app = selectedApp(); app && app->publicEDKey) {
        publicKey = app->publicEDKey;
    }
    if (!publicKey) {
        showTemporaryBanner(nothingToCheck);
        return;
    }

    setIsVerifyingEdDSA(true);
    const std::optional<UUID> appID = m_selectedAppID;
    const CheckedReleaseInputs checked = eddsaCheckInputs(*release);
    const std::string enclosureURL = release->enclosure->url;
    const std::string signature = *release->enclosure->edSignature;
    const std::stop_token stop = m_stopSource.get_token();
    QtConcurrent::run(&m_pool,
                      [enclosureURL, signature, publicKey = *publicKey, stop] {
                          EdDSAOutcome outcome;
                          try {
                              outcome.result = CastwardenKit::EnclosureVerifier::downloadAndVerifyEdDSA(
                                  enclosureURL, signature, publicKey, archiveDownloadTimeoutSeconds, stop);
                          } catch (const std::exception& error) {
                              outcome.errorMessage = QString::fromUtf8(error.what());
                          } catch (...) {
                              outcome.errorMessage = QStringLiteral("The archive could not be read.");
                          }
                          return outcome;
                      })
        .then(this, [this, key = *key, checked, appID, publicKey = *publicKey,
                     keyFromOverride](EdDSAOutcome outcome) {
            const bool current = checkedInputsStillCurrent(key, checked, false);
            if (outcome.result) {
                if (current) {
                    m_eddsaCheckInputsByKey.insert_or_assign(key, checked);
                    setEdDSAResult(key, *outcome.result);
                }
                // A pasted key is kept only once it has proved itself, so a typo never replaces a
                // working key.
                if (outcome.result->verified && keyFromOverride && appID)
                    rememberPublicKey(*appID, publicKey);
                showTemporaryBanner(outcome.result->verified
                                        ? QStringLiteral("\u2705 EdDSA signature cryptographically verified!")
                                        : QStringLiteral("\u274C EdDSA signature verification FAILED."));
            } else {
                if (current) {
                    m_eddsaCheckInputsByKey.insert_or_assign(key, checked);
                    setEdDSAResult(key,
                                   EdDSAVerificationResult{
                                       false, 0, "Download failed: " + toStdString(outcome.errorMessage)});
                }
                showTemporaryBanner(QStringLiteral("Could not download archive for EdDSA verification."));
            }
            setIsVerifyingEdDSA(false);
        });
}

void AppState::rememberPublicKey(const UUID& appID, const std::string& publicKey) {
    const auto entry =
        std::find_if(m_apps.begin(), m_apps.end(), [&](const TrackedApp& app) { return app.id == appID; });
    if (entry == m_apps.end() || entry->publicEDKey == publicKey)
        return;
    const std::size_t position = static_cast<std::size_t>(entry - m_apps.begin());
    modifyApps([&](std::vector<TrackedApp>& apps) { apps[position].publicEDKey = publicKey; });
    persist();
}

// --- Reports to the clipboard -------------------------------------------------------------------

void AppState::copyCurrentForAI(bool asJSON) {
    const std::optional<TrackedApp> app = selectedApp();
    const FeedLoadState state = currentLoadState();
    if (!app || !state.isLoaded()) {
        showTemporaryBanner(QStringLiteral("Load a feed first to copy a diagnostic report."));
        return;
    }

    const std::optional<SparkleRelease> release = currentRelease();
    const CastwardenKit::AgentFeedAuditReport report = CastwardenKit::AgentFeedAuditReport::build(
        app->name, *state.feed(), release, app, currentLinkVerification());
    if (asJSON) {
        Clipboard::setPlainText(toQString(report.toJSONString()));
        showTemporaryBanner(QStringLiteral("Copied structured JSON audit for AI agent."));
    } else {
        Clipboard::setPlainText(toQString(report.toMarkdownBrief(release)));
        showTemporaryBanner(QStringLiteral("Copied Markdown diagnostic brief for AI agent."));
    }
}

void AppState::copyAllAppsReportForAI() {
    nlohmann::json reports = nlohmann::json::array();
    for (const TrackedApp& app : visibleApps()) {
        const FeedLoadState state = feedLoadState(app.id);
        if (!state.isLoaded())
            continue;
        const SparkleFeed& feed = *state.feed();
        const SparkleRelease* first = feed.items.empty() ? nullptr : &feed.items.front();
        reports.push_back(CastwardenKit::toJSON(
            CastwardenKit::AgentFeedAuditReport::build(app.name, feed, first, &app, nullptr)));
    }
    if (reports.empty()) {
        showTemporaryBanner(QStringLiteral("Click Refresh All first to load feeds before exporting."));
        return;
    }

    std::string text;
    try {
        text = CastwardenKit::JSONPrinter::print(reports);
    } catch (const std::exception&) {
        return;
    }
    if (!CastwardenKit::Text::isValidUTF8(text))
        return;
    Clipboard::setPlainText(toQString(text));
    showTemporaryBanner(QStringLiteral("Copied ") + QString::number(reports.size()) +
                        QStringLiteral(" app audit reports as JSON for AI."));
}

// --- Local appcast drafts -----------------------------------------------------------------------

void AppState::openLocalAppcastPanel() {
    const QUrl chosen = QFileDialog::getOpenFileUrl(
        nullptr, QStringLiteral("Choose a local Sparkle appcast.xml file to preview with live hot-reload"),
        QUrl(), QStringLiteral("XML files (*.xml)"));
    if (chosen.isValid() && chosen.isLocalFile())
        openLocalAppcastFile(chosen);
}

void AppState::openLocalAppcastFile(const QUrl& url) {
    if (!url.isLocalFile())
        return; // only files on this machine are drafts
    // One spelling per file: the panel and a drop give differently written URLs for the same file,
    // and the merge by feed URL only sees one entry when both become the same text.
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    const CastwardenKit::URL fileURL = CastwardenKit::URL::fileURL(toStdString(path));
    const QString fileName = QFileInfo(path).fileName();

    TrackedApp draft;
    draft.id = UUID::random();
    draft.name = CastwardenKit::FeedStore::inferAppName(fileURL) + " (Draft)";
    draft.feedURL = fileURL.absoluteString;
    draft.category = FeedCategory::myApps;
    draft.company = "Local Draft";
    draft.notes = "Watching " + toStdString(fileName) + " for live hot-reload on save.";
    importApps({draft});

    setWorkspaceMode(WorkspaceMode::preview);
    if (const std::optional<TrackedApp> selected = selectedApp()) {
        updateLocalFileWatcher(selected);
        loadFeed(selected->id, true);
    }
    showTemporaryBanner(QStringLiteral("Opened local draft ") + fileName +
                        QStringLiteral(" (auto-reloads on save)."));
}

} // namespace Castwarden
