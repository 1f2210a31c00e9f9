// The library's app list and its index by id.
#include "Castwarden/state/TrackedAppList.h"

#include <algorithm>
#include <utility>

namespace Castwarden {

const CastwardenKit::TrackedApp* TrackedAppList::find(const UUID& id) const {
    const auto found = m_positionByID.find(id);
    // The index holds the position of the first app of each id, so a later duplicate of an id is
    // never returned here.
    return found == m_positionByID.end() ? nullptr : &(*m_apps)[found->second];
}

std::optional<std::size_t> TrackedAppList::position(const UUID& id) const {
    const auto found = m_positionByID.find(id);
    return found == m_positionByID.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

bool TrackedAppList::edit(const UUID& id, const std::function<void(TrackedApp&)>& change) {
    const auto found = m_positionByID.find(id);
    if (found == m_positionByID.end())
        return false;
    editAt(found->second, change);
    return true;
}

void TrackedAppList::editAt(std::size_t position, const std::function<void(TrackedApp&)>& change) {
    TrackedApp& app = writable().at(position);
    // The index holds ids: an edit never moves an app to another one.
    const UUID id = app.id;
    change(app);
    app.id = id;
    ++m_revision;
}

void TrackedAppList::assign(std::vector<TrackedApp> apps) {
    m_apps = std::make_shared<std::vector<TrackedApp>>(std::move(apps));
    reindex();
}

void TrackedAppList::pushBack(TrackedApp app) {
    std::vector<TrackedApp>& apps = writable();
    // try_emplace keeps an existing entry, so an appended duplicate id still maps to the earlier
    // app. Appending moves no earlier position, so the index needs no rebuild.
    m_positionByID.try_emplace(app.id, apps.size());
    apps.push_back(std::move(app));
    ++m_revision;
}

void TrackedAppList::pushFront(TrackedApp app) {
    std::vector<TrackedApp>& apps = writable();
    // Inserting at the front shifts every position by one, so the whole index is rebuilt.
    apps.insert(apps.begin(), std::move(app));
    reindex();
}

std::size_t TrackedAppList::erase(const UUID& id) {
    // Returning early for an unknown id skips the copy that writable() may make, and leaves the
    // revision unchanged.
    if (!m_positionByID.contains(id))
        return 0;
    const std::size_t removed =
        std::erase_if(writable(), [&](const TrackedApp& entry) { return entry.id == id; });
    reindex();
    return removed;
}

void TrackedAppList::reorder(const std::vector<std::size_t>& order) {
    // While a snapshot shares the vector, apps are copied so the snapshot keeps them; otherwise
    // they are moved out of a vector that is then dropped. Example: order {2,0,1} over [A,B,C]
    // gives [C,A,B].
    const bool shared = m_apps.use_count() > 1;
    auto sorted = std::make_shared<std::vector<TrackedApp>>();
    sorted->reserve(m_apps->size());
    for (const std::size_t position : order)
        sorted->push_back(shared ? (*m_apps)[position] : std::move((*m_apps)[position]));
    m_apps = std::move(sorted);
    reindex();
}

std::vector<CastwardenKit::TrackedApp>& TrackedAppList::writable() {
    // A count above one means a snapshot still holds the vector, so the change goes to a fresh
    // copy.
    if (m_apps.use_count() > 1)
        m_apps = std::make_shared<std::vector<TrackedApp>>(*m_apps);
    return *m_apps;
}

void TrackedAppList::reindex() {
    const std::vector<TrackedApp>& apps = *m_apps;
    m_positionByID.clear();
    m_positionByID.reserve(apps.size());
    for (std::size_t position = 0; position < apps.size(); ++position)
        m_positionByID.try_emplace(apps[position].id, position);
    ++m_revision;
}

} // namespace Castwarden
