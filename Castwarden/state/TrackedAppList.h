// The library's apps in stored order, with an index from app id to position kept in step with every change.
#pragma once

#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Castwarden {

// Every change goes through this type, so a lookup by id never searches the list and the revision says
// when anything derived from the list (a filtered view of it, pointers into it) must be worked out again.
class TrackedAppList final {
public:
    using TrackedApp = CastwardenKit::TrackedApp;
    using UUID = CastwardenKit::UUID;

    TrackedAppList() = default;
    explicit TrackedAppList(std::vector<TrackedApp> apps) { assign(std::move(apps)); }
    TrackedAppList& operator=(std::vector<TrackedApp> apps) {
        assign(std::move(apps));
        return *this;
    }

    const std::vector<TrackedApp>& items() const { return m_apps; }
    operator const std::vector<TrackedApp>&() const { return m_apps; }
    std::size_t size() const { return m_apps.size(); }
    bool empty() const { return m_apps.empty(); }
    auto begin() const { return m_apps.begin(); }
    auto end() const { return m_apps.end(); }
    bool operator==(const std::vector<TrackedApp>& other) const { return m_apps == other; }

    // Goes up with every change of the list; pointers into it stay valid while it stays the same.
    std::uint64_t revision() const { return m_revision; }

    // The first app with that id, or null.
    const TrackedApp* find(const UUID& id) const;
    std::optional<std::size_t> position(const UUID& id) const;
    // Changes the fields of the app with that id (its id stays); false when there is none.
    bool edit(const UUID& id, const std::function<void(TrackedApp&)>& change);
    // The same for the app at `position`.
    void editAt(std::size_t position, const std::function<void(TrackedApp&)>& change);

    void assign(std::vector<TrackedApp> apps);
    void pushBack(TrackedApp app);
    void pushFront(TrackedApp app);
    // Removes every app with that id; returns how many went.
    std::size_t erase(const UUID& id);
    // Puts the apps in the order of `order`, a permutation of the positions.
    void reorder(const std::vector<std::size_t>& order);

private:
    void reindex();

    std::vector<TrackedApp> m_apps;
    // The position of the first app of each id (a hand-edited store may hold an id twice).
    std::unordered_map<UUID, std::size_t> m_positionByID;
    std::uint64_t m_revision = 0;
};

} // namespace Castwarden
