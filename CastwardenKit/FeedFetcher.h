// Reads or downloads an appcast and parses it into a SparkleFeed.
#pragma once

#include "CastwardenKit/FeedModel.h"

#include <cstdint>
#include <exception>
#include <stop_token>
#include <string>
#include <string_view>

namespace CastwardenKit {

class FeedFetchError : public std::exception {
public:
    enum class Kind {
        invalidURL,   // "Invalid feed URL: " + address
        httpError,    // "HTTP " + status + " while fetching " + address
        networkError, // the message itself
        tooLarge,     // a download past its size limit; the message names the limit
    };

    static FeedFetchError invalidURL(std::string address);
    static FeedFetchError httpError(std::int64_t statusCode, std::string address);
    static FeedFetchError networkError(std::string message);
    static FeedFetchError tooLarge(std::uint64_t limitBytes, std::string address);

    Kind kind() const { return m_kind; }
    // The address for invalidURL, httpError and tooLarge; the message for networkError.
    const std::string& text() const { return m_text; }
    // The status for httpError, else 0.
    std::int64_t statusCode() const { return m_statusCode; }
    // The limit for tooLarge, else 0.
    std::uint64_t limitBytes() const { return m_limitBytes; }

    const char* what() const noexcept override { return m_description.c_str(); }

private:
    FeedFetchError(Kind kind, std::string text, std::int64_t statusCode, std::uint64_t limitBytes);

    Kind m_kind;
    std::string m_text;
    std::int64_t m_statusCode = 0;
    std::uint64_t m_limitBytes = 0;
    std::string m_description;
};

namespace FeedFetcher {

inline constexpr const char* userAgent = "Castwarden/1.0 (macOS Sparkle Feed Inspector)";
inline constexpr const char* acceptHeader = "application/rss+xml, application/xml, text/xml;q=0.9, */*;q=0.8";
// Feed documents, downloaded or local, are never read past this size.
inline constexpr std::uint64_t maximumFeedBytes = 64ull * 1024 * 1024;
// A feed download ends after this many times its time-out, however steadily bytes trickle in.
inline constexpr double deadlineFactor = 5;

// Fetches a local path ("/…" or "~…"), a file URL, or an http/https URL and parses it. Blocking.
// Throws FeedFetchError, or the parser's AppcastParserError unchanged. `timeout` (seconds) bounds
// inactivity of the HTTP request, and `deadlineFactor` times it the whole download; the stop token
// aborts a transfer in flight (a networkError).
SparkleFeed fetch(std::string_view urlString, double timeout, std::stop_token stop = {});

} // namespace FeedFetcher

} // namespace CastwardenKit
