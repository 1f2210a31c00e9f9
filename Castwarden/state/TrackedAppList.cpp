// The library's app list and its index by id.
#include "Castwarden/state/TrackedAppList.h"

#include <algorithm>
#include <utility>

namespace Castwarden {

const CastwardenKit::TrackedApp* TrackedAppList::find(const UUID& id) const {
    const auto found = m_positionByID.find(id);
    return found == m_positionByID.end() ? nullptr : &m_apps[found->second];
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
    TrackedApp& app = m_apps.at(position);
    // The index holds ids: an edit never moves an app to another one.
    const UUID id = app.id;
    change(app);
    app.id = id;
    ++m_revision;
}

void TrackedAppList::assign(std::vector<TrackedApp> apps) {
    m_apps = std::move(apps);
    reindex();
}

void TrackedAppList::pushBack(TrackedApp app) {
    m_positionByID.try_emplace(app.id, m_apps.size());
    m_apps.push_back(std::move(app));
    ++m_revision;
}

void TrackedAppList::pushFront(TrackedApp app) {
    m_apps.insert(m_apps.begin(), std::move(app));
    reindex();
}

std::size_t TrackedAppList::erase(const UUID& id) {
    if (!m_positionByID.contains(id))
        return 0;
    const std::size_t removed =
        std::erase_if(m_apps, [&](const TrackedApp& entry) { return entry.id == id; });
    reindex();
    return removed;
}

void TrackedAppList::reorder(const std::vector<std::size_t>& order) {
    std::vector<TrackedApp> sorted;
    sorted.reserve(m_apps.size());
    for (const std::size_t position : order)
        sorted.push_back(std::move(m_apps[position]));
    m_apps = std::move(sorted);
    reindex();
}

void TrackedAppList::reindex() {
    m_positionByID.clear();
    m_positionByID.reserve(m_apps.size());
    for (std::size_t position = 0; position < m_apps.size(); ++position)
        m_positionByID.try_emplace(m_apps[position].id, position);
    ++m_revision;
}

} // namespace Castwarden
