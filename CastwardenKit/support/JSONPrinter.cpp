// Canonical pretty printer over nlohmann::json values.
#include "CastwardenKit/support/JSONPrinter.h"

#include "CastwardenKit/support/Text.h"

#include <algorithm>
#include <vector>

namespace CastwardenKit::JSONPrinter {

namespace {

// Bytes below 0x7F are escaped one at a time. From 0x7F up, whole decoded characters are either
// copied raw or escaped.
void appendQuoted(std::string& out, std::string_view raw) {
    // Copy only when there is something to replace: the common case is already valid.
    std::string replaced;
    std::string_view text = raw;
    if (!Text::isValidUTF8(raw)) {
        replaced = Text::sanitizedUTF8(raw);
        text = replaced;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const auto appendEscape = [&](char32_t c) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(c >> shift) & 0x0F];
    };
    out += '"';
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char ch = text[index];
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x7F) {
            // DEL, the C1 controls, the direction controls and the line and paragraph separators are
            // valid in a JSON text, but a terminal acts on them: escaped, they read back the same.
            std::size_t next = index;
            // decodeNext moves next past the character, so index = next - 1 lets the loop's
            // ++index land on the following character. "é" (C3 A9) is copied as its two bytes.
            const char32_t c = Text::decodeNext(text, next);
            if (Text::isTerminalControl(c))
                appendEscape(c);
            else
                out.append(text.substr(index, next - index));
            index = next - 1;
            continue;
        }
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                appendEscape(byte);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendIndent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void appendValue(std::string& out, const nlohmann::json& value, int depth) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        // Keys are compared as unsigned bytes, which orders UTF-8 by code point.
        std::vector<const std::string*> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(),
                  [](const std::string* a, const std::string* b) { return *a < *b; });
        out += "{\n";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            appendIndent(out, depth + 1);
            appendQuoted(out, *keys[i]);
            out += " : ";
            appendValue(out, value.at(*keys[i]), depth + 1);
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        appendIndent(out, depth);
        out += '}';
        return;
    }
    case nlohmann::json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            appendIndent(out, depth + 1);
            appendValue(out, value[i], depth + 1);
            out += i + 1 < value.size() ? ",\n" : "\n";
        }
        appendIndent(out, depth);
        out += ']';
        return;
    }
    case nlohmann::json::value_t::string:
        appendQuoted(out, value.get_ref<const std::string&>());
        return;
    // Binary and discarded values have no JSON text, so they print as null and printing never
    // fails.
    case nlohmann::json::value_t::binary:
        out += "null";
        return;
    case nlohmann::json::value_t::discarded:
        out += "null";
        return;
    default:
        // Numbers, booleans and null: nlohmann's shortest round-trip form.
        out += value.dump();
        return;
    }
}

} // namespace

std::string print(const nlohmann::json& value) {
    std::string out;
    appendValue(out, value, 0);
    return out;
}

// Quotes with the same escaping as print's strings, sanitising invalid UTF-8 first.
std::string quoted(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

} // namespace CastwardenKit::JSONPrinter
