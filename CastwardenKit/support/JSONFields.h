// Optional members of serialised records: left out when absent, absent when missing or null.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace CastwardenKit::JSONFields {

template <typename T> void putOptional(nlohmann::json& json, const char* key, const std::optional<T>& value) {
    if (value)
        json[key] = *value;
}

// A signed 64-bit number. nlohmann's own conversion casts whatever number it holds, so 1e19 or
// 2^64 - 1 would wrap or be undefined: anything but a whole number in range is its type error.
inline std::int64_t int64Value(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    throw nlohmann::json::type_error::create(302, "a whole number in the signed 64-bit range is required",
                                             &value);
}

inline std::int64_t requiredInt64(const nlohmann::json& json, const char* key) {
    return int64Value(json.at(key));
}

template <typename T> std::optional<T> getOptional(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if constexpr (std::is_same_v<T, std::int64_t>)
        return int64Value(*it);
    else
        return it->get<T>();
}

} // namespace CastwardenKit::JSONFields
