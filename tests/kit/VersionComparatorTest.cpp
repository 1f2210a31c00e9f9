// Ordering of version texts: runs of numbers and letters, pre-release tags, long builds.
#include "CastwardenKit/VersionComparator.h"

#include <gtest/gtest.h>

#include <string>

using namespace CastwardenKit;

namespace {

// name labels the row in failure output. expected is the result of comparing first with second.
struct CompareCase {
    const char* name;
    std::string first;
    std::string second;
    ComparisonResult expected;
};

// Negates the result's underlying integer, so each row also gives the expected answer with its
// operands swapped.
ComparisonResult swapped(ComparisonResult result) {
    return static_cast<ComparisonResult>(-static_cast<int>(result));
}

// The aliases read as "first is older / the same as / newer than second".
constexpr auto older = ComparisonResult::orderedAscending;
constexpr auto same = ComparisonResult::orderedSame;
constexpr auto newer = ComparisonResult::orderedDescending;

TEST(VersionComparatorTest, CompareTable) {
    const CompareCase cases[] = {
        {"identical texts", "1.0", "1.0", same},
        {"separators do not matter", "1.0", "1-0", same},
        {"leading zeros are the same number", "1.01", "1.1", same},
        {"extra number part is newer", "1.0", "1.0.1", older},
        {"longer with number is newer", "1.0.0", "1.0", newer},
        {"extra letter part is a pre-release", "1.0b", "1.0", older},
        {"release candidate is older", "1.0", "1.0rc1", newer},
        {"numbers compare by value", "1.0b2", "1.0b10", older},
        {"two is older than ten", "2.0", "10.0", older},
        {"letters compare alphabetically", "1.0a", "1.0b", older},
        {"beta before rc", "1.0beta", "1.0rc", older},
        {"letter case is ignored", "1.0Beta", "1.0beta", same},
        {"letter run older than number run", "1.0b1", "1.0.1", older},
        {"leading v is a letter", "v1.2", "1.2", older},
        {"build in parentheses", "1.0 (123)", "1.0 (124)", older},
        {"empty is older than anything", "", "1", older},
        {"two empty texts", "", "", same},
        {"dots only give no parts", "...", "", same},
        {"separator runs at both ends", "--1..2__", "1.2", same},
        // Longer than 64 bits: still compared by magnitude.
        {"twenty nines beat one", "99999999999999999999", "1", newer},
        {"two twenty-digit builds differ", "20240101000000000001", "20240101000000000002", older},
        {"longer digit run is larger", "100000000000000000000", "99999999999999999999", newer},
        {"leading zeros on a long run", "000000000000000000000042", "42", same},
        {"date-like builds", "2024.05", "2024.10", older},
        {"Arabic-Indic digits by value", "\u0661\u0660", "\u0669", newer},
        {"Arabic-Indic digits equal ASCII", "1.\u0662", "1.2", same},
        {"combining accent stays in the letter", "1.0e\u0301", "1.0\u00E9", same},
        {"accent matters in the letter order", "1.0e", "1.0\u00E9", older},
        {"number glued to letters splits", "2a", "2.a", same},
    };
    // Each row is run in both orders, so the comparison must also be antisymmetric.
    for (const CompareCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VersionComparator::compare(row.first, row.second), row.expected);
        EXPECT_EQ(VersionComparator::compare(row.second, row.first), swapped(row.expected));
    }
}

TEST(VersionComparatorTest, InvalidUTF8NeverFails) {
    // Invalid UTF-8 bytes must not make compare fail; these two differing bytes compare the same.
    EXPECT_EQ(VersionComparator::compare("1.0\xff", "1.0\xfe"), same);
    // A lone UTF-8 lead byte sorts older than "1".
    EXPECT_EQ(VersionComparator::compare("\xc3", "1"), older);
}

} // namespace
