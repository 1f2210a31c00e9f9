// The bare TCP server behind the tests of malformed and stalling replies.
#include "support/RawReplyServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace CastwardenTest {

// Loops because send may take only part of the bytes, dropping what went out and checking for a
// stop before each further send.
bool RawReplyServer::Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (m_stopping)
            return false;
        // MSG_NOSIGNAL makes a client that has closed give an error here instead of raising
        // SIGPIPE in the test process.
        const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Zero or an error both mean the client can take no more, so the script is told to give
        // up.
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Sleeps in 10 ms steps, so a stopping server waits at most about one step for a script that is
// pausing.
bool RawReplyServer::Connection::pause(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (m_stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still false when the stop came during the last step.
    return !m_stopping;
}

// The zeroed address has port 0, so the kernel picks a free one, which getsockname then reads
// back.
RawReplyServer::RawReplyServer(Script script) : m_script(std::move(script)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("The raw test server could not listen on 127.0.0.1.");
    m_port = ntohs(address.sin_port);
    // Started last, once m_port is known, because scripts and clients use the port as soon as
    // connections arrive.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// The stop flag goes first so the accept loop and every script in a read, write or pause ends; the
// acceptor is joined before the connections so no thread is added while they are joined.
RawReplyServer::~RawReplyServer() {
    m_stopping = true;
    m_acceptor.join();
    std::lock_guard lock(m_mutex);
    for (std::thread& connection : m_connections)
        connection.join();
    ::close(m_listener);
}

std::string RawReplyServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void RawReplyServer::acceptLoop() {
    while (!m_stopping) {
        // The 20 ms timeout lets the loop see m_stopping even when no client connects.
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, socket] {
            // The request itself is of no interest; read it so the client is not reset mid-send.
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd readable{socket, POLLIN, 0};
                if (m_stopping || ::poll(&readable, 1, 20) < 0)
                    break;
                if (!(readable.revents & POLLIN))
                    continue;
                const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
                if (count <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(count));
            }
            // The request target lies between the first two spaces: "GET /feed.xml HTTP/1.1" gives
            // "/feed.xml"; a request with fewer than two spaces gives an empty path.
            const std::size_t start = request.find(' ');
            const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
            std::string path =
                end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);
            Connection connection(socket, m_stopping, std::move(path));
            m_script(connection);
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
        });
    }
}

} // namespace CastwardenTest
