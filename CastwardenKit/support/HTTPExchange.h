// One HTTP request across its redirect hops on one curl handle: run alone by `HTTPClient::send`, or
// among many by a `TransferPool`. Internal to the HTTP client; callers use those two.
#pragma once

#include "CastwardenKit/support/CurlLibrary.h"
#include "CastwardenKit/support/HTTPClient.h"

#include <chrono>
#include <exception>
#include <memory>
#include <stop_token>
#include <string>

namespace CastwardenKit {

class HTTPExchange {
public:
    using Clock = std::chrono::steady_clock;

    // Checks the URL and the stop token and prepares the handle; throws `TransportError` as `send`
    // would. The overall deadline counts from here.
    HTTPExchange(HTTPClient::Request request, std::stop_token stop);
    ~HTTPExchange();
    HTTPExchange(const HTTPExchange&) = delete;
    HTTPExchange& operator=(const HTTPExchange&) = delete;

    // Sets the handle up for the next hop; then perform it (`curl().easyPerform`, or a multi handle).
    void beginHop();
    // Takes the curl code that ended the hop. True when the final response is in (`takeResponse`);
    // false when a redirect is to be followed with another `beginHop`. Throws `TransportError`, or what
    // the body sink threw.
    bool endHop(CURLcode code);

    // True when the hop must end now, for a stop request, the deadline or the idle time-out; `endHop`
    // then says which. Checked by curl's progress callback, and by a driver that sees a handle idle.
    bool limitReached();

    CURL* handle() const { return m_easy.get(); }
    // The loaded libcurl the handle belongs to.
    const CurlLibrary& curl() const { return *m_curl; }
    Clock::time_point started() const { return m_started; }
    HTTPClient::Response takeResponse() { return std::move(m_hop.response); }

private:
    // The state of one hop, which the curl callbacks fill in.
    struct Hop {
        HTTPClient::Response response;
        bool redirectStop = false; // ended on purpose after a redirect's headers
        bool headersStop = false;  // ended on purpose after the final headers
        bool tooLarge = false;
        bool idleTimedOut = false;
        bool deadlinePassed = false;
        bool bodyStarted = false; // the final response's headers have ended
        Clock::time_point lastByte = Clock::now();
        std::exception_ptr sinkError;
    };

    static size_t onHeader(char* data, size_t size, size_t count, void* context);
    static size_t onBody(char* data, size_t size, size_t count, void* context);
    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // True when the transfer should end here, after the final response's headers.
    bool headersEnded();
    [[noreturn]] void failForCode(CURLcode code) const;

    struct EasyDeleter {
        const CurlLibrary* curl;
        void operator()(CURL* handle) const { curl->easyCleanup(handle); }
    };
    struct ListDeleter {
        const CurlLibrary* curl;
        void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
    };

    HTTPClient::Request m_request;
    std::stop_token m_stop;
    const CurlLibrary* m_curl = nullptr;
    std::unique_ptr<CURL, EasyDeleter> m_easy;
    std::unique_ptr<curl_slist, ListDeleter> m_headers;
    std::string m_url; // wire form of the current hop
    int m_hopCount = 0;
    Clock::time_point m_started;
    Clock::time_point m_deadlineAt;
    Clock::duration m_idleLimit{};
    double m_deadlineSeconds = 0;
    Hop m_hop;
};

// curl could not take the request on (out of memory, most likely).
[[noreturn]] void failNotStarted();

} // namespace CastwardenKit
