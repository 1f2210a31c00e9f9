// Field-by-field hashing helpers for value records.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace CastwardenKit {

class Hasher {
public:
    template <typename T> void combine(const T& value) { mix(std::hash<T>{}(value)); }

    // An optional contributes a presence marker, then its value when present.
    template <typename T> void combine(const std::optional<T>& value) {
        mix(value.has_value() ? 1u : 0u);
        if (value)
            combine(*value);
    }

    // An array contributes its element count, then each element.
    template <typename T> void combine(const std::vector<T>& values) {
        mix(values.size());
        for (const T& value : values)
            combine(value);
    }

    std::size_t finalize() const { return m_state; }

private:
    void mix(std::size_t value) {
        m_state ^= value + 0x9e3779b97f4a7c15ULL + (m_state << 6) + (m_state >> 2);
    }

    std::size_t m_state = 0xcbf29ce484222325ULL;
};

} // namespace CastwardenKit
