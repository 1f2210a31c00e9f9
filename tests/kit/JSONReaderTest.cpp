// The strict JSON reader: which texts it takes, and what it tells of those it takes.
#include "CastwardenKit/support/JSONReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

using namespace CastwardenKit;

namespace {

// One word per event: the texts and keys decoded, the numbers as written.
class Recorder final : public JSONReader::Events {
public:
    std::vector<std::string> heard;
    // Refuses the nth event, counted from 1, to show that a handler can stop the reading.
    std::optional<std::size_t> refuseAt;

    bool null() override { return add("null"); }
    bool boolean(bool value) override { return add(value ? "true" : "false"); }
    bool number(std::string_view literal) override { return add("#" + std::string(literal)); }
    bool text(std::string& value) override { return add("'" + value + "'"); }
    bool key(std::string& name) override { return add(name + ":"); }
    bool startObject() override { return add("{"); }
    bool endObject() override { return add("}"); }
    bool startArray() override { return add("["); }
    bool endArray() override { return add("]"); }

private:
    bool add(std::string event) {
        heard.push_back(std::move(event));
        return !refuseAt || heard.size() != *refuseAt;
    }
};

std::optional<std::vector<std::string>> eventsOf(std::string_view document, int maximumDepth = 512) {
    Recorder recorder;
    if (!JSONReader::read(document, recorder, maximumDepth))
        return std::nullopt;
    return recorder.heard;
}

using Events = std::vector<std::string>;

} // namespace

TEST(JSONReader, TellsTheValuesOfADocumentInOrder) {
    struct Row {
        const char* name;
        std::string document;
        Events events;
    };
    const std::vector<Row> rows = {
        {"members and elements", R"({"a": [1, -2.5e+3, 0, true, false, null], "b": {}, "c": []})",
         {"{", "a:", "[", "#1", "#-2.5e+3", "#0", "true", "false", "null", "]", "b:", "{", "}", "c:", "[", "]",
          "}"}},
        {"escapes and surrogate pairs",
         R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "\u0000"])",
         {"[", "'\"\\/\b\f\n\r\t'", "'\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'", std::string("'\0'", 3), "]"}},
        {"raw UTF-8 kept", "[\"caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBF\"]",
         {"[", "'caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBF'", "]"}},
        {"a byte order mark and white space around", "\xEF\xBB\xBF \t\r\n 7 \n", {"#7"}},
        {"a text at the top", R"("x")", {"'x'"}},
        {"a repeated key told twice", R"({"k": 1, "k": 2})", {"{", "k:", "#1", "k:", "#2", "}"}},
        {"zeros after the document", std::string("[1] \0\0garbage", 14), {"[", "#1", "]"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(eventsOf(row.document), std::optional<Events>(row.events)) << row.name;
}

TEST(JSONReader, RefusesWhatIsNotStrictJSON) {
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"nothing", ""},
        {"white space only", " \n "},
        {"two values", "[] []"},
        {"trailing comma", "[1,]"},
        {"missing comma", "[1 2]"},
        {"missing colon", R"({"a" 1})"},
        {"key not a text", "{1: 2}"},
        {"single quotes", "['a']"},
        {"unclosed array", "[1"},
        {"unclosed text", "[\"a"},
        {"leading zero", "[01]"},
        {"plus sign", "[+1]"},
        {"bare point", "[.5]"},
        {"point without digits", "[1.]"},
        {"exponent without digits", "[1e]"},
        {"number past a double", "[1e999]"},
        {"integer past a double", "[" + std::string(400, '9') + "]"},
        {"literal cut", "[tru]"},
        {"literal in capitals", "[True]"},
        {"control character in a text", "[\"a\tb\"]"},
        {"unknown escape", R"(["\x"])"},
        {"short unicode escape", R"(["\u12"])"},
        {"lone high surrogate", R"(["\ud800"])"},
        {"high surrogate before a plain escape", R"(["\ud800\n"])"},
        {"lone low surrogate", R"(["\udc00"])"},
        {"overlong encoding", "[\"\xC0\xAF\"]"},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]"},
        {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]"},
        {"cut sequence", "[\"\xE2\x82\"]"},
        {"stray continuation byte", "[\"\x80\"]"},
        {"byte order mark alone", "\xEF\xBB\xBF"},
        {"half a byte order mark", "\xEF\xBB[]"},
        {"comment", "[1 /* one */]"},
        {"a zero byte inside", std::string("[1,\0 2]", 7)},
        {"a zero byte in a text", std::string("[\"a\0b\"]", 7)},
    };
    for (const auto& [name, document] : rows)
        EXPECT_EQ(eventsOf(document), std::nullopt) << name;
}

// Long texts are scanned many bytes at a time: what ends a run of plain bytes must count wherever it
// stands, at the first byte, inside a block or in the last few bytes before the document's end.
TEST(JSONReader, ReadsWhatEndsARunOfPlainBytesWhereverItStands) {
    for (std::size_t before = 0; before <= 40; ++before) {
        const std::string lead(before, 'a');
        const std::string tail(33, 'z');
        const auto text = [&](const std::string& middle) { return "[\"" + lead + middle + tail + "\"]"; };
        EXPECT_EQ(eventsOf(text("\\n")), std::optional<Events>({"[", "'" + lead + "\n" + tail + "'", "]"})) << before;
        EXPECT_EQ(eventsOf(text("\xC3\xA9\x7F")),
                  std::optional<Events>({"[", "'" + lead + "\xC3\xA9\x7F" + tail + "'", "]"}))
            << before;
        EXPECT_EQ(eventsOf(text("\t")), std::nullopt) << before;
        EXPECT_EQ(eventsOf(text("\x80")), std::nullopt) << before;
        EXPECT_EQ(eventsOf(text("\"")), std::nullopt) << before;
        // Texts that end, or stay open, in the document's last bytes.
        EXPECT_EQ(eventsOf("\"" + lead + "\""), std::optional<Events>({"'" + lead + "'"})) << before;
        EXPECT_EQ(eventsOf("\"" + lead), std::nullopt) << before;
    }
}

TEST(JSONReader, StopsAtItsDepthAndWhereAHandlerSaysSo) {
    EXPECT_TRUE(eventsOf("[[[]]]", 3));
    EXPECT_FALSE(eventsOf("[[[]]]", 2));
    EXPECT_FALSE(eventsOf(R"({"a": {"b": {}}})", 2));
    // Deep documents are refused by the limit, not by the stack.
    EXPECT_FALSE(eventsOf(std::string(100000, '[') + std::string(100000, ']')));

    Recorder recorder;
    recorder.refuseAt = 3;
    EXPECT_FALSE(JSONReader::read("[1, 2, 3]", recorder));
    EXPECT_EQ(recorder.heard, (Events{"[", "#1", "#2"}));
}

TEST(JSONReader, ReadsNumbersAlikeWhateverTheProgramsLocale) {
    // Where the machine has one, a locale whose decimal point is a comma must change nothing.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(eventsOf("[1.5e300, -0.25]"), std::optional<Events>({"[", "#1.5e300", "#-0.25", "]"}));
    EXPECT_FALSE(eventsOf("[1.8e308]"));
    std::setlocale(LC_NUMERIC, before.c_str());
}
