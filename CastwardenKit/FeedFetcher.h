// Reads or downloads an appcast and parses it into a SparkleFeed.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/TransferPool.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
        tooLarge,     // a document past its size limit; the message names the limit
    };

    static FeedFetchError invalidURL(std::string address);
    static FeedFetchError httpError(std::int64_t statusCode, std::string address);
    static FeedFetchError networkError(std::string message);
    // "The download is larger than the " + limit + " limit: " + address
    static FeedFetchError tooLarge(std::uint64_t limitBytes, std::string address);
    // A feed past `FeedFetcher::maximumFeedBytes`, local or downloaded: a tooLarge whose message says
    // that the bound is this program's.
    static FeedFetchError feedTooLarge(std::string address);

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

// What fetching one address came to: the feed, or the description of the error `fetch` would throw.
struct FetchOutcome {
    std::shared_ptr<const SparkleFeed> feed;
    std::string errorDescription; // empty when there is a feed
};

namespace FeedFetcher {

inline constexpr const char* userAgent = "Castwarden/1.0 (macOS Sparkle Feed Inspector)";
inline constexpr const char* acceptHeader = "application/rss+xml, application/xml, text/xml;q=0.9, */*;q=0.8";
// Feed documents, downloaded or local, are never read past this size, so that no server or file can
// take all the memory there is.
inline constexpr std::uint64_t maximumFeedBytes = 64ull * 1024 * 1024;
// A feed download ends after this many times its time-out, however steadily bytes trickle in.
inline constexpr double deadlineFactor = HTTPClient::defaultDeadlineFactor;

// Fetches a local path ("/…" or "~…"), a file URL, or an http/https URL and parses it. Blocking.
// Throws FeedFetchError, or the parser's AppcastParserError unchanged. `timeout` (seconds) bounds
// inactivity of the HTTP request, and `deadlineFactor` times it the whole download; the stop token
// aborts a transfer in flight (a networkError).
SparkleFeed fetch(std::string_view urlString, double timeout, std::stop_token stop = {});

// The file a local address (a path or a file URL of this machine) reads, as `fetch` would read it;
// none for a download or an address that is neither. Never throws.
std::optional<std::string> localFilePath(std::string_view urlString) noexcept;

// The same fetch through a pool: the download waits its turn among the pool's transfers; reading a
// local file and parsing run on a worker, and so does `done`.
void fetch(TransferPool& pool, std::string urlString, double timeout, std::stop_token stop,
           std::function<void(FetchOutcome)> done);

// Fetches every address with a fixed, small number of threads and at most `maxTransfersInFlight`
// downloads (and parsed documents waiting) at once, however many addresses there are. Blocking: calls
// `completed(index, outcome)` from a worker thread as each address finishes, and returns when all have.
// After a stop request the remaining addresses finish at once with the cancellation error. An exception
// thrown by `completed` keeps further addresses from starting and is rethrown once those under way end.
void fetchAll(std::span<const std::string> urlStrings, double timeout, std::stop_token stop,
              const std::function<void(std::size_t index, FetchOutcome outcome)>& completed,
              std::size_t maxTransfersInFlight = TransferPool::defaultMaxTransfersInFlight);

// The same, for callers with more to do per feed (live link checks): `completed` also gets the pool,
// for further requests, and the address's slot. The address counts as in progress, and keeps its
// place among the `maxTransfersInFlight`, until the last copy of the slot is gone.
void fetchAll(std::span<const std::string> urlStrings, double timeout, std::stop_token stop,
              const std::function<void(std::size_t index, FetchOutcome outcome, TransferPool& pool,
                                       TransferPool::Slot slot)>& completed,
              std::size_t maxTransfersInFlight = TransferPool::defaultMaxTransfersInFlight);

} // namespace FeedFetcher

} // namespace CastwardenKit
