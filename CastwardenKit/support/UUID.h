// 128-bit identifiers in the canonical 8-4-4-4-12 text form.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CastwardenKit {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // Exactly 36 characters, hyphens at 8, 13, 18 and 23, hexadecimal digits of either case elsewhere.
    static std::optional<UUID> fromString(std::string_view text);
    // A new random (version 4) identifier.
    static UUID random();

    // Canonical text with upper-case hexadecimal digits.
    std::string uuidString() const;

    auto operator<=>(const UUID&) const = default;
    bool operator==(const UUID&) const = default;
};

} // namespace CastwardenKit

template <> struct std::hash<CastwardenKit::UUID> {
    std::size_t operator()(const CastwardenKit::UUID& uuid) const noexcept {
        std::size_t value = 0xcbf29ce484222325ULL;
        for (const std::uint8_t byte : uuid.bytes)
            value = (value ^ byte) * 0x100000001b3ULL;
        return value;
    }
};
