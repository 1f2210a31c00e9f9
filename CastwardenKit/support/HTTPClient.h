// A small blocking HTTP client on libcurl: GET and HEAD over http and https only.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CastwardenKit::HTTPClient {

enum class Method { get, head };

struct Request {
    // Checked with `URL::parse` and sent in its percent-encoded form; only http and https are requested.
    std::string url;
    Method method = Method::get;
    // Sent on every hop, in this order, replacing libcurl's defaults of the same name.
    std::vector<std::pair<std::string, std::string>> headers;
    // Inactivity time-out in seconds: connecting, and any stretch without a byte received (it fires
    // within about a second of that).
    double timeout = 60;
    // Overall limit in seconds from the start of the request to its final byte, across redirects, so a
    // server that trickles a byte now and then cannot hold it open for ever. None: `defaultDeadlineFactor`
    // times the time-out.
    std::optional<double> deadline;
    // Advertise and transparently decode gzip and deflate.
    bool acceptCompressed = true;
    // Fail with `Kind::bodyTooLarge` once the decoded body would exceed this many bytes.
    std::optional<std::uint64_t> maxBodyBytes;
    // End the transfer once the final response's headers are in; the body is never read.
    bool stopAfterHeaders = false;
    // When set, body bytes go here instead of into `Response::body`. An exception it throws ends the
    // transfer and is rethrown by `send`.
    std::function<void(std::span<const std::uint8_t>)> bodySink;
};

struct Response {
    std::int64_t statusCode = 0;
    // The URL of the final response after redirects, in wire form.
    std::string finalURL;
    // Header fields of the final response only (no redirect or interim responses), values trimmed.
    std::vector<std::pair<std::string, std::string>> headers;
    // The length the server announced; none when unknown.
    std::optional<std::int64_t> expectedContentLength;
    // Empty when a body sink was used or the transfer stopped after the headers. A status outside 200 to
    // 299 always stops there: an error page is never read.
    std::vector<std::uint8_t> body;
    // Decoded body bytes received (also those handed to a sink).
    std::uint64_t receivedBytes = 0;

    // The value of a header, names compared without regard to ASCII case; repeated fields are joined
    // with ", ".
    std::optional<std::string> header(std::string_view name) const;
};

// A request that produced no HTTP response. `what()` is a plain English sentence for the user.
class TransportError : public std::runtime_error {
public:
    enum class Kind {
        unsupportedURL,     // not a URL we accept, or not http/https
        cannotFindHost,     // name resolution failed
        cannotConnect,      // connection refused or unreachable
        timedOut,           // inactivity time-out
        deadlineExceeded,   // the overall limit passed while bytes were still coming
        cancelled,          // the stop token was triggered
        tooManyRedirects,   // more than `maximumRedirects` hops
        redirectNotAllowed, // a redirect to a scheme other than http or https
        secureConnectionFailed,
        connectionLost,
        badServerResponse,
        cannotDecodeContent,
        bodyTooLarge,
        other,
    };

    TransportError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

inline constexpr int maximumRedirects = 16;
inline constexpr double defaultDeadlineFactor = 5;

// Sends the request, following 301, 302, 303, 307 and 308 (HEAD stays HEAD), and returns the final
// response whatever its status (the body only for a 2xx). Throws `TransportError` when no final response
// arrived. Never caches. Safe to call from any number of threads at once.
Response send(const Request& request, std::stop_token stop = {});

// What one request came to, as a value: for transfers that end on another thread than they started.
struct Result {
    std::optional<Response> response;
    // What `send` would have thrown; set exactly when there is no response.
    std::exception_ptr error;
    // From just before the request was sent to the end of its transfer.
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point finished;

    // The response, or the error rethrown.
    Response take();
    std::int64_t elapsedMilliseconds() const;
};

// `send`, with its outcome as a value. Never throws.
Result trySend(const Request& request, std::stop_token stop = {});

// "64 MiB", "4 GiB", "1000 bytes": how a size limit is named in error texts.
std::string describeLimit(std::uint64_t bytes);
// "100 seconds", "7.5 seconds", "1 second": how a time limit is named in error texts.
std::string describeSeconds(double seconds);

} // namespace CastwardenKit::HTTPClient
