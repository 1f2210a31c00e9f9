// Feeds a round trip away for the network and automation benchmarks: one route on a local server that
// answers after a delay with a real appcast from the corpus.
#pragma once

#include "support/TestHTTPServer.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace CastwardenBench {

// Serves the corpus appcast at /slow/appcast.xml after `delayMs` and returns `count` distinct addresses
// of it, as a library holds. The body is compressed once here, as a server keeps it: compressed on the
// fly, httplib would spend this machine's processor on brotli at its highest quality for every reply
// (tens of milliseconds each), which is the test server's cost, not the client's.
inline std::vector<std::string> serveSlowFeeds(CastwardenTest::TestHTTPServer& server, int count,
                                               int delayMs) {
    std::ifstream in(std::string(CASTWARDEN_CORPUS) + "/HexFiend-HexFiend-app-appcast.xml", std::ios::binary);
    const std::string body = CastwardenTest::gzipped(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    server.route("GET", "/slow/appcast.xml",
                 [body, delayMs](const httplib::Request&, httplib::Response& response) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                     response.set_header("Content-Encoding", "gzip");
                     // Not a text type, so httplib sends the body as it is.
                     response.set_content(body, "application/octet-stream");
                 });
    std::vector<std::string> urls;
    for (int index = 0; index < count; ++index)
        urls.push_back(server.url("/slow/appcast.xml?feed=" + std::to_string(index)));
    return urls;
}

} // namespace CastwardenBench
