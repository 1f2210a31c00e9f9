// The canonical JSON text.
#include "CastwardenKit/support/JSONPrinter.h"

#include <gtest/gtest.h>

using namespace CastwardenKit;

namespace {

// The expected text sorts members by the bytes of their keys. The capital "B" comes before "a",
// and "é", whose UTF-8 starts with a byte above any ASCII letter, comes last. Nested members are
// sorted too, with two spaces per level and " : " between key and value.
TEST(JSONPrinterTest, PrintsSortedIndentedMembers) {
    nlohmann::json value = {{"b", 1},
                            {"a", {{"z", true}, {"y", nullptr}}},
                            {"c", nlohmann::json::array({1, "x"})},
                            {"e", nlohmann::json::array()},
                            {"\u00e9", 2.5},
                            {"B", "https://a/b"}};
    // Slashes inside texts come out as "\/". The empty array stays "[]" on one line, and the
    // non-ASCII key and number are written raw.
    EXPECT_EQ(JSONPrinter::print(value), "{\n"
                                         "  \"B\" : \"https:\\/\\/a\\/b\",\n"
                                         "  \"a\" : {\n"
                                         "    \"y\" : null,\n"
                                         "    \"z\" : true\n"
                                         "  },\n"
                                         "  \"b\" : 1,\n"
                                         "  \"c\" : [\n"
                                         "    1,\n"
                                         "    \"x\"\n"
                                         "  ],\n"
                                         "  \"e\" : [],\n"
                                         "  \"\u00e9\" : 2.5\n"
                                         "}");
}

TEST(JSONPrinterTest, EscapesControlsAndReplacesInvalidUTF8) {
    EXPECT_EQ(JSONPrinter::quoted("q\"\\\b\f\n\r\t\x01\x1b\x1f\x7f"),
              "\"q\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001b\\u001f\\u007f\"");
    // What a terminal would act on is escaped too, although JSON allows it raw: C1 controls (CSI),
    // the direction controls and the line and paragraph separators. Other text stays raw UTF-8.
    EXPECT_EQ(JSONPrinter::quoted("\u009b31m \u0085 1.0\u202e0.2\u202c \u2066\u2069\u200e\u200f\u061c "
                                  "\u2028\u2029 \u05d0 \u00e9"),
              "\"\\u009b31m \\u0085 1.0\\u202e0.2\\u202c \\u2066\\u2069\\u200e\\u200f\\u061c "
              "\\u2028\\u2029 \u05d0 \u00e9\"");
    // The lone byte 0xE9 is not valid UTF-8, so it becomes U+FFFD, while the well-formed é after
    // it is kept as written.
    EXPECT_EQ(JSONPrinter::quoted("caf\xE9 \u00e9"), "\"caf\uFFFD \u00e9\"");
    // print applies the same replacement to texts held inside a JSON value.
    EXPECT_EQ(JSONPrinter::print(nlohmann::json("bad\xFF")), "\"bad\uFFFD\"");
    // An empty object prints on one line, with no break between its braces.
    EXPECT_EQ(JSONPrinter::print(nlohmann::json::object()), "{}");
    // This integer is one past the range a double holds exactly, so an exact result shows integers
    // are printed from their integer form.
    EXPECT_EQ(JSONPrinter::print(nlohmann::json(-9007199254740993LL)), "-9007199254740993");
}

TEST(JSONPrinterTest, OutputReadsBackEqual) {
    // The value holds a slash, a line separator, a direction control and terminal escapes, each of
    // which the printer escapes. Parsing the output back must still give an equal value.
    const nlohmann::json value = {{"k", {1, 2, {{"x", "a/b\u2028\u202e\x1b[2J\u009b"}}}}, {"n", -3}};
    EXPECT_EQ(nlohmann::json::parse(JSONPrinter::print(value)), value);
}

} // namespace
