// Turns the bytes of one Sparkle appcast into a SparkleFeed.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/MappedFile.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit {

class AppcastParserError : public std::exception {
public:
    enum class Kind {
        xmlParseError, // "XML parsing failed: " + the XML parser's own description
        emptyFeed,     // "The feed does not contain a valid RSS channel."
    };

    static AppcastParserError xmlParseError(std::string parserDescription);
    static AppcastParserError emptyFeed();

    Kind kind() const { return m_kind; }
    // The XML parser's description for xmlParseError, else empty.
    const std::string& parserDescription() const { return m_parserDescription; }

    const char* what() const noexcept override { return m_description.c_str(); }

private:
    AppcastParserError(Kind kind, std::string parserDescription);

    Kind m_kind;
    std::string m_parserDescription;
    std::string m_description;
};

namespace AppcastParser {

// Parses one appcast document. Any bytes give a feed or an AppcastParserError; nothing is read
// from disk or network. Safe to call from any number of threads at once.
SparkleFeed parse(std::span<const std::uint8_t> data, std::string_view sourceURL,
                  std::optional<std::int64_t> httpStatusCode, std::optional<std::int64_t> responseTimeMs);
SparkleFeed parse(std::string_view data, std::string_view sourceURL,
                  std::optional<std::int64_t> httpStatusCode, std::optional<std::int64_t> responseTimeMs);
// The same, keeping `data` as the feed's document instead of a copy of it when the bytes are UTF-8.
SparkleFeed parse(std::vector<std::uint8_t>&& data, std::string_view sourceURL,
                  std::optional<std::int64_t> httpStatusCode, std::optional<std::int64_t> responseTimeMs);
SparkleFeed parse(FileBytes&& data, std::string_view sourceURL, std::optional<std::int64_t> httpStatusCode,
                  std::optional<std::int64_t> responseTimeMs);

} // namespace AppcastParser

} // namespace CastwardenKit
