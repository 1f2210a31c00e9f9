// The library session's store: saves that take in what other programs saved meanwhile, the watch
// of the store's folder, and the clean-up of interrupted saves at start.
#include "Castwarden/state/LibrarySession.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace Castwarden {

using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

// Taken while the program starts: a temporary file last written before then belongs to a save
// that can no longer finish.
const std::filesystem::file_time_type programStart = std::filesystem::file_time_type::clock::now();

struct Merge {
    std::vector<TrackedApp> apps;
    // Both sides changed one app in different ways (or added the same feed twice).
    bool conflict = false;
};

const TrackedApp* findByID(const std::unordered_map<UUID, const TrackedApp*>& index, const UUID& id) {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

std::unordered_map<UUID, const TrackedApp*> indexByID(const std::vector<TrackedApp>& apps) {
    std::unordered_map<UUID, const TrackedApp*> index;
    index.reserve(apps.size());
    for (const TrackedApp& app : apps)
        index.emplace(app.id, &app);
    return index;
}

bool sameEntry(const TrackedApp* a, const TrackedApp* b) {
    return a == b || (a && b && *a == *b);
}

std::string feedKey(const std::string& feedURL) {
    return CastwardenKit::Text::lowercased(CastwardenKit::Text::trimmed(feedURL));
}

// `theirs` with the changes that lead from `base` to `ours` applied to it, entry by entry (by id).
// Where both sides changed an entry, ours wins; entries new on our side keep their place after the
// entry they followed in our list.
Merge mergeLibraries(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                     const std::vector<TrackedApp>& theirs) {
    const auto baseIndex = indexByID(base);
    const auto ourIndex = indexByID(ours);
    const auto theirIndex = indexByID(theirs);
    Merge merge;

    // Feeds both sides added under different ids are one app twice; our entry stands for both.
    std::set<std::string> ourNewFeeds;
    for (const TrackedApp& app : ours)
        if (!findByID(baseIndex, app.id) && !findByID(theirIndex, app.id))
            ourNewFeeds.insert(feedKey(app.feedURL));

    std::set<UUID> placed;
    for (const TrackedApp& their : theirs) {
        const TrackedApp* original = findByID(baseIndex, their.id);
        const TrackedApp* our = findByID(ourIndex, their.id);
        placed.insert(their.id);
        if (!original && !our) {
            if (ourNewFeeds.count(feedKey(their.feedURL))) {
                merge.conflict = true;
                continue;
            }
            merge.apps.push_back(their);
            continue;
        }
        const bool ourChange = !sameEntry(original, our);
        const bool theirChange = !sameEntry(original, &their);
        if (ourChange && theirChange && !sameEntry(our, &their))
            merge.conflict = true;
        const TrackedApp* kept = ourChange ? our : &their;
        if (kept)
            merge.apps.push_back(*kept);
    }
    // What the other side removed and ours changed is a conflict too; ours stays.
    for (const TrackedApp& app : base)
        if (!findByID(theirIndex, app.id))
            if (const TrackedApp* our = findByID(ourIndex, app.id); our && !(*our == app))
                merge.conflict = true;

    // Our entries the other side does not have: new ones, and changed ones it removed.
    for (std::size_t index = 0; index < ours.size(); ++index) {
        const TrackedApp& our = ours[index];
        if (placed.count(our.id))
            continue;
        const TrackedApp* original = findByID(baseIndex, our.id);
        if (original && *original == our)
            continue; // the other side removed it and we did not touch it
        auto position = merge.apps.begin();
        for (std::size_t before = index; before-- > 0;) {
            const UUID& previous = ours[before].id;
            const auto found = std::find_if(merge.apps.begin(), merge.apps.end(),
                                            [&](const TrackedApp& app) { return app.id == previous; });
            if (found != merge.apps.end()) {
                position = found + 1;
                break;
            }
        }
        merge.apps.insert(position, our);
        placed.insert(our.id);
    }
    return merge;
}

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
        // Whatever another program saved since this session last looked is taken in first.
        const CastwardenKit::FeedStore::StoredLibrary current =
            CastwardenKit::FeedStore::readStored(storeURL);
        if (current.keptAsidePath)
            emit storeDamageKeptAside(toQString(*current.keptAsidePath));
        if (current.apps && *current.apps != m_storedApps) {
            Merge merge = mergeLibraries(m_storedApps, m_apps, *current.apps);
            if (merge.conflict) {
                const std::optional<std::string> copy = CastwardenKit::FeedStore::keepCopyAside(storeURL);
                // Their changes to those apps would go without a trace: nothing is written.
                if (!copy)
                    throw std::runtime_error("Another program changed the same apps, and its file could "
                                             "not be kept aside.");
                emit storeConflictKeptAside(toQString(*copy));
            }
            m_storedApps = *current.apps;
            if (merge.apps != m_apps)
                replaceApps(std::move(merge.apps));
        }
        CastwardenKit::FeedStore::save(m_apps, storeURL);
        m_storedApps = m_apps;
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
