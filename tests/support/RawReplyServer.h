// A bare TCP server on 127.0.0.1 for replies no HTTP library would send: bad status lines, huge
// headers, stalls between bytes.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace CastwardenTest {

class RawReplyServer {
public:
    // One accepted connection, its request already read up to the blank line.
    class Connection {
    public:
        // False once the client has gone or the server is stopping.
        bool write(std::string_view bytes);
        // Sleeps, waking early when the server stops; false then.
        bool pause(int milliseconds);
        // The request target of the request line ("/feed.xml").
        const std::string& path() const { return m_path; }

    private:
        friend class RawReplyServer;
        Connection(int socket, const std::atomic<bool>& stopping, std::string path)
            : m_socket(socket), m_stopping(stopping), m_path(std::move(path)) {}
        int m_socket;
        const std::atomic<bool>& m_stopping;
        std::string m_path;
    };
    using Script = std::function<void(Connection&)>;

    // Answers every connection with `script` on a thread of its own; the socket closes when it returns.
    explicit RawReplyServer(Script script);
    ~RawReplyServer();
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;

private:
    void acceptLoop();

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

} // namespace CastwardenTest
