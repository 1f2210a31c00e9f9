// A real HTTP server on 127.0.0.1 for tests: routes can be added at any time, requests are recorded.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace CastwardenTest {

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
};

class TestHTTPServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Listens on a free port of 127.0.0.1 and serves from a background thread until destroyed. An idle
    // connection is closed after `keepAliveSeconds`, short so that a test ends quickly; a test that
    // holds many requests at once on a loaded machine wants the usual seconds of a real server, or a
    // connection the client is about to reuse closes under it.
    explicit TestHTTPServer(int threadCount = 16, int keepAliveSeconds = 1);
    ~TestHTTPServer();
    TestHTTPServer(const TestHTTPServer&) = delete;
    TestHTTPServer& operator=(const TestHTTPServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;

    // Answers `method` ("GET", "HEAD", …) at `path` (exact match, no query). A HEAD without a HEAD
    // route is answered by the GET route with the body dropped. Unknown paths get 404. httplib's own
    // Range handling is off: a handler that wants to honour Range reads the header itself.
    void route(const std::string& method, const std::string& path, Handler handler);
    // A fixed body at `path` for GET (and so HEAD).
    void serve(const std::string& path, std::string body, std::string contentType = "application/xml",
               int status = 200);
    // A redirect to `location` with the given status.
    void redirect(const std::string& path, std::string location, int status = 302);

    // Every request received so far, in order of arrival.
    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount(std::string_view method, std::string_view path) const;

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    // httplib listens with a backlog of a few connections; tests that connect many times at once
    // widen it so no connect waits for a SYN retransmit.
    class Server : public httplib::Server {
    public:
        void widenBacklog();
    };

    Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    std::vector<RecordedRequest> m_requests;
};

// The text compressed as a gzip stream, for serving "Content-Encoding: gzip" bodies.
std::string gzipped(const std::string& text);

} // namespace CastwardenTest
