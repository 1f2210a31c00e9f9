// Top-level values of a property list (XML or binary) through libplist, bounded in size and nesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
    // The value under `key` when it is text (or a flag); none when missing or of another type. A text
    // holds what the list holds, a zero character too.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

private:
    using WholeTexts = std::map<std::string, std::string, std::less<>>;
    friend std::optional<Dictionary> parseDictionary(std::span<const std::uint8_t> bytes);
    Dictionary(std::shared_ptr<void> root, WholeTexts wholeTexts)
        : m_root(std::move(root)), m_wholeTexts(std::move(wholeTexts)) {}
    std::shared_ptr<void> m_root; // the libplist node, freed with the last copy
    // The texts that hold a zero character, read whole by us: libplist cuts them at the zero.
    WholeTexts m_wholeTexts;
};

// Info.plist files are a few kilobytes; anything this large is not one.
inline constexpr std::size_t maxFileSize = 4 * 1024 * 1024;
// Containers nested deeper than this are refused before libplist sees them: its parser and its
// destructor recurse.
inline constexpr int maxNestingDepth = 128;

// The top-level dictionary of an XML or binary property list; none when malformed (an XML list holding
// a zero character is), too large or too deeply nested, when a key holds a zero character, or when the
// top level is not a dictionary. Never throws.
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
