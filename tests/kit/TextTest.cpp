// Code-point trimming, UTF-8 handling and case mapping.
#include "CastwardenKit/support/Text.h"

#include <gtest/gtest.h>

using namespace CastwardenKit;

namespace {

// One row per trimming case: trimmed is expected from both Text::trimmed and Text::trimmedView,
// and trimmedWhitespace from Text::trimmedWhitespace. The rows show that trimmedWhitespace stops
// at line breaks, so a space, an em space and a newline trim to nothing under the first form but
// leave the newline under the second.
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

// trimmedView is handed a string the caller owns, and that string stays in scope here until the
// returned view has been compared.
TEST_P(TrimTest, TrimsByCodePoint) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(Text::trimmed(c.input), c.trimmed);
    EXPECT_EQ(Text::trimmedWhitespace(c.input), c.trimmedWhitespace);
    std::string storage;
    EXPECT_EQ(Text::trimmedView(c.input, storage), c.trimmed);
}

// The last argument names each generated test after its row, so row names must be plain
// identifiers. In invalidByteKept the stray 0xFF byte counts as text, so only the space after it
// is cut.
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
    // The literal is split because \xFFb would be read as one hex escape. The lone 0xFF gives one
    // replacement character, and the truncated E2 82 at the end gives two, one per byte.
    EXPECT_EQ(Text::sanitizedUTF8("a\xFF"
                                  "b\xE2\x82"),
              "a\uFFFDb\uFFFD\uFFFD");
    // The single byte 0xE9 becomes the two-byte UTF-8 form of U+00E9, since each Latin-1 byte
    // equals its code point.
    EXPECT_EQ(Text::latin1ToUTF8("caf\xE9"), "caf\u00e9");
}

// A carriage return and a line feed count as two breaks, so b is followed by an empty line before
// c. The closing line feed leaves a trailing empty line, giving seven pieces in all.
TEST(TextTest, SplitsLinesAtEveryBreak) {
    const std::vector<std::string> expected{"a", "b", "", "c", "d", "e", ""};
    EXPECT_EQ(Text::splitLines("a\nb\r\nc\u2028d\u0085e\n"), expected);
}

TEST(TextTest, MapsCaseByUnicodeRules) {
    EXPECT_EQ(Text::lowercased("ÄPFEL İ"), "äpfel i̇");
    EXPECT_EQ(Text::uppercased("straße"), "STRASSE");
    EXPECT_EQ(Text::capitalized("my great-app MyApp éLAN"), "My Great-app Myapp Élan");
}

// Only an optional sign followed by decimal digits is accepted, and both int64 limits are in
// range. A lone sign, one past the maximum, surrounding space, a hex prefix and a fraction all
// fail.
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

// --- Untrusted text shown to people ---------------------------------------------------------------

struct MarkCase {
    const char* name;
    std::string input;
    std::string terminalLine;  // terminalText, line breaks escaped
    std::string terminalBlock; // terminalText, line breaks kept
    std::string identifier;    // withVisibleDirectionControls
    std::string ownDirection;  // withOwnDirection
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkTest : public testing::TestWithParam<MarkCase> {};

// In forgedLine the line form marks every CR, LF and tab, while the block form keeps CR LF, LF and
// tab and marks only the lone CR. withVisibleDirectionControls marks only direction controls, and
// withOwnDirection also leaves the direction marks as they are.
TEST_P(MarkTest, WritesWhatActsOnTheTextAsMarks) {
    const MarkCase& c = GetParam();
    EXPECT_EQ(Text::terminalText(c.input), c.terminalLine);
    EXPECT_EQ(Text::terminalText(c.input, Text::LineBreaks::kept), c.terminalBlock);
    EXPECT_EQ(Text::withVisibleDirectionControls(c.input), c.identifier);
    EXPECT_EQ(Text::withOwnDirection(c.input), c.ownDirection);
    // A mark holds nothing a second pass would mark again.
    EXPECT_EQ(Text::terminalText(c.terminalLine), c.terminalLine);
}

// nulDeleteAndC1 builds its input with an explicit length of 4, because the embedded NUL would
// otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkTest,
    testing::Values(
        MarkCase{"plainTextUnchanged", "Acme 2.0 \u00e9 \u05d0\u05d1 \U0001F600",
                 "Acme 2.0 \u00e9 \u05d0\u05d1 \U0001F600", "Acme 2.0 \u00e9 \u05d0\u05d1 \U0001F600",
                 "Acme 2.0 \u00e9 \u05d0\u05d1 \U0001F600", "Acme 2.0 \u00e9 \u05d0\u05d1 \U0001F600"},
        MarkCase{"escapeSequences", "Esc\x1b]0;TITLE\x07\x1b[31mRED",
                 "Esc<U+001B>]0;TITLE<U+0007><U+001B>[31mRED", "Esc<U+001B>]0;TITLE<U+0007><U+001B>[31mRED",
                 "Esc\x1b]0;TITLE\x07\x1b[31mRED", "Esc\x1b]0;TITLE\x07\x1b[31mRED"},
        MarkCase{"forgedLine", "App\r\nFAKE | x\n\ty\rz",
                 "App<U+000D><U+000A>FAKE | x<U+000A><U+0009>y<U+000D>z", "App\r\nFAKE | x\n\ty<U+000D>z",
                 "App\r\nFAKE | x\n\ty\rz", "App\r\nFAKE | x\n\ty\rz"},
        MarkCase{"nulDeleteAndC1", std::string("a\0b\x7f", 4) + "\u0085\u009b2J",
                 "a<U+0000>b<U+007F><U+0085><U+009B>2J", "a<U+0000>b<U+007F><U+0085><U+009B>2J",
                 std::string("a\0b\x7f", 4) + "\u0085\u009b2J",
                 std::string("a\0b\x7f", 4) + "\u0085\u009b2J"},
        MarkCase{"overrideAndPop", "1.0\u202e0.2\u202c", "1.0<U+202E>0.2<U+202C>", "1.0<U+202E>0.2<U+202C>",
                 "1.0<U+202E>0.2<U+202C>", "1.0<U+202E>0.2<U+202C>"},
        MarkCase{"embeddingsAndIsolates", "\u202a\u202b\u202d\u2066\u2067\u2068\u2069",
                 "<U+202A><U+202B><U+202D><U+2066><U+2067><U+2068><U+2069>",
                 "<U+202A><U+202B><U+202D><U+2066><U+2067><U+2068><U+2069>",
                 "<U+202A><U+202B><U+202D><U+2066><U+2067><U+2068><U+2069>",
                 "<U+202A><U+202B><U+202D><U+2066><U+2067><U+2068><U+2069>"},
        // The marks only steer the neutral characters beside them: a name or title keeps them.
        MarkCase{"directionMarks", "C++\u200f \u200e\u061c", "C++<U+200F> <U+200E><U+061C>",
                 "C++<U+200F> <U+200E><U+061C>", "C++<U+200F> <U+200E><U+061C>", "C++\u200f \u200e\u061c"},
        MarkCase{"separators", "a\u2028b\u2029c", "a<U+2028>b<U+2029>c", "a<U+2028>b<U+2029>c",
                 "a\u2028b\u2029c", "a\u2028b\u2029c"},
        // The terminal gets valid UTF-8 only; the window's forms keep the bytes for the conversion.
        MarkCase{"illFormedUTF8",
                 "a\xff\x9b"
                 "b",
                 "a\uFFFD\uFFFDb", "a\uFFFD\uFFFDb",
                 "a\xff\x9b"
                 "b",
                 "a\xff\x9b"
                 "b"}),
    [](const testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Marks use uppercase hex padded to four digits, growing to five above U+FFFF. The other checks
// sit on range edges: 0x9F is the last C1 control, 0xA0 follows it, 0x2065 is just below the
// isolates and 0x202F just past the overrides.
TEST(TextTest, NamesControlsByTheirCodePoints) {
    EXPECT_EQ(Text::controlMark(0), "<U+0000>");
    EXPECT_EQ(Text::controlMark(0x202E), "<U+202E>");
    EXPECT_EQ(Text::controlMark(0x1F600), "<U+1F600>");
    EXPECT_TRUE(Text::isControlCharacter(0x9F));
    EXPECT_FALSE(Text::isControlCharacter(0xA0));
    EXPECT_FALSE(Text::isDirectionControl(0x2065));
    EXPECT_FALSE(Text::isDirectionControl(0x202F));
}

// The text goes between U+2068 and U+2069, and any isolate or override already inside is written
// as a mark.
TEST(TextTest, IsolatesATextWithNoIsolateOfItsOwn) {
    EXPECT_EQ(Text::isolated("\u0645\u062d\u0631\u0631"), "\u2068\u0645\u062d\u0631\u0631\u2069");
    // A pop inside would close the isolate early and let the rest of the name into the sentence.
    EXPECT_EQ(Text::isolated("A\u2069B\u202eC"), "\u2068A<U+2069>B<U+202E>C\u2069");
    EXPECT_EQ(Text::isolated(""), "\u2068\u2069");
}

// Runs under the C locale and under en_US too (tests/CMakeLists.txt): the order is the same in both.
TEST(TextNameOrder, IgnoresCaseInEveryLocale) {
    // In byte order each row would sort the other way: R before o, U before i, A before a, and the
    // lead byte of é after Z. nameSortKey ignores case, and it places é before Z.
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
    // Names that differ only in case get equal keys, not merely neighbouring ones.
    EXPECT_EQ(Text::nameSortKey("iTerm2"), Text::nameSortKey("ITERM2"));
    // Accents still tell names apart.
    EXPECT_NE(Text::nameSortKey("resume"), Text::nameSortKey("r\u00e9sum\u00e9"));
    // The empty name sorts first.
    EXPECT_LT(Text::nameSortKey(""), Text::nameSortKey("a"));
}
