// Unicode-aware text helpers: code-point trimming, UTF-8 handling and ICU case mapping.
#include "CastwardenKit/support/Text.h"

#include "CastwardenKit/support/NameCollator.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace CastwardenKit::Text {

// Horizontal space only: tab, the listed space code points and U+2000 to U+200A; line breaks
// belong to isNewline.
bool isWhitespace(char32_t c) {
    if (c == U'\t')
        return true;
    switch (c) {
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// LF, VT, FF and CR, then NEL and the line and paragraph separators.
bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimmed(std::string_view text) {
    return trimmedBy(text, isWhitespaceOrNewline);
}

std::string trimmedWhitespace(std::string_view text) {
    return trimmedBy(text, isWhitespace);
}

// ASCII space bytes are trimmed without copying; only a non-ASCII byte left at either end, where a
// multi-byte space could sit, sends the text through trimmed into `storage`, which must outlive
// the view returned.
std::string_view trimmedView(std::string_view text, std::string& storage) {
    const auto isASCIIByte = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const auto isSpace = [&](char c) {
        return isASCIIByte(c) && isWhitespaceOrNewline(static_cast<unsigned char>(c));
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    if (begin == end || (isASCIIByte(text[begin]) && isASCIIByte(text[end - 1])))
        return text.substr(begin, end - begin);
    storage = trimmed(text);
    return storage;
}

// True for the empty text; an ill-formed byte is tested as U+FFFD.
bool isBlank(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!isWhitespaceOrNewline(decodeNext(text, pos)))
            return false;
    }
    return true;
}

namespace {

// Length of the well-formed sequence at `pos`, or 0 when it is ill-formed.
std::size_t validSequenceLength(std::string_view text, std::size_t pos, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    // lo and hi bound the second byte only: E0 and F0 raise lo to refuse overlong forms, ED lowers
    // hi to refuse surrogates, F4 lowers hi to stop at U+10FFFF.
    std::size_t length;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // C0, C1, F5 and up, and continuation bytes never start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is ill-formed too.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return 0;
        // Six bits per continuation: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    out = c;
    return length;
}

} // namespace

// pos must be inside the text. It always advances, an ill-formed byte by one as U+FFFD, so a
// cut-off E2 82 gives two U+FFFD.
char32_t decodeNext(std::string_view text, std::size_t& pos) {
    char32_t c = 0xFFFD;
    const std::size_t length = validSequenceLength(text, pos, c);
    if (length == 0) {
        pos += 1;
        return 0xFFFD;
    }
    pos += length;
    return c;
}

bool isValidUTF8(std::string_view text) {
    std::size_t pos = 0;
    char32_t c;
    while (pos < text.size()) {
        // Fast path for ASCII runs, eight bytes at a time.
        while (pos + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            // Any high bit leaves the fast path for the byte-wise check below.
            if (word & 0x8080808080808080ULL)
                break;
            pos += 8;
        }
        if (pos >= text.size())
            break;
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = validSequenceLength(text, pos, c);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

// Each ill-formed byte becomes its own EF BF BD, the UTF-8 of U+FFFD, as decodeNext reads it: 61
// C3 62 gives 61 EF BF BD 62.
std::string sanitizedUTF8(std::string_view text) {
    if (isValidUTF8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    char32_t c;
    while (pos < text.size()) {
        const std::size_t length = validSequenceLength(text, pos, c);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

// Each byte is the code point of its value, so E9 becomes C3 A9.
std::string latin1ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes)
        appendUTF8(out, static_cast<unsigned char>(ch));
    return out;
}

// The form is chosen by range alone, with no check for surrogates or values past U+10FFFF, so `c`
// must be a Unicode scalar value.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The byte count bounds the code points, since each takes at least one byte.
std::u32string toUTF32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        out += decodeNext(text, pos);
    return out;
}

std::string fromUTF32(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        appendUTF8(out, c);
    return out;
}

// Each newline code point ends a line and is dropped, so CR LF leaves an empty line between; the
// last part is always added, so "a\n" gives "a" and "".
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t lineStart = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (isNewline(decodeNext(text, pos))) {
            lines.emplace_back(text.substr(lineStart, start - lineStart));
            lineStart = pos;
        }
    }
    lines.emplace_back(text.substr(lineStart));
    return lines;
}

namespace {

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string fromUnicode(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

// Sanitized so ICU reads well-formed UTF-8; the root locale keeps the mapping the same under every
// user locale.
std::string lowercased(std::string_view text) {
    icu::UnicodeString u = toUnicode(sanitizedUTF8(text));
    u.toLower(icu::Locale::getRoot());
    return fromUnicode(u);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString u = toUnicode(sanitizedUTF8(text));
    u.toUpper(icu::Locale::getRoot());
    return fromUnicode(u);
}

// Each code point is mapped alone; a non-letter such as a digit leaves the word start open, so
// "3rd" becomes "3Rd".
std::string capitalized(std::string_view text) {
    // Words are separated by white space; the first cased letter of each word goes to title case.
    const std::u32string chars = toUTF32(text);
    std::string out;
    out.reserve(text.size());
    bool atWordStart = true;
    for (const char32_t c : chars) {
        if (isWhitespaceOrNewline(c)) {
            appendUTF8(out, c);
            atWordStart = true;
            continue;
        }
        icu::UnicodeString piece(static_cast<UChar32>(c));
        if (atWordStart && u_isalpha(static_cast<UChar32>(c))) {
            piece.toUpper(icu::Locale::getRoot());
            atWordStart = false;
        } else {
            piece.toLower(icu::Locale::getRoot());
            if (u_isalpha(static_cast<UChar32>(c)))
                atWordStart = false;
        }
        out += fromUnicode(piece);
    }
    return out;
}

// --- Untrusted text shown to people ------------------------------------------------------------

bool isControlCharacter(char32_t c) {
    // Tab, LF and CR are included, so a caller that keeps them tests them first, as terminalText
    // does.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The Arabic letter mark, LRM, RLM, the embeddings and overrides, the isolates, and their pops.
bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isTerminalControl(char32_t c) {
    return isControlCharacter(c) || isDirectionControl(c) || c == 0x2028 || c == 0x2029;
}

// Digits are prepended from the lowest, padded to four: 0x9 gives "<U+0009>", 0x1F600 gives
// "<U+1F600>".
std::string controlMark(char32_t c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string digits;
    for (std::uint32_t value = c; value != 0 || digits.size() < 4; value >>= 4)
        digits.insert(digits.begin(), hex[value & 0x0F]);
    return "<U+" + digits + ">";
}

namespace {

// The forcing controls: those that open or close a run of their own, as against the marks.
bool isDirectionRunControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Every direction control is a code point from U+061C on whose UTF-8 form starts with 0xD8 or 0xE2:
// a text with neither byte, as nearly every version and URL, needs no look at its code points.
bool mayHoldDirectionControls(std::string_view text) {
    // Other code points share these lead bytes, so a hit only means withMarks must look.
    return text.find_first_of("\xD8\xE2") != std::string_view::npos;
}

// `shown` gets each code point and the offset after it, to look ahead; an ill-formed byte reaches
// it as U+FFFD but, if shown, is copied raw.
template <typename Shown> std::string withMarks(std::string_view text, Shown shown) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = decodeNext(text, pos);
        if (shown(c, pos))
            out.append(text.substr(start, pos - start));
        else
            out += controlMark(c);
    }
    return out;
}

} // namespace

// Sanitized first so withMarks copies only well-formed bytes. With LineBreaks::kept, LF and tab
// stay, CR only right before LF; a lone CR becomes "<U+000D>".
std::string terminalText(std::string_view text, LineBreaks lineBreaks) {
    const std::string valid = isValidUTF8(text) ? std::string(text) : sanitizedUTF8(text);
    const std::string_view view = valid;
    return withMarks(view, [&](char32_t c, std::size_t next) {
        if (lineBreaks == LineBreaks::kept &&
            (c == U'\n' || c == U'\t' || (c == U'\r' && next < view.size() && view[next] == '\n')))
            return true;
        return !isTerminalControl(c);
    });
}

std::string withVisibleDirectionControls(std::string_view text) {
    if (!mayHoldDirectionControls(text))
        return std::string(text);
    return withMarks(text, [](char32_t c, std::size_t) { return !isDirectionControl(c); });
}

// Leaves ALM, LRM and RLM, which open no run, in place.
std::string withOwnDirection(std::string_view text) {
    if (!mayHoldDirectionControls(text))
        return std::string(text);
    return withMarks(text, [](char32_t c, std::size_t) { return !isDirectionRunControl(c); });
}

// With every run control inside marked, nothing in the text can close the isolate early or leak
// past it.
std::string isolated(std::string_view text) {
    return "\u2068" + withOwnDirection(text) + "\u2069";
}

// Made once per thread on first use, so that thread never sees a later change of the default
// locale; a failed creation stays null for it.
icu::Collator* nameCollator() {
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        icu::Locale locale = icu::Locale::getDefault();
        // The C and POSIX locales map to en_US_POSIX, whose order puts every capital before every small
        // letter, so case could never be ignored; the root order serves them instead.
        if (std::strcmp(locale.getVariant(), "POSIX") == 0)
            locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        // Letters and accents count, case does not.
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return collator.get();
}

// The keys' byte order matches the collator's order. getSortKey returns the length it needs when
// 64 bytes are too few, and the second call fills a buffer that long.
std::string nameSortKey(std::string_view name) {
    icu::Collator* collator = nameCollator();
    if (!collator)
        return lowercased(name);
    const icu::UnicodeString text = toUnicode(sanitizedUTF8(name));
    std::string key(64, '\0');
    int32_t length =
        collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    // The key ends in a zero byte, which a comparison of the bytes must not see.
    key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return key;
}

// Bytes of multi-byte sequences are all 0x80 or above and stay, so UTF-8 stays valid.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// substr clamps, so a longer prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The size check comes first, as a wrapped offset would make substr throw.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Tested against the room left, so pos + count cannot overflow; value is written even when a later
// non-digit fails. ("v0815", 1, 3) gives 81.
bool readASCIIDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    if (pos > text.size() || count > text.size() - pos)
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool parseInt64(std::string_view text, std::int64_t& value) {
    if (text.empty())
        return false;
    std::size_t pos = 0;
    bool negative = false;
    // A sign alone is refused, as are spaces and any other non-digit.
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        pos = 1;
    }
    if (pos == text.size())
        return false;
    // Accumulate negatively so that INT64_MIN parses.
    std::int64_t result = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (ch < '0' || ch > '9')
            return false;
        const int digit = ch - '0';
        // result * 10 - digit stays at or above the minimum exactly when result is at least
        // (minimum + digit) / 10, which truncates toward zero.
        if (result < (minimum + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" lands on the minimum, which has no positive.
        if (result == minimum)
            return false;
        result = -result;
    }
    value = result;
    return true;
}

} // namespace CastwardenKit::Text
