// The library's apps in stored order, with an index from app id to position kept in step with every change.
#pragma once

#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Castwarden {

// Every change goes through this type, so a lookup by id never searches the list and the revision says
// when anything derived from the list (a filtered view of it, pointers into it) must be worked out again.
// A view may hold the list as it is now (a snapshot) instead of copying its apps; a change made while
// a snapshot is held goes to a copy, so the snapshot and pointers into it stay as they were.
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

    const std::vector<TrackedApp>& items() const { return *m_apps; }
    operator const std::vector<TrackedApp>&() const { return *m_apps; }
    std::size_t size() const { return m_apps->size(); }
    bool empty() const { return m_apps->empty(); }
    auto begin() const { return m_apps->cbegin(); }
    auto end() const { return m_apps->cend(); }
    bool operator==(const std::vector<TrackedApp>& other) const { return *m_apps == other; }
    // The list as it is now, unchanged by later changes of this one.
    std::shared_ptr<const std::vector<TrackedApp>> snapshot() const { return m_apps; }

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
    // The list to change: a copy of it first while a snapshot of it is held.
    std::vector<TrackedApp>& writable();

    std::shared_ptr<std::vector<TrackedApp>> m_apps = std::make_shared<std::vector<TrackedApp>>();
    // The position of the first app of each id (a hand-edited store may hold an id twice).
    std::unordered_map<UUID, std::size_t> m_positionByID;
    std::uint64_t m_revision = 0;
};

} // namespace Castwarden
