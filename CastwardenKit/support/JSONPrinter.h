// The canonical JSON text of the store and the agent report.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace CastwardenKit::JSONPrinter {

// Two-space indent, one member or element per line, `"key" : value`, keys sorted by their UTF-8
// bytes, "/" written as "\/", non-ASCII as raw UTF-8 but for the characters a terminal acts on
// (control characters, direction controls, line and paragraph separators: "\u202e"), no final newline.
// Invalid UTF-8 inside a text becomes U+FFFD, so printing never fails. Empty containers print as
// "[]" and "{}".
std::string print(const nlohmann::json& value);

// One JSON string literal with the escaping rules above.
std::string quoted(std::string_view text);

} // namespace CastwardenKit::JSONPrinter
