// The libcurl client against a real local server: redirects, headers, bounds, time-outs, cancellation.
#include "CastwardenKit/support/HTTPClient.h"

#include "support/Gate.h"
#include "support/RawReplyServer.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace CastwardenKit;
using CastwardenTest::RawReplyServer;
using CastwardenTest::TestHTTPServer;
using Kind = HTTPClient::TransportError::Kind;

namespace {

using CastwardenTest::gzipped;

// What a transfer ends with says which limit ended it; the clock only catches a hang, so its bound is
// far past any expected time (yet short of the 15 s stall below).
constexpr auto hangLimit = std::chrono::seconds(10);

// Copies the body bytes into a string so EXPECT_EQ can compare and print them as text. It is empty
// when a HEAD request was made or a bodySink took the bytes.
std::string bodyText(const HTTPClient::Response& response) {
    return std::string(response.body.begin(), response.body.end());
}

// Sets only the URL and the timeout, in seconds; every other field keeps Request's defaults. The
// tests treat the timeout as an idle limit, and the deadline test at the end shows the default
// overall deadline is five times it: 0.6 s gives 3 s.
HTTPClient::Request get(const std::string& url, double timeout = 5) {
    HTTPClient::Request request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

// A body that never ends: 64 KiB chunks until the client goes away.
void serveEndlessBody(TestHTTPServer& server, const std::string& path) {
    // The provider returns the result of sink.write. Once the client disconnects, a write fails
    // and httplib stops calling the provider, so the endless body ends with the connection.
    server.route("GET", path, [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t, httplib::DataSink& sink) {
                                                  // Being static, the 64 KiB chunk is built once and
                                                  // reused by every call, however many chunks are
                                                  // sent.
                                                  static const std::string chunk(64 * 1024, 'x');
                                                  return sink.write(chunk.data(), chunk.size());
                                              });
    });
}

// A body that never ends, under an error status.
void serveEndlessError(TestHTTPServer& server, const std::string& path, int status) {
    // The status is captured by value because the handler runs long after this function has
    // returned.
    server.route("GET", path, [status](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'e');
            return sink.write(chunk.data(), chunk.size());
        });
    });
}

// Expects send to throw TransportError and returns its kind. If send returns normally, this
// records a nonfatal failure and returns Kind::other, so the caller's comparison fails too unless
// it expected other. The default stop token has no stop source, so it never asks for a stop.
Kind kindOf(const HTTPClient::Request& request, std::stop_token stop = {}) {
    try {
        HTTPClient::send(request, stop);
    } catch (const HTTPClient::TransportError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no transport error for " << request.url;
    return Kind::other;
}

} // namespace

// The server records what it received. This shows the client sends the given headers and adds no
// caching headers such as Cache-Control or If-Modified-Since.
TEST(HTTPClientTest, GetReturnsStatusBodyHeadersAndSendsOnlyTheGivenHeaders) {
    TestHTTPServer server;
    server.route("GET", "/feed", [](const httplib::Request&, httplib::Response& response) {
        response.status = 201;
        response.set_header("X-Answer", "42");
        response.set_content("hello", "text/xml");
    });
    HTTPClient::Request request = get(server.url("/feed"));
    request.headers = {{"User-Agent", "Tester/1.0"}, {"Accept", "text/xml"}};
    request.acceptCompressed = false; // httplib would compress text, changing the announced length
    const HTTPClient::Response response = HTTPClient::send(request);

    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(bodyText(response), "hello");
    // receivedBytes counts body bytes as they arrive: five for "hello".
    EXPECT_EQ(response.receivedBytes, 5u);
    // The lookup ignores case: "x-answer" finds the header the server set as "X-Answer".
    EXPECT_EQ(response.header("x-answer"), "42");
    EXPECT_EQ(response.header("Content-Type"), "text/xml");
    // expectedContentLength comes from the announced Content-Length, which is 5 here. That only
    // holds because compression was turned off above.
    EXPECT_EQ(response.expectedContentLength, 5);
    // With no redirect, finalURL is the URL that was requested.
    EXPECT_EQ(response.finalURL, server.url("/feed"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "Tester/1.0");
    EXPECT_EQ(requests[0].headers.find("Accept")->second, "text/xml");
    EXPECT_EQ(requests[0].headers.count("Cache-Control"), 0u);
    EXPECT_EQ(requests[0].headers.count("If-Modified-Since"), 0u);
}

// A 4xx or 5xx status still comes back as a normal Response; only transport problems throw.
TEST(HTTPClientTest, ErrorStatusesAreResponsesNotFailures) {
    TestHTTPServer server;
    server.serve("/gone", "missing", "text/plain", 404);
    server.serve("/broken", "oops", "text/plain", 500);
    EXPECT_EQ(HTTPClient::send(get(server.url("/gone"))).statusCode, 404);
    EXPECT_EQ(HTTPClient::send(get(server.url("/broken"))).statusCode, 500);
}

// The server sends an error status followed by a body that never ends. The 64 MiB bound is far too
// large to be what stops the transfer, so a receivedBytes of zero and a sink that was never called
// show the client stops reading at the headers.
TEST(HTTPClientTest, AnErrorStatusEndsTheTransferAtItsHeaders) {
    TestHTTPServer server;
    serveEndlessError(server, "/missing", 404);
    bool sinkCalled = false;
    HTTPClient::Request request = get(server.url("/missing"));
    request.maxBodyBytes = 64 * 1024 * 1024;
    request.bodySink = [&](std::span<const std::uint8_t>) { sinkCalled = true; };
    const auto start = std::chrono::steady_clock::now();
    const HTTPClient::Response response = HTTPClient::send(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, hangLimit);
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(response.receivedBytes, 0u);
    EXPECT_FALSE(sinkCalled);
    EXPECT_EQ(response.header("Content-Type"), "text/html");
}

// RawReplyServer writes the exact bytes given, so it can send status lines with irregular spacing.
// The /moved reply redirects to /two-spaces, so its body is "space".
TEST(HTTPClientTest, TakesTheStatusAsCurlReadsItAndFollowsRedirectsWrittenOddly) {
    RawReplyServer server([](RawReplyServer::Connection& connection) {
        if (connection.path() == "/two-spaces")
            connection.write("HTTP/1.1  200 OK\r\nContent-Length: 5\r\n\r\nspace");
        else if (connection.path() == "/no-reason-gap")
            connection.write("HTTP/1.1 200OK\r\nContent-Length: 4\r\n\r\ngaps");
        else if (connection.path() == "/moved")
            connection.write("HTTP/1.1  302  Found\r\nLocation: /two-spaces\r\nContent-Length: 0\r\n\r\n");
        else
            connection.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    // Each row pairs a path with the body expected after any redirect.
    const struct {
        const char* path;
        const char* body;
    } rows[] = {{"/two-spaces", "space"}, {"/no-reason-gap", "gaps"}, {"/moved", "space"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const HTTPClient::Response response = HTTPClient::send(get(server.url(row.path)));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(bodyText(response), row.body);
    }
}

// One reply has a status line that is not HTTP, the other a single 200 KiB header line. Both are
// reported as badServerResponse, each with its own text.
TEST(HTTPClientTest, AnUnreadableReplyIsBlamedOnTheServer) {
    const struct {
        const char* name;
        std::string reply;
        const char* text;
    } rows[] = {
        {"no status line", "SPDY/9 200 OK\r\n\r\nhello", "The server's reply could not be understood."},
        {"header line past the limit",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n",
         "The server's reply has headers that are too large."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh server is built for each row. It captures the row by reference, and the row
        // outlives that iteration.
        RawReplyServer server([&](RawReplyServer::Connection& connection) { connection.write(row.reply); });
        try {
            HTTPClient::send(get(server.url("/feed.xml")));
            ADD_FAILURE() << "no error";
        } catch (const HTTPClient::TransportError& error) {
            EXPECT_EQ(error.kind(), Kind::badServerResponse);
            EXPECT_STREQ(error.what(), row.text);
        }
    }
}

// Each of the five redirect statuses leads through /middle to /final. The first hop sets X-Hop.
// Because only the final response's headers are kept, neither X-Hop nor any hop's Location shows
// up in the result.
TEST(HTTPClientTest, FollowsEachRedirectStatusAndKeepsOnlyTheFinalHeaders) {
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        TestHTTPServer server;
        server.route("GET", "/start", [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_header("Location", "/middle");
            response.set_header("X-Hop", "first");
        });
        // The target "final?x=1" has no leading slash, so it resolves against /middle to
        // /final?x=1, query included. finalURL reflects that.
        server.redirect("/middle", "final?x=1", 302);
        server.serve("/final", "done", "text/plain");
        const HTTPClient::Response response = HTTPClient::send(get(server.url("/start")));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(bodyText(response), "done");
        EXPECT_EQ(response.finalURL, server.url("/final?x=1"));
        EXPECT_FALSE(response.header("X-Hop"));
        EXPECT_FALSE(response.header("Location"));
    }
}

// The HEAD request follows the 301 and stays HEAD. The counts show no GET was sent. The length of
// 1234 comes from the headers alone, since the body is empty.
TEST(HTTPClientTest, HeadStaysHeadAcrossRedirects) {
    TestHTTPServer server;
    server.redirect("/a", "/b", 301);
    server.serve("/b", std::string(1234, 'z'), "application/zip");
    HTTPClient::Request request = get(server.url("/a"));
    request.method = HTTPClient::Method::head;
    const HTTPClient::Response response = HTTPClient::send(request);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.expectedContentLength, 1234);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(server.requestCount("HEAD", "/a"), 1u);
    EXPECT_EQ(server.requestCount("HEAD", "/b"), 1u);
    EXPECT_EQ(server.requestCount("GET", "/b"), 0u);
}

// A 300 is returned as final even though it carries a Location. A 302 without a Location is also
// returned, and /elsewhere is never requested.
TEST(HTTPClientTest, AStatus300OrARedirectWithoutLocationIsTheFinalResponse) {
    TestHTTPServer server;
    server.route("GET", "/choices", [](const httplib::Request&, httplib::Response& response) {
        response.status = 300;
        response.set_header("Location", "/elsewhere");
    });
    server.route("GET", "/nowhere",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 302; });
    EXPECT_EQ(HTTPClient::send(get(server.url("/choices"))).statusCode, 300);
    EXPECT_EQ(HTTPClient::send(get(server.url("/nowhere"))).statusCode, 302);
    EXPECT_EQ(server.requestCount("GET", "/elsewhere"), 0u);
}

// The loop also registers /r16 → /r17, but the serve call below takes over that path. So the first
// send makes 16 hops, r0 to r16. Registering the redirect again puts the handler back, making a
// seventeenth hop that exceeds the limit.
TEST(HTTPClientTest, SixteenRedirectsAreFollowedAndASeventeenthFails) {
    TestHTTPServer server;
    for (int hop = 0; hop < 17; ++hop)
        server.redirect("/r" + std::to_string(hop), "/r" + std::to_string(hop + 1));
    server.serve("/r16", "sixteen hops", "text/plain");
    EXPECT_EQ(bodyText(HTTPClient::send(get(server.url("/r0")))), "sixteen hops");

    server.redirect("/r16", "/r17");
    server.serve("/r17", "too far", "text/plain");
    EXPECT_EQ(kindOf(get(server.url("/r0"))), Kind::tooManyRedirects);
}

// Targets with file, ftp or gopher schemes end the request with redirectNotAllowed instead of
// being fetched.
TEST(HTTPClientTest, RedirectsToOtherSchemesFailWithoutBeingFollowed) {
    TestHTTPServer server;
    server.redirect("/to-file", "file:///etc/passwd");
    server.redirect("/to-ftp", "ftp://127.0.0.1/feed.xml");
    server.redirect("/to-gopher", "gopher://127.0.0.1/");
    for (const char* path : {"/to-file", "/to-ftp", "/to-gopher"}) {
        SCOPED_TRACE(path);
        try {
            HTTPClient::send(get(server.url(path)));
            ADD_FAILURE() << "redirect followed";
        } catch (const HTTPClient::TransportError& error) {
            EXPECT_EQ(error.kind(), Kind::redirectNotAllowed);
            EXPECT_STREQ(error.what(), "The server redirected to an address that is not http or https.");
        }
    }
}

// No server exists in this test. Every row must fail validation before any connection is tried,
// including a host and path with no scheme, a space, a missing host and the empty string.
TEST(HTTPClientTest, RejectsTextsThatAreNotHTTPURLsBeforeSendingAnything) {
    const struct {
        const char* name;
        const char* url;
    } rows[] = {
        {"bare host and path, no scheme guessing", "example.com/feed.xml"},
        {"bare word", "feed"},
        {"file URL", "file:///etc/hosts"},
        {"ftp", "ftp://127.0.0.1/x"},
        {"space inside", "http://127.0.0.1/a b"},
        {"no host", "http:///feed.xml"},
        {"empty", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            HTTPClient::send(get(row.url));
            ADD_FAILURE() << "sent";
        } catch (const HTTPClient::TransportError& error) {
            EXPECT_EQ(error.kind(), Kind::unsupportedURL);
            EXPECT_STREQ(error.what(), "This URL is not supported: only complete http and https addresses, "
                                       "with a host, can be requested.");
        }
    }
}

// The scheme is upper case and the path mixes a raw é with an escaped %20. finalURL shows the
// scheme lowered, é percent-encoded as its UTF-8 bytes %C3%A9, and the existing %20 kept.
TEST(HTTPClientTest, SendsAPercentEncodedURLAndAcceptsAnUpperCaseScheme) {
    TestHTTPServer server;
    server.serve("/caf%C3%A9 menu", "encoded", "text/plain");
    server.route("GET", "/café menu", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("decoded", "text/plain");
    });
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/café%20menu";
    const HTTPClient::Response response = HTTPClient::send(get(url));
    EXPECT_EQ(response.statusCode, 200);
    // httplib decodes the path, so either route proves the request reached it intact.
    EXPECT_EQ(bodyText(response), "decoded");
    EXPECT_EQ(response.finalURL, "http://127.0.0.1:" + std::to_string(server.port()) + "/caf%C3%A9%20menu");
}

// The route sends gzip only when the request's Accept-Encoding mentions it. With the default
// setting, the client asks for gzip and decodes the body back to all 10000 'a's. With
// acceptCompressed false, it receives the plain reply.
TEST(HTTPClientTest, DecodesGzipWhenAskedAndNotOtherwise) {
    TestHTTPServer server;
    const std::string text(10000, 'a');
    const std::string packed = gzipped(text);
    server.route("GET", "/z", [packed](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Accept-Encoding").find("gzip") == std::string::npos) {
            response.set_content("plain", "application/octet-stream");
            return;
        }
        response.set_header("Content-Encoding", "gzip");
        response.set_content(packed, "application/octet-stream");
    });
    EXPECT_EQ(bodyText(HTTPClient::send(get(server.url("/z")))), text);

    HTTPClient::Request plain = get(server.url("/z"));
    plain.acceptCompressed = false;
    EXPECT_EQ(bodyText(HTTPClient::send(plain)), "plain");
}

// Each path must fail with bodyTooLarge. The message names the limit through describeLimit: 1024 ×
// 1024 reads "1 MiB", while 4999 stays "4999 bytes".
TEST(HTTPClientTest, ABodyPastTheBoundFailsNamingTheLimit) {
    TestHTTPServer server;
    serveEndlessBody(server, "/endless");
    server.serve("/big", std::string(5000, 'b'), "application/octet-stream");

    for (const char* path : {"/endless", "/big"}) {
        SCOPED_TRACE(path);
        HTTPClient::Request request = get(server.url(path));
        request.maxBodyBytes = 1024 * 1024;
        // A bound of 4999 is one byte under the 5000-byte body.
        if (std::string(path) == "/big")
            request.maxBodyBytes = 4999;
        try {
            HTTPClient::send(request);
            ADD_FAILURE() << "no error";
        } catch (const HTTPClient::TransportError& error) {
            EXPECT_EQ(error.kind(), Kind::bodyTooLarge);
            const std::string expected = std::string("/big") == path
                                             ? "The response is larger than the 4999 bytes limit."
                                             : "The response is larger than the 1 MiB limit.";
            EXPECT_EQ(error.what(), expected);
        }
    }
    // A bound equal to the body size succeeds, so the limit is inclusive.
    HTTPClient::Request exact = get(server.url("/big"));
    exact.maxBodyBytes = 5000;
    EXPECT_EQ(HTTPClient::send(exact).receivedBytes, 5000u);
}

// The transfer goes through a 307 to an endless body. With stopAfterHeaders set, send returns
// success with the final hop's status, headers and URL, and receives no body bytes.
TEST(HTTPClientTest, StopAfterHeadersEndsAnEndlessBodyAsASuccess) {
    TestHTTPServer server;
    server.route("GET", "/archive", [](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_header("Content-Range", "bytes 0-0/5000");
        response.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.redirect("/moved", "/archive", 307);
    HTTPClient::Request request = get(server.url("/moved"));
    request.stopAfterHeaders = true;
    const HTTPClient::Response response = HTTPClient::send(request);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.header("Content-Range"), "bytes 0-0/5000");
    EXPECT_EQ(response.header("Content-Type"), "application/zip");
    EXPECT_EQ(response.finalURL, server.url("/archive"));
    EXPECT_EQ(response.receivedBytes, 0u);
}

// With a sink set, all 300000 bytes go to it, and body stays empty. receivedBytes still counts
// what the sink was given.
TEST(HTTPClientTest, ABodySinkReceivesTheBodyInsteadOfMemory) {
    TestHTTPServer server;
    server.serve("/file", std::string(300000, 'q'), "application/octet-stream");
    std::string collected;
    HTTPClient::Request request = get(server.url("/file"));
    request.bodySink = [&](std::span<const std::uint8_t> bytes) {
        collected.append(bytes.begin(), bytes.end());
    };
    const HTTPClient::Response response = HTTPClient::send(request);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.receivedBytes, 300000u);
    EXPECT_EQ(collected, std::string(300000, 'q'));

    // An exception thrown by the sink comes out of send as that same std::runtime_error, not as a
    // TransportError. The inner catch checks its text and rethrows it for EXPECT_THROW.
    request.bodySink = [](std::span<const std::uint8_t>) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(
        {
            try {
                HTTPClient::send(request);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "disk full");
                throw;
            }
        },
        std::runtime_error);
}

// The handler blocks on the gate's waiter, so no byte of a reply arrives. With a 1 s timeout, the
// request must fail as timedOut, well before hangLimit.
TEST(HTTPClientTest, ASilentServerTimesOutAfterTheInactivityTimeout) {
    TestHTTPServer server;
    // Silent until the client has given up.
    CastwardenTest::Gate reply;
    server.route("GET", "/slow",
                 [waiter = reply.waiter()](const httplib::Request&, httplib::Response& response) {
                     waiter.wait();
                     response.set_content("late", "text/plain");
                 });
    const auto start = std::chrono::steady_clock::now();
    try {
        HTTPClient::send(get(server.url("/slow"), 1));
        ADD_FAILURE() << "no time-out";
    } catch (const HTTPClient::TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::timedOut);
        EXPECT_STREQ(error.what(), "The request timed out.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, hangLimit);
}

TEST(HTTPClientTest, ASlowButSteadyBodyOutlivesTheTimeout) {
    TestHTTPServer server;
    server.route("GET", "/trickle", [](const httplib::Request&, httplib::Response& response) {
        // Not a text type, so httplib does not buffer the chunks in a compressor.
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t offset, httplib::DataSink& sink) {
                                                  // offset counts the bytes already written. After six
                                                  // 2-byte writes it reaches 12, and sink.done() ends
                                                  // the chunked body.
                                                  if (offset >= 12) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                                  return sink.write("ab", 2);
                                              });
    });
    // Six chunks 500 ms apart: about 3 s in all, longer than the 2 s idle limit.
    EXPECT_EQ(bodyText(HTTPClient::send(get(server.url("/trickle"), 2))), "abababababab");
}

// The server promises 100000 bytes, sends 50000, then goes silent for 15 s. With a 2 s timeout,
// the failure must come no earlier than 1.9 s, which allows a little slack, and well before the
// stall ends. This shows the idle clock runs from the last byte received.
TEST(HTTPClientTest, AStallAfterABurstTimesOutSoonAfterTheLastByte) {
    RawReplyServer server([](RawReplyServer::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, 'b'));
        connection.pause(15000);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kindOf(get(server.url("/stall"), 2)), Kind::timedOut);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
    EXPECT_LT(elapsed, hangLimit);
}

TEST(HTTPClientTest, ABytePerIntervalShorterThanTheTimeoutIsNeverCutOff) {
    RawReplyServer server([](RawReplyServer::Connection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
        for (const char* byte : {"d", "r", "i", "p"}) {
            // A failed pause or write means the client has gone, so the handler stops.
            if (!connection.pause(1300) || !connection.write(byte))
                return;
        }
    });
    // About 5 s in all at less than a byte a second, yet never 2 s without a byte.
    EXPECT_EQ(bodyText(HTTPClient::send(get(server.url("/drip"), 2))), "drip");
}

// The first provider call writes one byte. Each later call blocks on the gate. The 30 s timeout
// rules out the idle limit and the deadline, so only the stop token can end the transfer within
// hangLimit.
TEST(HTTPClientTest, AStopRequestAbortsATransferInFlight) {
    TestHTTPServer server;
    CastwardenTest::Gate flowing;
    server.route("GET", "/drip", [&flowing](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [waiter = flowing.waiter()](size_t offset, httplib::DataSink& sink) {
                // A byte, then nothing until the client has stopped.
                if (offset > 0)
                    waiter.wait();
                return sink.write("x", 1);
            });
    });
    std::stop_source source;
    std::thread stopper([&] {
        // Stopped once the body has begun and the server holds the rest.
        flowing.waitForArrivals(1);
        source.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kindOf(get(server.url("/drip"), 30), source.get_token()), Kind::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, hangLimit);
    stopper.join();

    // A token that is already stopped before send is called also yields cancelled.
    std::stop_source already;
    already.request_stop();
    EXPECT_EQ(kindOf(get(server.url("/drip")), already.get_token()), Kind::cancelled);
}

TEST(HTTPClientTest, ConnectionFailuresHaveClearTexts) {
    // The server is destroyed when this block ends, so the port it had is left with nothing
    // listening, and connecting gives cannotConnect.
    int closedPort = 0;
    {
        TestHTTPServer server;
        closedPort = server.port();
    }
    try {
        HTTPClient::send(get("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
        ADD_FAILURE() << "connected";
    } catch (const HTTPClient::TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::cannotConnect);
        EXPECT_STREQ(error.what(), "Could not connect to the server.");
    }
    try {
        // Names under .invalid are reserved and never resolve, so this reliably gives
        // cannotFindHost.
        HTTPClient::send(get("http://no-such-host.invalid/feed.xml"));
        ADD_FAILURE() << "resolved";
    } catch (const HTTPClient::TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::cannotFindHost);
        EXPECT_STREQ(error.what(), "A server with the specified hostname could not be found.");
    }
}

// Exact multiples of 1 MiB and 1 GiB get those units, while 1000 is not a multiple of 1024 and
// stays in bytes. Seconds keep their decimals and use the singular only for 1.
TEST(HTTPClientTest, DescribesLimits) {
    EXPECT_EQ(HTTPClient::describeLimit(64ull * 1024 * 1024), "64 MiB");
    EXPECT_EQ(HTTPClient::describeLimit(4ull * 1024 * 1024 * 1024), "4 GiB");
    EXPECT_EQ(HTTPClient::describeLimit(1000), "1000 bytes");
    EXPECT_EQ(HTTPClient::describeSeconds(100), "100 seconds");
    EXPECT_EQ(HTTPClient::describeSeconds(7.5), "7.5 seconds");
    EXPECT_EQ(HTTPClient::describeSeconds(1), "1 second");
    EXPECT_EQ(HTTPClient::describeSeconds(0.5), "0.5 seconds");
}

// A server that keeps sending, a header line or a body byte a second, never trips the idle time-out
// but runs into the overall deadline, which says so in its own words. Bytes that never complete a
// header line are no progress: the idle time-out ends those.
struct TrickleCase {
    // The name is used both as the test's name and in printed messages.
    const char* name;
    std::string start; // sent at once
    std::string unit;  // then this, once a second
    // kind and text are the failure the case must end with.
    Kind kind;
    std::string text;
};

// This lets gtest print a failing case by its name instead of dumping its raw strings.
void PrintTo(const TrickleCase& row, std::ostream* out) {
    *out << row.name;
}

class HTTPClientDeadlineTest : public testing::TestWithParam<TrickleCase> {};

// The idle limit is 2.5 s and the deadline 4 s. The header and body cases make progress every
// second, so only the deadline ends them. Bytes that stay inside one unfinished header line are
// not progress, so the 2.5 s idle limit ends that case first.
TEST_P(HTTPClientDeadlineTest, ATricklingReplyEndsByTheDeadlineAtTheLatest) {
    const TrickleCase& row = GetParam();
    RawReplyServer server([&row](RawReplyServer::Connection& connection) {
        if (!connection.write(row.start))
            return;
        // The loop ends when a pause or write fails, which happens once the client has closed the
        // connection.
        while (connection.pause(1000) && connection.write(row.unit)) {
        }
    });
    HTTPClient::Request request = get(server.url("/trickle"), 2.5);
    request.deadline = 4;
    const auto began = std::chrono::steady_clock::now();
    try {
        HTTPClient::send(request);
        ADD_FAILURE() << "no failure";
    } catch (const HTTPClient::TransportError& error) {
        EXPECT_EQ(error.kind(), row.kind);
        EXPECT_EQ(error.what(), row.text);
    }
    const auto elapsed = std::chrono::steady_clock::now() - began;
    // The lower bounds are the 4 s deadline and the 2.5 s idle limit, each less 100 ms of slack.
    // They show the transfer was not cut short by the other limit.
    EXPECT_GE(elapsed, std::chrono::milliseconds(row.kind == Kind::deadlineExceeded ? 3900 : 2400));
    EXPECT_LT(elapsed, hangLimit);
}

// "4 seconds" is how describeSeconds writes the 4 s deadline set in the test.
const std::string deadlineText = "The request took longer than its overall limit of 4 seconds.";

// The name generator returns each row's name. gtest requires test names to be identifiers, which
// is why the third name uses underscores.
INSTANTIATE_TEST_SUITE_P(, HTTPClientDeadlineTest,
                         testing::Values(TrickleCase{"header", "HTTP/1.1 200 OK\r\n", "X-Slow: x\r\n",
                                                     Kind::deadlineExceeded, deadlineText},
                                         TrickleCase{"body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
                                                     "x", Kind::deadlineExceeded, deadlineText},
                                         TrickleCase{"within_a_header_line", "HTTP/1.1 200 OK\r\nX-Slow: ",
                                                     "x", Kind::timedOut, "The request timed out."}),
                         [](const testing::TestParamInfo<TrickleCase>& info) {
                             return std::string(info.param.name);
                         });

// Each hop sleeps 250 ms before redirecting, so 16 hops take 4 s. Sixteen is the number of
// redirects shown above to be allowed. With a 0.6 s timeout, the default deadline is 5 × 0.6 = 3
// s, which the chain overruns. With an explicit 20 s deadline, it arrives.
TEST(HTTPClientTest, TheDeadlineCountsEveryRedirectHopAndDefaultsToFiveTimesTheTimeout) {
    TestHTTPServer server;
    // Sixteen hops of 250 ms each, every one well inside the 0.6 s idle time-out even on a busy machine:
    // 4 s in all.
    constexpr int hops = 16;
    for (int hop = 0; hop < hops; ++hop) {
        // The Location is an absolute URL, built from the server's own address.
        const std::string location = server.url("/hop" + std::to_string(hop + 1));
        server.route("GET", "/hop" + std::to_string(hop),
                     [location](const httplib::Request&, httplib::Response& response) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(250));
                         response.status = 302;
                         response.set_header("Location", location);
                     });
    }
    server.serve("/hop" + std::to_string(hops), "arrived", "text/plain");
    try {
        HTTPClient::send(get(server.url("/hop0"), 0.6));
        ADD_FAILURE() << "no deadline";
    } catch (const HTTPClient::TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::deadlineExceeded);
        EXPECT_STREQ(error.what(), "The request took longer than its overall limit of 3 seconds.");
    }
    HTTPClient::Request patient = get(server.url("/hop0"), 0.6);
    patient.deadline = 20;
    EXPECT_EQ(bodyText(HTTPClient::send(patient)), "arrived");
}
