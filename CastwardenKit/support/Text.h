// Unicode-aware text helpers on UTF-8 std::string: trimming, decoding, validation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit::Text {

// White space: the Unicode space separators (Zs) and the tab.
bool isWhitespace(char32_t c);
// Line breaks: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
inline bool isWhitespaceOrNewline(char32_t c) {
    return isWhitespace(c) || isNewline(c);
}

// Removes white space and line breaks from both ends, by code point.
std::string trimmed(std::string_view text);
// Removes white space only (spaces, tabs and other space separators) from both ends.
std::string trimmedWhitespace(std::string_view text);
// `trimmed` without a copy: a view into `text` when both ends are ASCII, as they nearly always are,
// else into `storage`, which then holds the trimmed text.
std::string_view trimmedView(std::string_view text, std::string& storage);
// Removes every leading and trailing code point for which `drop` answers true.
template <typename Predicate> std::string trimmedBy(std::string_view text, Predicate drop);

// True when trimming white space and line breaks leaves nothing.
bool isBlank(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUTF8(std::string_view text);
// The text with every ill-formed sequence replaced by U+FFFD.
std::string sanitizedUTF8(std::string_view text);
// Bytes read as ISO Latin-1, each byte one code point.
std::string latin1ToUTF8(std::string_view bytes);

// Decodes one code point at `pos` and advances it; ill-formed input yields U+FFFD and one byte.
char32_t decodeNext(std::string_view text, std::size_t& pos);
void appendUTF8(std::string& out, char32_t c);
std::u32string toUTF32(std::string_view text);
std::string fromUTF32(std::u32string_view text);

// Splits at every line-break code point; CR LF gives an empty line between them.
std::vector<std::string> splitLines(std::string_view text);

// Language-independent Unicode case mapping of the whole text.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// The platform's word capitalisation: first letter of each white-space separated word upper, the rest lower.
std::string capitalized(std::string_view text);

// --- Untrusted text shown to people --------------------------------------------------------------
// A feed, a bundle or a store can hold characters that act on what shows them instead of being
// shown: a terminal takes C0 and C1 controls as commands, and the direction controls reorder the
// text around them. These write such characters as marks that name them, "<U+202E>", the same mark
// in a terminal and in the window.

// The control characters, Cc: U+0000 to U+001F and U+007F to U+009F.
bool isControlCharacter(char32_t c);
// The characters that set the order of the text around them: the Arabic letter mark, the left-to-right
// and right-to-left marks, the embeddings and overrides (U+202A to U+202E) and the isolates
// (U+2066 to U+2069).
bool isDirectionControl(char32_t c);
// What a terminal acts on rather than shows: the control characters, the direction controls and the
// line and paragraph separators (U+2028, U+2029), which some readers take as line breaks.
bool isTerminalControl(char32_t c);
// "<U+" and the code point in at least four upper-case hexadecimal digits, then ">".
std::string controlMark(char32_t c);

enum class LineBreaks {
    escaped, // one line: every line break becomes a mark too
    kept,    // a block of lines: LF, CR LF and the tab stay as they are
};
// Text for a terminal: every terminal control as a mark, ill-formed UTF-8 as U+FFFD.
std::string terminalText(std::string_view text, LineBreaks lineBreaks = LineBreaks::escaped);
// An identifier shown in the window (a version, URL, file name, bundle id): every direction control
// as a mark, so that the eye reads the characters in the order they are stored.
std::string withVisibleDirectionControls(std::string_view text);
// A name or title shown in the window: its letters keep their own direction, and the marks (ALM, LRM,
// RLM) stay, but the embeddings, overrides and isolates that would force an order become marks.
std::string withOwnDirection(std::string_view text);
// `withOwnDirection(text)` between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE, for a text set
// into a sentence: the sentence keeps its own direction whatever the text's, and the text cannot
// end the isolate early, as it holds no isolate of its own.
std::string isolated(std::string_view text);

// A key whose byte order is the order of names in lists: the user's locale (the root order under the C
// and POSIX locales), letter case ignored, accents not. Equal keys for names that differ only in case.
std::string nameSortKey(std::string_view name);

// ASCII-only helpers for protocol texts (schemes, header names).
std::string asciiLowercased(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

// 0 to 15 for an ASCII hexadecimal digit of either case; -1 for anything else.
inline int hexDigitValue(char ch) {
    // A table rather than comparisons: the digits of an id are random, so every branch would be a
    // guess. Inline, because a large store's ids ask it for hundreds of thousands of digits.
    static constexpr std::array<std::int8_t, 256> values = [] {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        for (int digit = 0; digit < 10; ++digit)
            table[std::size_t('0' + digit)] = std::int8_t(digit);
        for (int digit = 0; digit < 6; ++digit) {
            table[std::size_t('a' + digit)] = std::int8_t(10 + digit);
            table[std::size_t('A' + digit)] = std::int8_t(10 + digit);
        }
        return table;
    }();
    return values[static_cast<unsigned char>(ch)];
}

// Exactly `count` ASCII digits at `pos` of `text` as a number: no sign, no white space.
bool readASCIIDigits(std::string_view text, std::size_t pos, std::size_t count, int& value);

// Parses an optional sign then ASCII digits only, the whole text; false on overflow or anything else.
bool parseInt64(std::string_view text, std::int64_t& value);

template <typename Predicate> std::string trimmedBy(std::string_view text, Predicate drop) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        std::size_t next = begin;
        if (!drop(decodeNext(text, next)))
            break;
        begin = next;
    }
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        std::size_t probe = start;
        char32_t c = decodeNext(text, probe);
        if (probe != end) {
            // Not a complete sequence ending here: treat the last byte alone.
            start = end - 1;
            probe = start;
            c = decodeNext(text, probe);
        }
        if (!drop(c))
            break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace CastwardenKit::Text
