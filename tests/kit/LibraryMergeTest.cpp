// Tests of the three-way merge of two edits of one library.
#include "CastwardenKit/LibraryMerge.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace CastwardenKit;

namespace {

// An app of the base library, or a new one of one side, with an id fixed by side and name so that
// the same feed added on both sides carries two ids.
TrackedApp app(const std::string& name, char side) {
    // Ids are kept across calls and tests under side letter plus name. So "bOne" always yields one
    // id, while "oFour" and "tFour" yield two ids.
    static std::map<std::string, UUID> ids;
    TrackedApp entry;
    // try_emplace leaves a stored id in place, so only the first call for a key keeps the random
    // id.
    entry.id = ids.try_emplace(side + name, UUID::random()).first->second;
    entry.name = name;
    // The feed URL depends on the name alone. Two sides adding the same name under different ids
    // therefore share one feed.
    entry.feedURL = "https://example.com/" + name + "/appcast.xml";
    entry.category = FeedCategory::myApps;
    return entry;
}

// The base library that every table row below edits.
const std::vector<std::string> kBase = {"One", "Two", "Three"};

// One side's library: "One" is the base's app, "One=Un" the base's app renamed, "+Four" an app new
// on that side.
std::vector<TrackedApp> side(const std::vector<std::string>& tokens, char which) {
    std::vector<TrackedApp> apps;
    for (const std::string& token : tokens) {
        // A token starting with '+' is a new app carrying that side's own id.
        if (token[0] == '+') {
            apps.push_back(app(token.substr(1), which));
        } else if (const std::size_t equals = token.find('='); equals != std::string::npos) {
            // A rename keeps the base's id (side 'b') for the name before '=' and then changes the
            // name. So "One=Un" is base One's id named "Un", which the merge sees as an edit of
            // One.
            TrackedApp renamed = app(token.substr(0, equals), 'b');
            renamed.name = token.substr(equals + 1);
            apps.push_back(renamed);
        } else {
            // A plain token is the base's app with its base id and base name.
            apps.push_back(app(token, 'b'));
        }
    }
    return apps;
}

// The lists ours and theirs are in side's token form. expected is the merged names in order, and
// conflict is whether the merge must report one.
struct Case {
    const char* name;
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
    std::vector<std::string> expected;
    bool conflict;
};

// Only the merged names, their order and the conflict flag are compared, not ids or feeds.
void expectMerge(const Case& row, const LibraryMerge::Result& merge) {
    std::vector<std::string> names;
    for (const TrackedApp& entry : merge.apps)
        names.push_back(entry.name);
    EXPECT_EQ(names, row.expected);
    EXPECT_EQ(merge.conflict, row.conflict);
}

} // namespace

TEST(LibraryMerge, BaseOursTheirs) {
    // Each row: what it shows, ours, theirs, the merge, whether it is a conflict. Base: One, Two, Three.
    const std::vector<Case> cases = {
        {"different apps changed",
         {"One=Un", "Two", "Three"},
         {"One", "Two=Deux", "Three"},
         {"Un", "Deux", "Three"},
         false},
        {"the same change on both sides",
         {"One=Un", "Two", "Three"},
         {"One=Un", "Two", "Three"},
         {"Un", "Two", "Three"},
         false},
        {"one removes, the other adds",
         {"+Four", "One", "Two", "Three"},
         {"Two", "Three"},
         {"Four", "Two", "Three"},
         false},
        {"both remove the same app", {"Two", "Three"}, {"Two", "Three"}, {"Two", "Three"}, false},
        {"both change one app differently: ours wins",
         {"One=Un", "Two", "Three"},
         {"One=Eins", "Two", "Three"},
         {"Un", "Two", "Three"},
         true},
        {"renamed there, removed here", {"Two", "Three"}, {"One=Un", "Two", "Three"}, {"Two", "Three"}, true},
        {"removed there, renamed here",
         {"One=Un", "Two", "Three"},
         {"Two", "Three"},
         {"Un", "Two", "Three"},
         true},
        {"the same feed added on both sides is one app",
         {"+Four", "One", "Two", "Three"},
         {"One", "Two", "Three", "+Four"},
         {"Four", "One", "Two", "Three"},
         true},
        {"new entries keep their place after the entry they followed",
         {"One", "+Four", "Two", "Three"},
         {"One", "Two", "+Five", "Three"},
         {"One", "Four", "Two", "Five", "Three"},
         false},
        {"their order stands while ours is unchanged",
         {"One=Un", "Two", "Three"},
         {"Three", "Two", "One"},
         {"Three", "Two", "Un"},
         false},
        {"our sort stands while their edits come in",
         {"+Four", "One", "Three", "Two"},
         {"One", "Two=Deux", "Three", "+Five"},
         {"Four", "One", "Three", "Five", "Deux"},
         false},
        {"their new entry at the top stays at the top of our sort",
         {"One", "Three", "Two"},
         {"+Zero", "One", "Two", "Three"},
         {"Zero", "One", "Three", "Two"},
         false},
        {"both re-ordered: ours stands",
         {"Three", "Two", "One"},
         {"Two", "One", "Three"},
         {"Three", "Two", "One"},
         false},
    };
    // The base uses side 'b', so its ids are the ones side gives to plain and renamed tokens.
    const std::vector<TrackedApp> base = side(kBase, 'b');
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Ours is built with 'o' and theirs with 't', so a "+" app on both sides has two ids but
        // one feed.
        expectMerge(row, LibraryMerge::mergeLibraries(base, side(row.ours, 'o'), side(row.theirs, 't')));
    }
}

TEST(LibraryMerge, TheSameFeedAddedTwiceKeepsOurEntry) {
    const std::vector<TrackedApp> ours = {app("Four", 'o')};
    // With an empty base, both sides add Four under different ids. The result must equal ours
    // whole, including our id, not only our name.
    const LibraryMerge::Result merge = LibraryMerge::mergeLibraries({}, ours, {app("Four", 't')});
    EXPECT_EQ(merge.apps, ours);
}

// These merges pass four lists: the base, ours, the base their side surely held, and theirs.
TEST(LibraryMerge, TheirChangesFromTheBaseTheyAreKnownToHaveHeld) {
    // Each row: ours, theirs, the merge. Base: One, Two, Three; they surely held only One and Three
    // (Two was missing from a file they may have started from).
    const std::vector<Case> cases = {
        {"what they lack beyond their base is kept",
         {"One", "Two", "Three"},
         {"One", "Three"},
         {"One", "Two", "Three"},
         false},
        {"what they removed of their base goes", {"One", "Two", "Three"}, {"One"}, {"One", "Two"}, false},
        {"what we removed stays removed",
         {"One", "Three"},
         {"One", "Three", "+Four"},
         {"One", "Three", "Four"},
         false},
        {"what we removed goes though they still have it",
         {"One", "Two"},
         {"One", "Two", "Three"},
         {"One", "Two"},
         false},
        {"what we removed beyond their base goes though they have it",
         {"One", "Three"},
         {"One", "Two", "Three"},
         {"One", "Three"},
         false},
        {"what we changed beyond their base is our change alone",
         {"One", "Two=Deux", "Three"},
         {"One", "Two", "Three"},
         {"One", "Deux", "Three"},
         false},
        {"our sort stands",
         {"Three", "Two", "One"},
         {"+Zero", "One", "Three"},
         {"Zero", "Three", "Two", "One"},
         false},
    };
    const std::vector<TrackedApp> base = side(kBase, 'b');
    // Their known base is One and Three only. Leaving Two out of theirs is then no removal, while
    // leaving out One or Three is.
    const std::vector<TrackedApp> theirBase = {base[0], base[2]};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // For example, in "what they removed of their base goes", theirs is {One} against their
        // base {One, Three}. So Three is their removal and goes, while Two, absent from their
        // base, stays: One, Two.
        expectMerge(
            row, LibraryMerge::mergeLibraries(base, side(row.ours, 'o'), theirBase, side(row.theirs, 't')));
    }
}
