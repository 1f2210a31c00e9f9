// The three-way merge of two edits of one library of tracked apps.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <vector>

namespace CastwardenKit::LibraryMerge {

struct Result {
    std::vector<TrackedApp> apps;
    // Both sides changed one app in different ways, one changed an app the other removed, or both
    // added the same feed under different ids: the other side's version of it is not in `apps`.
    bool conflict = false;
};

// `theirs` with the changes that lead from `base` to `ours` applied to it, entry by entry (by id).
// Where both sides changed an entry, ours wins. The order is theirs, unless ours re-ordered entries
// of `base` (a sort): then it is ours. An entry only one side has keeps its place after the entry it
// followed on that side.
Result mergeLibraries(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                      const std::vector<TrackedApp>& theirs);

// The same, for a `theirs` that may have been made from another library than `base`, of which only
// `theirBase` is known: what it surely held of the apps of `base`, in the order of `base` (an entry
// of `base`, or another version of that app). Our changes are measured from `base` and theirs from
// `theirBase`, so what `theirs` lacks of `base` beyond `theirBase` is kept, not taken as removed by
// them.
Result mergeLibraries(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                      const std::vector<TrackedApp>& theirBase, const std::vector<TrackedApp>& theirs);

} // namespace CastwardenKit::LibraryMerge
