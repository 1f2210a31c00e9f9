// Code-point trimming, UTF-8 handling and case mapping.
#include "CastwardenKit/support/Text.h"

#include <gtest/gtest.h>

using namespace CastwardenKit;

namespace {

struct TrimCase {
    const char* name;
    std::string input;
    std::string trimmed;
    std::string trimmedWhitespace;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, TrimsByCodePoint) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(Text::trimmed(c.input), c.trimmed);
    EXPECT_EQ(Text::trimmedWhitespace(c.input), c.trimmedWhitespace);
    std::string storage;
    EXPECT_EQ(Text::trimmedView(c.input, storage), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    testing::Values(TrimCase{"empty", "", "", ""}, TrimCase{"spacesAndTabs", " \t x y \t", "x y", "x y"},
                    TrimCase{"newlinesOnlyForFullTrim", "\n x \r\n", "x", "\n x \r\n"},
                    TrimCase{"nextLineAndSeparators", "\u0085\u2028x\u2029", "x", "\u0085\u2028x\u2029"},
                    TrimCase{"noBreakSpaceIsWhitespace", "\u00A0x\u3000", "x", "x"},
                    // U+00E0 ends in byte 0xA0 and U+0160 in 0xA0 too: a byte-wise trim would cut them.
                    TrimCase{"multiByteNeighboursKept", "\u00E0 \u0160", "\u00E0 \u0160", "\u00E0 \u0160"},
                    TrimCase{"onlyWhitespace", " \u2003\n", "", "\n"},
                    TrimCase{"invalidByteKept", "\xff ", "\xff", "\xff"}),
    [](const testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(TextTest, ValidatesAndSanitisesUTF8) {
    EXPECT_TRUE(Text::isValidUTF8("plain \u00e9 \U0001F600"));
    EXPECT_FALSE(Text::isValidUTF8("\xC0\xAF"));         // overlong "/"
    EXPECT_FALSE(Text::isValidUTF8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(Text::isValidUTF8("\xF4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(Text::isValidUTF8("\xE2\x82"));         // truncated
    EXPECT_EQ(Text::sanitizedUTF8("a\xFF"
                                  "b\xE2\x82"),
              "a\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(Text::latin1ToUTF8("caf\xE9"), "caf\u00e9");
}

TEST(TextTest, SplitsLinesAtEveryBreak) {
    const std::vector<std::string> expected{"a", "b", "", "c", "d", "e", ""};
    EXPECT_EQ(Text::splitLines("a\nb\r\nc\u2028d\u0085e\n"), expected);
}

TEST(TextTest, MapsCaseByUnicodeRules) {
    EXPECT_EQ(Text::lowercased("ÄPFEL İ"), "äpfel i̇");
    EXPECT_EQ(Text::uppercased("straße"), "STRASSE");
    EXPECT_EQ(Text::capitalized("my great-app MyApp éLAN"), "My Great-app Myapp Élan");
}

TEST(TextTest, ParsesSignedDecimalIntegersOnly) {
    std::int64_t value = 0;
    EXPECT_TRUE(Text::parseInt64("+42", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(Text::parseInt64("-9223372036854775808", value));
    EXPECT_EQ(value, INT64_MIN);
    EXPECT_TRUE(Text::parseInt64("9223372036854775807", value));
    EXPECT_EQ(value, INT64_MAX);
    for (const char* bad : {"", "+", "9223372036854775808", "1 ", " 1", "0x10", "1.5"})
        EXPECT_FALSE(Text::parseInt64(bad, value)) << bad;
}

} // namespace

// Runs under the C locale and under en_US too (tests/CMakeLists.txt): the order is the same in both.
TEST(TextNameOrder, IgnoresCaseInEveryLocale) {
    const struct {
        const char* before;
        const char* after;
    } rows[] = {{"CodexBar", "CRLF Name"},
                {"iTerm2", "Upper"},
                {"alpha", "Alpine"},
                {"Alpha", "beta"},
                {"\u00e9clair", "Zebra"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.before) + " before " + row.after);
        EXPECT_LT(Text::nameSortKey(row.before), Text::nameSortKey(row.after));
    }
    EXPECT_EQ(Text::nameSortKey("iTerm2"), Text::nameSortKey("ITERM2"));
    // Accents still tell names apart.
    EXPECT_NE(Text::nameSortKey("resume"), Text::nameSortKey("r\u00e9sum\u00e9"));
    EXPECT_LT(Text::nameSortKey(""), Text::nameSortKey("a"));
}
