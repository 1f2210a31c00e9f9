// The library session's store: saves that take in what other programs saved meanwhile, the watch
// of the store's folder, and the clean-up of interrupted saves at start.
#include "Castwarden/state/LibrarySession.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"

#include <exception>
#include <filesystem>
#include <utility>

namespace Castwarden {

using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

// Taken while the program starts: a temporary file last written before then belongs to a save
// that can no longer finish.
const std::filesystem::file_time_type programStart = std::filesystem::file_time_type::clock::now();

} // namespace

void LibrarySession::openStore() {
    m_storedApps = m_apps;
    CastwardenKit::FeedStore::removeInterruptedSaves(CastwardenKit::URL::fileURL(toStdString(m_storePath)),
                                                     programStart);
    watchStore();
}

void LibrarySession::watchStore() {
    if (m_isInMemory || m_storeWatcher.isArmed())
        return;
    m_storeWatcher.startInFolder(m_storePath, [this] { reloadChangedStore(); });
}

void LibrarySession::replaceApps(std::vector<TrackedApp> apps) {
    m_apps = std::move(apps);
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

void LibrarySession::reloadChangedStore() {
    if (m_isInMemory)
        return;
    // Unsaved edits (after a failed save) are merged by the next save, which also keeps a
    // conflicting file aside; until then the list stays as the user left it.
    if (m_apps != m_storedApps)
        return;
    // A damaged file is only kept aside by a save that would replace it.
    const CastwardenKit::FeedStore::StoredLibrary current =
        CastwardenKit::FeedStore::readStored(CastwardenKit::URL::fileURL(toStdString(m_storePath)), false);
    if (!current.apps || *current.apps == m_storedApps)
        return;
    m_storedApps = *current.apps;
    replaceApps(*current.apps);
}

void LibrarySession::save() {
    if (m_isInMemory)
        return;
    ++m_storeSaveCount;
    const CastwardenKit::URL storeURL = CastwardenKit::URL::fileURL(toStdString(m_storePath));
    std::optional<QString> error;
    try {
        // Whatever another program saved since this session last looked is taken in, also a save
        // that lands while this one runs.
        CastwardenKit::FeedStore::ExposedLibraries exposed;
        CastwardenKit::FeedStore::MergedSave saved =
            CastwardenKit::FeedStore::saveMerging(m_storedApps, m_apps, storeURL, exposed);
        if (saved.keptAsidePath)
            emit storeDamageKeptAside(toQString(*saved.keptAsidePath));
        for (const std::string& copy : saved.conflictCopies)
            emit storeConflictKeptAside(toQString(copy));
        m_storedApps = saved.apps;
        if (saved.apps != m_apps)
            replaceApps(std::move(saved.apps));
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = QStringLiteral("The file could not be written.");
    }
    // The first save may have made the store's folder.
    watchStore();
    // The library stays as edited in memory; the next save writes all of it again.
    if (m_saveError != error) {
        m_saveError = std::move(error);
        emit saveErrorChanged();
    }
}

} // namespace Castwarden
