// Feed fetching: local paths, file URLs and http(s) downloads, timed and handed to the parser.
#include "CastwardenKit/FeedFetcher.h"

#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/support/HTTPClient.h"
#include "CastwardenKit/support/MappedFile.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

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

namespace FeedFetcher {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t elapsedMilliseconds(Clock::time_point start) {
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return static_cast<std::int64_t>(std::llround(elapsed.count()));
}

std::optional<std::string> homeOfUser(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int status = name.empty()
                           ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                           : ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (status != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

// "~" and "~/…" name the current user's home, "~name/…" that user's; an unknown user leaves the text
// as it is. A path that is still relative is taken from the working folder.
std::string expandedPath(const std::string& address) {
    std::string path = address;
    if (Text::startsWith(address, "~")) {
        const std::size_t slash = address.find('/');
        const std::string user =
            address.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        std::optional<std::string> home;
        if (user.empty()) {
            const char* variable = std::getenv("HOME");
            home = (variable && *variable) ? std::optional<std::string>(variable) : homeOfUser("");
        } else {
            home = homeOfUser(user);
        }
        if (home) {
            std::string rest = slash == std::string::npos ? std::string() : address.substr(slash);
            while (home->size() > 1 && home->back() == '/' && !rest.empty())
                home->pop_back();
            path = *home + rest;
        }
    }
    if (path.empty() || path[0] != '/') {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (!error)
            path = absolute.string();
    }
    return path;
}

SparkleFeed readLocalFeed(const std::string& path, const std::string& sourceURL) {
    const Clock::time_point start = Clock::now();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readRegularFile(path, maximumFeedBytes);
    } catch (const MappedFile::Error& error) {
        throw FeedFetchError::networkError("Could not read local file '" + path + "': " + error.what());
    }
    const std::int64_t elapsed = elapsedMilliseconds(start);
    return AppcastParser::parse(std::move(bytes), sourceURL, 200, elapsed);
}

SparkleFeed downloadFeed(const std::string& address, double timeout, std::stop_token stop) {
    HTTPClient::Request request;
    request.url = address;
    request.headers = {{"User-Agent", userAgent}, {"Accept", acceptHeader}};
    request.timeout = timeout;
    request.maxBodyBytes = maximumFeedBytes;
    const Clock::time_point start = Clock::now();
    HTTPClient::Response response;
    try {
        response = HTTPClient::send(request, stop);
    } catch (const HTTPClient::TransportError& error) {
        if (error.kind() == HTTPClient::TransportError::Kind::bodyTooLarge)
            throw FeedFetchError::tooLarge(maximumFeedBytes, address);
        throw FeedFetchError::networkError(error.what());
    }
    const std::int64_t elapsed = elapsedMilliseconds(start);
    if (response.statusCode < 200 || response.statusCode > 299)
        throw FeedFetchError::httpError(response.statusCode, address);
    return AppcastParser::parse(std::move(response.body), address, response.statusCode, elapsed);
}

} // namespace

SparkleFeed fetch(std::string_view urlString, double timeout, std::stop_token stop) {
    const std::string address = Text::trimmed(urlString);
    if (Text::startsWith(address, "/") || Text::startsWith(address, "~")) {
        const std::string path = expandedPath(address);
        return readLocalFeed(path, URL::fileURL(path).absoluteString);
    }
    const std::optional<URL> url = URL::parse(address);
    if (!url || !url->scheme)
        throw FeedFetchError::invalidURL(address);
    if (url->isFileURL())
        return readLocalFeed(url->path(), url->absoluteString);
    if (url->isHTTP())
        return downloadFeed(address, timeout, stop);
    throw FeedFetchError::invalidURL(address);
}

} // namespace FeedFetcher

} // namespace CastwardenKit
