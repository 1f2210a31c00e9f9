// Many requests through one pool against real local servers: the same outcomes as one at a time, and
// transfers, connections and threads that stay within the bound.
#include "CastwardenKit/support/TransferPool.h"

#include "support/ConcurrencyProbe.h"
#include "support/Gate.h"
#include "support/RawReplyServer.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace CastwardenKit;
using CastwardenTest::ConcurrencyGauge;
using CastwardenTest::RawReplyServer;
using CastwardenTest::TestHTTPServer;
using CastwardenTest::threadCount;

namespace {

// Builds a request with only the URL and timeout set, leaving every other field at its default.
HTTPClient::Request get(const std::string& url, double timeout = 5) {
    HTTPClient::Request request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

// What a request came to, in a form two runs can be compared by.
std::string summary(HTTPClient::Result result) {
    try {
        const HTTPClient::Response response = result.take();
        std::string text = std::to_string(response.statusCode) + " " + response.finalURL + " [" +
                           std::string(response.body.begin(), response.body.end()) + "]";
        // Date, Keep-Alive and Connection are dropped, since they can differ between two fetches
        // of the same URL.
        for (const auto& [name, value] : response.headers)
            if (name != "Date" && name != "Keep-Alive" && name != "Connection")
                text += " " + name + "=" + value;
        return text;
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

} // namespace

// Each request runs once through trySend on its own and once through a pool of four. The summaries
// must match index for index, with redirects, errors and limits included.
TEST(TransferPoolTest, EveryRequestEndsAsItWouldThroughSend) {
    TestHTTPServer server;
    server.serve("/feed.xml", "<rss/>", "application/xml");
    server.serve("/missing", "gone", "text/plain", 404);
    server.redirect("/moved", server.url("/feed.xml"), 301);
    server.redirect("/to-file", "file:///etc/passwd");
    server.route("GET", "/gzip", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(CastwardenTest::gzipped("packed"), "application/octet-stream");
    });
    server.serve("/large", std::string(5000, 'l'), "application/octet-stream");
    // The silent server holds each connection without replying, so the request given a timeout of
    // 1 fails with the timeout error that is checked as alone[6].
    RawReplyServer silent([](RawReplyServer::Connection& connection) { connection.pause(5000); });

    std::vector<HTTPClient::Request> requests{
        get(server.url("/feed.xml")), get(server.url("/missing")), get(server.url("/moved")),
        get(server.url("/to-file")),  get(server.url("/gzip")),    get("ftp://127.0.0.1/feed.xml"),
        get(silent.url("/"), 1),
    };
    HTTPClient::Request head = get(server.url("/feed.xml"));
    head.method = HTTPClient::Method::head;
    requests.push_back(head);
    HTTPClient::Request bounded = get(server.url("/large"));
    bounded.maxBodyBytes = 1000;
    requests.push_back(bounded);
    HTTPClient::Request headersOnly = get(server.url("/large"));
    headersOnly.stopAfterHeaders = true;
    requests.push_back(headersOnly);
    std::string sunk;
    HTTPClient::Request sinking = get(server.url("/feed.xml"));
    sinking.bodySink = [&sunk](std::span<const std::uint8_t> bytes) {
        sunk.append(bytes.begin(), bytes.end());
    };
    requests.push_back(sinking);

    std::vector<std::string> alone;
    for (const HTTPClient::Request& request : requests)
        alone.push_back(summary(HTTPClient::trySend(request)));
    // sunk is checked after each pass and cleared between them, so the pooled pass has to feed the
    // sink again.
    EXPECT_EQ(sunk, "<rss/>");
    sunk.clear();

    // Results are stored by index because pooled transfers can finish in any order, and the pool
    // is destroyed within this scope before the comparison.
    std::vector<std::string> pooled(requests.size());
    {
        TransferPool pool(4);
        for (std::size_t index = 0; index < requests.size(); ++index)
            pool.send(requests[index], {}, [&pooled, index](HTTPClient::Result result) {
                pooled[index] = summary(std::move(result));
            });
        // The comparison below relies on wait() returning only after every callback has run.
        pool.wait();
    }
    EXPECT_EQ(pooled, alone);
    EXPECT_EQ(sunk, "<rss/>");
    EXPECT_EQ(alone[6], "error: The request timed out.");
}

TEST(TransferPoolTest, TransfersConnectionsAndThreadsStayWithinTheBound) {
    constexpr std::size_t bound = 8;
    constexpr std::size_t count = 240;
    // The first requests are held until the bound is in flight at once, so the peak is reached
    // whatever the machine's pace, and a pool that sent more would show it.
    CastwardenTest::Gate full;
    TestHTTPServer server(64);
    ConcurrencyGauge gauge;
    // Every handler blocks on the gate until the eighth concurrent request arrives and opens it,
    // so eight requests must be in flight together before any of them finishes.
    server.route("GET", "/held", [&](const httplib::Request& request, httplib::Response& response) {
        if (gauge.enter() == static_cast<int>(bound))
            full.open();
        full.waiter().wait();
        gauge.leave();
        response.set_content(request.get_param_value("n"), "text/plain");
    });
    server.serve("/ready", "", "text/plain");
    HTTPClient::send(get(server.url("/ready"))); // the server's own threads are all up now
    // This count is taken after the warm-up, so the difference later counts only threads the pool
    // added.
    const int threadsBefore = threadCount();
    int peakThreads = 0;
    std::mutex mutex;
    std::vector<std::string> bodies(count);
    {
        TransferPool pool(bound);
        for (std::size_t index = 0; index < count; ++index)
            pool.send(get(server.url("/held?n=" + std::to_string(index))), {},
                      [&, index](HTTPClient::Result result) {
                          const HTTPClient::Response response = result.take();
                          std::lock_guard lock(mutex);
                          bodies[index] = std::string(response.body.begin(), response.body.end());
                          // The thread count is sampled in every callback, under the same mutex
                          // that guards bodies.
                          peakThreads = std::max(peakThreads, threadCount());
                      });
        pool.wait();
        // The pool may add no more threads than it reports through threadCount().
        EXPECT_LE(peakThreads - threadsBefore, static_cast<int>(pool.threadCount()));
    }
    EXPECT_EQ(gauge.peak(), static_cast<int>(bound));
    // Each body must echo its own n, which shows that no response reached another request's
    // callback.
    for (std::size_t index = 0; index < count; ++index)
        EXPECT_EQ(bodies[index], std::to_string(index));
}

// Forty requests, each allowed 30, go to a server that stalls for up to 20 seconds. Finishing in
// under 3 seconds with all forty reporting cancellation shows that the stop, not a timeout, ended
// both the running and the queued transfers.
TEST(TransferPoolTest, AStopRequestEndsQueuedAndRunningTransfers) {
    // Each connection stalls until the test is done with it.
    CastwardenTest::Gate held;
    RawReplyServer stalling(
        [waiter = held.waiter()](RawReplyServer::Connection&) { waiter.wait(std::chrono::seconds(20)); });
    std::stop_source source;
    std::atomic<int> cancelled = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        TransferPool pool(4);
        for (int index = 0; index < 40; ++index)
            pool.send(get(stalling.url("/"), 30), source.get_token(), [&](HTTPClient::Result result) {
                if (summary(std::move(result)) == "error: The request was cancelled.")
                    ++cancelled;
            });
        // Stopped with four transfers running and the rest queued behind them.
        EXPECT_TRUE(held.waitForArrivals(4));
        source.request_stop();
        pool.wait();
    }
    // The gate opens only after the pool is gone, which releases the server's stalled connections.
    held.open();
    EXPECT_EQ(cancelled, 40);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Slots bound the items in flight separately from the pool's four transfers. A slot copied into a
// posted task stays taken until that task is done.
TEST(TransferPoolTest, ForEachKeepsSlotsWithinTheBoundAndRethrowsAFailure) {
    TransferPool pool(4);
    std::atomic<int> alive = 0;
    std::atomic<int> peak = 0;
    std::atomic<int> finished = 0;
    // Each item hands its slot on to a worker task, and the first tasks hold theirs until all five
    // slots are taken: the next item has to wait for one.
    CastwardenTest::Gate full;
    pool.forEach(60, 5, [&](std::size_t, TransferPool::Slot slot) {
        const int now = ++alive;
        peak = std::max(peak.load(), now);
        if (now == 5)
            full.open();
        pool.post([&, slot, waiter = full.waiter()] {
            waiter.wait();
            --alive;
            ++finished;
        });
    });
    // Because finished is already 60 when forEach returns, forEach must also wait for the tasks
    // that hold its slots.
    EXPECT_EQ(finished, 60);
    EXPECT_EQ(peak, 5);

    // The task for item 3 throws, and forEach rethrows that failure to its caller.
    EXPECT_THROW(pool.forEach(10, 2,
                              [&](std::size_t index, TransferPool::Slot slot) {
                                  pool.post([index, slot] {
                                      if (index == 3)
                                          throw std::runtime_error("task failed");
                                  });
                              }),
                 std::runtime_error);
    // The pool is usable again afterwards.
    std::atomic<int> again = 0;
    // Here each slot is dropped as soon as its item returns.
    pool.forEach(3, 3, [&](std::size_t, TransferPool::Slot) { ++again; });
    EXPECT_EQ(again, 3);
}
