// Strict RFC 4648 Base64: standard alphabet, required padding, no character ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit::Base64 {

// No value unless the length is a multiple of 4, every character is of the standard alphabet and
// "=" appears only as one or two final characters. White space anywhere fails.
std::optional<std::vector<std::uint8_t>> decodeStrict(std::string_view text);

std::string encode(std::span<const std::uint8_t> bytes);

} // namespace CastwardenKit::Base64
