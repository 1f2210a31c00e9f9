// The library of tracked apps and everything known about their feeds: load states, health, live checks.
#pragma once

#include "Castwarden/state/FeedHealthCache.h"
#include "Castwarden/state/FeedLoadState.h"
#include "Castwarden/state/LocalFileWatcher.h"
#include "Castwarden/state/TrackedAppList.h"
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/support/FileStamp.h"
#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"
#include "CastwardenKit/VerificationResults.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Castwarden {

class StateSeeding;

// Lives on the GUI thread. Slow kit calls run on the session's own pool and their results come back
// with the session as context, so a late result never reaches a destroyed object. Every change says
// what it touched: the list, the load states of some apps, the checks, the icons or the store.
class LibrarySession final : public QObject {
    Q_OBJECT

public:
    using UUID = CastwardenKit::UUID;
    using TrackedApp = CastwardenKit::TrackedApp;
    using LinkReport = CastwardenKit::EnclosureVerificationReport;
    using EdDSAResult = CastwardenKit::EdDSAVerificationResult;

    // The library of the capture mode: never reads or writes a store.
    struct InMemory {
        std::vector<TrackedApp> apps;
    };

    // Which file a path names, and as it was: equal stamps mean the file was not changed or replaced.
    using FileStamp = CastwardenKit::FileStamp;

    // A read of the store begun on a thread of its own, for a session to take when it is made: the
    // program starts reading the library while Qt and the window are set up. It holds the file as it
    // was before the read, so that a save of another program until the store is watched is not missed.
    struct StoreRead {
        // The apps, indexed by id on that thread too.
        TrackedAppList apps;
        std::optional<std::string> keptAsidePath;
        // The apps are the catalogue, shown for a store that held none.
        bool storeHeldNothing = false;
        FileStamp before;
    };
    using StoreReading = std::future<StoreRead>;
    static StoreReading startReadingStore(const QString& storePath);

    // Reads the store at `storePath` (a local path), falling back to the famous feeds.
    explicit LibrarySession(const QString& storePath, QObject* parent = nullptr);
    // The same, with the read of that store begun before.
    LibrarySession(const QString& storePath, StoreReading reading, QObject* parent = nullptr);
    explicit LibrarySession(InMemory library, QObject* parent = nullptr);
    // Aborts transfers in flight and waits for the pool; saves nothing.
    ~LibrarySession() override;

    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    // --- The library -------------------------------------------------------------------------

    const std::vector<TrackedApp>& apps() const { return m_apps.items(); }
    // The app with that id, or null; valid until the next change of the list.
    const TrackedApp* app(const UUID& id) const { return m_apps.find(id); }
    // Goes up with every change of the list, whoever made it (an edit, a load of the store, a merge).
    std::uint64_t appsRevision() const { return m_apps.revision(); }
    // The list as it is now, for a view that shows it after the list has moved on.
    std::shared_ptr<const std::vector<TrackedApp>> appsSnapshot() const { return m_apps.snapshot(); }

    // The one pool for the window's background work (sheets' parses, scans and checks), so their
    // threads stay bounded with the session's own; results come back with their own context.
    QThreadPool& workPool() const { return m_pool; }

    // --- The store ---------------------------------------------------------------------------

    bool isInMemory() const { return m_isInMemory; }
    // The store file read and written; empty in memory.
    const QString& storePath() const { return m_storePath; }
    // How many times the store has been written (failed writes included).
    int storeSaveCount() const { return m_storeSaveCount; }
    // Where the store read at start was kept aside because it could not be decoded (the built-in
    // famous feeds stand in for it); none when it was read, missing or empty.
    const std::optional<QString>& keptAsideStorePath() const { return m_keptAsideStorePath; }
    // Why the last save failed; none once a save succeeds again.
    const std::optional<QString>& saveError() const { return m_saveError; }
    // Writes the library now; a failure is kept in saveError and the edits stay in memory, with what
    // a save that failed part way had taken in from other programs. Another program may have saved
    // the store since this session last read or wrote it, or while this save runs: its library is
    // taken in and this session's own changes are applied to it. Where both changed the same app
    // this session's change wins, and the other program's file is kept aside
    // (storeConflictKeptAside names the copy).
    void save();
    // Takes in the store as another program left it; the store's folder is watched so that this
    // happens when it changes on disk. The store is read and decoded on the pool, and what was read
    // is applied only if neither the list nor the store was changed here meanwhile (a save then has
    // taken the store in itself). Asked for while a read runs, one more read follows, however many
    // times it was asked. A store that lacks what one of this session's recent saves held only
    // because another program read that save's file in the instant it was in place (see
    // FeedStore::saveMerging) is saved again, with it. With edits a failed save left unsaved, that
    // save is tried again instead. Finishes once a read begun after this call has been applied or
    // found to change nothing, or the save is over.
    QFuture<void> reloadChangedStore();
    // Whether the store's folder is being watched.
    bool isWatchingStore() const { return m_storeWatcher.isArmed(); }

    // --- Feeds -------------------------------------------------------------------------------

    FeedLoadState feedLoadState(const UUID& appID) const;
    // The apps whose feeds are loading now.
    std::vector<UUID> loadingAppIDs() const;
    // Starts a load unless one is not wanted (not forced and already loaded). Finishes once the outcome is
    // stored, or at once when there is nothing to do; callers may ignore the future.
    QFuture<void> loadFeed(const UUID& appID, bool force);
    // Reloads the apps' feeds together and applies every result at once. While one runs, new requests are
    // absorbed: at most one more pass follows, over the apps of the newest request.
    void refreshAll(const std::vector<UUID>& appIDs);
    bool isRefreshingAll() const { return m_refreshRunning; }

    // --- Feeds read ahead --------------------------------------------------------------------

    // Reads ahead, out of sight, the feeds of these apps that are local files and not loaded: no load
    // state changes and nothing shown changes. A later load of such an app that is not forced takes
    // the outcome at once, as long as the file is still the one read. Downloads are never read ahead,
    // so no server hears of an app the user has not opened.
    void readAheadLocalFeeds(const std::vector<UUID>& appIDs);
    // The feed a view may prepare for the app: the loaded one, else one read ahead; null without either.
    std::shared_ptr<const CastwardenKit::SparkleFeed> feedToPrepare(const UUID& appID) const;
    // How many apps have a feed read ahead and not yet taken.
    std::size_t readAheadCount() const { return m_readAhead.size(); }
    // How many outcomes read ahead are kept at most.
    static constexpr std::size_t readAheadCapacity = 4;

    // --- Health (one cache for every view) ---------------------------------------------------

    // The audit of the app's loaded feed at its first release; none unless loaded.
    std::optional<FeedHealthCache::Counts> firstReleaseHealth(const UUID& appID) const;
    std::optional<CastwardenKit::ValidationSeverity> healthSeverity(const UUID& appID) const;
    // The audit of the loaded feed with `releaseIndex` selected; null unless loaded. Valid until the next
    // change of that app or its feed.
    const CastwardenKit::FeedHealthSummary* health(const UUID& appID, int releaseIndex) const;
    // How many audits the cache has run, for tests and benchmarks.
    std::uint64_t healthAuditsRun() const { return m_health.auditsRun(); }

    // --- Live checks, keyed by release key (app UUID, "|", release id) ------------------------

    static QString releaseKey(const UUID& appID, const std::string& releaseID);
    const LinkReport* linkVerification(const QString& key) const;
    const EdDSAResult* eddsaResult(const QString& key) const;
    const std::map<QString, LinkReport>& linkVerifications() const { return m_linkReports; }
    const std::map<QString, EdDSAResult>& eddsaResults() const { return m_eddsaResults; }
    bool isVerifyingLinks() const { return m_linkChecksRunning > 0; }
    bool isVerifyingEdDSA() const { return m_eddsaChecksRunning > 0; }
    // Checks the release's enclosure and notes link; the report is stored under the key taken now.
    void verifyLinks(const UUID& appID, const CastwardenKit::SparkleRelease& release);
    // Downloads the enclosure and checks its signature with `publicKey`. A key from `keyIsNew` is stored on
    // the app only once it verified.
    void verifyEdDSA(const UUID& appID, const CastwardenKit::SparkleRelease& release, std::string publicKey,
                     bool keyIsNew);

    // --- Icons -------------------------------------------------------------------------------

    // The 64 × 64 icon of the app's local bundle, cached by path; none without a bundle on disk. A read
    // for the views: the cache is the session's own, though it tells `iconsChanged` when it grows.
    std::optional<QImage> appIcon(const TrackedApp& app) const;

    // --- Editing -----------------------------------------------------------------------------

    struct ImportResult {
        int appended = 0;
        // The list entry of the first incoming app: the merged one or the appended one.
        std::optional<UUID> firstEntry;
    };
    // Merges by trimmed, lower-cased feed URL, sorts and saves.
    ImportResult importApps(const std::vector<TrackedApp>& incoming);
    enum class Update { inserted, replaced, replacedWithNewFeedURL };
    // Replaces the app of the same id or inserts it at the top, and saves. Loads nothing.
    Update addOrUpdateApp(const TrackedApp& app);
    // Removes the app, its load state and its load bookkeeping, and saves.
    void deleteApp(const UUID& appID);
    void moveApp(const UUID& appID, CastwardenKit::FeedCategory category);
    // Appends the catalogue's feeds that are missing; returns how many.
    int restoreFamousDefaults();

signals:
    // The list: membership, order or any field of an app.
    void appsChanged();
    // The load states of these apps.
    void feedStatesChanged(const std::vector<CastwardenKit::UUID>& appIDs);
    // Stored reports or results, or whether a check runs.
    void verificationsChanged();
    void iconsChanged();
    void saveErrorChanged();
    // Feeds were read ahead for these apps: what a view prepares for them may change, nothing it shows.
    void feedsReadAhead(const std::vector<CastwardenKit::UUID>& appIDs);
    // A finished load: the app's newest release is the one to show.
    void feedsReloaded(const std::vector<CastwardenKit::UUID>& appIDs);
    // A message for the window's banner.
    void notice(const QString& text);
    // Another program's changes to the same apps were overwritten by a save; its file is kept at
    // `path`.
    void storeConflictKeptAside(const QString& path);
    // The store was found damaged just before a save; it was kept aside at `path` and the library
    // saved in its place.
    void storeDamageKeptAside(const QString& path);

private:
    friend class StateSeeding;
    struct CheckedInputs {
        std::optional<std::string> enclosureURL;
        std::optional<std::int64_t> enclosureLength;
        std::optional<std::string> edSignature;
        std::optional<std::string> releaseNotesLink;
        bool operator==(const CheckedInputs&) const = default;
    };

    void setFeedLoadStates(std::vector<std::pair<UUID, FeedLoadState>> states);
    std::uint64_t beginLoad(const UUID& appID);
    // A result may be stored only under the newest load of an app still there with the same feed URL.
    bool isCurrentLoad(const UUID& appID, std::uint64_t generation, const std::string& feedURL) const;
    static CastwardenKit::FetchOutcome fetchFeed(const std::string& feedURL, std::stop_token stop);
    void startRefreshPass(const std::vector<UUID>& appIDs);
    struct ReadAhead {
        std::string feedURL;
        std::string path;
        FileStamp stamp;
        CastwardenKit::FetchOutcome outcome;
    };
    // The outcome read ahead for the app at `feedURL` when its file is still as read; it is taken.
    std::optional<FeedLoadState> takeReadAhead(const UUID& appID, const std::string& feedURL);
    void dropReadAhead(const UUID& appID);
    static CheckedInputs linkCheckInputs(const CastwardenKit::SparkleRelease& release);
    static CheckedInputs eddsaCheckInputs(const CastwardenKit::SparkleRelease& release);
    // False when the app's loaded feed now serves the release with other inputs than those checked.
    bool checkedInputsStillCurrent(const QString& key, const CheckedInputs& checked, bool forLinks) const;
    // Drops the app's cached checks whose release the new feed serves with changed inputs.
    void dropStaleVerifications(const UUID& appID, const CastwardenKit::SparkleFeed& feed);
    void rememberPublicKey(const UUID& appID, const std::string& publicKey);
    void sortApps();
    // Start-up of a session over a store file read as `file`: leftovers of interrupted saves go, the
    // folder is watched.
    void openStore(bool storeHeldNothing, const FileStamp& file);
    void watchStore();
    // Replaces the list with `apps` and the library last seen in the store with `stored` (the list
    // itself when null), dropping what was known about the apps no longer in the list.
    void replaceApps(std::vector<TrackedApp> apps,
                     std::shared_ptr<const std::vector<TrackedApp>> stored = {});
    // Reads the store on the pool for reloadChangedStore, for the reloads asked for until now.
    void readChangedStore();
    // The libraries of this session's saves that were the store for an instant, while they may
    // still matter; null once they no longer do.
    std::shared_ptr<const CastwardenKit::FeedStore::ExposedLibraries> exposedLibraries();

    TrackedAppList m_apps;
    std::map<UUID, FeedLoadState> m_feedStates;
    bool m_isInMemory = false;
    QString m_storePath;
    int m_storeSaveCount = 0;
    std::optional<QString> m_saveError;
    std::optional<QString> m_keptAsideStorePath;
    // The library as this session last saw it in the store (read, written, or found by a save that
    // failed): what another program's save is told apart from, and what this session's own changes
    // are measured against. Shared with the list while the two agree, and with a read in flight.
    std::shared_ptr<const std::vector<TrackedApp>> m_storedApps =
        std::make_shared<const std::vector<TrackedApp>>();
    // The store file as read at start while it held no library, so that a save tells it from one
    // another program is writing in place; none once a library was read from it or written to it.
    std::optional<FileStamp> m_storedFile;
    // The list is the catalogue shown at start for a store that held no apps: this session's own, so
    // not an edit left unsaved, until the list is first saved or replaced by the store's.
    bool m_catalogueStandsIn = false;
    // The libraries of this session's saves that were the store for an instant. Another program may
    // have read one then and save on top of it a while later, so they count in every merge of the
    // store until a minute after the last one was exposed; a save adds to a copy while a read of the
    // store in flight holds them.
    std::shared_ptr<CastwardenKit::FeedStore::ExposedLibraries> m_exposedLibraries;
    std::chrono::steady_clock::time_point m_exposedLibrariesMatterUntil;
    bool m_storeReadRunning = false;
    // The reloads asked for since the read in flight began; they end with the next read.
    std::shared_ptr<QPromise<void>> m_nextStoreRead;
    // Set only by tests, to race another writer against a save.
    CastwardenKit::FeedStore::SaveTestSeam m_saveTestSeam;
    LocalFileWatcher m_storeWatcher;
    std::map<UUID, std::uint64_t> m_loadGenerationByAppID;
    std::uint64_t m_lastLoadGeneration = 0;
    bool m_refreshRunning = false;
    std::map<UUID, ReadAhead> m_readAhead;
    // Oldest first, so the kept outcomes stay few.
    std::vector<UUID> m_readAheadOrder;
    std::vector<UUID> m_readingAhead;
    std::optional<std::vector<UUID>> m_pendingRefresh;
    mutable FeedHealthCache m_health;
    std::map<QString, LinkReport> m_linkReports;
    std::map<QString, EdDSAResult> m_eddsaResults;
    std::map<QString, CheckedInputs> m_linkInputsByKey;
    std::map<QString, CheckedInputs> m_eddsaInputsByKey;
    int m_linkChecksRunning = 0;
    int m_eddsaChecksRunning = 0;
    mutable std::map<QString, QImage> m_iconCache;
    // Aborts transfers in flight when the session goes away.
    std::stop_source m_stopSource;
    // Declared last so it is destroyed (and waited for) first.
    mutable QThreadPool m_pool;
};

} // namespace Castwarden
