// The libcurl transfer behind every feed, link and archive request.
#include "CastwardenKit/support/HTTPClient.h"

#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

namespace CastwardenKit::HTTPClient {

namespace {

using Kind = TransportError::Kind;

// Without a bound, an announced length is trusted only this far for the first allocation.
constexpr std::uint64_t maximumReservedBodyBytes = 16 * 1024 * 1024;

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

[[noreturn]] void fail(Kind kind) {
    switch (kind) {
    case Kind::unsupportedURL:
        throw TransportError(kind, "This URL is not supported: only complete http and https addresses, with "
                                   "a host, can be requested.");
    case Kind::cannotFindHost:
        throw TransportError(kind, "A server with the specified hostname could not be found.");
    case Kind::cannotConnect:
        throw TransportError(kind, "Could not connect to the server.");
    case Kind::timedOut:
        throw TransportError(kind, "The request timed out.");
    case Kind::cancelled:
        throw TransportError(kind, "The request was cancelled.");
    case Kind::tooManyRedirects:
        throw TransportError(kind, "There were too many redirects.");
    case Kind::redirectNotAllowed:
        throw TransportError(kind, "The server redirected to an address that is not http or https.");
    case Kind::secureConnectionFailed:
        throw TransportError(kind, "A secure connection to the server could not be made.");
    case Kind::connectionLost:
        throw TransportError(kind, "The network connection was lost.");
    case Kind::badServerResponse:
        throw TransportError(kind, "The server's reply could not be understood.");
    case Kind::cannotDecodeContent:
        throw TransportError(kind, "The server's compressed reply could not be decoded.");
    case Kind::bodyTooLarge:
    case Kind::other:
        break;
    }
    throw TransportError(Kind::other, "The request failed.");
}

// The text curl receives: our percent-encoded form with a lower-case scheme, or none when the text is
// not an absolute http or https URL with a host.
std::optional<std::string> wireURL(std::string_view text) {
    const std::optional<URL> url = URL::parse(text);
    if (!url || !url->isHTTP() || !url->host)
        return std::nullopt;
    const std::string encoded = url->encodedString();
    return url->lowercasedScheme() + encoded.substr(url->scheme->size());
}

bool isFollowedRedirect(std::int64_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Resolves a Location value against the URL it came from.
std::optional<std::string> resolveLocation(const std::string& base, const std::string& location) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle)
        return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, location.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    char* resolved = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK || !resolved)
        return std::nullopt;
    std::string result(resolved);
    curl_free(resolved);
    return result;
}

std::string trimmedHeaderText(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

using Clock = std::chrono::steady_clock;

// State of one hop, shared with the curl callbacks.
struct Transfer {
    const Request* request = nullptr;
    CURL* easy = nullptr;
    std::stop_token stop;
    Response response;
    bool redirectStop = false; // ended on purpose after a redirect's headers
    bool headersStop = false;  // ended on purpose after the final headers
    bool tooLarge = false;
    bool idleTimedOut = false;
    bool bodyStarted = false; // the final response's headers have ended
    Clock::time_point lastByte = Clock::now();
    Clock::duration idleLimit{};
    std::exception_ptr sinkError;
};

// True when the transfer should end here, after the final response's headers.
bool headersEnded(Transfer& transfer) {
    // Taken from curl rather than parsed here: curl is lenient about the status line's spacing.
    long code = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
    const std::int64_t status = code;
    transfer.response.statusCode = status;
    if (status >= 100 && status < 200)
        return false; // an interim response; the real one follows
    if (isFollowedRedirect(status) && transfer.response.header("Location")) {
        transfer.redirectStop = true;
        return true;
    }
    // An error page is never read: an endless one would otherwise run into the size bound, or fill
    // the disk through a body sink, before the status could be reported.
    if (transfer.request->stopAfterHeaders || status < 200 || status > 299) {
        transfer.headersStop = true;
        return true;
    }
    // One allocation of the announced size instead of repeated doubling, never past the bound.
    curl_off_t length = -1;
    if (!transfer.request->bodySink &&
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
        const std::uint64_t cap = transfer.request->maxBodyBytes.value_or(maximumReservedBodyBytes);
        transfer.response.body.reserve(
            static_cast<std::size_t>(std::min(static_cast<std::uint64_t>(length), cap)));
    }
    transfer.bodyStarted = true;
    return false;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer->lastByte = Clock::now();
    const std::string_view line(data, length);
    if (Text::startsWith(line, "HTTP/")) {
        transfer->response.headers.clear();
        return length;
    }
    if (line == "\r\n" || line == "\n")
        return headersEnded(*transfer) ? 0 : length;
    if ((line[0] == ' ' || line[0] == '\t') && !transfer->response.headers.empty()) {
        // An obsolete folded continuation line.
        std::string& value = transfer->response.headers.back().second;
        value += ' ';
        value += trimmedHeaderText(line);
        return length;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        transfer->response.headers.emplace_back(trimmedHeaderText(line.substr(0, colon)),
                                                trimmedHeaderText(line.substr(colon + 1)));
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer->lastByte = Clock::now();
    if (transfer->stop.stop_requested())
        return 0;
    const std::optional<std::uint64_t>& limit = transfer->request->maxBodyBytes;
    if (limit && transfer->response.receivedBytes + length > *limit) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response.receivedBytes += length;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (transfer->request->bodySink) {
        try {
            transfer->request->bodySink(std::span<const std::uint8_t>(bytes, length));
        } catch (...) {
            transfer->sinkError = std::current_exception();
            return 0;
        }
    } else {
        transfer->response.body.insert(transfer->response.body.end(), bytes, bytes + length);
    }
    return length;
}

// Called about once a second even while nothing arrives, which is what the idle time-out needs.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    if (transfer->stop.stop_requested())
        return 1;
    if (Clock::now() - transfer->lastByte > transfer->idleLimit) {
        transfer->idleTimedOut = true;
        return 1;
    }
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

[[noreturn]] void failForCode(CURLcode code, const Request& request, bool inHeaders) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
        fail(Kind::unsupportedURL);
    // Only vetted http and https URLs reach curl, so this is a reply that is not HTTP at all.
    case CURLE_UNSUPPORTED_PROTOCOL:
        fail(Kind::badServerResponse);
    case CURLE_OUT_OF_MEMORY:
        // curl refuses a header line past its limit this way, without a message of its own.
        if (inHeaders)
            throw TransportError(Kind::badServerResponse,
                                 "The server's reply has headers that are too large.");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        fail(Kind::cannotFindHost);
    case CURLE_COULDNT_CONNECT:
        fail(Kind::cannotConnect);
    case CURLE_OPERATION_TIMEDOUT:
        fail(Kind::timedOut);
    case CURLE_ABORTED_BY_CALLBACK:
        fail(Kind::cancelled);
    case CURLE_TOO_MANY_REDIRECTS:
        fail(Kind::tooManyRedirects);
    case CURLE_PEER_FAILED_VERIFICATION:
        throw TransportError(Kind::secureConnectionFailed, "The certificate for this server is invalid.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
        fail(Kind::secureConnectionFailed);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        fail(Kind::connectionLost);
    case CURLE_GOT_NOTHING:
        throw TransportError(Kind::badServerResponse, "The server closed the connection without replying.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        fail(Kind::badServerResponse);
    case CURLE_BAD_CONTENT_ENCODING:
        fail(Kind::cannotDecodeContent);
    case CURLE_FILESIZE_EXCEEDED:
        throw TransportError(Kind::bodyTooLarge, "The response is larger than the " +
                                                     describeLimit(*request.maxBodyBytes) + " limit.");
    default:
        break;
    }
    throw TransportError(Kind::other, std::string("The request failed: ") + curl_easy_strerror(code) + ".");
}

// One request without following redirects; `transfer` holds the response afterwards.
void performHop(CURL* easy, const std::string& url, const Request& request, curl_slist* headers,
                Transfer& transfer) {
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (request.method == Method::head)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (request.acceptCompressed)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");

    // An idle time-out rather than a total one: a slow but moving archive download must finish. It is
    // kept by the callbacks, not curl's low-speed check, which averages over several seconds.
    const double timeout = (std::isfinite(request.timeout) && request.timeout > 0) ? request.timeout : 60.0;
    const auto timeoutMs = static_cast<long>(std::ceil(std::min(timeout, 86400.0 * 365) * 1000));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    transfer.idleLimit = std::chrono::milliseconds(timeoutMs);
    transfer.easy = easy;
    if (request.maxBodyBytes)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.maxBodyBytes));

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);

    transfer.lastByte = Clock::now();
    const CURLcode code = curl_easy_perform(easy);
    if (transfer.sinkError)
        std::rethrow_exception(transfer.sinkError);
    if (transfer.stop.stop_requested())
        fail(Kind::cancelled);
    if (transfer.idleTimedOut)
        fail(Kind::timedOut);
    if (transfer.tooLarge)
        throw TransportError(Kind::bodyTooLarge, "The response is larger than the " +
                                                     describeLimit(*request.maxBodyBytes) + " limit.");
    if (code != CURLE_OK && !transfer.redirectStop && !transfer.headersStop)
        failForCode(code, request, !transfer.bodyStarted);

    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        transfer.response.expectedContentLength = static_cast<std::int64_t>(length);
}

} // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    std::optional<std::string> value;
    const std::string wanted = Text::asciiLowercased(name);
    for (const auto& [fieldName, fieldValue] : headers) {
        if (Text::asciiLowercased(fieldName) != wanted)
            continue;
        if (value)
            *value += ", " + fieldValue;
        else
            value = fieldValue;
    }
    return value;
}

std::string describeLimit(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = 1024ull * 1024;
    constexpr std::uint64_t gibibyte = mebibyte * 1024;
    if (bytes >= gibibyte && bytes % gibibyte == 0)
        return std::to_string(bytes / gibibyte) + " GiB";
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

Response send(const Request& request, std::stop_token stop) {
    std::optional<std::string> url = wireURL(request.url);
    if (!url)
        fail(Kind::unsupportedURL);
    if (stop.stop_requested())
        fail(Kind::cancelled);
    initializeCurlOnce();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw TransportError(Kind::other, "The request could not be started.");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended)
            throw TransportError(Kind::other, "The request could not be started.");
        headers.release();
        headers.reset(appended);
    }

    // Redirects are followed here rather than by curl so that every hop is checked by the same rules
    // and only the final response's headers are kept.
    for (int hop = 0;; ++hop) {
        Transfer transfer;
        transfer.request = &request;
        transfer.stop = stop;
        performHop(easy.get(), *url, request, headers.get(), transfer);
        if (!transfer.redirectStop) {
            transfer.response.finalURL = *url;
            return std::move(transfer.response);
        }
        if (hop >= maximumRedirects)
            fail(Kind::tooManyRedirects);
        const std::optional<std::string> target =
            resolveLocation(*url, *transfer.response.header("Location"));
        const std::optional<URL> parsed = target ? URL::parse(*target) : std::nullopt;
        if (!parsed || !parsed->isHTTP())
            fail(Kind::redirectNotAllowed);
        url = wireURL(*target);
        if (!url)
            fail(Kind::redirectNotAllowed);
    }
}

} // namespace CastwardenKit::HTTPClient
