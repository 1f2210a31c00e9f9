// Optional members of serialised records: left out when absent, absent when missing or null.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace CastwardenKit::JSONFields {

template <typename T> void putOptional(nlohmann::json& json, const char* key, const std::optional<T>& value) {
    if (value)
        json[key] = *value;
}

template <typename T> std::optional<T> getOptional(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    return it->get<T>();
}

} // namespace CastwardenKit::JSONFields
