// The library session: the store, feed loading and refresh, health, icons and library editing.
#include "Castwarden/state/LibrarySession.h"

#include "Castwarden/platform/Workspace.h"
#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <future>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Castwarden {

using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

// Every single fetch and every fetch in a refresh-all pass is given this timeout.
constexpr double feedFetchTimeoutSeconds = 20.0;
// Threads for the loads, checks and downloads the user starts one by one; a refresh-all takes one of
// them and runs every fetch through the kit's bounded transfer pool.
constexpr int maxConcurrentTasks = 32;

// Two entries track the same feed when these agree.
std::string mergeKey(const std::string& feedURL) {
    // URLs that differ only in surrounding whitespace or letter case give the same key, so they
    // count as one feed.
    return CastwardenKit::Text::lowercased(CastwardenKit::Text::trimmed(feedURL));
}

} // namespace

// --- Construction and teardown ------------------------------------------------------------------

LibrarySession::StoreReading LibrarySession::startReadingStore(const QString& storePath) {
    // The path is made absolute and copied into the task here, so the background read depends on
    // nothing the caller keeps.
    const std::string path = toStdString(QFileInfo(storePath).absoluteFilePath());
    // std::launch::async starts the read on its own thread at once. The constructor later collects
    // the result with get(), which blocks until it is done.
    return std::async(std::launch::async, [path] {
        CastwardenKit::FeedStore::LoadResult loaded =
            CastwardenKit::FeedStore::loadReporting(CastwardenKit::URL::fileURL(path));
        return StoreRead{TrackedAppList(std::move(loaded.apps)), std::move(loaded.keptAsidePath),
                         loaded.storeHeldNothing, loaded.file};
    });
}

// A default StoreReading has no shared state, so valid() is false and the other constructor reads
// the store synchronously.
LibrarySession::LibrarySession(const QString& storePath, QObject* parent)
    : LibrarySession(storePath, StoreReading(), parent) {}

LibrarySession::LibrarySession(const QString& storePath, StoreReading reading, QObject* parent)
    : QObject(parent), m_storePath(QFileInfo(storePath).absoluteFilePath()) {
    m_pool.setMaxThreadCount(maxConcurrentTasks);
    std::optional<std::string> keptAsidePath;
    bool storeHeldNothing = false;
    FileStamp readBefore;
    // get() can be called only once on the future, and it may block if the background read has not
    // finished yet.
    const bool readBeforeStart = reading.valid();
    if (readBeforeStart) {
        StoreRead read = reading.get();
        // Nothing is worked out from the list yet, so it may come with a revision of its own.
        m_apps = std::move(read.apps);
        keptAsidePath = std::move(read.keptAsidePath);
        storeHeldNothing = read.storeHeldNothing;
        readBefore = read.before;
    } else {
        CastwardenKit::FeedStore::LoadResult loaded =
            CastwardenKit::FeedStore::loadReporting(CastwardenKit::URL::fileURL(toStdString(m_storePath)));
        m_apps = std::move(loaded.apps);
        keptAsidePath = std::move(loaded.keptAsidePath);
        storeHeldNothing = loaded.storeHeldNothing;
        readBefore = loaded.file;
    }
    if (keptAsidePath)
        m_keptAsideStorePath = toQString(*keptAsidePath);
    // Both ways of reading end here with the same inputs: whether the store held nothing and the
    // file stamp taken when it was read.
    openStore(storeHeldNothing, readBefore);
    // Another program may have saved the store since it was read, before the watch began.
    if (readBeforeStart && !keptAsidePath &&
        CastwardenKit::fileStampOf(toStdString(m_storePath)) != readBefore)
        reloadChangedStore();
}

// An in-memory library has no store path, and nothing here opens a store or watches a file.
LibrarySession::LibrarySession(InMemory library, QObject* parent)
    : QObject(parent), m_apps(std::move(library.apps)), m_isInMemory(true) {
    m_pool.setMaxThreadCount(maxConcurrentTasks);
}

LibrarySession::~LibrarySession() {
    // Transfers in flight end early; their results are dropped with this object as context.
    m_stopSource.request_stop();
    // Stopping first lets waitForDone return without sitting out each fetch's full timeout. The
    // destructor then blocks until every pool task has returned.
    m_pool.waitForDone();
}

// --- Feeds --------------------------------------------------------------------------------------

FeedLoadState LibrarySession::feedLoadState(const UUID& appID) const {
    // An app that was never loaded has no entry and reads as idle. The returned copy shares the
    // feed rather than copying it.
    const auto found = m_feedStates.find(appID);
    return found == m_feedStates.end() ? FeedLoadState::idle() : found->second;
}

std::vector<UUID> LibrarySession::loadingAppIDs() const {
    std::vector<UUID> loading;
    for (const auto& [appID, state] : m_feedStates)
        if (state.isLoading())
            loading.push_back(appID);
    return loading;
}

// However many states are passed in, this emits a single signal listing all their ids, and an
// empty vector emits nothing. If an id appears twice, its last state wins and the id is listed
// twice.
void LibrarySession::setFeedLoadStates(std::vector<std::pair<UUID, FeedLoadState>> states) {
    if (states.empty())
        return;
    std::vector<UUID> changed;
    changed.reserve(states.size());
    for (auto& [appID, state] : states) {
        m_feedStates.insert_or_assign(appID, std::move(state));
        changed.push_back(appID);
    }
    emit feedStatesChanged(changed);
}

// Every exception becomes an outcome with a null feed and a message, and unknown exceptions get a
// fixed text. So no exception leaves the pool task.
CastwardenKit::FetchOutcome LibrarySession::fetchFeed(const std::string& feedURL, std::stop_token stop) {
    try {
        return {std::make_shared<const SparkleFeed>(
                    CastwardenKit::FeedFetcher::fetch(feedURL, feedFetchTimeoutSeconds, stop)),
                {}};
    } catch (const std::exception& error) {
        return {nullptr, error.what()};
    } catch (...) {
        return {nullptr, "The feed could not be loaded."};
    }
}

// Generations come from a single counter shared by all apps, so they never repeat. Each new load
// overwrites the app's generation, which makes every earlier load of it stale.
std::uint64_t LibrarySession::beginLoad(const UUID& appID) {
    const std::uint64_t generation = ++m_lastLoadGeneration;
    m_loadGenerationByAppID.insert_or_assign(appID, generation);
    return generation;
}

// For example, a load gets generation 7, then a forced load of the same app gets 8. When the
// result of load 7 arrives, 8 is stored, so it is dropped. It is also dropped after deleteApp
// erases the generation or an edit changes the feed URL.
bool LibrarySession::isCurrentLoad(const UUID& appID, std::uint64_t generation,
                                   const std::string& feedURL) const {
    const auto found = m_loadGenerationByAppID.find(appID);
    if (found == m_loadGenerationByAppID.end() || found->second != generation)
        return false;
    const TrackedApp* entry = app(appID);
    return entry && entry->feedURL == feedURL;
}

// A missing app, or an already loaded feed when force is false, gives an already finished future.
// Otherwise the future finishes after the continuation below has applied the result.
QFuture<void> LibrarySession::loadFeed(const UUID& appID, bool force) {
    const TrackedApp* entry = app(appID);
    if (!entry)
        return QtFuture::makeReadyFuture();
    if (!force && feedLoadState(appID).isLoaded())
        return QtFuture::makeReadyFuture();

    const std::string feedURL = entry->feedURL;
    const std::uint64_t generation = beginLoad(appID);
    // Only unforced loads call takeReadAhead. A state it returns is applied at once without a
    // fetch, and feedsReloaded is emitted only if that state is loaded.
    if (std::optional<FeedLoadState> ready = force ? std::nullopt : takeReadAhead(appID, feedURL)) {
        const bool loaded = ready->isLoaded();
        if (loaded)
            dropStaleVerifications(appID, *ready->feed());
        setFeedLoadStates({{appID, std::move(*ready)}});
        if (loaded)
            emit feedsReloaded({appID});
        return QtFuture::makeReadyFuture();
    }
    if (force)
        dropReadAhead(appID);
    // The app is marked loading before the task starts, and the generation is taken above, so a
    // result from any earlier load is already stale.
    setFeedLoadStates({{appID, FeedLoadState::loading()}});
    const std::stop_token stop = m_stopSource.get_token();
    // The fetch captures only values and the stop token, never this. The continuation runs on this
    // object's thread through the context given to then(), and Qt cancels it if the session is
    // destroyed first.
    return QtConcurrent::run(&m_pool, [feedURL, stop] { return fetchFeed(feedURL, stop); })
        .then(this, [this, appID, generation, feedURL](CastwardenKit::FetchOutcome outcome) {
            // A newer load of this app, or an edit of its feed URL, makes this result stale.
            if (!isCurrentLoad(appID, generation, feedURL))
                return;
            if (outcome.feed) {
                dropStaleVerifications(appID, *outcome.feed);
                setFeedLoadStates({{appID, FeedLoadState::loaded(std::move(outcome.feed))}});
                emit feedsReloaded({appID});
            } else {
                setFeedLoadStates({{appID, FeedLoadState::failed(toQString(outcome.errorDescription))}});
            }
        });
}

// For example, if three requests arrive during a pass, only the third list is kept, and it runs as
// one further pass.
void LibrarySession::refreshAll(const std::vector<UUID>& appIDs) {
    if (m_refreshRunning) {
        // However many requests arrive meanwhile, one more pass follows, over the newest list.
        m_pendingRefresh = appIDs;
        return;
    }
    startRefreshPass(appIDs);
}

// Ids no longer in the library are skipped. Each remaining app gets a new generation, which also
// makes any single load of it that is still in flight stale.
void LibrarySession::startRefreshPass(const std::vector<UUID>& appIDs) {
    struct Job {
        UUID appID;
        std::string feedURL;
        std::uint64_t generation;
    };

    std::vector<Job> jobs;
    std::vector<std::string> addresses;
    std::vector<std::pair<UUID, FeedLoadState>> marks;
    for (const UUID& appID : appIDs) {
        if (const TrackedApp* entry = app(appID)) {
            jobs.push_back({appID, entry->feedURL, beginLoad(appID)});
            addresses.push_back(entry->feedURL);
            marks.emplace_back(appID, FeedLoadState::loading());
        }
    }
    // With nothing to fetch, no pass starts and m_refreshRunning is left unchanged.
    if (jobs.empty())
        return;
    m_refreshRunning = true;
    setFeedLoadStates(std::move(marks));

    const std::stop_token stop = m_stopSource.get_token();
    // One pool thread waits for the whole batch; the kit keeps its own threads and transfers bounded.
    QtConcurrent::run(&m_pool, [addresses = std::move(addresses), stop] {
        // outcomes is sized up front and written by index, so it lines up with jobs by position.
        // The mutex serialises the callback's writes in case fetchAll calls it from several
        // threads.
        std::vector<CastwardenKit::FetchOutcome> outcomes(addresses.size());
        std::mutex mutex;
        CastwardenKit::FeedFetcher::fetchAll(addresses, feedFetchTimeoutSeconds, stop,
                                             [&](std::size_t index, CastwardenKit::FetchOutcome outcome) {
                                                 const std::lock_guard lock(mutex);
                                                 outcomes[index] = std::move(outcome);
                                             });
        return outcomes;
    }).then(this, [this, jobs = std::move(jobs)](std::vector<CastwardenKit::FetchOutcome> outcomes) {
        // Applied as one batch, so observers hear of the whole refresh once.
        std::vector<std::pair<UUID, FeedLoadState>> results;
        std::vector<UUID> reloaded;
        for (std::size_t index = 0; index < jobs.size(); ++index) {
            const Job& job = jobs[index];
            // Results are checked one by one. A stale result leaves the state that the newer load
            // or edit set.
            if (!isCurrentLoad(job.appID, job.generation, job.feedURL))
                continue;
            CastwardenKit::FetchOutcome& outcome = outcomes[index];
            if (outcome.feed) {
                dropStaleVerifications(job.appID, *outcome.feed);
                results.emplace_back(job.appID, FeedLoadState::loaded(std::move(outcome.feed)));
                reloaded.push_back(job.appID);
            } else {
                results.emplace_back(job.appID, FeedLoadState::failed(toQString(outcome.errorDescription)));
            }
        }
        setFeedLoadStates(std::move(results));
        if (!reloaded.empty())
            emit feedsReloaded(reloaded);
        // This is cleared before the pending pass starts, so startRefreshPass can set it again.
        // std::exchange empties the pending list, so each queued request runs only once.
        m_refreshRunning = false;
        if (std::optional<std::vector<UUID>> next = std::exchange(m_pendingRefresh, std::nullopt))
            startRefreshPass(*next);
    });
}

// --- Health -------------------------------------------------------------------------------------

std::optional<FeedHealthCache::Counts> LibrarySession::firstReleaseHealth(const UUID& appID) const {
    // Health needs both a loaded state and an app still in the library. Otherwise the result is
    // nullopt, and the verdict is the one at the first release.
    const auto state = m_feedStates.find(appID);
    const TrackedApp* entry = app(appID);
    if (state == m_feedStates.end() || !state->second.isLoaded() || !entry)
        return std::nullopt;
    return m_health.counts(*entry, state->second.sharedFeed());
}

std::optional<CastwardenKit::ValidationSeverity> LibrarySession::healthSeverity(const UUID& appID) const {
    const std::optional<FeedHealthCache::Counts> counts = firstReleaseHealth(appID);
    if (!counts)
        return std::nullopt;
    return counts->severity();
}

// The pointer refers to an element of the cache's map. It stays valid until a call with a
// different feed or app value resets that app's entry, or forget removes it.
const CastwardenKit::FeedHealthSummary* LibrarySession::health(const UUID& appID, int releaseIndex) const {
    const auto state = m_feedStates.find(appID);
    const TrackedApp* entry = app(appID);
    if (state == m_feedStates.end() || !state->second.isLoaded() || !entry)
        return nullptr;
    return &m_health.summary(*entry, state->second.sharedFeed(), releaseIndex);
}

// --- Icons --------------------------------------------------------------------------------------

std::optional<QImage> LibrarySession::appIcon(const TrackedApp& app) const {
    // An app with no local path, or whose path no longer exists, gets no icon. The existence check
    // runs before the cache, so a removed app loses its cached icon here.
    if (!app.localAppPath)
        return std::nullopt;
    const QString path = toQString(*app.localAppPath);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    if (const auto cached = m_iconCache.find(path); cached != m_iconCache.end())
        return cached->second;
    // A failed lookup is not cached, so it is tried again on the next call. Only a path's first
    // successful lookup emits iconsChanged.
    std::optional<QImage> icon = Workspace::fileIcon(path, 64);
    if (!icon)
        return std::nullopt;
    m_iconCache.insert_or_assign(path, *icon);
    emit const_cast<LibrarySession*>(this)->iconsChanged();
    return icon;
}

// --- Editing ------------------------------------------------------------------------------------

void LibrarySession::sortApps() {
    // Sort keys once per app rather than converting both names on every comparison.
    const std::vector<TrackedApp>& apps = m_apps.items();
    std::vector<std::string> keys;
    keys.reserve(apps.size());
    for (const TrackedApp& entry : apps)
        keys.push_back(CastwardenKit::Text::nameSortKey(entry.name));
    std::vector<std::size_t> order(apps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // My Apps entries come before the others, and within a category entries are ordered by name
    // key. The sort is stable, so equal keys keep their previous order. Sorting indices keeps keys
    // aligned with apps until reorder applies the permutation.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (apps[x].category != apps[y].category)
            return apps[x].category == FeedCategory::myApps;
        return keys[x] < keys[y];
    });
    m_apps.reorder(order);
}

LibrarySession::ImportResult LibrarySession::importApps(const std::vector<TrackedApp>& incoming) {
    ImportResult result;
    // One lookup per incoming app, so a pasted list of many thousands merges in linear time.
    std::unordered_map<std::string, std::size_t> indexByKey;
    indexByKey.reserve(m_apps.size() + incoming.size());
    for (std::size_t index = 0; index < m_apps.size(); ++index)
        indexByKey.emplace(mergeKey(m_apps.items()[index].feedURL), index);
    // Duplicates within the incoming list merge too. The first one is appended at m_apps.size(),
    // and a later one with the same key finds that index and updates the entry just added.
    for (const TrackedApp& entry : incoming) {
        // Recording m_apps.size() is correct only because pushBack below puts the new entry at
        // exactly that index.
        const auto [found, isNew] = indexByKey.emplace(mergeKey(entry.feedURL), m_apps.size());
        if (!isNew) {
            m_apps.editAt(found->second, [&](TrackedApp& match) {
                // A known installation path is never replaced; the other facts follow the newer scan.
                if (!match.localAppPath && entry.localAppPath)
                    match.localAppPath = entry.localAppPath;
                if (entry.localShortVersion)
                    match.localShortVersion = entry.localShortVersion;
                if (entry.localBuildVersion)
                    match.localBuildVersion = entry.localBuildVersion;
                if (entry.publicEDKey)
                    match.publicEDKey = entry.publicEDKey;
                if (entry.bundleIdentifier)
                    match.bundleIdentifier = entry.bundleIdentifier;
            });
            // firstEntry is the id of the first incoming app's entry, whether it merged or was
            // appended. It is an id, so the sort below does not invalidate it.
            if (!result.firstEntry)
                result.firstEntry = m_apps.items()[found->second].id;
        } else {
            m_apps.pushBack(entry);
            ++result.appended;
            if (!result.firstEntry)
                result.firstEntry = entry.id;
        }
    }
    // The list is sorted, then observers are told, then it is saved, all once per import rather
    // than per app.
    sortApps();
    emit appsChanged();
    save();
    return result;
}

LibrarySession::Update LibrarySession::addOrUpdateApp(const TrackedApp& entry) {
    Update update = Update::inserted;
    // The stored entry is replaced whole, category included. A changed feed URL is reported so
    // that the caller can reload. New entries go to the front, and nothing here sorts them.
    if (const TrackedApp* existing = m_apps.find(entry.id)) {
        update = existing->feedURL != entry.feedURL ? Update::replacedWithNewFeedURL : Update::replaced;
        m_apps.edit(entry.id, [&](TrackedApp& stored) { stored = entry; });
    } else {
        m_apps.pushFront(entry);
    }
    emit appsChanged();
    save();
    return update;
}

void LibrarySession::deleteApp(const UUID& appID) {
    m_apps.erase(appID);
    // Erasing the generation makes any fetch still in flight for this app fail isCurrentLoad, so
    // its result is dropped.
    m_loadGenerationByAppID.erase(appID);
    m_health.forget(appID);
    emit appsChanged();
    // feedStatesChanged is emitted only if the app had a state.
    if (m_feedStates.erase(appID) > 0)
        emit feedStatesChanged({appID});
    save();
}

void LibrarySession::moveApp(const UUID& appID, FeedCategory category) {
    // For an unknown id nothing is emitted or saved. The list is not re-sorted here.
    if (!m_apps.edit(appID, [&](TrackedApp& entry) { entry.category = category; }))
        return;
    emit appsChanged();
    save();
}

int LibrarySession::restoreFamousDefaults() {
    int restored = 0;
    std::unordered_set<std::string> urls;
    urls.reserve(m_apps.size());
    // Catalog entries are matched by lowercased feed URL without trimming, unlike mergeKey.
    // Inserting each restored URL also skips duplicates within the catalog itself.
    for (const TrackedApp& entry : m_apps)
        urls.insert(CastwardenKit::Text::lowercased(entry.feedURL));
    for (const TrackedApp& famous : CastwardenKit::FamousFeedsCatalog::defaultFamousApps()) {
        // Ids count too: an entry whose feed URL the user edited must not come back as a twin sharing its
        // id, since selection, load states and deletion all go by id.
        if (m_apps.find(famous.id) || urls.contains(CastwardenKit::Text::lowercased(famous.feedURL)))
            continue;
        urls.insert(CastwardenKit::Text::lowercased(famous.feedURL));
        m_apps.pushBack(famous);
        ++restored;
    }
    // Observers are notified and the store is saved even when nothing was restored; the count
    // tells the caller how many came back.
    emit appsChanged();
    save();
    return restored;
}

void LibrarySession::rememberPublicKey(const UUID& appID, const std::string& publicKey) {
    const TrackedApp* entry = m_apps.find(appID);
    // An unknown app or an unchanged key returns before anything is emitted or saved.
    if (!entry || entry->publicEDKey == publicKey)
        return;
    m_apps.edit(appID, [&](TrackedApp& stored) { stored.publicEDKey = publicKey; });
    emit appsChanged();
    save();
}

} // namespace Castwarden
