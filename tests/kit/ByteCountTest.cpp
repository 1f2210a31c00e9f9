// File-style byte-count texts.
#include "CastwardenKit/support/ByteCount.h"

#include <gtest/gtest.h>

using namespace CastwardenKit;

namespace {

// The pairs pin down the rounding. 1499 gives "1 KB" but 1500 gives "2 KB". 999,999 moves up to "1
// MB" rather than showing "1000 KB". Zero has its own wording, a negative count keeps its sign
// with the byte unit, and larger units show up to three significant digits.
TEST(ByteCountTest, FileStyleTable) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1500, "2 KB"},
        {1499, "1 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"},
        {12'345'678, "12.3 MB"},
        {1'234'567'890, "1.23 GB"},
        {2'000'000'000, "2 GB"},
        {5'500'000'000'000, "5.5 TB"},
        {-5, "-5 bytes"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ByteCount::fileStyle(bytes), text) << bytes;
}

} // namespace
