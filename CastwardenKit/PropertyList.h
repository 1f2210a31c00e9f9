// Top-level values of a property list (XML or binary) through libplist, bounded in size and nesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace CastwardenKit::PropertyList {

// The top-level dictionary of a parsed list. Values are looked up by key, never listed: libplist
// aborts on a key or text with an embedded zero byte when asked to copy it out.
class Dictionary {
public:
    // The value under `key` when it is text (or a flag); none when missing or of another type.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

private:
    friend std::optional<Dictionary> parseDictionary(std::span<const std::uint8_t> bytes);
    explicit Dictionary(std::shared_ptr<void> root) : m_root(std::move(root)) {}
    std::shared_ptr<void> m_root; // the libplist node, freed with the last copy
};

// Info.plist files are a few kilobytes; anything this large is not one.
inline constexpr std::size_t maxFileSize = 4 * 1024 * 1024;
// Containers nested deeper than this are refused before libplist sees them: its parser and its
// destructor recurse.
inline constexpr int maxNestingDepth = 128;

// The top-level dictionary of an XML or binary property list; none when malformed, too large or too
// deeply nested, when a key or text holds a zero character, or when the top level is not a
// dictionary. Never throws.
std::optional<Dictionary> parseDictionary(std::span<const std::uint8_t> bytes);

// The same for a regular file of at most `maxFileSize` bytes; a FIFO or device is never opened for
// reading (no blocking). Never throws.
std::optional<Dictionary> readDictionary(const std::filesystem::path& file);

// The same lookups as free functions.
inline std::optional<std::string> string(const Dictionary& dictionary, std::string_view key) {
    return dictionary.string(key);
}
inline std::optional<bool> boolean(const Dictionary& dictionary, std::string_view key) {
    return dictionary.boolean(key);
}

} // namespace CastwardenKit::PropertyList
