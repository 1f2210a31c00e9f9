// Top-level values of a property list (XML or binary) through libplist, bounded in size and nesting.
#include "CastwardenKit/PropertyList.h"

#include "CastwardenKit/support/MappedFile.h"

#include "CastwardenKit/support/Text.h"

#include <plist/plist.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace CastwardenKit::PropertyList {

namespace {

constexpr std::string_view binaryMagic = "bplist00";
// Shared objects make a binary list a graph; libplist copies them out into a tree, so the number of
// references followed is bounded too.
constexpr std::size_t maxBinaryVisits = 256 * 1024;

bool startsWithAt(std::span<const std::uint8_t> bytes, std::size_t pos, std::string_view text) {
    return pos <= bytes.size() && bytes.size() - pos >= text.size() &&
           std::memcmp(bytes.data() + pos, text.data(), text.size()) == 0;
}

// Position just after `terminator` at or after `pos`; the end when it never comes.
std::size_t skipPast(std::span<const std::uint8_t> bytes, std::size_t pos, std::string_view terminator) {
    while (pos < bytes.size()) {
        if (startsWithAt(bytes, pos, terminator))
            return pos + terminator.size();
        ++pos;
    }
    return bytes.size();
}

// True when `<name` at `pos` opens that element (and not a longer name such as <dictionary>).
bool tagAt(std::span<const std::uint8_t> bytes, std::size_t pos, std::string_view name) {
    if (!startsWithAt(bytes, pos, name))
        return false;
    const std::size_t after = pos + name.size();
    if (after >= bytes.size())
        return false;
    const char c = static_cast<char>(bytes[after]);
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Counts the nesting of <dict> and <array> elements, outside comments, CDATA and declarations.
bool xmlNestingWithinLimit(std::span<const std::uint8_t> bytes) {
    int depth = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] != '<') {
            ++pos;
            continue;
        }
        if (startsWithAt(bytes, pos, "<!--")) {
            pos = skipPast(bytes, pos + 4, "-->");
        } else if (startsWithAt(bytes, pos, "<![CDATA[")) {
            pos = skipPast(bytes, pos + 9, "]]>");
        } else if (startsWithAt(bytes, pos, "<?") || startsWithAt(bytes, pos, "<!")) {
            pos = skipPast(bytes, pos + 2, ">");
        } else if (startsWithAt(bytes, pos, "</")) {
            if ((tagAt(bytes, pos + 2, "dict") || tagAt(bytes, pos + 2, "array")) && depth > 0)
                --depth;
            pos += 2;
        } else if (tagAt(bytes, pos + 1, "dict") || tagAt(bytes, pos + 1, "array")) {
            const std::size_t end = skipPast(bytes, pos + 1, ">");
            const bool selfClosing = end >= 2 && bytes[end - 1] == '>' && bytes[end - 2] == '/';
            if (!selfClosing && ++depth > maxNestingDepth)
                return false;
            pos = end;
        } else {
            ++pos;
        }
    }
    return true;
}

std::optional<std::uint64_t> bigEndian(std::span<const std::uint8_t> bytes, std::uint64_t pos,
                                       unsigned width) {
    if (width == 0 || width > 8 || pos > bytes.size() || bytes.size() - pos < width)
        return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | bytes[pos + i];
    return value;
}

// The element count of the object at `offset` (from its marker, or the integer after it) and where
// its contents start; none when that runs past `end`.
std::optional<std::pair<std::uint64_t, std::uint64_t>> objectExtent(std::span<const std::uint8_t> bytes,
                                                                    std::uint64_t offset, std::uint64_t end) {
    std::uint64_t count = bytes[offset] & 0x0F;
    std::uint64_t contents = offset + 1;
    if (count == 0x0F) {
        if (contents >= end || (bytes[contents] >> 4) != 0x1 || (bytes[contents] & 0x0F) > 3)
            return std::nullopt;
        const unsigned width = 1u << (bytes[contents] & 0x0F);
        const auto longCount = bigEndian(bytes, contents + 1, width);
        if (!longCount)
            return std::nullopt;
        count = *longCount;
        contents += 1 + width;
    }
    if (count > end || contents > end)
        return std::nullopt;
    return std::pair{count, contents};
}

bool isTextType(unsigned type) {
    return type == 0x5 || type == 0x6 || type == 0x7;
}

// How a binary object reads as text.
enum class TextKind { notText, plain, withZero };

// libplist cuts a binary key or text at a zero character, so "SUFeedURL\0evil" would answer for
// SUFeedURL. A key holding one refuses the list; a text holding one is read whole here instead
// (wholeText), and the caller decides what such a text may be.
TextKind textKind(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t end) {
    const unsigned type = bytes[offset] >> 4;
    if (!isTextType(type))
        return TextKind::notText;
    const auto extent = objectExtent(bytes, offset, end);
    const std::uint64_t unit = type == 0x6 ? 2 : 1;
    if (!extent || extent->first > (end - extent->second) / unit)
        return TextKind::notText;
    for (std::uint64_t i = 0; i < extent->first; ++i) {
        const std::uint64_t at = extent->second + i * unit;
        if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0))
            return TextKind::withZero;
    }
    return TextKind::plain;
}

// The UTF-8 of a binary text object that textKind accepted: single bytes, or UTF-16 big-endian units.
std::string wholeText(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t end) {
    const auto [count, contents] = *objectExtent(bytes, offset, end);
    const auto* start = reinterpret_cast<const char*>(bytes.data() + contents);
    if ((bytes[offset] >> 4) != 0x6)
        return Text::sanitizedUTF8(std::string_view(start, static_cast<std::size_t>(count)));
    std::u16string units(static_cast<std::size_t>(count), u'\0');
    for (std::uint64_t i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(bytes[contents + 2 * i] << 8 | bytes[contents + 2 * i + 1]);
    std::string text;
    icu::UnicodeString(false, units.data(), static_cast<std::int32_t>(units.size())).toUTF8String(text);
    return text;
}

// Where the parts of a binary list are, from its trailer; none when they do not fit in the bytes.
struct BinaryLayout {
    unsigned offsetSize;
    unsigned refSize;
    std::uint64_t objectCount;
    std::uint64_t topObject;
    std::uint64_t tableOffset;

    // Where object `index` starts, inside the object area; none otherwise.
    std::optional<std::uint64_t> offsetOf(std::span<const std::uint8_t> bytes, std::uint64_t index) const {
        const auto offset = bigEndian(bytes, tableOffset + index * offsetSize, offsetSize);
        if (!offset || *offset < binaryMagic.size() || *offset >= tableOffset)
            return std::nullopt;
        return offset;
    }
};

std::optional<BinaryLayout> binaryLayout(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t trailerSize = 32;
    if (bytes.size() < binaryMagic.size() + trailerSize)
        return std::nullopt;
    const std::size_t trailer = bytes.size() - trailerSize;
    const unsigned offsetSize = bytes[trailer + 6];
    const unsigned refSize = bytes[trailer + 7];
    const auto objectCount = bigEndian(bytes, trailer + 8, 8);
    const auto topObject = bigEndian(bytes, trailer + 16, 8);
    const auto tableOffset = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || !objectCount || !topObject ||
        !tableOffset || *objectCount == 0 || *topObject >= *objectCount ||
        *tableOffset < binaryMagic.size() || *tableOffset > trailer ||
        *objectCount > (trailer - *tableOffset) / offsetSize)
        return std::nullopt;
    return BinaryLayout{offsetSize, refSize, *objectCount, *topObject, *tableOffset};
}

// Walks the object graph of a binary list from its top object with an explicit stack: every
// offset inside the object area, containers nested at most `maxNestingDepth` deep (which also
// rules out reference cycles), at most `maxBinaryVisits` references followed, every key text, and
// no key with a zero character.
bool binaryGraphWithinLimits(std::span<const std::uint8_t> bytes) {
    const std::optional<BinaryLayout> layout = binaryLayout(bytes);
    if (!layout)
        return false;

    struct Pending {
        std::uint64_t object;
        int depth;
        bool isKey;
    };
    std::vector<Pending> stack{{layout->topObject, 0, false}};
    std::size_t visits = 0;
    while (!stack.empty()) {
        const Pending current = stack.back();
        stack.pop_back();
        if (++visits > maxBinaryVisits)
            return false;
        const auto offset = layout->offsetOf(bytes, current.object);
        if (!offset)
            return false;
        const unsigned type = bytes[*offset] >> 4;
        if (current.isKey || isTextType(type)) {
            const TextKind kind = textKind(bytes, *offset, layout->tableOffset);
            if (kind == TextKind::notText || (current.isKey && kind == TextKind::withZero))
                return false;
            continue;
        }
        // Arrays, ordered sets, sets and dictionaries hold references; everything else is a leaf.
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD)
            continue;
        if (current.depth + 1 > maxNestingDepth)
            return false;
        const auto extent = objectExtent(bytes, *offset, layout->tableOffset);
        if (!extent)
            return false;
        const auto [count, refs] = *extent;
        const std::uint64_t references = type == 0xD ? count * 2 : count;
        if (references > (layout->tableOffset - refs) / layout->refSize)
            return false;
        for (std::uint64_t i = 0; i < references; ++i) {
            const auto child = bigEndian(bytes, refs + i * layout->refSize, layout->refSize);
            if (!child || *child >= layout->objectCount)
                return false;
            // A dictionary lists its key references first, then its values.
            stack.push_back({*child, current.depth + 1, type == 0xD && i < count});
        }
    }
    return true;
}

// The texts of a binary list's top-level dictionary that hold a zero character, read whole, by key;
// for a list binaryGraphWithinLimits accepted.
std::map<std::string, std::string, std::less<>> topLevelTextsWithZero(std::span<const std::uint8_t> bytes) {
    std::map<std::string, std::string, std::less<>> texts;
    const std::optional<BinaryLayout> layout = binaryLayout(bytes);
    const auto top = layout ? layout->offsetOf(bytes, layout->topObject) : std::nullopt;
    if (!top || (bytes[*top] >> 4) != 0xD)
        return texts;
    const auto [count, refs] = *objectExtent(bytes, *top, layout->tableOffset);
    const auto objectAt = [&](std::uint64_t reference) {
        return layout->offsetOf(bytes,
                                *bigEndian(bytes, refs + reference * layout->refSize, layout->refSize));
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto key = objectAt(i);
        const auto value = objectAt(count + i);
        if (key && value && textKind(bytes, *value, layout->tableOffset) == TextKind::withZero)
            texts.insert_or_assign(wholeText(bytes, *key, layout->tableOffset),
                                   wholeText(bytes, *value, layout->tableOffset));
    }
    return texts;
}

// After conversion the declaration may still name the encoding the text had; it is UTF-8 now.
void declareUTF8(std::string& text) {
    if (!Text::startsWith(text, "<?xml"))
        return;
    const std::size_t end = text.find("?>");
    const std::size_t name = text.find("encoding", 5);
    if (end == std::string::npos || name == std::string::npos || name > end)
        return;
    const std::size_t open = text.find_first_of("\"'", name);
    const std::size_t close = open == std::string::npos ? open : text.find(text[open], open + 1);
    if (close == std::string::npos || close > end)
        return;
    text.replace(open + 1, close - open - 1, "UTF-8");
}

// The text libplist can read: the platform takes XML lists with a UTF-8 byte-order mark, and UTF-16
// or UTF-32 ones with a mark, which libplist refuses. None when the bytes can be used as they are
// (or cannot be converted).
std::optional<std::string> utf8Text(std::span<const std::uint8_t> bytes) {
    using namespace std::string_view_literals;
    static constexpr std::array<std::pair<std::string_view, const char*>, 5> marks = {{
        // The UTF-32LE mark begins with the UTF-16LE one, so it is tried first.
        {"\xFF\xFE\0\0"sv, "UTF-32LE"},
        {"\0\0\xFE\xFF"sv, "UTF-32BE"},
        {"\xEF\xBB\xBF"sv, nullptr},
        {"\xFE\xFF"sv, "UTF-16BE"},
        {"\xFF\xFE"sv, "UTF-16LE"},
    }};
    for (const auto& [mark, encoding] : marks) {
        if (!startsWithAt(bytes, 0, mark))
            continue;
        const auto* source = reinterpret_cast<const char*>(bytes.data()) + mark.size();
        const auto length = static_cast<std::int32_t>(bytes.size() - mark.size());
        if (!encoding)
            return std::string(source, static_cast<std::size_t>(length));
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t needed = ucnv_convert("UTF-8", encoding, nullptr, 0, source, length, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            return std::nullopt;
        std::string text(static_cast<std::size_t>(needed), '\0');
        status = U_ZERO_ERROR;
        ucnv_convert("UTF-8", encoding, text.data(), needed, source, length, &status);
        if (U_FAILURE(status))
            return std::nullopt;
        declareUTF8(text);
        return text;
    }
    return std::nullopt;
}

} // namespace

std::optional<Dictionary> parseDictionary(std::span<const std::uint8_t> bytes) {
    try {
        if (bytes.empty() || bytes.size() > maxFileSize)
            return std::nullopt;
        const std::optional<std::string> converted = utf8Text(bytes);
        if (converted)
            bytes = std::span(reinterpret_cast<const std::uint8_t*>(converted->data()), converted->size());
        if (bytes.empty())
            return std::nullopt;
        const bool binary = startsWithAt(bytes, 0, binaryMagic);
        if (binary ? !binaryGraphWithinLimits(bytes) : !xmlNestingWithinLimit(bytes))
            return std::nullopt;
        // XML allows no zero character anywhere; libplist keeps one inside a key or a text, so
        // "CFBundleName\0hidden" would answer for CFBundleName and a feed address would carry it.
        if (!binary && std::memchr(bytes.data(), 0, bytes.size()))
            return std::nullopt;
        plist_t raw = nullptr;
        const auto* data = reinterpret_cast<const char*>(bytes.data());
        const auto length = static_cast<std::uint32_t>(bytes.size());
        if (binary)
            plist_from_bin(data, length, &raw);
        else
            plist_from_xml(data, length, &raw);
        if (!raw)
            return std::nullopt;
        std::shared_ptr<void> root(raw, [](void* node) { plist_free(static_cast<plist_t>(node)); });
        if (plist_get_node_type(raw) != PLIST_DICT)
            return std::nullopt;
        return Dictionary(std::move(root), binary ? topLevelTextsWithZero(bytes) : Dictionary::WholeTexts{});
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Dictionary> readDictionary(const std::filesystem::path& file) {
    try {
        return parseDictionary(readRegularFile(file.string(), maxFileSize));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> Dictionary::string(std::string_view key) const {
    try {
        if (const auto whole = m_wholeTexts.find(key); whole != m_wholeTexts.end())
            return whole->second;
        const plist_t value =
            plist_dict_get_item(static_cast<plist_t>(m_root.get()), std::string(key).c_str());
        if (!value || plist_get_node_type(value) != PLIST_STRING)
            return std::nullopt;
        // The pointer form, not plist_get_string_val, which asserts on an embedded zero byte.
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(value, &length);
        if (!text)
            return std::string();
        return Text::sanitizedUTF8(std::string_view(text, static_cast<std::size_t>(length)));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<bool> Dictionary::boolean(std::string_view key) const {
    const plist_t value = plist_dict_get_item(static_cast<plist_t>(m_root.get()), std::string(key).c_str());
    if (!value || plist_get_node_type(value) != PLIST_BOOLEAN)
        return std::nullopt;
    std::uint8_t flag = 0;
    plist_get_bool_val(value, &flag);
    return flag != 0;
}

} // namespace CastwardenKit::PropertyList
