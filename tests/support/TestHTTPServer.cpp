// The local HTTP server the network tests talk to.
#include "support/TestHTTPServer.h"

#include <stdexcept>
#include <sys/socket.h>
#include <zlib.h>

namespace CastwardenTest {

TestHTTPServer::TestHTTPServer(int threadCount, int keepAliveSeconds) {
    // Each server thread takes requests from a pool of `threadCount` workers.
    m_server.new_task_queue = [threadCount] {
        return new httplib::ThreadPool(static_cast<size_t>(threadCount));
    };
    // One handler in front of httplib's own routing, so routes can be added while the server runs.
    m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Returning Handled for every request means httplib's own routes are never consulted, so
        // every answer comes from m_routes.
        dispatch(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    m_server.set_keep_alive_timeout(keepAliveSeconds);
    // Zero or less when no port could be bound.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("The test server could not bind to 127.0.0.1.");
    // httplib's bind already listens, so a second listen on that socket changes only its backlog.
    m_server.widenBacklog();
    // listen_after_bind blocks until stop(); the yield loop below keeps the constructor from
    // returning before connections are accepted, so a test may request at once.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
        std::this_thread::yield();
}

TestHTTPServer::~TestHTTPServer() {
    // stop() makes listen_after_bind return, so the join below can finish.
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

// svr_sock_ is httplib's listening socket, reachable only from a subclass.
void TestHTTPServer::Server::widenBacklog() {
    ::listen(svr_sock_, 1024);
}

std::string TestHTTPServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void TestHTTPServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    // A second route for the same method and path replaces the first; the lock guards against
    // dispatch reading the map on a pool thread.
    m_routes[{method, path}] = std::move(handler);
}

void TestHTTPServer::serve(const std::string& path, std::string body, std::string contentType, int status) {
    // Body, type and status are captured by value, so each request gets the same answer.
    route("GET", path,
          [body = std::move(body), contentType = std::move(contentType),
           status](const httplib::Request&, httplib::Response& response) {
              response.status = status;
              response.set_content(body, contentType.c_str());
          });
}

void TestHTTPServer::redirect(const std::string& path, std::string location, int status) {
    route("GET", path,
          [location = std::move(location), status](const httplib::Request&, httplib::Response& response) {
              response.status = status;
              response.set_header("Location", location);
          });
}

// Returns a copy taken under the lock, so a test can walk it while requests keep arriving.
std::vector<RecordedRequest> TestHTTPServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Counts exact matches: after two GETs and a HEAD of "/a", ("GET", "/a") gives 2.
std::size_t TestHTTPServer::requestCount(std::string_view method, std::string_view path) const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const RecordedRequest& request : m_requests) {
        if (request.method == method && request.path == path)
            ++count;
    }
    return count;
}

void TestHTTPServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Every request is recorded before lookup, including those that end in 404.
        m_requests.push_back({request.method, request.path, request.headers});
        auto found = m_routes.find({request.method, request.path});
        if (found == m_routes.end() && request.method == "HEAD")
            found = m_routes.find({"GET", request.path});
        if (found != m_routes.end())
            handler = found->second;
    }
    // httplib would answer Range requests itself, overriding the status and Content-Range a test sets;
    // handlers see the Range header and decide. The request object is httplib's own mutable one.
    const_cast<httplib::Request&>(request).ranges.clear();
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("Not found", "text/plain");
    }
}

std::string gzipped(const std::string& text) {
    z_stream stream{};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized beyond deflateBound so a single Z_FINISH call can write the whole stream.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cut to the bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace CastwardenTest
