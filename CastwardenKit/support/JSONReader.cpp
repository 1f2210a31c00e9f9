// Strict JSON read by recursive descent straight from the bytes: texts are scanned in runs and taken
// whole, so a large document costs a few steps per byte.
#include "CastwardenKit/support/JSONReader.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CastwardenKit::JSONReader {

namespace {

// Bytes a text takes as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> plainTextBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte)
        plain[std::size_t(byte)] = byte != '"' && byte != '\\';
    return plain;
}();

// The end of the run of such bytes from `at`: sixteen at a time where the processor can compare them
// so, since the texts of a large document are most of its bytes.
const char* plainRunEnd(const char* at, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A signed comparison: bytes from 0x80 up are below the space too, and end the run as the
        // control characters do.
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                           _mm_cmplt_epi8(bytes, space));
        if (const int mask = _mm_movemask_epi8(stops))
            return at + __builtin_ctz(static_cast<unsigned>(mask));
        at += 16;
    }
#endif
    while (at != end && plainTextBytes[static_cast<unsigned char>(*at)])
        ++at;
    return at;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Whether a number, as strict JSON writes it, is one a double holds: a value past its range is no
// number a reader of this document could use.
bool isFiniteNumber(std::string_view literal) {
    // The C locale's point, whatever the program's own locale is.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::string copy(literal);
    return std::isfinite(::strtod_l(copy.c_str(), nullptr, cLocale));
}

class Reader {
public:
    Reader(std::string_view document, Events& events, int maximumDepth)
        : m_at(document.data()), m_end(document.data() + document.size()), m_events(events),
          m_maximumDepth(maximumDepth) {}

    bool document() {
        if (m_end - m_at >= 3 && static_cast<unsigned char>(m_at[0]) == 0xEF &&
            static_cast<unsigned char>(m_at[1]) == 0xBB && static_cast<unsigned char>(m_at[2]) == 0xBF)
            m_at += 3;
        skipSpace();
        if (!value(0))
            return false;
        skipSpace();
        // A zero byte ends the text, as it does for the JSON library the store was always read with,
        // so that a file left padded with zeros after its document still reads.
        return m_at == m_end || *m_at == '\0';
    }

private:
    void skipSpace() {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    bool next(char expected) {
        skipSpace();
        if (m_at == m_end || *m_at != expected)
            return false;
        ++m_at;
        return true;
    }

    bool value(int depth) {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return text(m_text) && m_events.text(m_text);
        case 't':
            return literal("true") && m_events.boolean(true);
        case 'f':
            return literal("false") && m_events.boolean(false);
        case 'n':
            return literal("null") && m_events.null();
        default:
            return number();
        }
    }

    bool object(int depth) {
        if (depth > m_maximumDepth || !m_events.startObject())
            return false;
        ++m_at;
        skipSpace();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return m_events.endObject();
        }
        for (;;) {
            if (m_at == m_end || *m_at != '"' || !text(m_text) || !m_events.key(m_text) || !next(':'))
                return false;
            skipSpace();
            if (!value(depth))
                return false;
            skipSpace();
            if (m_at == m_end)
                return false;
            const char separator = *m_at++;
            if (separator == '}')
                return m_events.endObject();
            if (separator != ',')
                return false;
            skipSpace();
        }
    }

    bool array(int depth) {
        if (depth > m_maximumDepth || !m_events.startArray())
            return false;
        ++m_at;
        skipSpace();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return m_events.endArray();
        }
        for (;;) {
            if (!value(depth))
                return false;
            skipSpace();
            if (m_at == m_end)
                return false;
            const char separator = *m_at++;
            if (separator == ']')
                return m_events.endArray();
            if (separator != ',')
                return false;
            skipSpace();
        }
    }

    bool literal(std::string_view word) {
        if (std::size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool number() {
        const char* start = m_at;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return false;
        if (*m_at++ != '0')
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                return false;
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                return false;
            while (m_at != m_end && isDigit(*m_at))
                ++m_at;
        }
        const std::string_view literal(start, std::size_t(m_at - start));
        return isFiniteNumber(literal) && m_events.number(literal);
    }

    // The length of the well-formed UTF-8 sequence at m_at (its first byte at least 0x80), or 0.
    std::size_t sequenceLength() const {
        const auto byte = [&](std::size_t offset) {
            return m_at + offset < m_end ? static_cast<unsigned char>(m_at[offset]) : 0u;
        };
        const auto within = [](unsigned value, unsigned low, unsigned high) {
            return value >= low && value <= high;
        };
        const unsigned lead = byte(0);
        if (within(lead, 0xC2, 0xDF))
            return within(byte(1), 0x80, 0xBF) ? 2 : 0;
        if (within(lead, 0xE0, 0xEF)) {
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : 0xBF;
            return within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (within(lead, 0xF0, 0xF4)) {
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            return within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) && within(byte(3), 0x80, 0xBF)
                       ? 4
                       : 0;
        }
        return 0;
    }

    bool hexUnit(char32_t& unit) {
        if (m_end - m_at < 4)
            return false;
        unit = 0;
        for (int index = 0; index < 4; ++index) {
            const int digit = hexValue(*m_at++);
            if (digit < 0)
                return false;
            unit = unit * 16 + char32_t(digit);
        }
        return true;
    }

    // After the backslash of an escape.
    bool escape(std::string& out) {
        if (m_at == m_end)
            return false;
        switch (*m_at++) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        char32_t unit = 0;
        if (!hexUnit(unit))
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate stands only before a low one.
            char32_t low = 0;
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                return false;
            m_at += 2;
            if (!hexUnit(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUTF8(out, unit);
        return true;
    }

    // From the opening quote; the text goes to `out`, whose storage is reused from text to text.
    bool text(std::string& out) {
        out.clear();
        ++m_at;
        const char* run = m_at;
        for (;;) {
            m_at = plainRunEnd(m_at, m_end);
            if (m_at == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                out.append(run, m_at);
                ++m_at;
                return true;
            }
            if (c == '\\') {
                out.append(run, m_at);
                ++m_at;
                if (!escape(out))
                    return false;
                run = m_at;
            } else if (c < 0x80) {
                return false;
            } else if (const std::size_t length = sequenceLength()) {
                m_at += length;
            } else {
                return false;
            }
        }
    }

    const char* m_at;
    const char* const m_end;
    Events& m_events;
    const int m_maximumDepth;
    std::string m_text;
};

} // namespace

bool read(std::string_view document, Events& events, int maximumDepth) {
    return Reader(document, events, maximumDepth).document();
}

} // namespace CastwardenKit::JSONReader
