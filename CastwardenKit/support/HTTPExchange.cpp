// The libcurl set-up, callbacks and redirect rules of one request, whoever drives its handle.
#include "CastwardenKit/support/HTTPExchange.h"

#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <algorithm>
#include <cmath>

namespace CastwardenKit {

namespace {

using Kind = HTTPClient::TransportError::Kind;
using HTTPClient::TransportError;

// Without a bound, an announced length is trusted only this far for the first allocation.
constexpr std::uint64_t maximumReservedBodyBytes = 16 * 1024 * 1024;
// curl's total limit stands this far behind the deadline, as a backstop.
constexpr long deadlineBackstopMilliseconds = 1000;
// Longer limits than this are taken as this: curl's millisecond options are longs.
constexpr double longestLimitSeconds = 86400.0 * 365;

// Maps each kind to its fixed message. deadlineExceeded and bodyTooLarge need a limit in their
// text, so they come through failDeadline and failTooLarge instead; here they fall through with
// other to a plain Kind::other error.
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
    case Kind::deadlineExceeded:
    case Kind::bodyTooLarge:
    case Kind::other:
        break;
    }
    throw TransportError(Kind::other, "The request failed.");
}

[[noreturn]] void failTooLarge(std::uint64_t limit) {
    throw TransportError(Kind::bodyTooLarge,
                         "The response is larger than the " + HTTPClient::describeLimit(limit) + " limit.");
}

[[noreturn]] void failDeadline(double seconds) {
    throw TransportError(Kind::deadlineExceeded, "The request took longer than its overall limit of " +
                                                     HTTPClient::describeSeconds(seconds) + ".");
}

// The text curl receives: our percent-encoded form with a lower-case scheme, or none when the text is
// not an absolute http or https URL with a host.
std::optional<std::string> wireURL(std::string_view text) {
    // Relative references, schemes other than http and https, and URLs without a host all give
    // nullopt, which the callers report as unsupportedURL or redirectNotAllowed.
    const std::optional<URL> url = URL::parse(text);
    if (!url || !url->isHTTP() || !url->host)
        return std::nullopt;
    const std::string encoded = url->encodedString();
    return url->lowercasedScheme() + encoded.substr(url->scheme->size());
}

bool isFollowedRedirect(std::int64_t status) {
    // Only these five statuses are followed. Any other 3xx, such as 300 or 304, or one of these
    // without a Location header, is handed back as the final response.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Resolves a Location value against the URL it came from.
std::optional<std::string> resolveLocation(const CurlLibrary& curl, const std::string& base,
                                           const std::string& location) {
    // The unique_ptr frees the CURLU handle on every return path, including each early nullopt.
    const auto cleanup = [&curl](CURLU* handle) { curl.urlCleanup(handle); };
    std::unique_ptr<CURLU, decltype(cleanup)> handle(curl.url(), cleanup);
    if (!handle)
        return std::nullopt;
    // The base is set first and the Location value second, so curl resolves a relative value such
    // as "../c" against the base. CURLU_NON_SUPPORT_SCHEME lets any scheme through so that wireURL
    // decides which are allowed. CURLU_URLENCODE encodes spaces and similar bytes in the value.
    if (curl.urlSet(handle.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    if (curl.urlSet(handle.get(), CURLUPART_URL, location.c_str(),
                    CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    char* resolved = nullptr;
    if (curl.urlGet(handle.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK || !resolved)
        return std::nullopt;
    // The text from urlGet is copied before it is released with curl's own free function.
    std::string result(resolved);
    curl.freeString(resolved);
    return result;
}

// Trims space, tab, CR and LF from both ends: " text/html\r\n" becomes "text/html", and an
// all-space input becomes "".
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

// A usable number of seconds, or `fallback`.
double limitSeconds(double seconds, double fallback) {
    // NaN, infinities, zero and negatives take the fallback; a timeout of 0 becomes 60 s. Values
    // past a year are capped, so ceilMilliseconds still fits a long.
    if (!std::isfinite(seconds) || seconds <= 0)
        return fallback;
    return std::min(seconds, longestLimitSeconds);
}

long ceilMilliseconds(double seconds) {
    // Rounds up, so a positive limit never shrinks: 0.0004 s becomes 1 ms, not 0.
    return static_cast<long>(std::ceil(seconds * 1000));
}

} // namespace

void failNotStarted() {
    // The library's load problem is added when one is recorded. Otherwise, as after a failed
    // easyInit or slistAppend, the bare message is thrown.
    if (const std::optional<std::string> problem = CurlLibrary::loadProblem())
        throw HTTPClient::TransportError(HTTPClient::TransportError::Kind::other,
                                         "The request could not be started: " + *problem + ".");
    throw HTTPClient::TransportError(HTTPClient::TransportError::Kind::other,
                                     "The request could not be started.");
}

HTTPExchange::HTTPExchange(HTTPClient::Request request, std::stop_token stop)
    : m_request(std::move(request)), m_stop(std::move(stop)), m_started(Clock::now()) {
    // The URL and the stop token are checked before libcurl is loaded, so a bad URL or a cancelled
    // request throws without touching curl. The deadline already counts from m_started, which is
    // set in the initializer list.
    std::optional<std::string> url = wireURL(m_request.url);
    if (!url)
        fail(Kind::unsupportedURL);
    if (m_stop.stop_requested())
        fail(Kind::cancelled);
    m_url = std::move(*url);

    // Worked example: a timeout of 0 gives 60 s and an idle limit of 60000 ms. An absent or
    // unusable deadline becomes defaultDeadlineFactor times that 60 s.
    const double timeout = limitSeconds(m_request.timeout, 60.0);
    m_idleLimit = std::chrono::milliseconds(ceilMilliseconds(timeout));
    m_deadlineSeconds = limitSeconds(m_request.deadline.value_or(HTTPClient::defaultDeadlineFactor * timeout),
                                     HTTPClient::defaultDeadlineFactor * timeout);
    m_deadlineAt = m_started + std::chrono::milliseconds(ceilMilliseconds(m_deadlineSeconds));

    m_curl = CurlLibrary::load();
    if (!m_curl)
        failNotStarted();
    m_easy = std::unique_ptr<CURL, EasyDeleter>(m_curl->easyInit(), EasyDeleter{m_curl});
    if (!m_easy)
        failNotStarted();
    m_headers = std::unique_ptr<curl_slist, ListDeleter>(nullptr, ListDeleter{m_curl});
    for (const auto& [name, value] : m_request.headers) {
        // Each header becomes one "Name: value" line, in the request's order.
        const std::string line = name + ": " + value;
        curl_slist* appended = m_curl->slistAppend(m_headers.get(), line.c_str());
        if (!appended)
            failNotStarted();
        // Once the list is non-empty, curl returns the same head pointer, so reset alone would
        // free the list it is handed. Ownership is released first. On a failed append the old list
        // stays owned by m_headers and is freed with it.
        m_headers.release();
        m_headers.reset(appended);
    }
}

HTTPExchange::~HTTPExchange() = default;

bool HTTPExchange::headersEnded() {
    // Taken from curl rather than parsed here: curl is lenient about the status line's spacing.
    long code = 0;
    m_curl->getInteger(m_easy.get(), CURLINFO_RESPONSE_CODE, &code);
    const std::int64_t status = code;
    m_hop.response.statusCode = status;
    // The real response's status line follows, and onHeader clears the headers collected so far
    // when it sees it.
    if (status >= 100 && status < 200)
        return false; // an interim response; the real one follows
    // Returning true makes onHeader return 0, which aborts the transfer, so no redirect body is
    // downloaded. endHop then accepts the resulting error code because of redirectStop.
    if (isFollowedRedirect(status) && m_hop.response.header("Location")) {
        m_hop.redirectStop = true;
        return true;
    }
    // An error page is never read: an endless one would otherwise run into the size bound, or fill
    // the disk through a body sink, before the status could be reported.
    if (m_request.stopAfterHeaders || status < 200 || status > 299) {
        m_hop.headersStop = true;
        return true;
    }
    // One allocation of the announced size instead of repeated doubling, never past the bound.
    curl_off_t length = -1;
    // Worked example: an announced 100 MiB with no bound reserves 16 MiB, and with a 1 MiB bound
    // reserves 1 MiB. A body sink, or an unknown length (-1) or 0, reserves nothing.
    if (!m_request.bodySink &&
        m_curl->getOffset(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
        const std::uint64_t cap = m_request.maxBodyBytes.value_or(maximumReservedBodyBytes);
        m_hop.response.body.reserve(
            static_cast<std::size_t>(std::min(static_cast<std::uint64_t>(length), cap)));
    }
    // Only a 2xx body that will be read sets this. failForCode uses it to tell an oversized header
    // from a real lack of memory.
    m_hop.bodyStarted = true;
    return false;
}

// curl calls this once per header line, including status lines and the blank line that ends each
// response's headers. Every call counts as received bytes for the idle time-out.
size_t HTTPExchange::onHeader(char* data, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<HTTPExchange*>(context);
    Hop& hop = exchange->m_hop;
    const size_t length = size * count;
    hop.lastByte = Clock::now();
    const std::string_view line(data, length);
    // Each status line starts a fresh header set, so after a 100 Continue only the final
    // response's headers stay.
    if (Text::startsWith(line, "HTTP/")) {
        hop.response.headers.clear();
        return length;
    }
    if (line == "\r\n" || line == "\n")
        return exchange->headersEnded() ? 0 : length;
    if ((line[0] == ' ' || line[0] == '\t') && !hop.response.headers.empty()) {
        // An obsolete folded continuation line.
        std::string& value = hop.response.headers.back().second;
        value += ' ';
        value += trimmedHeaderText(line);
        return length;
    }
    // A line without a colon is dropped.
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        hop.response.headers.emplace_back(trimmedHeaderText(line.substr(0, colon)),
                                          trimmedHeaderText(line.substr(colon + 1)));
    return length;
}

// Receives body chunks only after headersEnded has let the transfer go on. Returning 0 makes curl
// abort with a write error, which endHop explains from the hop's flags.
size_t HTTPExchange::onBody(char* data, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<HTTPExchange*>(context);
    Hop& hop = exchange->m_hop;
    const HTTPClient::Request& request = exchange->m_request;
    const size_t length = size * count;
    hop.lastByte = Clock::now();
    if (exchange->m_stop.stop_requested())
        return 0;
    // The bound is checked before counting, so receivedBytes never passes it. With a bound of 10,
    // 8 bytes received and a chunk of 4, 12 > 10 sets tooLarge.
    if (request.maxBodyBytes && hop.response.receivedBytes + length > *request.maxBodyBytes) {
        hop.tooLarge = true;
        return 0;
    }
    hop.response.receivedBytes += length;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (request.bodySink) {
        // An exception must not cross curl's C frames. It is kept and rethrown by endHop once curl
        // has returned.
        try {
            request.bodySink(std::span<const std::uint8_t>(bytes, length));
        } catch (...) {
            hop.sinkError = std::current_exception();
            return 0;
        }
    } else {
        hop.response.body.insert(hop.response.body.end(), bytes, bytes + length);
    }
    return length;
}

bool HTTPExchange::limitReached() {
    // Order gives stop priority over the deadline, and the deadline over the idle limit. A stop
    // sets no flag because endHop reads the token itself.
    if (m_stop.stop_requested())
        return true;
    const Clock::time_point now = Clock::now();
    if (now >= m_deadlineAt) {
        m_hop.deadlinePassed = true;
        return true;
    }
    // lastByte is set when the hop's Hop is created and on every header or body chunk. Idle time
    // therefore runs from the hop's start or from its latest bytes, connection set-up included.
    if (now - m_hop.lastByte > m_idleLimit) {
        m_hop.idleTimedOut = true;
        return true;
    }
    return false;
}

// Called about once a second even while nothing arrives, which is what the idle time-out needs.
int HTTPExchange::onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK. endHop checks
    // the flags set by limitReached before that code could be reported as cancelled.
    return static_cast<HTTPExchange*>(context)->limitReached() ? 1 : 0;
}

void HTTPExchange::failForCode(CURLcode code) const {
    switch (code) {
    case CURLE_URL_MALFORMAT:
        fail(Kind::unsupportedURL);
    // Only vetted http and https URLs reach curl, so this is a reply that is not HTTP at all.
    case CURLE_UNSUPPORTED_PROTOCOL:
        fail(Kind::badServerResponse);
    case CURLE_OUT_OF_MEMORY:
        // curl refuses a header line past its limit this way, without a message of its own.
        if (!m_hop.bodyStarted)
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
    // curl reports this only when CURLOPT_MAXFILESIZE_LARGE was set, which beginHop does only when
    // maxBodyBytes has a value. So the dereference has one.
    case CURLE_FILESIZE_EXCEEDED:
        failTooLarge(*m_request.maxBodyBytes);
    default:
        break;
    }
    // Any other code keeps curl's own description, for example "The request failed: " followed by
    // curl's text.
    throw TransportError(Kind::other, std::string("The request failed: ") + m_curl->easyStrerror(code) + ".");
}

void HTTPExchange::beginHop() {
    const Clock::time_point now = Clock::now();
    // Checked before every hop, so a redirect chain cannot start a new hop once the deadline has
    // passed.
    if (now >= m_deadlineAt)
        failDeadline(m_deadlineSeconds);
    m_hop = Hop{};
    CURL* easy = m_easy.get();
    const CurlLibrary& curl = *m_curl;
    // easyReset clears the previous hop's options and callbacks but keeps the handle's connection
    // cache, so every option the hop needs is set again below.
    curl.easyReset(easy);
    curl.setText(easy, CURLOPT_URL, m_url.c_str());
    curl.setText(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.setText(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // curl does not follow redirects itself; endHop does.
    curl.setInteger(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // NOSIGNAL keeps curl from using signals for its time-outs, which matters when several threads
    // run transfers.
    curl.setInteger(easy, CURLOPT_NOSIGNAL, 1L);
    if (m_request.method == HTTPClient::Method::head)
        curl.setInteger(easy, CURLOPT_NOBODY, 1L);
    else
        curl.setInteger(easy, CURLOPT_HTTPGET, 1L);
    curl.setList(easy, CURLOPT_HTTPHEADER, m_headers.get());
    if (m_request.acceptCompressed)
        curl.setText(easy, CURLOPT_ACCEPT_ENCODING, "");

    // The idle time-out is kept by the callbacks, not curl's low-speed check, which averages over
    // several seconds. curl's own total limit only backs up the deadline check, a little later, so
    // that it never ends a transfer first with the idle time-out's text.
    curl.setInteger(
        easy, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(m_idleLimit).count()));
    const std::chrono::duration<double> remaining = m_deadlineAt - now;
    // Worked example: with 2.5 s left until the deadline, curl's total limit is 2500 + 1000 = 3500
    // ms.
    curl.setInteger(easy, CURLOPT_TIMEOUT_MS,
                    ceilMilliseconds(remaining.count()) + deadlineBackstopMilliseconds);
    if (m_request.maxBodyBytes)
        curl.setOffset(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*m_request.maxBodyBytes));

    curl.setCallback(easy, CURLOPT_HEADERFUNCTION, &HTTPExchange::onHeader);
    // Each callback gets this exchange's address. Copying is deleted and no move is declared, so
    // the address stays valid while curl holds it.
    curl.setData(easy, CURLOPT_HEADERDATA, this);
    curl.setCallback(easy, CURLOPT_WRITEFUNCTION, &HTTPExchange::onBody);
    curl.setData(easy, CURLOPT_WRITEDATA, this);
    // NOPROGRESS must be 0, or curl never calls the progress callback that keeps the limits.
    curl.setInteger(easy, CURLOPT_NOPROGRESS, 0L);
    curl.setCallback(easy, CURLOPT_XFERINFOFUNCTION, &HTTPExchange::onProgress);
    curl.setData(easy, CURLOPT_XFERINFODATA, this);
}

bool HTTPExchange::endHop(CURLcode code) {
    // The flags are read before the code: a callback abort reaches here only as
    // ABORTED_BY_CALLBACK or a write error, and the flags say which limit caused it. A sink's own
    // exception comes first.
    if (m_hop.sinkError)
        std::rethrow_exception(m_hop.sinkError);
    if (m_stop.stop_requested())
        fail(Kind::cancelled);
    // curl's backstop total limit firing after the deadline is also reported as the deadline, not
    // as an idle time-out.
    if (m_hop.deadlinePassed || (code == CURLE_OPERATION_TIMEDOUT && Clock::now() >= m_deadlineAt))
        failDeadline(m_deadlineSeconds);
    if (m_hop.idleTimedOut)
        fail(Kind::timedOut);
    if (m_hop.tooLarge)
        failTooLarge(*m_request.maxBodyBytes);
    // A stop on purpose after headers always ends with an error code from the aborted transfer,
    // which is ignored here.
    if (code != CURLE_OK && !m_hop.redirectStop && !m_hop.headersStop)
        failForCode(code);

    curl_off_t length = -1;
    // An unknown length (-1) leaves expectedContentLength unchanged.
    if (m_curl->getOffset(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0)
        m_hop.response.expectedContentLength = static_cast<std::int64_t>(length);
    if (!m_hop.redirectStop) {
        m_hop.response.finalURL = m_url;
        return true;
    }

    // Redirects are followed here rather than by curl so that every hop is checked by the same rules
    // and only the final response's headers are kept.
    if (m_hopCount >= HTTPClient::maximumRedirects)
        fail(Kind::tooManyRedirects);
    ++m_hopCount;
    const std::optional<std::string> target =
        resolveLocation(*m_curl, m_url, *m_hop.response.header("Location"));
    std::optional<std::string> next = target ? wireURL(*target) : std::nullopt;
    if (!next)
        fail(Kind::redirectNotAllowed);
    m_url = std::move(*next);
    // False sends the driver back to beginHop, whose fresh Hop drops this redirect's headers and
    // body state.
    return false;
}

} // namespace CastwardenKit
