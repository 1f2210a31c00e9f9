// The three-way merge of two edits of one library of tracked apps.
#include "CastwardenKit/LibraryMerge.h"

#include "CastwardenKit/support/Text.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace CastwardenKit::LibraryMerge {

namespace {

using Index = std::unordered_map<UUID, const TrackedApp*>;

Index indexByID(const std::vector<TrackedApp>& apps) {
    Index index;
    index.reserve(apps.size());
    for (const TrackedApp& app : apps)
        index.emplace(app.id, &app);
    return index;
}

const TrackedApp* findByID(const Index& index, const UUID& id) {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

bool sameEntry(const TrackedApp* a, const TrackedApp* b) {
    return a == b || (a && b && *a == *b);
}

std::string feedKey(const std::string& feedURL) {
    return Text::lowercased(Text::trimmed(feedURL));
}

// Whether `edited` lists the entries it kept of `base` in another order than `base` does.
bool reordersBase(const std::vector<TrackedApp>& base, const Index& baseIndex,
                  const std::vector<TrackedApp>& edited, const Index& editedIndex) {
    std::vector<const UUID*> inBaseOrder;
    for (const TrackedApp& app : base)
        if (findByID(editedIndex, app.id))
            inBaseOrder.push_back(&app.id);
    std::size_t next = 0;
    for (const TrackedApp& app : edited) {
        if (!findByID(baseIndex, app.id))
            continue;
        if (next >= inBaseOrder.size() || *inBaseOrder[next] != app.id)
            return true;
        ++next;
    }
    return false;
}

} // namespace

Result mergeLibraries(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                      const std::vector<TrackedApp>& theirs) {
    const Index baseIndex = indexByID(base);
    const Index ourIndex = indexByID(ours);
    const Index theirIndex = indexByID(theirs);
    Result result;

    // Feeds both sides added under different ids are one app twice; our entry stands for both.
    std::unordered_set<std::string> ourNewFeeds;
    for (const TrackedApp& app : ours)
        if (!findByID(baseIndex, app.id) && !findByID(theirIndex, app.id))
            ourNewFeeds.insert(feedKey(app.feedURL));

    // What each id becomes: the entry kept, or none when it goes.
    Index kept;
    kept.reserve(ours.size() + theirs.size());
    for (const TrackedApp& their : theirs) {
        const TrackedApp* original = findByID(baseIndex, their.id);
        const TrackedApp* our = findByID(ourIndex, their.id);
        if (!original && !our) {
            const bool twin = ourNewFeeds.count(feedKey(their.feedURL)) > 0;
            result.conflict = result.conflict || twin;
            kept.emplace(their.id, twin ? nullptr : &their);
            continue;
        }
        const bool ourChange = !sameEntry(original, our);
        const bool theirChange = !sameEntry(original, &their);
        if (ourChange && theirChange && !sameEntry(our, &their))
            result.conflict = true;
        kept.emplace(their.id, ourChange ? our : &their);
    }
    // What the other side removed and ours changed is a conflict too; ours stays.
    for (const TrackedApp& app : base)
        if (!findByID(theirIndex, app.id))
            if (const TrackedApp* our = findByID(ourIndex, app.id); our && !(*our == app))
                result.conflict = true;
    for (const TrackedApp& our : ours) {
        if (kept.count(our.id))
            continue;
        const TrackedApp* original = findByID(baseIndex, our.id);
        // The other side removed it and we did not touch it.
        kept.emplace(our.id, original && *original == our ? nullptr : &our);
    }

    // One side's list gives the order; the entries only the other side has follow the entry they
    // followed there (the nearest one before them that the first list holds), in their own order.
    const bool oursFirst = reordersBase(base, baseIndex, ours, ourIndex);
    const std::vector<TrackedApp>& primary = oursFirst ? ours : theirs;
    const std::vector<TrackedApp>& secondary = oursFirst ? theirs : ours;
    const Index& primaryIndex = oursFirst ? ourIndex : theirIndex;

    std::unordered_map<UUID, std::vector<const TrackedApp*>> followers;
    std::vector<const TrackedApp*> leading;
    const UUID* anchor = nullptr;
    for (const TrackedApp& app : secondary) {
        const TrackedApp* entry = findByID(kept, app.id);
        if (!entry)
            continue;
        if (findByID(primaryIndex, app.id)) {
            anchor = &app.id;
            continue;
        }
        (anchor ? followers[*anchor] : leading).push_back(entry);
    }
    result.apps.reserve(kept.size());
    for (const TrackedApp* entry : leading)
        result.apps.push_back(*entry);
    for (const TrackedApp& app : primary) {
        const TrackedApp* entry = findByID(kept, app.id);
        if (!entry)
            continue;
        result.apps.push_back(*entry);
        if (const auto found = followers.find(app.id); found != followers.end())
            for (const TrackedApp* follower : found->second)
                result.apps.push_back(*follower);
    }
    return result;
}

Result mergeLibraries(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                      const std::vector<TrackedApp>& theirBase, const std::vector<TrackedApp>& theirs) {
    if (theirBase == base)
        return mergeLibraries(base, ours, theirs);
    // Their changes first, onto `base` as if it were the edit of the other side, then ours onto that.
    const Result theirsOnBase = mergeLibraries(theirBase, base, theirs);
    Result result = mergeLibraries(base, ours, theirsOnBase.apps);
    result.conflict = result.conflict || theirsOnBase.conflict;
    return result;
}

} // namespace CastwardenKit::LibraryMerge
