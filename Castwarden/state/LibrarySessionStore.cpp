// The library session's store: saves that take in what other programs saved meanwhile, the watch
// of the store's folder and the reads it starts, and the clean-up of interrupted saves at start.
#include "Castwarden/state/LibrarySession.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/LibraryMerge.h"
#include "CastwardenKit/support/URL.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <filesystem>
#include <utility>

namespace Castwarden {

using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using CastwardenKit::FeedStore::ExposedLibraries;

namespace {

// Taken while the program starts: a temporary file last written before then belongs to a save
// that can no longer finish.
const std::filesystem::file_time_type programStart = std::filesystem::file_time_type::clock::now();

// How long the libraries a save left as the store for an instant count in merges of the store. A
// writer that read one then saves on top of it as soon as its own change is made, within a second
// or so for any library under the store's size bound; a minute leaves a wide margin, while what it
// holds back (that writer's later removal of an app that landed during our save) stays brief.
constexpr std::chrono::seconds exposedLibrariesMatterFor{60};

// What a read of the store found, against the library the session last read or wrote.
struct StoreChange {
    enum class Kind {
        // Nothing usable, or nothing new.
        none,
        // Another program's save: `apps` is the store.
        take,
        // Another program's save that dropped what it only lacked from having read one of our files in
        // the instant it was the store: the session saves, so the store holds all of it again.
        saveAgain,
    };
    Kind kind = Kind::none;
    std::vector<TrackedApp> apps;
};

StoreChange readStoreChange(const CastwardenKit::URL& url, const std::vector<TrackedApp>& stored,
                            const ExposedLibraries* exposed) {
    // A damaged file is only kept aside by a save that would replace it.
    CastwardenKit::FeedStore::StoredLibrary current = CastwardenKit::FeedStore::readStored(url, false);
    if (!current.apps || *current.apps == stored)
        return {};
    if (exposed) {
        const CastwardenKit::LibraryMerge::Result merge = CastwardenKit::LibraryMerge::mergeLibraries(
            stored, stored, exposed->baseOf(stored, *current.apps), *current.apps);
        if (merge.apps != *current.apps)
            return {StoreChange::Kind::saveAgain, {}};
    }
    return {StoreChange::Kind::take, std::move(*current.apps)};
}

} // namespace

void LibrarySession::openStore(bool storeHeldNothing, const FileStamp& file) {
    // The catalogue shown for a store without apps is this session's own: what the store held is
    // nothing, and a save adds the catalogue to it rather than taking the store's emptiness for
    // another program's removal of every entry.
    m_catalogueStandsIn = storeHeldNothing;
    m_storedApps = storeHeldNothing ? std::make_shared<const std::vector<TrackedApp>>() : m_apps.snapshot();
    if (storeHeldNothing)
        m_storedFile = file;
    CastwardenKit::FeedStore::removeInterruptedSaves(CastwardenKit::URL::fileURL(toStdString(m_storePath)),
                                                     programStart);
    watchStore();
}

void LibrarySession::watchStore() {
    if (m_isInMemory || m_storeWatcher.isArmed())
        return;
    m_storeWatcher.startInFolder(m_storePath, [this] { reloadChangedStore(); });
}

void LibrarySession::replaceApps(std::vector<TrackedApp> apps,
                                 std::shared_ptr<const std::vector<TrackedApp>> stored) {
    m_apps = std::move(apps);
    m_storedApps = stored ? std::move(stored) : m_apps.snapshot();
    m_storedFile.reset();
    m_catalogueStandsIn = false;
    std::vector<UUID> gone;
    for (const auto& [appID, state] : m_feedStates)
        if (!app(appID))
            gone.push_back(appID);
    for (const UUID& appID : gone) {
        m_feedStates.erase(appID);
        m_loadGenerationByAppID.erase(appID);
        m_health.forget(appID);
    }
    emit appsChanged();
    if (!gone.empty())
        emit feedStatesChanged(gone);
}

std::shared_ptr<const ExposedLibraries> LibrarySession::exposedLibraries() {
    if (m_exposedLibraries && std::chrono::steady_clock::now() >= m_exposedLibrariesMatterUntil)
        m_exposedLibraries.reset();
    return m_exposedLibraries;
}

QFuture<void> LibrarySession::reloadChangedStore() {
    if (m_isInMemory)
        return QtFuture::makeReadyFuture();
    if (!m_nextStoreRead) {
        m_nextStoreRead = std::make_shared<QPromise<void>>();
        m_nextStoreRead->start();
    }
    QFuture<void> read = m_nextStoreRead->future();
    if (!m_storeReadRunning)
        readChangedStore();
    return read;
}

void LibrarySession::readChangedStore() {
    const std::shared_ptr<QPromise<void>> asked = std::exchange(m_nextStoreRead, nullptr);
    // Edits a failed save left unsaved are not replaced: the save is tried again, merging the store
    // in and keeping a conflicting file aside. The other program that changed the store may be done
    // now, or the cause of the failure gone.
    if (!m_catalogueStandsIn && m_apps.snapshot() != m_storedApps && m_apps != *m_storedApps) {
        save();
        asked->finish();
        return;
    }
    m_storeReadRunning = true;
    const auto changedHere = [this, revision = m_apps.revision(), saves = m_storeSaveCount] {
        return m_apps.revision() != revision || m_storeSaveCount != saves;
    };
    // Handed back behind a pointer: a future gives its continuation a copy of what it holds.
    QtConcurrent::run(&m_pool, [url = CastwardenKit::URL::fileURL(toStdString(m_storePath)),
                                stored = m_storedApps, exposed = exposedLibraries()] {
        return std::make_shared<StoreChange>(readStoreChange(url, *stored, exposed.get()));
    }).then(this, [this, asked, changedHere](const std::shared_ptr<StoreChange>& change) {
        m_storeReadRunning = false;
        // An edit or a save since the read began makes it stale: the save took in the store as it
        // then was, and a later change of the store is heard by the watch, which asks again.
        if (!changedHere()) {
            if (change->kind == StoreChange::Kind::take)
                replaceApps(std::move(change->apps));
            else if (change->kind == StoreChange::Kind::saveAgain)
                save();
        }
        asked->finish();
        if (m_nextStoreRead)
            readChangedStore();
    });
}

void LibrarySession::save() {
    if (m_isInMemory)
        return;
    ++m_storeSaveCount;
    const CastwardenKit::URL storeURL = CastwardenKit::URL::fileURL(toStdString(m_storePath));
    // This save adds what it exposes to the libraries kept, to a copy of them while a read of the
    // store in flight may look at them.
    if (!exposedLibraries())
        m_exposedLibraries = std::make_shared<ExposedLibraries>();
    else if (m_storeReadRunning)
        m_exposedLibraries = std::make_shared<ExposedLibraries>(*m_exposedLibraries);
    const std::shared_ptr<ExposedLibraries> exposed = m_exposedLibraries;
    const std::size_t exposedBefore = exposed->count();
    // From here the list is what this session wants stored, the catalogue too.
    m_catalogueStandsIn = false;
    std::optional<QString> error;
    try {
        // Whatever another program saved since this session last looked is taken in, also a save
        // that lands while this one runs.
        CastwardenKit::FeedStore::MergedSave saved = CastwardenKit::FeedStore::saveMerging(
            *m_storedApps, m_apps, storeURL, *exposed, m_storedFile, m_saveTestSeam);
        if (saved.keptAsidePath)
            emit storeDamageKeptAside(toQString(*saved.keptAsidePath));
        for (const std::string& copy : saved.conflictCopies)
            emit storeConflictKeptAside(toQString(copy));
        m_storedFile.reset();
        if (saved.apps != m_apps)
            replaceApps(std::move(saved.apps));
        else
            m_storedApps = m_apps.snapshot();
    } catch (CastwardenKit::FeedStore::SaveInterrupted& failure) {
        error = QString::fromUtf8(failure.what());
        // What the save took in from other programs may be held nowhere else now: it stays in the
        // list, unsaved, for the next save.
        if (failure.merged != m_apps || failure.seen != *m_storedApps)
            replaceApps(std::move(failure.merged),
                        std::make_shared<const std::vector<TrackedApp>>(std::move(failure.seen)));
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = QStringLiteral("The file could not be written.");
    }
    // A save that failed may have exposed libraries too.
    if (exposed->count() > exposedBefore)
        m_exposedLibrariesMatterUntil = std::chrono::steady_clock::now() + exposedLibrariesMatterFor;
    else if (exposed->empty())
        m_exposedLibraries.reset();
    // The first save may have made the store's folder.
    watchStore();
    // The library stays as edited in memory; the next save writes all of it again.
    if (m_saveError != error) {
        m_saveError = std::move(error);
        emit saveErrorChanged();
    }
}

} // namespace Castwarden
