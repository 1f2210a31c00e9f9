// The application state core: properties, persistence, banner, selection, loading and hot reload.
#include "Castwarden/AppState.h"

#include "Castwarden/TextConversion.h"

#include "Castwarden/platform/Workspace.h"
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace Castwarden {

using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;

namespace {

constexpr double feedFetchTimeoutSeconds = 20.0;
constexpr int bannerLifetimeMs = 3500;
// Refresh-all starts every fetch at once; each blocks one thread while it waits on the network.
constexpr int maxConcurrentFetches = 1024;

template <typename T> bool assignIfChanged(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

QString defaultStorePath() {
    return toQString(CastwardenKit::FeedStore::defaultFileURL().path());
}

} // namespace

struct AppState::FetchOutcome {
    std::shared_ptr<const SparkleFeed> feed; // null on failure
    QString errorMessage;
};

// --- Construction and teardown ------------------------------------------------------------------

AppState::AppState(QObject* parent) : AppState(defaultStorePath(), parent) {}

AppState::AppState(const QString& storePath, QObject* parent)
    : QObject(parent), m_storePath(QFileInfo(storePath).absoluteFilePath()) {
    m_pool.setMaxThreadCount(maxConcurrentFetches);
    m_nameCollator.setCaseSensitivity(Qt::CaseInsensitive);
    loadStore();
    selectStartupApp();
}

AppState::AppState(EphemeralApps ephemeral, QObject* parent) : QObject(parent), m_isEphemeral(true) {
    m_pool.setMaxThreadCount(maxConcurrentFetches);
    m_nameCollator.setCaseSensitivity(Qt::CaseInsensitive);
    m_apps = std::move(ephemeral.apps);
    if (!m_apps.empty())
        m_selectedAppID = m_apps.front().id;
}

AppState::~AppState() {
    // Transfers in flight end early; their results are dropped with this object as context.
    m_stopSource.request_stop();
    m_pool.waitForDone();
}

void AppState::loadStore() {
    CastwardenKit::FeedStore::LoadResult loaded =
        CastwardenKit::FeedStore::loadReporting(CastwardenKit::URL::fileURL(toStdString(m_storePath)));
    m_apps = std::move(loaded.apps);
    if (loaded.keptAsidePath)
        m_keptAsideStorePath = toQString(*loaded.keptAsidePath);
}

void AppState::selectStartupApp() {
    const auto mine = std::find_if(m_apps.begin(), m_apps.end(), [](const TrackedApp& app) {
        return app.category == FeedCategory::myApps;
    });
    if (mine != m_apps.end())
        m_selectedAppID = mine->id;
    else if (!m_apps.empty())
        m_selectedAppID = m_apps.front().id;
}

// --- Stored properties --------------------------------------------------------------------------

void AppState::setApps(std::vector<TrackedApp> apps) {
    if (assignIfChanged(m_apps, std::move(apps)))
        emit appsChanged();
}

void AppState::modifyApps(const std::function<void(std::vector<TrackedApp>&)>& edit) {
    edit(m_apps);
    emit appsChanged();
}

void AppState::setSelectedAppID(std::optional<UUID> id) {
    if (assignIfChanged(m_selectedAppID, id))
        emit selectedAppIDChanged();
}

void AppState::setSearchText(const QString& text) {
    if (assignIfChanged(m_searchText, text))
        emit searchTextChanged();
    autoJumpToFirstMatchIfNeeded();
}

void AppState::setCategoryFilter(CategoryFilter filter) {
    if (assignIfChanged(m_categoryFilter, filter))
        emit categoryFilterChanged();
}

void AppState::setFeedsByAppID(FeedStates states) {
    m_feedsByAppID = std::move(states);
    emit feedsByAppIDChanged();
}

FeedLoadState AppState::feedLoadState(const UUID& id) const {
    const auto found = m_feedsByAppID.find(id);
    return found == m_feedsByAppID.end() ? FeedLoadState::idle() : found->second;
}

void AppState::setFeedLoadState(const UUID& id, FeedLoadState state) {
    m_feedsByAppID.insert_or_assign(id, std::move(state));
    emit feedsByAppIDChanged();
}

void AppState::removeFeedLoadState(const UUID& id) {
    m_feedsByAppID.erase(id);
    emit feedsByAppIDChanged();
}

void AppState::setSelectedReleaseIndexByAppID(ReleaseIndexes indexes) {
    if (assignIfChanged(m_selectedReleaseIndexByAppID, std::move(indexes)))
        emit selectedReleaseIndexByAppIDChanged();
}

int AppState::storedReleaseIndex(const UUID& id) const {
    const auto found = m_selectedReleaseIndexByAppID.find(id);
    return found == m_selectedReleaseIndexByAppID.end() ? 0 : found->second;
}

void AppState::setSelectedReleaseIndex(const UUID& id, int index) {
    m_selectedReleaseIndexByAppID.insert_or_assign(id, index);
    emit selectedReleaseIndexByAppIDChanged();
}

void AppState::removeSelectedReleaseIndex(const UUID& id) {
    m_selectedReleaseIndexByAppID.erase(id);
    emit selectedReleaseIndexByAppIDChanged();
}

void AppState::setWorkspaceMode(WorkspaceMode mode) {
    if (assignIfChanged(m_workspaceMode, mode))
        emit workspaceModeChanged();
}

void AppState::setPreviewAppearance(PreviewAppearance appearance) {
    if (assignIfChanged(m_previewAppearance, appearance))
        emit previewAppearanceChanged();
}

void AppState::setPreviewSize(SparkleWindowSize size) {
    if (assignIfChanged(m_previewSize, size))
        emit previewSizeChanged();
}

void AppState::setShowInspector(bool show) {
    if (assignIfChanged(m_showInspector, show))
        emit showInspectorChanged();
}

void AppState::setInspectorTab(InspectorTab tab) {
    if (assignIfChanged(m_inspectorTab, tab))
        emit inspectorTabChanged();
}

void AppState::setNotesSourceMode(NotesSourceMode mode) {
    if (assignIfChanged(m_notesSourceMode, mode))
        emit notesSourceModeChanged();
}

void AppState::setLinkVerificationByKey(LinkReports reports) {
    if (assignIfChanged(m_linkVerificationByKey, std::move(reports)))
        emit linkVerificationByKeyChanged();
}

void AppState::setLinkVerification(const QString& key, CastwardenKit::EnclosureVerificationReport report) {
    m_linkVerificationByKey.insert_or_assign(key, std::move(report));
    emit linkVerificationByKeyChanged();
}

void AppState::removeLinkVerification(const QString& key) {
    m_linkVerificationByKey.erase(key);
    emit linkVerificationByKeyChanged();
}

void AppState::setIsVerifyingLinks(bool verifying) {
    if (assignIfChanged(m_isVerifyingLinks, verifying))
        emit isVerifyingLinksChanged();
}

void AppState::setEddsaResultByKey(EdDSAResults results) {
    if (assignIfChanged(m_eddsaResultByKey, std::move(results)))
        emit eddsaResultByKeyChanged();
}

void AppState::setEdDSAResult(const QString& key, CastwardenKit::EdDSAVerificationResult result) {
    m_eddsaResultByKey.insert_or_assign(key, std::move(result));
    emit eddsaResultByKeyChanged();
}

void AppState::removeEdDSAResult(const QString& key) {
    m_eddsaResultByKey.erase(key);
    emit eddsaResultByKeyChanged();
}

void AppState::setIsVerifyingEdDSA(bool verifying) {
    if (assignIfChanged(m_isVerifyingEdDSA, verifying))
        emit isVerifyingEdDSAChanged();
}

void AppState::setIsWatchingLocalFile(bool watching) {
    if (assignIfChanged(m_isWatchingLocalFile, watching))
        emit isWatchingLocalFileChanged();
}

void AppState::setShowingAddSheet(bool showing) {
    if (assignIfChanged(m_showingAddSheet, showing))
        emit showingAddSheetChanged();
}

void AppState::setEditingApp(std::optional<TrackedApp> app) {
    if (assignIfChanged(m_editingApp, std::move(app)))
        emit editingAppChanged();
}

void AppState::setShowingBulkImportSheet(bool showing) {
    if (assignIfChanged(m_showingBulkImportSheet, showing))
        emit showingBulkImportSheetChanged();
}

void AppState::setShowingScannerSheet(bool showing) {
    if (assignIfChanged(m_showingScannerSheet, showing))
        emit showingScannerSheetChanged();
}

void AppState::setShowingAgentSheet(bool showing) {
    if (assignIfChanged(m_showingAgentSheet, showing))
        emit showingAgentSheetChanged();
}

void AppState::setShowingUpdateSheet(bool showing) {
    if (assignIfChanged(m_showingUpdateSheet, showing))
        emit showingUpdateSheetChanged();
}

void AppState::setFocusSearchTrigger(int trigger) {
    if (assignIfChanged(m_focusSearchTrigger, trigger))
        emit focusSearchTriggerChanged();
}

void AppState::setStatusBanner(std::optional<QString> banner) {
    if (assignIfChanged(m_statusBanner, std::move(banner)))
        emit statusBannerChanged();
}

// --- Core ---------------------------------------------------------------------------------------

void AppState::persist() {
    if (m_isEphemeral)
        return;
    ++m_storeSaveCount;
    try {
        CastwardenKit::FeedStore::save(m_apps, CastwardenKit::URL::fileURL(toStdString(m_storePath)));
    } catch (...) {
        // The library stays as edited in memory; the next save writes all of it again.
    }
}

void AppState::showTemporaryBanner(const QString& text) {
    setStatusBanner(text);
    // Each banner clears only itself: a newer, different text outlives this timer.
    QTimer::singleShot(bannerLifetimeMs, Qt::PreciseTimer, this, [this, text] {
        if (m_statusBanner && *m_statusBanner == text)
            setStatusBanner(std::nullopt);
    });
}

// --- Selection, search and release navigation ---------------------------------------------------

std::optional<TrackedApp> AppState::appWithID(const UUID& id) const {
    const auto found =
        std::find_if(m_apps.begin(), m_apps.end(), [&](const TrackedApp& app) { return app.id == id; });
    if (found == m_apps.end())
        return std::nullopt;
    return *found;
}

void AppState::selectApp(const TrackedApp& app) {
    setSelectedAppID(app.id);
    setNotesSourceMode(NotesSourceMode::automatic);
    updateLocalFileWatcher(app);
    if (feedLoadState(app.id).isIdle())
        loadFeed(app.id, false);
}

std::vector<TrackedApp> AppState::filteredApps(FeedCategory category) const {
    std::vector<TrackedApp> inCategory;
    for (const TrackedApp& app : m_apps)
        if (app.category == category)
            inCategory.push_back(app);

    const std::string query =
        CastwardenKit::Text::lowercased(CastwardenKit::Text::trimmed(toStdString(m_searchText)));
    if (query.empty())
        return inCategory;

    struct Candidate {
        const TrackedApp* app;
        bool namePrefix;
        QString name;
    };
    std::vector<Candidate> kept;
    for (const TrackedApp& app : inCategory) {
        const std::string name = CastwardenKit::Text::lowercased(app.name);
        const bool matches =
            name.find(query) != std::string::npos ||
            CastwardenKit::Text::lowercased(app.company).find(query) != std::string::npos ||
            CastwardenKit::Text::lowercased(app.feedURL).find(query) != std::string::npos ||
            (app.bundleIdentifier &&
             CastwardenKit::Text::lowercased(*app.bundleIdentifier).find(query) != std::string::npos);
        if (matches)
            kept.push_back({&app, name.starts_with(query), toQString(app.name)});
    }
    std::stable_sort(kept.begin(), kept.end(), [this](const Candidate& x, const Candidate& y) {
        if (x.namePrefix != y.namePrefix)
            return x.namePrefix;
        return m_nameCollator.compare(x.name, y.name) < 0;
    });

    std::vector<TrackedApp> result;
    result.reserve(kept.size());
    for (const Candidate& candidate : kept)
        result.push_back(*candidate.app);
    return result;
}

std::vector<TrackedApp> AppState::visibleApps() const {
    switch (m_categoryFilter) {
    case CategoryFilter::myApps:
        return filteredApps(FeedCategory::myApps);
    case CategoryFilter::famous:
        return filteredApps(FeedCategory::famous);
    case CategoryFilter::all:
        break;
    }
    std::vector<TrackedApp> visible = filteredApps(FeedCategory::myApps);
    std::vector<TrackedApp> famous = filteredApps(FeedCategory::famous);
    visible.insert(visible.end(), std::make_move_iterator(famous.begin()),
                   std::make_move_iterator(famous.end()));
    return visible;
}

void AppState::autoJumpToFirstMatchIfNeeded() {
    if (CastwardenKit::Text::isBlank(toStdString(m_searchText)))
        return;
    const std::vector<TrackedApp> visible = visibleApps();
    if (visible.empty())
        return;
    if (!m_selectedAppID || visible.front().id != *m_selectedAppID)
        selectApp(visible.front());
}

std::optional<TrackedApp> AppState::selectedApp() const {
    if (!m_selectedAppID)
        return std::nullopt;
    return appWithID(*m_selectedAppID);
}

FeedLoadState AppState::currentLoadState() const {
    if (!m_selectedAppID)
        return FeedLoadState::idle();
    return feedLoadState(*m_selectedAppID);
}

int AppState::currentReleaseIndex() const {
    const FeedLoadState state = currentLoadState();
    if (!state.isLoaded() || state.feed()->items.empty())
        return 0;
    const int last = static_cast<int>(state.feed()->items.size()) - 1;
    return std::clamp(storedReleaseIndex(*m_selectedAppID), 0, last);
}

std::optional<SparkleRelease> AppState::currentRelease() const {
    const FeedLoadState state = currentLoadState();
    if (!state.isLoaded() || state.feed()->items.empty())
        return std::nullopt;
    return state.feed()->items[static_cast<std::size_t>(currentReleaseIndex())];
}

std::optional<CastwardenKit::FeedHealthSummary> AppState::currentHealth() const {
    const FeedLoadState state = currentLoadState();
    if (!state.isLoaded())
        return std::nullopt;
    return CastwardenKit::FeedValidator::validate(*state.feed(), currentRelease(), selectedApp());
}

bool AppState::canGoOlder() const {
    const FeedLoadState state = currentLoadState();
    return state.isLoaded() &&
           static_cast<std::size_t>(currentReleaseIndex()) + 1 < state.feed()->items.size();
}

void AppState::goOlder() {
    if (!m_selectedAppID || !canGoOlder())
        return;
    setSelectedReleaseIndex(*m_selectedAppID, currentReleaseIndex() + 1);
    setNotesSourceMode(NotesSourceMode::automatic);
}

void AppState::goNewer() {
    if (!m_selectedAppID || currentReleaseIndex() <= 0)
        return;
    setSelectedReleaseIndex(*m_selectedAppID, currentReleaseIndex() - 1);
    setNotesSourceMode(NotesSourceMode::automatic);
}

void AppState::selectRelease(int index) {
    if (!m_selectedAppID)
        return;
    const FeedLoadState state = currentLoadState();
    if (!state.isLoaded() || index < 0 || static_cast<std::size_t>(index) >= state.feed()->items.size())
        return;
    setSelectedReleaseIndex(*m_selectedAppID, index);
    setNotesSourceMode(NotesSourceMode::automatic);
}

QString AppState::releaseKey(const UUID& appID, const std::string& releaseID) {
    return toQString(appID.uuidString()) + QLatin1Char('|') + toQString(releaseID);
}

std::optional<QString> AppState::currentReleaseKey() const {
    if (!m_selectedAppID)
        return std::nullopt;
    const std::optional<SparkleRelease> release = currentRelease();
    if (!release)
        return std::nullopt;
    return releaseKey(*m_selectedAppID, release->id);
}

std::optional<CastwardenKit::EnclosureVerificationReport> AppState::currentLinkVerification() const {
    const std::optional<QString> key = currentReleaseKey();
    if (!key)
        return std::nullopt;
    const auto found = m_linkVerificationByKey.find(*key);
    if (found == m_linkVerificationByKey.end())
        return std::nullopt;
    return found->second;
}

std::optional<CastwardenKit::EdDSAVerificationResult> AppState::currentEdDSAResult() const {
    const std::optional<QString> key = currentReleaseKey();
    if (!key)
        return std::nullopt;
    const auto found = m_eddsaResultByKey.find(*key);
    if (found == m_eddsaResultByKey.end())
        return std::nullopt;
    return found->second;
}

std::optional<CastwardenKit::ValidationSeverity> AppState::healthSeverity(const UUID& appID) const {
    const FeedLoadState state = feedLoadState(appID);
    if (!state.isLoaded())
        return std::nullopt;
    const SparkleFeed& feed = *state.feed();
    const std::optional<SparkleRelease> first =
        feed.items.empty() ? std::nullopt : std::optional<SparkleRelease>(feed.items.front());
    const CastwardenKit::FeedHealthSummary summary =
        CastwardenKit::FeedValidator::validate(feed, first, appWithID(appID));
    if (summary.errorCount() >= 1)
        return CastwardenKit::ValidationSeverity::error;
    if (summary.warningCount() > 0)
        return CastwardenKit::ValidationSeverity::warning;
    return CastwardenKit::ValidationSeverity::pass;
}

std::optional<QImage> AppState::appIcon(const TrackedApp& app) {
    if (!app.localAppPath)
        return std::nullopt;
    const QString path = toQString(*app.localAppPath);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    if (const auto cached = m_iconCache.find(path); cached != m_iconCache.end())
        return cached->second;
    std::optional<QImage> icon = Workspace::fileIcon(path, 64);
    if (!icon)
        return std::nullopt;
    m_iconCache.insert_or_assign(path, *icon);
    emit iconCacheChanged();
    return icon;
}

// --- Loading, refresh and hot reload ------------------------------------------------------------

AppState::FetchOutcome AppState::fetchFeed(const std::string& feedURL, std::stop_token stop) {
    try {
        return {std::make_shared<const SparkleFeed>(
                    CastwardenKit::FeedFetcher::fetch(feedURL, feedFetchTimeoutSeconds, stop)),
                {}};
    } catch (const std::exception& error) {
        return {nullptr, QString::fromUtf8(error.what())};
    } catch (...) {
        return {nullptr, QStringLiteral("The feed could not be loaded.")};
    }
}

std::uint64_t AppState::beginLoad(const UUID& appID) {
    const std::uint64_t generation = ++m_lastLoadGeneration;
    m_loadGenerationByAppID.insert_or_assign(appID, generation);
    return generation;
}

bool AppState::isCurrentLoad(const UUID& appID, std::uint64_t generation, const std::string& feedURL) const {
    const auto found = m_loadGenerationByAppID.find(appID);
    if (found == m_loadGenerationByAppID.end() || found->second != generation)
        return false;
    const std::optional<TrackedApp> app = appWithID(appID);
    return app && app->feedURL == feedURL;
}

QFuture<void> AppState::loadFeed(const UUID& appID, bool force) {
    const std::optional<TrackedApp> app = appWithID(appID);
    if (!app)
        return QtFuture::makeReadyFuture();
    if (!force && feedLoadState(appID).isLoaded())
        return QtFuture::makeReadyFuture();

    setFeedLoadState(appID, FeedLoadState::loading());
    const std::uint64_t generation = beginLoad(appID);
    const std::string feedURL = app->feedURL;
    const std::stop_token stop = m_stopSource.get_token();
    return QtConcurrent::run(&m_pool, [feedURL, stop] { return fetchFeed(feedURL, stop); })
        .then(this, [this, appID, generation, feedURL](FetchOutcome outcome) {
            // A newer load of this app, or an edit of its feed URL, makes this result stale.
            if (!isCurrentLoad(appID, generation, feedURL))
                return;
            if (outcome.feed) {
                dropStaleVerifications(appID, *outcome.feed);
                setFeedLoadState(appID, FeedLoadState::loaded(std::move(outcome.feed)));
                setSelectedReleaseIndex(appID, 0);
            } else {
                setFeedLoadState(appID, FeedLoadState::failed(outcome.errorMessage));
            }
        });
}

void AppState::refreshSelected() {
    if (m_selectedAppID)
        loadFeed(*m_selectedAppID, true);
}

void AppState::refreshAllVisible() {
    struct Job {
        UUID appID;
        std::string feedURL;
        std::uint64_t generation;
    };
    struct Finished {
        std::mutex mutex;
        std::vector<std::pair<std::size_t, FetchOutcome>> outcomes; // in finishing order
    };

    const std::vector<TrackedApp> visible = visibleApps();
    if (visible.empty())
        return;
    std::vector<Job> jobs;
    jobs.reserve(visible.size());
    for (const TrackedApp& app : visible) {
        setFeedLoadState(app.id, FeedLoadState::loading());
        jobs.push_back({app.id, app.feedURL, beginLoad(app.id)});
    }

    const auto finished = std::make_shared<Finished>();
    const std::stop_token stop = m_stopSource.get_token();
    QList<QFuture<void>> fetches;
    fetches.reserve(static_cast<qsizetype>(jobs.size()));
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        fetches.append(QtConcurrent::run(&m_pool, [finished, index, feedURL = jobs[index].feedURL, stop] {
            FetchOutcome outcome = fetchFeed(feedURL, stop);
            const std::lock_guard lock(finished->mutex);
            finished->outcomes.emplace_back(index, std::move(outcome));
        }));
    }

    QtFuture::whenAll(fetches.begin(), fetches.end())
        .then(this, [this, jobs = std::move(jobs), finished](const QList<QFuture<void>>&) {
            // Applied as one batch, so observers hear of the whole refresh once.
            FeedStates states = m_feedsByAppID;
            ReleaseIndexes indexes = m_selectedReleaseIndexByAppID;
            bool anyApplied = false;
            bool anyLoaded = false;
            const std::lock_guard lock(finished->mutex);
            for (auto& [index, outcome] : finished->outcomes) {
                const Job& job = jobs[index];
                if (!isCurrentLoad(job.appID, job.generation, job.feedURL))
                    continue;
                anyApplied = true;
                if (outcome.feed) {
                    dropStaleVerifications(job.appID, *outcome.feed);
                    states.insert_or_assign(job.appID, FeedLoadState::loaded(std::move(outcome.feed)));
                    indexes.insert_or_assign(job.appID, 0);
                    anyLoaded = true;
                } else {
                    states.insert_or_assign(job.appID, FeedLoadState::failed(outcome.errorMessage));
                }
            }
            if (anyApplied)
                setFeedsByAppID(std::move(states));
            if (anyLoaded) {
                m_selectedReleaseIndexByAppID = std::move(indexes);
                emit selectedReleaseIndexByAppIDChanged();
            }
        });
}

void AppState::updateLocalFileWatcher(const std::optional<TrackedApp>& app) {
    if (app) {
        const std::optional<CastwardenKit::URL> url = CastwardenKit::URL::parse(app->feedURL);
        if (url && url->isFileURL()) {
            setIsWatchingLocalFile(true);
            const QPointer<AppState> self(this);
            const UUID appID = app->id;
            const QString fileName = toQString(url->lastPathComponent());
            m_localFileWatcher.start(toQString(url->path()), [self, appID, fileName] {
                if (!self)
                    return;
                self->loadFeed(appID, true).then(self.data(), [self, appID, fileName] {
                    // An app deleted meanwhile gets no banner about a reload it no longer has.
                    if (self && self->appWithID(appID))
                        self->showTemporaryBanner(QStringLiteral("Reloaded ") + fileName +
                                                  QStringLiteral(" after file save."));
                });
            });
            return;
        }
    }
    m_localFileWatcher.stop();
    setIsWatchingLocalFile(false);
}

} // namespace Castwarden
