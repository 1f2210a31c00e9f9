// Feed fetching: local paths, file URLs and http(s) downloads, timed and handed to the parser.
#include "CastwardenKit/FeedFetcher.h"

#include "CastwardenKit/support/HTTPClient.h"

namespace CastwardenKit {

FeedFetchError::FeedFetchError(Kind kind, std::string text, std::int64_t statusCode, std::uint64_t limitBytes)
    : m_kind(kind), m_text(std::move(text)), m_statusCode(statusCode), m_limitBytes(limitBytes) {
    switch (kind) {
    case Kind::invalidURL:
        m_description = "Invalid feed URL: " + m_text;
        break;
    case Kind::httpError:
        m_description = "HTTP " + std::to_string(statusCode) + " while fetching " + m_text;
        break;
    case Kind::networkError:
        m_description = m_text;
        break;
    case Kind::tooLarge:
        m_description =
            "The download is larger than the " + HTTPClient::describeLimit(limitBytes) + " limit: " + m_text;
        break;
    }
}

FeedFetchError FeedFetchError::invalidURL(std::string address) {
    return FeedFetchError(Kind::invalidURL, std::move(address), 0, 0);
}

FeedFetchError FeedFetchError::httpError(std::int64_t statusCode, std::string address) {
    return FeedFetchError(Kind::httpError, std::move(address), statusCode, 0);
}

FeedFetchError FeedFetchError::networkError(std::string message) {
    return FeedFetchError(Kind::networkError, std::move(message), 0, 0);
}

FeedFetchError FeedFetchError::tooLarge(std::uint64_t limitBytes, std::string address) {
    return FeedFetchError(Kind::tooLarge, std::move(address), 0, limitBytes);
}

} // namespace CastwardenKit
