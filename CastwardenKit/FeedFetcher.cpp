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
#include <functional>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace CastwardenKit {

FeedFetchError::FeedFetchError(Kind kind, std::string text, std::int64_t statusCode, std::uint64_t limitBytes)
    : m_kind(kind), m_text(std::move(text)), m_statusCode(statusCode), m_limitBytes(limitBytes) {
    // The description is built once here, with a case for each Kind, so that what() can return a
    // pointer into a member that lives as long as the error object.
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

// This starts as an ordinary tooLarge carrying maximumFeedBytes, so kind() and limitBytes() read
// as they would for any tooLarge. Only the generic description is replaced, with one that says the
// bound is this program's own.
FeedFetchError FeedFetchError::feedTooLarge(std::string address) {
    FeedFetchError error(Kind::tooLarge, std::move(address), 0, FeedFetcher::maximumFeedBytes);
    error.m_description = "The document is larger than the " + HTTPClient::describeLimit(error.m_limitBytes) +
                          " limit this program sets for one feed: " + error.m_text;
    return error;
}

namespace FeedFetcher {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t elapsedMilliseconds(Clock::time_point start) {
    // The span is taken as fractional milliseconds and rounded to the nearest whole one, so 1.6 ms
    // gives 2 and 0.4 ms gives 0.
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return static_cast<std::int64_t>(std::llround(elapsed.count()));
}

std::optional<std::string> homeOfUser(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An empty name looks up the entry of the current user id, and any other name is looked up by
    // name, both into a 16 KiB buffer.
    const int status = name.empty()
                           ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                           : ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // Any of these gives none: a nonzero status (such as a buffer too small for the record), no
    // matching entry, or an entry with no home directory.
    if (status != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

// "~" and "~/…" name the current user's home, "~name/…" that user's; an unknown user leaves the text
// as it is. A path that is still relative is taken from the working folder.
std::string expandedPath(const std::string& address) {
    std::string path = address;
    if (Text::startsWith(address, "~")) {
        // The user name is the text between '~' and the first '/'. For "~alice/feeds.xml" the
        // slash is at 6, so the user is substr(1, 5), "alice". For "~" and "~/x" it is empty.
        const std::size_t slash = address.find('/');
        const std::string user =
            address.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        std::optional<std::string> home;
        if (user.empty()) {
            // A HOME that is set and not empty wins, and only otherwise is the password entry of
            // the current user id used.
            const char* variable = std::getenv("HOME");
            home = (variable && *variable) ? std::optional<std::string>(variable) : homeOfUser("");
        } else {
            home = homeOfUser(user);
        }
        if (home) {
            std::string rest = slash == std::string::npos ? std::string() : address.substr(slash);
            // Trailing slashes of the home are dropped only when there is a rest to append, and
            // never below one character. So "/Users/a/" with "/feed.xml" gives
            // "/Users/a/feed.xml", and a bare "~" keeps the home exactly as found.
            while (home->size() > 1 && home->back() == '/' && !rest.empty())
                home->pop_back();
            path = *home + rest;
        }
    }
    // A path can still be relative here when the home found is relative or when an unknown "~name"
    // is left as it was. If std::filesystem::absolute fails, the path is returned unresolved.
    if (path.empty() || path[0] != '/') {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (!error)
            path = absolute.string();
    }
    return path;
}

// Where an address leads: a local file to read, or an http(s) download.
struct Source {
    // This is the trimmed text as given. Error messages name it, and for a download it is both the
    // request URL and the feed's source.
    std::string address;
    bool isLocal = false;
    std::string path;      // local files only
    std::string sourceURL; // local files only
};

SparkleFeed readLocalFeed(const Source& source) {
    // The time measured covers reading the file only; parsing is not included. The local read is
    // then passed to the parser as status 200, in the shape of a successful download.
    const Clock::time_point start = Clock::now();
    FileBytes bytes;
    try {
        // A file larger than maximumFeedBytes is reported as feedTooLarge. Any other read failure
        // becomes a networkError that names the path and gives the reader's message.
        bytes = readRegularFile(source.path, maximumFeedBytes);
    } catch (const MappedFile::TooLarge&) {
        throw FeedFetchError::feedTooLarge(source.address);
    } catch (const MappedFile::Error& error) {
        throw FeedFetchError::networkError("Could not read local file '" + source.path +
                                           "': " + error.what());
    }
    const std::int64_t elapsed = elapsedMilliseconds(start);
    return AppcastParser::parse(std::move(bytes), source.sourceURL, 200, elapsed);
}

HTTPClient::Request feedRequest(const std::string& address, double timeout) {
    HTTPClient::Request request;
    request.url = address;
    request.headers = {{"User-Agent", userAgent}, {"Accept", acceptHeader}};
    request.timeout = timeout;
    // The whole download is bounded by timeout × deadlineFactor seconds, while `timeout` alone
    // bounds inactivity.
    request.deadline = deadlineFactor * timeout;
    request.maxBodyBytes = maximumFeedBytes;
    return request;
}

SparkleFeed feedFromResult(const std::string& address, HTTPClient::Result result) {
    HTTPClient::Response response;
    try {
        // take() raises the transport failure of the request. A body past maxBodyBytes is turned
        // into the program's own size error, and every other failure keeps its message as a
        // networkError.
        response = result.take();
    } catch (const HTTPClient::TransportError& error) {
        if (error.kind() == HTTPClient::TransportError::Kind::bodyTooLarge)
            throw FeedFetchError::feedTooLarge(address);
        throw FeedFetchError::networkError(error.what());
    }
    // Only 200–299 are parsed; 304 or 404, for example, become an httpError carrying the status.
    if (response.statusCode < 200 || response.statusCode > 299)
        throw FeedFetchError::httpError(response.statusCode, address);
    return AppcastParser::parse(std::move(response.body), address, response.statusCode,
                                result.elapsedMilliseconds());
}

// Throws FeedFetchError::invalidURL for an address that is neither, and refuses a file URL on
// another machine rather than reading the local file of the same path.
Source sourceOf(std::string_view urlString) {
    Source source;
    source.address = Text::trimmed(urlString);
    const std::string& address = source.address;
    // Text starting with "/" or "~" is taken as a local path before any URL parsing. So
    // "~/feed.xml" gets tilde expansion, while the path of a file URL is used as it stands.
    if (Text::startsWith(address, "/") || Text::startsWith(address, "~")) {
        source.isLocal = true;
        source.path = expandedPath(address);
        source.sourceURL = URL::fileURL(source.path).absoluteString;
        return source;
    }
    const std::optional<URL> url = URL::parse(address);
    // An address with no scheme, such as "example.com/feed.xml", is an invalidURL, and so is any
    // scheme other than file, http or https.
    if (!url || !url->scheme)
        throw FeedFetchError::invalidURL(address);
    if (url->isFileURL()) {
        if (!url->isLocalFileURL())
            throw FeedFetchError::networkError("File URLs naming another host are not supported: " +
                                               *url->host);
        source.isLocal = true;
        source.path = url->path();
        source.sourceURL = url->absoluteString;
        return source;
    }
    // A download needs only the address, so path and sourceURL stay empty.
    if (url->isHTTP())
        return source;
    throw FeedFetchError::invalidURL(address);
}

// Any std::exception, whether a FeedFetchError or a parser error, becomes its what() text with a
// null feed. A throw that is not a std::exception is not caught here.
FetchOutcome outcomeOf(const std::function<SparkleFeed()>& obtain) {
    try {
        return FetchOutcome{std::make_shared<const SparkleFeed>(obtain()), {}};
    } catch (const std::exception& error) {
        return FetchOutcome{nullptr, error.what()};
    }
}

} // namespace

// A local file is read directly, and the timeout and stop token have no effect on it.
SparkleFeed fetch(std::string_view urlString, double timeout, std::stop_token stop) {
    const Source source = sourceOf(urlString);
    if (source.isLocal)
        return readLocalFeed(source);
    return feedFromResult(source.address, HTTPClient::trySend(feedRequest(source.address, timeout), stop));
}

// This runs the same trimming, tilde expansion and working-folder resolution as fetch. It swallows
// every failure, so an invalid address and a download both give none.
std::optional<std::string> localFilePath(std::string_view urlString) noexcept {
    try {
        Source source = sourceOf(urlString);
        if (source.isLocal)
            return std::move(source.path);
    } catch (...) {
    }
    return std::nullopt;
}

void fetch(TransferPool& pool, std::string urlString, double timeout, std::stop_token stop,
           std::function<void(FetchOutcome)> done) {
    Source source;
    try {
        source = sourceOf(urlString);
    } catch (const std::exception& error) {
        // Even a rejected address is reported through the pool, so `done` runs on a worker, just
        // as it does for a real fetch, and never on the caller's thread.
        pool.post([done = std::move(done), description = std::string(error.what())] {
            done(FetchOutcome{nullptr, description});
        });
        return;
    }
    if (source.isLocal) {
        pool.post([source = std::move(source), done = std::move(done)] {
            done(outcomeOf([&] { return readLocalFeed(source); }));
        });
        return;
    }
    HTTPClient::Request request = feedRequest(source.address, timeout);
    // The pool schedules the download with the stop token. Turning the result into a feed, parsing
    // included, happens inside the completion callback.
    pool.send(std::move(request), std::move(stop),
              [address = std::move(source.address), done = std::move(done)](HTTPClient::Result result) {
                  done(outcomeOf([&] { return feedFromResult(address, std::move(result)); }));
              });
}

void fetchAll(
    std::span<const std::string> urlStrings, double timeout, std::stop_token stop,
    const std::function<void(std::size_t, FetchOutcome, TransferPool&, TransferPool::Slot)>& completed,
    std::size_t maxTransfersInFlight) {
    TransferPool pool(maxTransfersInFlight);
    // Each address keeps its slot until its outcome has been handed on, so documents downloaded but
    // not yet parsed count against the bound too.
    pool.forEach(urlStrings.size(), pool.maxTransfersInFlight(),
                 [&](std::size_t index, TransferPool::Slot slot) {
                     fetch(pool, urlStrings[index], timeout, stop,
                           [&completed, &pool, index, slot = std::move(slot)](FetchOutcome outcome) mutable {
                               completed(index, std::move(outcome), pool, std::move(slot));
                           });
                 });
}

void fetchAll(std::span<const std::string> urlStrings, double timeout, std::stop_token stop,
              const std::function<void(std::size_t, FetchOutcome)>& completed,
              std::size_t maxTransfersInFlight) {
    fetchAll(
        urlStrings, timeout, std::move(stop),
        [&completed](std::size_t index, FetchOutcome outcome, TransferPool&, TransferPool::Slot) {
            // The slot is a by-value parameter of this adapter and is destroyed when the adapter
            // returns. So for these callers an address gives up its place in the bound as soon as
            // `completed` returns.
            completed(index, std::move(outcome));
        },
        maxTransfersInFlight);
}

} // namespace FeedFetcher

} // namespace CastwardenKit
