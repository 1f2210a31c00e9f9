// UUID text forms.
#include "CastwardenKit/support/UUID.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace CastwardenKit;

namespace {

// Lowercase input is accepted, and uuidString always writes uppercase. Both spellings parse to
// equal values.
TEST(UUIDTest, ParsesEitherCaseAndWritesUpperCase) {
    const auto uuid = UUID::fromString("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->uuidString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(UUID::fromString("0F8FAD5B-D9CB-469F-A165-70867728950E"), uuid);
}

// Only the 36-character 8-4-4-4-12 hyphenated hex form is accepted. Rejected here: no hyphens,
// braces, one digit short, a non-hex 'g', an underscore instead of a hyphen, and a leading space.
TEST(UUIDTest, RejectsAnythingButTheCanonicalForm) {
    for (const char* bad : {"", "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                            "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165-70867728950g",
                            "0f8fad5b_d9cb-469f-a165-70867728950e", " 0f8fad5b-d9cb-469f-a165-70867728950e"})
        EXPECT_FALSE(UUID::fromString(bad).has_value()) << bad;
}

TEST(UUIDTest, RandomIdsAreVersionFourAndDistinct) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 1000; ++i) {
        const UUID uuid = UUID::random();
        // Index 14 is the first character of the third group, which holds the version nibble.
        EXPECT_EQ(uuid.uuidString()[14], '4');
        // insert().second is false for a repeat, so each of the 1000 draws must be new; this needs
        // std::hash<UUID>.
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

} // namespace
