// Fetching feeds from local paths, file URLs and a real local HTTP server.
#include "CastwardenKit/FeedFetcher.h"

#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/support/HTTPClient.h"
#include "support/ConcurrencyProbe.h"
#include "support/Gate.h"
#include "support/RawReplyServer.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace CastwardenKit;
using CastwardenTest::TestHTTPServer;
namespace fs = std::filesystem;

namespace {

using CastwardenTest::gzipped;

// What a transfer ends with says which limit ended it; the clock only catches a hang, so its bound is
// far past any expected time.
constexpr auto hangLimit = std::chrono::seconds(10);

using CastwardenTest::TemporaryFolder;

// One channel titled Example holding a single item, so a good parse shows as channelTitle
// "Example" with one item; tests that need feeds told apart rewrite that title.
const std::string appcast = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel><title>Example</title>
    <item><title>Version 2.0</title><sparkle:version>200</sparkle:version>
      <enclosure url="https://example.com/app-2.0.zip" length="5000" type="application/octet-stream"/></item>
  </channel>
</rss>
)";

// Points HOME at a folder for the life of the object.
class ScopedHome {
public:
    // The old value is saved only when HOME was set, so the destructor can tell a value to restore
    // from a variable to remove again; the third argument to setenv overwrites any value already
    // there.
    explicit ScopedHome(const fs::path& home) {
        if (const char* previous = std::getenv("HOME"))
            m_previous = previous;
        ::setenv("HOME", home.c_str(), 1);
    }
    // Runs when the owning scope ends, after the fetches that read HOME, so a tilde typed later
    // expands against the previous home again.
    ~ScopedHome() {
        if (m_previous)
            ::setenv("HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    // Empty when HOME was unset on entry, which makes the destructor unset it rather than set it.
    std::optional<std::string> m_previous;
};

// Runs one fetch that should throw, and returns the FeedFetchError so callers can check its kind,
// text and message. Any other exception type goes on to gtest and fails the test. The defaults
// suit most callers: five seconds and a token that is never stopped.
FeedFetchError fetchError(const std::string& address, double timeout = 5, std::stop_token stop = {}) {
    try {
        FeedFetcher::fetch(address, timeout, stop);
    } catch (const FeedFetchError& error) {
        return error;
    }
    // ADD_FAILURE is non-fatal, so the function must still return; the empty networkError it
    // returns then fails the caller's own comparisons as well.
    ADD_FAILURE() << "no FeedFetchError for " << address;
    return FeedFetchError::networkError("");
}

} // namespace

// The route sleeps 120 ms before it replies, so the measured response time has a known floor. The
// address is typed with blanks and a newline around it, which must be trimmed both for the request
// and for sourceURL.
TEST(FeedFetcherTest, DownloadsAndParsesWithTheFeedHeaders) {
    TestHTTPServer server;
    server.route("GET", "/appcast.xml", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        response.set_content(appcast, "application/xml");
    });
    const std::string typed = "  " + server.url("/appcast.xml") + " \n";
    const SparkleFeed feed = FeedFetcher::fetch(typed, 5);
    EXPECT_EQ(feed.channelTitle, "Example");
    ASSERT_EQ(feed.items.size(), 1u);
    EXPECT_EQ(feed.httpStatusCode, 200);
    EXPECT_EQ(feed.sourceURL, server.url("/appcast.xml"));
    ASSERT_TRUE(feed.responseTimeMs);
    // The lower bound is the server's own delay. The upper bound of 3 s is loose so a slow machine
    // passes, but a time kept in the wrong unit still fails: microseconds would give 120000, and
    // whole seconds would give 0.
    EXPECT_GE(*feed.responseTimeMs, 120);
    EXPECT_LT(*feed.responseTimeMs, 3000);

    // Exactly one request reaches the server, so the fetcher sends no probe and no retry before
    // the real request.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.find("User-Agent")->second,
              "Castwarden/1.0 (macOS Sparkle Feed Inspector)");
    EXPECT_EQ(requests[0].headers.find("Accept")->second,
              "application/rss+xml, application/xml, text/xml;q=0.9, */*;q=0.8");
}

// Two chains: a 301 leading to a good feed, and a 302 leading to a page that answers 500.
TEST(FeedFetcherTest, FollowsRedirectsButNamesTheAddressAsTyped) {
    TestHTTPServer server;
    server.redirect("/old.xml", "/new.xml", 301);
    server.serve("/new.xml", appcast);
    server.redirect("/moved-broken.xml", "/broken.xml", 302);
    server.serve("/broken.xml", "Internal error", "text/plain", 500);

    // The scheme is in capitals and nothing surrounds the address, so equality with sourceURL
    // shows it is kept as typed. It is neither normalised nor replaced by the redirect target.
    const std::string typed = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/old.xml";
    const SparkleFeed feed = FeedFetcher::fetch(typed, 5);
    EXPECT_EQ(feed.sourceURL, typed);
    EXPECT_EQ(feed.items.size(), 1u);

    // The leading blank is trimmed, and the message names the address before the redirect, not
    // /broken.xml where the 500 came from. The status reported is the final one, 500, not the 302.
    const FeedFetchError error = fetchError(" " + server.url("/moved-broken.xml"));
    EXPECT_EQ(error.kind(), FeedFetchError::Kind::httpError);
    EXPECT_EQ(error.statusCode(), 500);
    EXPECT_EQ(std::string(error.what()), "HTTP 500 while fetching " + server.url("/moved-broken.xml"));
}

// Only 2xx counts as success. A 404 and a bare 304 are errors that carry their codes, while a 203
// parses normally and its code is kept on the feed.
TEST(FeedFetcherTest, StatusesOutside2xxAreHTTPErrors) {
    TestHTTPServer server;
    server.serve("/missing.xml", "nope", "text/plain", 404);
    // A 304 with no body and no Location header; it must come back as an HTTP error with that
    // code, not be taken for a redirect or an empty feed.
    server.route("GET", "/unfollowed.xml",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 304; });
    server.serve("/accepted.xml", appcast, "application/xml", 203);
    EXPECT_EQ(std::string(fetchError(server.url("/missing.xml")).what()),
              "HTTP 404 while fetching " + server.url("/missing.xml"));
    EXPECT_EQ(fetchError(server.url("/unfollowed.xml")).statusCode(), 304);
    EXPECT_EQ(FeedFetcher::fetch(server.url("/accepted.xml"), 5).httpStatusCode, 203);
}

// The body never ends, arriving in 64 KiB chunks without limit, so the fetcher must decide on the
// status alone. Reading up to the size bound would give a tooLarge error instead, and reading
// without a bound would run into hangLimit.
TEST(FeedFetcherTest, AnEndlessErrorPageIsReportedAtItsStatus) {
    TestHTTPServer server;
    server.route("GET", "/gone.xml", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'e');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::string(fetchError(server.url("/gone.xml")).what()),
              "HTTP 404 while fetching " + server.url("/gone.xml"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, hangLimit);
}

// RawReplyServer sends exactly these bytes: a feed with no status line and no headers. It must not
// be parsed as a feed; it is reported as a network error with a fixed message.
TEST(FeedFetcherTest, AReplyWithoutAStatusLineIsBlamedOnTheServer) {
    CastwardenTest::RawReplyServer server([](CastwardenTest::RawReplyServer::Connection& connection) {
        connection.write("<rss><channel><title>No headers</title></channel></rss>");
    });
    const FeedFetchError error = fetchError(server.url("/feed.xml"));
    EXPECT_EQ(error.kind(), FeedFetchError::Kind::networkError);
    EXPECT_EQ(std::string(error.what()), "The server's reply could not be understood.");
}

// A 200 text/html reply is handed to the parser, which throws AppcastParserError; neither the
// content type nor the parse failure is turned into a FeedFetchError.
TEST(FeedFetcherTest, AnHTMLPageIsAParserErrorNotAnHTTPError) {
    TestHTTPServer server;
    server.serve("/login", "<html><body><p>Please sign in<br></p></body></html>", "text/html");
    EXPECT_THROW(FeedFetcher::fetch(server.url("/login"), 5), AppcastParserError);
}

// The reply is gzip under an octet-stream type, so decoding must follow Content-Encoding and
// ignore the type.
TEST(FeedFetcherTest, DecodesACompressedFeed) {
    TestHTTPServer server;
    const std::string packed = gzipped(appcast);
    server.route("GET", "/z.xml", [packed](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(packed, "application/octet-stream");
    });
    const SparkleFeed feed = FeedFetcher::fetch(server.url("/z.xml"), 5);
    EXPECT_EQ(feed.channelTitle, "Example");
    // byteCount counts the decoded document, the length of appcast, not the shorter packed body.
    EXPECT_EQ(feed.byteCount, static_cast<std::int64_t>(appcast.size()));
}

// Each row gives what is typed and the address the error should name. Blanks around it are trimmed
// and nothing else changes: ftp, feed and mailto are refused rather than fetched, a host without a
// scheme is not taken for http, and a space inside is not percent-encoded.
TEST(FeedFetcherTest, AddressesThatAreNotFeedURLs) {
    const struct {
        const char* name;
        const char* typed;
        const char* address;
    } rows[] = {
        {"empty", "", ""},
        {"white space only", " \t\n", ""},
        {"bare word", "appcast", "appcast"},
        {"host without scheme is never guessed", "example.com/feed.xml", "example.com/feed.xml"},
        {"ftp", " ftp://example.com/feed.xml ", "ftp://example.com/feed.xml"},
        {"feed scheme", "feed://example.com/appcast.xml", "feed://example.com/appcast.xml"},
        {"mailto", "mailto:dev@example.com", "mailto:dev@example.com"},
        {"space inside", "https://example.com/my feed.xml", "https://example.com/my feed.xml"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A bare word, or a host and path with no scheme, is not read as a relative local path
        // either: it fails as invalidURL, not as an unreadable file.
        const FeedFetchError error = fetchError(row.typed);
        EXPECT_EQ(error.kind(), FeedFetchError::Kind::invalidURL);
        // text() holds the trimmed address alone, and what() puts the prefix in front of it; empty
        // and all-blank input both give empty text.
        EXPECT_EQ(error.text(), row.address);
        EXPECT_EQ(std::string(error.what()), std::string("Invalid feed URL: ") + row.address);
    }
}

// The file name has a space, so its file URL form must percent-encode it as %20. A local read
// still reports status 200 and a response time, as an HTTP fetch would.
TEST(FeedFetcherTest, ReadsLocalPathsFileURLsAndTheHomeFolder) {
    TemporaryFolder folder;
    const fs::path file = folder.file("my appcast.xml", appcast);
    const std::string expectedSource = "file://" + folder.path().string() + "/my%20appcast.xml";

    const SparkleFeed byPath = FeedFetcher::fetch(" " + file.string() + "\n", 5);
    EXPECT_EQ(byPath.httpStatusCode, 200);
    EXPECT_EQ(byPath.sourceURL, expectedSource);
    EXPECT_TRUE(byPath.responseTimeMs);

    // The encoded URL is decoded back to the same file, and its sourceURL is returned unchanged.
    const SparkleFeed byURL = FeedFetcher::fetch(expectedSource, 5);
    EXPECT_EQ(byURL.rawXML, byPath.rawXML);
    EXPECT_EQ(byURL.sourceURL, expectedSource);
    EXPECT_EQ(byURL.httpStatusCode, 200);

    // The file scheme is matched without regard to case, just as HTTP was.
    const SparkleFeed byUpperScheme =
        FeedFetcher::fetch("FILE://" + folder.path().string() + "/my%20appcast.xml", 5);
    EXPECT_EQ(byUpperScheme.rawXML, byPath.rawXML);

    // HOME points at the temporary folder until the test ends, so ~/ expands to it; the blank in
    // the name is typed here without encoding.
    const ScopedHome home(folder.path());
    const SparkleFeed byTilde = FeedFetcher::fetch("~/my appcast.xml", 5);
    EXPECT_EQ(byTilde.sourceURL, expectedSource);
    EXPECT_EQ(byTilde.rawXML, byPath.rawXML);
}

namespace {

// A draft of more than a megabyte whose every title names `version`.
std::string largeDraft(const std::string& version) {
    // Items are appended until the text reaches 3 << 19 bytes, which is 1,572,864. The drafts for
    // 1.0, 2.0 and 3.0 therefore come out the same size and differ only in their version text. The
    // closing tags are added after the loop.
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                       "<channel><title>Draft</title>\n";
    while (text.size() < (std::size_t(3) << 19))
        text += "<item><title>Version " + version + "</title><sparkle:version>" + version +
                "</sparkle:version></item>\n";
    return text + "</channel></rss>\n";
}

} // namespace

// A release copied out of a feed shares that feed's buffer, so the next fetch must not reuse it. A
// buffer that nothing holds any more is reused.
TEST(FeedFetcherTest, AReloadReadsIntoTheBufferOfAFeedNothingReadsAnyMore) {
    TemporaryFolder folder;
    const fs::path file = folder.file("draft.xml", largeDraft("1.0"));
    std::optional<SparkleFeed> first = FeedFetcher::fetch(file.string(), 5);
    // A release kept past its feed keeps the feed's document: a reload must not write over it.
    std::optional<SparkleRelease> kept = first->items.back();
    // A copy of the item text taken now, to compare the view against after the reload.
    const std::string keptItem = kept->rawItemXML->str();
    // Once the feed is dropped, kept is the only holder of the first document.
    first.reset();

    folder.file("draft.xml", largeDraft("2.0"));
    std::optional<SparkleFeed> second = FeedFetcher::fetch(file.string(), 5);
    ASSERT_TRUE(kept->rawItemXML);
    // The view still shows the 1.0 item, so the second fetch wrote into some other buffer.
    EXPECT_EQ(kept->rawItemXML->view(), keptItem);
    EXPECT_NE(keptItem.find("Version 1.0"), std::string::npos);
    EXPECT_EQ(second->items.back().title, "Version 2.0");
    kept.reset();

    // Released, the second document's buffer is the one the next reload fills.
    const char* secondBytes = second->rawXML.data();
    // With kept and second both gone, nothing refers to the second buffer any more.
    second.reset();
    folder.file("draft.xml", largeDraft("3.0"));
    const SparkleFeed third = FeedFetcher::fetch(file.string(), 5);
    // This compares addresses, not contents; secondBytes is never read after its feed was
    // released.
    EXPECT_EQ(third.rawXML.data(), secondBytes);
    EXPECT_EQ(third.items.back().title, "Version 3.0");
    // The reused buffer holds exactly the new text, with nothing left over from the 2.0 draft.
    EXPECT_EQ(third.rawXML, largeDraft("3.0"));
}

// Every local read failure is a networkError whose message names the path and a reason. For a file
// URL the path is the one named after the scheme, not the whole URL.
TEST(FeedFetcherTest, LocalFilesThatCannotBeReadAreNetworkErrors) {
    TemporaryFolder folder;
    const std::string missing = (folder.path() / "missing.xml").string();
    const std::string fifo = (folder.path() / "pipe.xml").string();
    // A named pipe opened for reading waits for a writer, and /dev/zero never ends, so both must
    // be refused by their type before any read; the message for both is "Not a regular file".
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        const char* name;
        std::string address;
        std::string path;
        std::string reason;
    } rows[] = {
        {"missing path", missing, missing, "No such file or directory"},
        {"missing file URL", "file://" + missing, missing, "No such file or directory"},
        {"a folder", folder.path().string(), folder.path().string(), "Is a directory"},
        {"a FIFO fails at once", fifo, fifo, "Not a regular file"},
        {"a device", "/dev/zero", "/dev/zero", "Not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FeedFetchError error = fetchError(row.address);
        EXPECT_EQ(error.kind(), FeedFetchError::Kind::networkError);
        EXPECT_EQ(std::string(error.what()), "Could not read local file '" + row.path + "': " + row.reason);
    }
}

// Only an empty host or localhost, matched without regard to case and after percent-decoding,
// reads the local file. Any other host is refused by name, loopback addresses included, and an
// IPv6 host is named without its brackets.
TEST(FeedFetcherTest, AFileURLNamingAnotherHostIsRefused) {
    TemporaryFolder folder;
    const std::string path = folder.file("appcast.xml", appcast).string();
    const struct {
        const char* name;
        std::string address;
        std::optional<std::string> refusedHost; // none when the local file is read
    } rows[] = {
        {"no host", "file://" + path, std::nullopt},
        {"localhost", "file://localhost" + path, std::nullopt},
        {"localhost in capitals", "FILE://LocalHost" + path, std::nullopt},
        {"localhost percent-encoded", "file://%6Cocalhost" + path, std::nullopt},
        {"a loopback address", "file://127.0.0.2" + path, "127.0.0.2"},
        {"another machine", "file://files.example" + path, "files.example"},
        {"localhost as a prefix", "file://localhost.example" + path, "localhost.example"},
        {"an IPv6 address", "file://[::1]" + path, "::1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Accepted rows must actually read and parse the file, not merely pass the host check.
        if (!row.refusedHost) {
            EXPECT_EQ(FeedFetcher::fetch(row.address, 5).channelTitle, "Example");
            continue;
        }
        const FeedFetchError error = fetchError(row.address);
        EXPECT_EQ(error.kind(), FeedFetchError::Kind::networkError);
        EXPECT_EQ(std::string(error.what()),
                  "File URLs naming another host are not supported: " + *row.refusedHost);
    }
}

// The bound is the same however the feed is reached, and the error says whose bound it is. (The tests
// have no TLS server, so https is not among the rows.)
TEST(FeedFetcherTest, AFeedPastTheBoundFailsNamingThisProgramsLimit) {
    TemporaryFolder folder;
    // Two empty files are resized to one byte past maximumFeedBytes and to exactly
    // maximumFeedBytes; both read back as zero bytes.
    const fs::path huge = folder.path() / "huge.xml";
    std::ofstream(huge).close();
    fs::resize_file(huge, FeedFetcher::maximumFeedBytes + 1); // sparse: nothing is written
    const fs::path atTheBound = folder.path() / "bound.xml";
    std::ofstream(atTheBound).close();
    fs::resize_file(atTheBound, FeedFetcher::maximumFeedBytes);

    TestHTTPServer server;
    // Past the bound only as it streams in, with no length announced.
    server.route("GET", "/endless.xml", [](const httplib::Request&, httplib::Response& response) {
        // Chunked, so the size is known only by counting what arrives, 256 KiB at a time.
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t, httplib::DataSink& sink) {
                                                  static const std::string chunk(256 * 1024, ' ');
                                                  return sink.write(chunk.data(), chunk.size());
                                              });
    });
    // Announced past the bound, refused before the body.
    server.route("GET", "/announced.xml", [](const httplib::Request&, httplib::Response& response) {
        // The declared length is maximumFeedBytes + 1. Each call writes at most the remaining
        // length, capped at one 256 KiB chunk.
        response.set_content_provider(FeedFetcher::maximumFeedBytes + 1, "application/xml",
                                      [](size_t, size_t length, httplib::DataSink& sink) {
                                          static const std::string chunk(256 * 1024, ' ');
                                          return sink.write(chunk.data(), std::min(length, chunk.size()));
                                      });
    });

    const struct {
        const char* name;
        std::string address;
    } rows[] = {
        {"local path", huge.string()},
        {"file URL", "file://" + huge.string()},
        {"http, streamed", server.url("/endless.xml")},
        {"http, announced", server.url("/announced.xml")},
    };
    std::vector<std::string> addresses;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        addresses.push_back(row.address);
        // A ten-second timeout leaves the streamed row room to pass 64 MiB, so the kind checked
        // below, not the clock, shows which limit ended the transfer.
        const FeedFetchError error = fetchError(row.address, 10);
        EXPECT_EQ(error.kind(), FeedFetchError::Kind::tooLarge);
        // limitBytes is the program's own bound, and the message states it as 64 MiB with the
        // address as typed.
        EXPECT_EQ(error.limitBytes(), FeedFetcher::maximumFeedBytes);
        EXPECT_EQ(std::string(error.what()),
                  "The document is larger than the 64 MiB limit this program sets for one feed: " +
                      row.address);
    }
    // Through the pool, as the window fetches, the outcome says the same.
    std::vector<std::string> described(addresses.size());
    // Each outcome comes back with its index, so described lines up with addresses whatever order
    // results arrive in; the empty braces fill the third argument.
    FeedFetcher::fetchAll(addresses, 10, {}, [&](std::size_t index, FetchOutcome outcome) {
        described[index] = outcome.errorDescription;
    });
    for (std::size_t index = 0; index < addresses.size(); ++index)
        EXPECT_EQ(described[index],
                  "The document is larger than the 64 MiB limit this program sets for one feed: " +
                      addresses[index]);

    // A file of exactly the bound is read: it fails only as a document.
    EXPECT_THROW(FeedFetcher::fetch(atTheBound.string(), 5), AppcastParserError);
}

// Three transport failures, each with a fixed message: a refused connection, a server that does
// not answer within the timeout, and a stop requested through the token.
TEST(FeedFetcherTest, TransportFailuresCarryTheClientText) {
    // The server exists only to obtain a free port and is destroyed at the end of the block, so
    // nothing listens there when the fetch connects.
    int closedPort = 0;
    {
        TestHTTPServer server;
        closedPort = server.port();
    }
    const FeedFetchError refused = fetchError("http://127.0.0.1:" + std::to_string(closedPort) + "/feed.xml");
    EXPECT_EQ(refused.kind(), FeedFetchError::Kind::networkError);
    EXPECT_EQ(std::string(refused.what()), "Could not connect to the server.");

    TestHTTPServer server;
    // Silent until the test ends: only a time-out or a stop ends these fetches.
    CastwardenTest::Gate reply;
    // The handler blocks on the gate before it sets any content, so no reply is sent while the
    // gate stays shut.
    server.route("GET", "/slow.xml",
                 [waiter = reply.waiter()](const httplib::Request&, httplib::Response& response) {
                     waiter.wait();
                     response.set_content(appcast, "application/xml");
                 });
    // The one-second timeout ends the first request while its handler is still blocked on the
    // server. That is why the stopper waits for a second arrival.
    EXPECT_EQ(std::string(fetchError(server.url("/slow.xml"), 1).what()), "The request timed out.");

    std::stop_source source;
    std::thread stopper([&] {
        // Stopped once the server holds the second request.
        reply.waitForArrivals(2);
        source.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // The timeout here is 30 seconds, past hangLimit, so an end within hangLimit can only come
    // from the stop.
    EXPECT_EQ(std::string(fetchError(server.url("/slow.xml"), 30, source.get_token()).what()),
              "The request was cancelled.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, hangLimit);
    stopper.join();
}

// Fifty threads call fetch at once against one server; state shared between calls would show as a
// wrong item count or an exception.
TEST(FeedFetcherTest, ManyFetchesRunAtOnce) {
    TestHTTPServer server(64);
    server.serve("/appcast.xml", appcast);
    constexpr int count = 50;
    std::atomic<int> parsed = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            // An exception leaving a std::thread function calls std::terminate, so it is caught
            // here and recorded as a test failure instead.
            try {
                if (FeedFetcher::fetch(server.url("/appcast.xml"), 10).items.size() == 1)
                    ++parsed;
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(parsed, count);
}

// 400 feeds with a bound of 16. The test checks that every address is reported exactly once, that
// 16 transfers run at once and never more, and that fetchAll adds only a few threads however many
// addresses there are.
TEST(FeedFetcherTest, FetchAllBoundsTransfersAndThreadsAndReportsEveryAddress) {
    constexpr std::size_t feeds = 400;
    constexpr std::size_t bound = 16;
    // The first downloads are held until the bound is in flight at once: nothing waits to be parsed
    // yet, so every place is a transfer, and a fetch that sent more would show it.
    CastwardenTest::Gate full;
    TestHTTPServer server(64);
    CastwardenTest::ConcurrencyGauge gauge;
    // The gauge counts handlers inside at once, and the one that makes 16 opens the gate. Every
    // handler waits on that gate first, so the first downloads finish only if fetchAll really runs
    // 16 at once; otherwise they sit until their 10 s timeout.
    server.route("GET", "/feed.xml", [&](const httplib::Request& request, httplib::Response& response) {
        if (gauge.enter() == static_cast<int>(bound))
            full.open();
        full.waiter().wait();
        gauge.leave();
        std::string titled = appcast;
        // Replaces the 7 characters of Example with Feed and the n parameter, so each outcome can
        // be matched to the address that produced it.
        titled.replace(titled.find("Example"), 7, "Feed " + request.get_param_value("n"));
        response.set_content(titled, "application/xml");
    });
    server.serve("/missing.xml", "gone", "text/plain", 404);
    const TemporaryFolder folder;
    const fs::path local = folder.file("local.xml", appcast);

    std::vector<std::string> addresses;
    for (std::size_t index = 0; index < feeds; ++index)
        addresses.push_back(server.url("/feed.xml?n=" + std::to_string(index)));
    // Addresses that end without a download, or with an error, each in its own way.
    const std::vector<std::string> others{local.string(), "file://" + (folder.path() / "none.xml").string(),
                                          "ftp://example.com/feed.xml", "  ", server.url("/missing.xml")};
    // Index 400 is a readable local file. Indexes 401 to 404 are a missing file URL, an ftp
    // address, a blank address and a 404, all failures.
    addresses.insert(addresses.end(), others.begin(), others.end());

    HTTPClient::Request warmUp;
    warmUp.url = server.url("/missing.xml");
    HTTPClient::send(warmUp); // the server's own threads are all up now
    // Taken before fetchAll, so peakThreads minus this count is what fetchAll added.
    const int threadsBefore = CastwardenTest::threadCount();
    std::mutex mutex;
    int peakThreads = 0;
    std::vector<int> calls(addresses.size());
    std::vector<FetchOutcome> outcomes(addresses.size());
    // The callback may run on several worker threads, so all its writes happen under the mutex;
    // peakThreads samples the process thread count on each call.
    FeedFetcher::fetchAll(
        addresses, 10, {},
        [&](std::size_t index, FetchOutcome outcome) {
            std::lock_guard lock(mutex);
            ++calls[index];
            outcomes[index] = std::move(outcome);
            peakThreads = std::max(peakThreads, CastwardenTest::threadCount());
        },
        bound);

    // Every index was reported exactly once: none was skipped and none was reported twice.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), static_cast<long>(addresses.size()));
    // Equal, not at most: the gate forces the peak up to 16, and the gauge shows it never went
    // above that.
    EXPECT_EQ(gauge.peak(), static_cast<int>(bound));
    // A transfer thread and a few workers, whatever the number of addresses.
    EXPECT_LE(peakThreads - threadsBefore, 5);
    for (std::size_t index = 0; index < feeds; ++index) {
        ASSERT_TRUE(outcomes[index].feed) << outcomes[index].errorDescription;
        EXPECT_EQ(outcomes[index].feed->channelTitle, "Feed " + std::to_string(index));
        EXPECT_EQ(outcomes[index].feed->sourceURL, addresses[index]);
    }
    // Index 400 is the local file, read without an HTTP transfer.
    ASSERT_TRUE(outcomes[feeds].feed);
    EXPECT_EQ(outcomes[feeds].feed->items.size(), 1u);
    for (std::size_t index = feeds + 1; index < addresses.size(); ++index) {
        EXPECT_FALSE(outcomes[index].feed);
        // The pool's error text for each failing address matches what a single fetch throws for
        // that address.
        EXPECT_EQ(outcomes[index].errorDescription, std::string(fetchError(addresses[index]).what()));
    }
}

// The server announces 100000 bytes but, after the first five, sends one blank every 400 ms. No
// single read then waits the one-second timeout, and the body would take about 40000 seconds, so
// only the overall limit, five times the timeout, can end the transfer.
TEST(FeedFetcherTest, AFeedThatTricklesInEndsAtFiveTimesItsTimeout) {
    using CastwardenTest::RawReplyServer;
    RawReplyServer server([](RawReplyServer::Connection& connection) {
        // write, and pause in the loop below, return false once the connection is closed, which
        // ends the handler after the fetcher gives up.
        if (!connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<rss>"))
            return;
        while (connection.pause(400) && connection.write(" ")) {
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const FeedFetchError error = fetchError(server.url("/appcast.xml"), 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.kind(), FeedFetchError::Kind::networkError);
    EXPECT_EQ(std::string(error.what()), "The request took longer than its overall limit of 5 seconds.");
    // At least 4.9 s, a little slack below the 5 s limit; the second bound shows the transfer did
    // not run on past it.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4900));
    EXPECT_LT(elapsed, hangLimit);
}
