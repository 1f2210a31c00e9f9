// Property lists through libplist: both formats, value types, and hostile input bounded.
#include "CastwardenKit/PropertyList.h"

#include "support/BundleBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace CastwardenKit;
using namespace CastwardenTest;

namespace {

// Returns nullopt when the bytes are refused.
std::optional<PropertyList::Dictionary> parse(const Bytes& bytes) {
    return PropertyList::parseDictionary(bytes);
}

Bytes text(const std::string& value) {
    return Bytes(value.begin(), value.end());
}

// Appends value as width bytes, most significant first: putBig(out, 0x0102, 4) appends 00 00 01
// 02.
void putBig(Bytes& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A binary list of `objects` (already encoded, one-byte references) with the first as the top.
Bytes binaryList(const std::vector<Bytes>& objects) {
    // Objects follow the eight-byte header, and the start of each one is recorded for the offset
    // table.
    Bytes out = text("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const Bytes& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    // The offset table starts right after the last object, and its position goes into the trailer.
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets)
        putBig(out, offset, 4);
    // The trailer has six zero bytes, then the offset and reference sizes. After them come the
    // object count, the top object's index (0, the first object) and the table position, eight
    // big-endian bytes each.
    out.insert(out.end(), 6, 0);
    out.push_back(4); // offset size
    out.push_back(1); // reference size
    putBig(out, objects.size(), 8);
    putBig(out, 0, 8);
    putBig(out, table, 8);
    return out;
}

// Wraps inner in depth copies of open and close as the value of key "k" in a top-level dictionary.
// Depth 2 with "<array>" gives <array><array></array></array>.
std::string nested(const std::string& open, const std::string& close, int depth, const std::string& inner) {
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += open;
    body += inner;
    for (int i = 0; i < depth; ++i)
        body += close;
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>" + body + "</dict></plist>";
}

TEST(PropertyListTest, ReadsBothFormatsAndKeepsOnlyTheExpectedTypes) {
    const PlistEntries entries = {{"Name", std::string("Tool")},
                                  {"Empty", std::string("")},
                                  {"Flag", true},
                                  {"Number", std::int64_t{7}},
                                  {"Unicode", std::string("Écrivain 日本")}};
    // Each check runs on both the XML and the binary encoding of the same entries.
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        const auto dictionary = parse(propertyListBytes(entries, format));
        ASSERT_TRUE(dictionary);
        EXPECT_EQ(PropertyList::string(*dictionary, "Name"), "Tool");
        EXPECT_EQ(PropertyList::string(*dictionary, "Empty"), "");
        EXPECT_EQ(PropertyList::string(*dictionary, "Unicode"), "Écrivain 日本");
        EXPECT_EQ(PropertyList::boolean(*dictionary, "Flag"), true);
        // A lookup returns a value only when the stored type matches. A boolean is not read as a
        // string, a string is not read as a boolean, and an integer is not read as a string.
        EXPECT_EQ(PropertyList::string(*dictionary, "Flag"), std::nullopt);
        EXPECT_EQ(PropertyList::boolean(*dictionary, "Name"), std::nullopt);
        EXPECT_EQ(PropertyList::string(*dictionary, "Number"), std::nullopt);
        // An absent key gives nullopt, like a key of the wrong type.
        EXPECT_EQ(PropertyList::string(*dictionary, "Missing"), std::nullopt);
    }
}

// `text` (ASCII and two-byte characters only) in UTF-16 or UTF-32 of either byte order, mark first.
Bytes encoded(const std::u16string& text, int width, bool bigEndian) {
    Bytes out;
    auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < width; ++i) {
            // For width 2 and unit 0x00E9, big-endian writes 00 E9 and little-endian writes E9 00.
            // A width of 4 writes two extra zero bytes on the high side.
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            out.push_back(static_cast<std::uint8_t>(unit >> shift));
        }
    };
    // The byte order mark goes first, in the same width and order as the text.
    put(0xFEFF);
    for (const char16_t unit : text)
        put(unit);
    return out;
}

TEST(PropertyListTest, ReadsXMLListsWithAByteOrderMarkInAnyUnicodeForm) {
    const std::u16string body = u"<plist version=\"1.0\"><dict><key>Name</key><string>Caf\u00e9</string>"
                                u"<key>Flag</key><true/></dict></plist>";
    // Adds an XML declaration naming the encoding. The last row uses body alone, so only the mark
    // tells its encoding.
    auto declared = [&](const std::u16string& encoding) {
        return u"<?xml version=\"1.0\" encoding=\"" + encoding + u"\"?>\n" + body;
    };
    // The same list written directly in UTF-8, with é as its two bytes.
    const std::string utf8Body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>Name</key><string>Caf\xC3\xA9</string><key>Flag</key><true/></dict></plist>";
    const struct {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"UTF-8 with a mark", text("\xEF\xBB\xBF" + utf8Body)},
        {"UTF-16LE", encoded(declared(u"UTF-16"), 2, false)},
        {"UTF-16BE", encoded(declared(u"UTF-16"), 2, true)},
        {"UTF-32LE", encoded(declared(u"UTF-32"), 4, false)},
        {"UTF-32BE, no declaration", encoded(body, 4, true)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto dictionary = parse(row.bytes);
        ASSERT_TRUE(dictionary);
        // Whatever the input encoding, strings come back in UTF-8.
        EXPECT_EQ(dictionary->string("Name"), "Caf\xC3\xA9");
        EXPECT_EQ(dictionary->boolean("Flag"), true);
    }
}

// A binary text object: its marker with the length, long lengths after an integer marker.
Bytes binaryText(std::uint8_t type, std::size_t units, const Bytes& payload) {
    Bytes out;
    // Lengths up to 14 fit in the marker's low four bits. A 15 there means the length follows as a
    // one-byte integer object.
    if (units < 15) {
        out.push_back(static_cast<std::uint8_t>(type << 4 | units));
    } else {
        out = {static_cast<std::uint8_t>(type << 4 | 0x0F), 0x10, static_cast<std::uint8_t>(units)};
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes ascii(const std::string& value) {
    // ASCII text, one byte per character, so the length is the byte count.
    return binaryText(0x5, value.size(), text(value));
}

Bytes utf16(const std::u16string& value) {
    Bytes payload;
    for (const char16_t unit : value) {
        // Each UTF-16 unit is stored high byte first, and the length counts units, not bytes.
        // u"Name" gives eight payload bytes and length 4.
        payload.push_back(static_cast<std::uint8_t>(unit >> 8));
        payload.push_back(static_cast<std::uint8_t>(unit));
    }
    return binaryText(0x6, value.size(), payload);
}

TEST(PropertyListTest, ABinaryKeyWithAZeroRefusesTheListAndATextWithOneIsReadWhole) {
    using namespace std::string_literals;
    // Object 0 is a one-entry dictionary: key object 1, value object 2.
    auto entry = [](const Bytes& key, const Bytes& value) {
        return binaryList({{0xD1, 0x01, 0x02}, key, value});
    };
    const Bytes feedKey = ascii("SUFeedURL");

    // UTF-16 text is mostly zero bytes; only a zero unit is a zero character.
    const auto plain = parse(entry(feedKey, ascii("https://x")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->string("SUFeedURL"), "https://x");
    // The value converts to UTF-8, with é as C3 A9.
    const auto wide = parse(entry(utf16(u"Name"), utf16(u"Nul Hidden \u00e9")));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->string("Name"), "Nul Hidden \xC3\xA9");

    // A zero in a key refuses the whole list rather than cutting or skipping the key, in ASCII or
    // UTF-16 and even at its end. A key that is not text is refused the same way.
    const struct {
        const char* name;
        Bytes bytes;
    } refused[] = {
        {"ASCII key", entry(ascii("SUFeedURL\0evil"s), ascii("https://x"))},
        {"UTF-16 key ending in a zero", entry(utf16(u"SUFeedURL\0"s), ascii("https://x"))},
        {"a key that is not text", entry({0x10, 0x07}, ascii("https://x"))},
    };
    for (const auto& row : refused)
        EXPECT_EQ(parse(row.bytes), std::nullopt) << row.name;

    // libplist alone would cut these at the zero.
    const struct {
        const char* name;
        Bytes bytes;
        std::string whole;
    } read[] = {
        {"ASCII text hiding a second address",
         entry(feedKey, ascii("https://a.example/a.xml\0https://evil.example/x.xml"s)),
         "https://a.example/a.xml\0https://evil.example/x.xml"s},
        {"ASCII text ending in a zero", entry(feedKey, ascii("Tool\0"s)), "Tool\0"s},
        {"UTF-16 text", entry(feedKey, utf16(u"Nul\0Hidd\u00e9n"s)), "Nul\0Hidd\xC3\xA9n"s},
    };
    for (const auto& row : read) {
        SCOPED_TRACE(row.name);
        const auto dictionary = parse(row.bytes);
        ASSERT_TRUE(dictionary);
        // row.whole is built with the s suffix, so it keeps the zero and all after it, and a value
        // cut at the zero would not compare equal.
        EXPECT_EQ(dictionary->string("SUFeedURL"), row.whole);
    }
    // Key "List" maps to an array whose one element is object 3, a text with a zero inside. That
    // list is accepted too.
    EXPECT_TRUE(parse(binaryList({{0xD1, 0x01, 0x02}, ascii("List"), {0xA1, 0x03}, ascii("a\0b"s)})))
        << "text inside an array";
}

// An XML list is refused whole for a zero character in any form: raw, as a decimal or hexadecimal
// reference, in a comment, or as a zero UTF-16 unit.
TEST(PropertyListTest, AnXMLListWithAZeroCharacterIsRefused) {
    using namespace std::string_literals;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    const std::string tail = "<key>CFBundleName</key><string>Tool</string></dict></plist>";
    const struct {
        const char* name;
        Bytes bytes;
    } refused[] = {
        {"inside a key", text(head + "<key>SUFeedURL\0hidden</key><string>https://x</string>"s + tail)},
        {"inside a text",
         text(head + "<key>SUFeedURL</key><string>http://x/n\0\0\0\0\0\0\0\0\0\0\0</string>"s + tail)},
        {"as a character reference",
         text(head + "<key>SUFeedURL</key><string>http://x/n&#0;</string>" + tail)},
        {"as a hexadecimal reference", text(head + "<key>A&#x0000;B</key><string>v</string>" + tail)},
        {"in a comment", text(head + "<!-- \0 -->"s + tail)},
        {"in UTF-16", encoded(u"<plist version=\"1.0\"><dict><key>CFBundleName\0hidden</key>"s
                              u"<string>Tool</string></dict></plist>",
                              2, false)},
    };
    for (const auto& row : refused)
        EXPECT_EQ(parse(row.bytes), std::nullopt) << row.name;

    // The characters of a reference inside a CDATA section are only text.
    const auto cdata = parse(text(head + "<key>Note</key><string><![CDATA[a&#0;b]]></string>" + tail));
    // In CDATA, "&#0;" is five ordinary characters, so the list is accepted and the text keeps
    // them as written.
    ASSERT_TRUE(cdata);
    EXPECT_EQ(cdata->string("Note"), "a&#0;b");
    // The key after the CDATA is still read, so the section did not swallow the rest of the
    // dictionary.
    EXPECT_EQ(cdata->string("CFBundleName"), "Tool");
}

TEST(PropertyListTest, RefusesWhatIsNotABoundedDictionary) {
    struct Row {
        const char* name;
        Bytes bytes;
    };
    // A valid binary list, cut short in the rows below.
    const Bytes small = propertyListBytes({{"A", std::string("b")}}, PlistFormat::binary);
    // Object 0: an array holding a reference to itself.
    const Bytes cycle = binaryList({{0xA1, 0x00}});
    // Objects 0 and 1: two dictionaries referring to each other as values.
    const Bytes mutual = binaryList({{0xD1, 0x02, 0x01}, {0xD1, 0x02, 0x00}, {0x51, 'k'}});
    // Twenty levels of arrays each listing the next level twice: a million paths through 21 objects.
    std::vector<Bytes> doubling;
    for (int level = 0; level < 20; ++level)
        doubling.push_back(
            {0xA2, static_cast<std::uint8_t>(level + 1), static_cast<std::uint8_t>(level + 1)});
    // The one leaf that every level's references reach.
    doubling.push_back({0x08});
    // 200 dictionaries, each holding the next under the key "k" (the last object).
    std::vector<Bytes> deep;
    for (int level = 0; level < 200; ++level)
        deep.push_back({0xD1, 200, static_cast<std::uint8_t>(level + 1)});
    deep.push_back({0x51, 'k'});
    // Both references are 9, while the list holds a single object, so they point outside it.
    Bytes outOfRange = binaryList({{0xD1, 0x09, 0x09}});
    // Each row is refused: a top that is not a dictionary, damaged or cut bytes, cycles, too much
    // depth, too many paths through shared objects, or a size above maxFileSize.
    const Row rows[] = {
        {"empty", {}},
        {"not a property list", text("hello")},
        {"unclosed XML", text("<?xml version=\"1.0\"?><plist><dict><key>A</key>")},
        {"top-level array", text("<plist version=\"1.0\"><array><string>a</string></array></plist>")},
        {"top-level text", text("<plist version=\"1.0\"><string>a</string></plist>")},
        {"truncated binary", Bytes(small.begin(), small.end() - 10)},
        {"binary magic only", text("bplist00")},
        {"deep XML arrays", text(nested("<array>", "</array>", 5000, ""))},
        {"deep XML dictionaries", text(nested("<dict><key>a</key>", "</dict>", 5000, "<true/>"))},
        {"binary reference cycle", cycle},
        {"binary mutual references", mutual},
        {"binary shared-object blow-up", binaryList(doubling)},
        {"binary dictionaries nested past the limit", binaryList(deep)},
        {"binary reference past the objects", outOfRange},
        {"larger than the cap", Bytes(PropertyList::maxFileSize + 1, ' ')},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parse(row.bytes), std::nullopt) << row.name;

    std::vector<Bytes> moderate;
    // The same shape as deep, at half the depth, with the key at index 100.
    for (int level = 0; level < 100; ++level)
        moderate.push_back({0xD1, 100, static_cast<std::uint8_t>(level + 1)});
    moderate.push_back({0x51, 'k'});
    // This list is accepted, so refusing the 200-level list comes from its depth and not from its
    // shape.
    EXPECT_TRUE(parse(binaryList(moderate)));
    // Moderate nesting, and nesting that only looks deep inside a comment, still parse.
    EXPECT_TRUE(parse(text(nested("<array>", "</array>", 40, ""))));
    // The comment holds 4000 '<' and two array openings that a plain count would take as open
    // tags. Inside a comment they are only text.
    EXPECT_TRUE(parse(text(nested("<!--", "-->", 1, std::string(4000, '<') + "<array><array>"))));
}

TEST(PropertyListTest, TruncatedAndScrambledBinaryListsNeverCrash) {
    // Twenty strings and a boolean make a list long enough that cuts and flips land in the header,
    // the objects, the offset table and the trailer.
    PlistEntries entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({"Key" + std::to_string(i), std::string("Value ") + std::to_string(i)});
    entries.push_back({"Flag", false});
    const Bytes good = propertyListBytes(entries, PlistFormat::binary);
    // Every lookup too: libplist aborts when some of its accessors meet damaged texts.
    const auto readAll = [](const Bytes& bytes) {
        if (const auto dictionary = parse(bytes)) {
            for (int i = 0; i < 20; ++i)
                (void)dictionary->string("Key" + std::to_string(i));
            (void)dictionary->boolean("Flag");
        }
    };
    // Every prefix from empty up to one byte short is read. Refused or accepted, each parse and
    // its lookups must return.
    for (std::size_t length = 0; length < good.size(); ++length)
        readAll(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));

    // The fixed seed makes all 3000 rounds the same on every run, so a crash can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 3000; ++round) {
        Bytes scrambled = good;
        // Three positions per round are overwritten, possibly with the value they already held or
        // at the same position twice.
        for (int flips = 0; flips < 3; ++flips)
            scrambled[position(random)] = static_cast<std::uint8_t>(value(random));
        readAll(scrambled);
    }
    // The untouched list still parses, so the rounds above started from a readable list.
    EXPECT_TRUE(parse(good));
}

TEST(PropertyListTest, ReadsRegularFilesOnly) {
    TemporaryFolder folder;
    const auto file = folder.path() / "Info.plist";
    writeFile(file, propertyListBytes({{"A", std::string("b")}}, PlistFormat::xml));
    const auto fifo = folder.path() / "Pipe.plist";
    // A named pipe is not a regular file, so reading it must give nullopt, as must a folder.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto large = folder.path() / "Large.plist";
    // One byte over the cap, on disk, shows the size limit holds for files as well as for bytes in
    // memory.
    writeFile(large, Bytes(PropertyList::maxFileSize + 1, ' '));

    const auto dictionary = PropertyList::readDictionary(file);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(PropertyList::string(*dictionary, "A"), "b");
    EXPECT_EQ(PropertyList::readDictionary(fifo), std::nullopt);
    EXPECT_EQ(PropertyList::readDictionary(folder.path()), std::nullopt);
    EXPECT_EQ(PropertyList::readDictionary(large), std::nullopt);
    // A path that does not exist also gives nullopt rather than an error.
    EXPECT_EQ(PropertyList::readDictionary(folder.path() / "Missing.plist"), std::nullopt);
}

} // namespace
