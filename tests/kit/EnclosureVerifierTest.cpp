// Link checks against a real local server, and Ed25519 archive verification.
#include "CastwardenKit/EnclosureVerifier.h"

#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/support/Base64.h"
#include "support/Gate.h"
#include "support/RawReplyServer.h"
#include "support/SigningKey.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace CastwardenKit;
using CastwardenTest::TestHTTPServer;
namespace fs = std::filesystem;

namespace {

using CastwardenTest::SigningKey;
using CastwardenTest::TemporaryFolder;

// Exact detail texts compared in full. digestText is the verdict for a signature over the
// archive's SHA-512 digest, and rawText is the verdict for one over the raw bytes.
const std::string digestText =
    "Verified! Cryptographic Ed25519 signature matches SUPublicEDKey (Sparkle 2 SHA-512 digest).";
const std::string rawText = "Verified! Ed25519 signature matches raw archive bytes.";
// Given when the signature and key both parse but the signature matches neither form of the bytes.
const std::string mismatchText =
    "Signature MISMATCH! The archive bytes do not match sparkle:edSignature for this SUPublicEDKey.";
// The signature is judged before the key. A row with both malformed therefore gets this text.
const std::string badSignatureText = "sparkle:edSignature is not a valid 64-byte Base64 Ed25519 signature.";
const std::string badKeyText = "SUPublicEDKey is not a valid 32-byte Base64 Ed25519 public key.";

// Parses pairs of hex digits. An odd trailing digit is dropped by the i + 1 bound, and a pair
// starting with a non-hex character makes std::stoi throw.
std::vector<std::uint8_t> hexBytes(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Turns the hex test vectors into the Base64 text that verifyEdDSASignature takes for signatures
// and keys.
std::string base64OfHex(std::string_view hex) {
    return Base64::encode(hexBytes(hex));
}

// Bytes of the text without any terminator, so "archive" gives 7 bytes.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Registers a fixed reply for one method and path. The lambda captures headers and body by copy,
// so the route outlives the caller's arguments. An empty body sets no content, so a reply carries
// only the status and headers.
void answer(TestHTTPServer& server, const std::string& method, const std::string& path, int status,
            httplib::Headers headers = {}, std::string body = {}) {
    server.route(method, path, [=](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        for (const auto& [name, value] : headers)
            response.set_header(name.c_str(), value);
        if (!body.empty())
            response.set_content(body, "application/octet-stream");
    });
}

// Builds a release with a fixed id and title. With no enclosureURL the release gets no enclosure
// at all, and any length given is dropped with it.
SparkleRelease releaseWith(std::optional<std::string> enclosureURL, std::optional<std::int64_t> length,
                           std::optional<std::string> notesLink) {
    SparkleRelease release;
    release.id = "1";
    release.title = "Version 1";
    if (enclosureURL) {
        SparkleEnclosure enclosure;
        enclosure.url = *enclosureURL;
        enclosure.length = length;
        release.enclosure = enclosure;
    }
    release.releaseNotesLink = std::move(notesLink);
    return release;
}

} // namespace

// --- Link checks

TEST(EnclosureVerifierTest, HeadAnswersBecomeResults) {
    TestHTTPServer server;
    server.serve("/app.zip", std::string(5000, 'z'), "application/zip");
    answer(server, "HEAD", "/forbidden", 403);
    answer(server, "HEAD", "/missing", 404);
    answer(server, "HEAD", "/error", 500);

    // The time-out is 5 seconds. A plain served file answers HEAD with its 5000-byte length and
    // content type.
    const LinkCheckResult ok = EnclosureVerifier::checkLink(server.url("/app.zip"), 5);
    EXPECT_TRUE(ok.reachable);
    EXPECT_EQ(ok.httpStatusCode, 200);
    EXPECT_EQ(ok.contentLength, 5000);
    EXPECT_EQ(ok.contentType, "application/zip");
    EXPECT_EQ(ok.finalURL, server.url("/app.zip"));
    EXPECT_FALSE(ok.errorMessage);
    EXPECT_GE(ok.responseTimeMs, 0);

    // These statuses are reported as they are: the result is unreachable and errorMessage reads
    // "HTTP <status>".
    for (const int status : {403, 404, 500}) {
        SCOPED_TRACE(status);
        const std::string path = status == 403 ? "/forbidden" : status == 404 ? "/missing" : "/error";
        const LinkCheckResult result = EnclosureVerifier::checkLink(server.url(path), 5);
        EXPECT_FALSE(result.reachable);
        EXPECT_EQ(result.httpStatusCode, status);
        EXPECT_EQ(result.errorMessage, "HTTP " + std::to_string(status));
        // Each refused HEAD must not be retried as a ranged GET for these statuses.
        EXPECT_EQ(server.requestCount("GET", path), 0u) << "no ranged GET after " << status;
    }

    const auto requests = server.requests();
    // The first recorded request is the HEAD for /app.zip, and it carries the link checker's
    // User-Agent.
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "Castwarden/1.0 (Link Verifier)");
}

TEST(EnclosureVerifierTest, RefusedHeadFallsBackToARangedGet) {
    const struct {
        const char* name;
        int headStatus;
        int getStatus;
        std::optional<std::string> contentRange;
        std::optional<std::int64_t> expectedLength;
    } rows[] = {
        {"405 then 206 with a total", 405, 206, "bytes 0-0/5000", 5000},
        {"501 then 206 with an unknown total", 501, 206, "bytes 0-0/*", std::nullopt},
        {"total with spaces around it", 405, 206, "bytes 0-0/ 77 ", 77},
        {"no Content-Range", 405, 200, std::nullopt, std::nullopt},
        {"refused GET too", 405, 403, std::nullopt, std::nullopt},
    };
    // A fresh server per row, so the recorded requests start empty and the two-request count
    // holds.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestHTTPServer server;
        // The HEAD's Content-Length of 999 is never used once the check falls back. The length
        // comes only from the GET's Content-Range total.
        answer(server, "HEAD", "/a.dmg", row.headStatus, {{"Content-Length", "999"}});
        httplib::Headers headers;
        if (row.contentRange)
            headers.emplace("Content-Range", *row.contentRange);
        answer(server, "GET", "/a.dmg", row.getStatus, headers, "x");
        const LinkCheckResult result = EnclosureVerifier::checkLink(server.url("/a.dmg"), 5);
        // The result's status is the GET's status, not the refused HEAD's.
        EXPECT_EQ(result.httpStatusCode, row.getStatus);
        EXPECT_EQ(result.reachable, row.getStatus < 300);
        // The total is the part after '/' in Content-Range, trimmed: "bytes 0-0/ 77 " gives 77. A
        // "*" total or a missing header gives no length.
        EXPECT_EQ(result.contentLength, row.expectedLength);
        EXPECT_EQ(result.finalURL, server.url("/a.dmg"));
        // answer sets this content type on every reply with a body, and the GET here always has
        // the body "x".
        EXPECT_EQ(result.contentType, "application/octet-stream");
        if (row.getStatus >= 300) {
            EXPECT_EQ(result.errorMessage, "HTTP " + std::to_string(row.getStatus));
        }

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].method, "GET");
        // The fallback asks only for byte 0, so a server that honours Range sends one byte.
        EXPECT_EQ(requests[1].headers.find("Range")->second, "bytes=0-0");
        EXPECT_EQ(requests[1].headers.find("User-Agent")->second, "Castwarden/1.0 (Link Verifier)");
        // The ranged GET carries no Accept-Encoding header.
        EXPECT_EQ(requests[1].headers.count("Accept-Encoding"), 0u);
    }
}

// The server ignores Range and streams without end. The check must return once the headers are in,
// well under 3 seconds even though its time-out is 5.
TEST(EnclosureVerifierTest, ARangedGetIgnoredByTheServerStopsAfterTheHeaders) {
    TestHTTPServer server;
    answer(server, "HEAD", "/huge.zip", 405);
    server.route("GET", "/huge.zip", [](const httplib::Request&, httplib::Response& response) {
        // Ignores Range and would send forever.
        response.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(256 * 1024, 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    const auto start = std::chrono::steady_clock::now();
    const LinkCheckResult result = EnclosureVerifier::checkLink(server.url("/huge.zip"), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(result.reachable);
    EXPECT_EQ(result.httpStatusCode, 200);
    // The chunked reply has no Content-Length and no Content-Range, so no length is reported.
    EXPECT_FALSE(result.contentLength);
    EXPECT_EQ(result.contentType, "application/zip");
}

TEST(EnclosureVerifierTest, ContentLengthIsReadTrimmedAndAZeroIsKept) {
    TestHTTPServer server;
    server.route("HEAD", "/padded", [](const httplib::Request&, httplib::Response& response) {
        // Only a header is set, padded with spaces, which the check trims to 1234.
        response.set_header("Content-Length", " 1234 ");
    });
    answer(server, "HEAD", "/zero", 200);
    const LinkCheckResult padded = EnclosureVerifier::checkLink(server.url("/padded"), 5);
    EXPECT_EQ(padded.contentLength, 1234);
    // A header of 0 is a value, not a reason to fall back.
    const LinkCheckResult zero = EnclosureVerifier::checkLink(server.url("/zero"), 5);
    EXPECT_TRUE(zero.reachable);
    EXPECT_EQ(zero.contentLength, 0);
}

TEST(EnclosureVerifierTest, FollowsRedirectsAndReportsTheFinalURL) {
    TestHTTPServer server;
    server.redirect("/latest", "/downloads/app-2.zip", 302);
    server.serve("/downloads/app-2.zip", std::string(10, 'z'), "application/zip");
    const LinkCheckResult result = EnclosureVerifier::checkLink(server.url("/latest"), 5);
    EXPECT_TRUE(result.reachable);
    EXPECT_EQ(result.finalURL, server.url("/downloads/app-2.zip"));
    EXPECT_EQ(result.contentLength, 10);
    // After the 302 the check sends exactly one HEAD to the final address, and finalURL reports
    // that address.
    EXPECT_EQ(server.requestCount("HEAD", "/downloads/app-2.zip"), 1u);

    // The redirect target is not http or https, so the check refuses it. No status is reported
    // even though the first hop answered.
    server.redirect("/sneaky", "file:///etc/passwd");
    const LinkCheckResult sneaky = EnclosureVerifier::checkLink(server.url("/sneaky"), 5);
    EXPECT_FALSE(sneaky.reachable);
    EXPECT_FALSE(sneaky.httpStatusCode);
    EXPECT_EQ(sneaky.errorMessage, "The server redirected to an address that is not http or https.");
}

TEST(EnclosureVerifierTest, TextsThatAreNotNetworkURLs) {
    TemporaryFolder folder;
    const fs::path existing = folder.file("notes.html", "<p>hello</p>");
    const std::string fileURL = "file://" + existing.string();
    const std::string missingURL = "file://" + (folder.path() / "gone.zip").string();

    const LinkCheckResult local = EnclosureVerifier::checkLink(fileURL, 5);
    EXPECT_TRUE(local.reachable);
    EXPECT_EQ(local.httpStatusCode, 200);
    // 12 is the byte length of "<p>hello</p>", read from the file's size.
    EXPECT_EQ(local.contentLength, 12);
    EXPECT_EQ(local.finalURL, fileURL);
    // A local file takes no network time, so the reported response time is 0.
    EXPECT_EQ(local.responseTimeMs, 0);
    EXPECT_FALSE(local.errorMessage);

    const LinkCheckResult missing = EnclosureVerifier::checkLink(missingURL, 5);
    EXPECT_FALSE(missing.reachable);
    EXPECT_EQ(missing.httpStatusCode, 404);
    EXPECT_EQ(missing.errorMessage, "Local file not found");
    EXPECT_FALSE(missing.contentLength);

    // Another machine's file of the same path is never looked at in its place.
    const LinkCheckResult otherHost = EnclosureVerifier::checkLink("file://127.0.0.2" + existing.string(), 5);
    EXPECT_FALSE(otherHost.reachable);
    EXPECT_FALSE(otherHost.httpStatusCode);
    EXPECT_EQ(otherHost.errorMessage, "File URLs naming another host are not supported: 127.0.0.2");
    EXPECT_TRUE(EnclosureVerifier::checkLink("file://LocalHost" + existing.string(), 5).reachable);

    for (const char* text : {"", "   ", "http://exa mple.com/a.zip"}) {
        SCOPED_TRACE(text);
        const LinkCheckResult invalid = EnclosureVerifier::checkLink(text, 5);
        // Unparseable text gives a fixed result: url keeps the input, every optional field is
        // empty, the time is 0, and the message is "Invalid URL".
        EXPECT_EQ(invalid, (LinkCheckResult{text, false, {}, {}, {}, {}, 0, "Invalid URL"}));
    }

    // A bare path is not a file URL: it goes to the HTTP client, which refuses it.
    const LinkCheckResult bare = EnclosureVerifier::checkLink(existing.string(), 5);
    EXPECT_FALSE(bare.reachable);
    EXPECT_FALSE(bare.httpStatusCode);
    EXPECT_EQ(
        bare.errorMessage,
        "This URL is not supported: only complete http and https addresses, with a host, can be requested.");
}

TEST(EnclosureVerifierTest, WhiteSpaceIsTrimmedForTheRequestButKeptInTheResult) {
    TestHTTPServer server;
    server.serve("/a.zip", "zip", "application/zip");
    const std::string text = "  " + server.url("/a.zip") + "\n";
    const LinkCheckResult result = EnclosureVerifier::checkLink(text, 5);
    EXPECT_TRUE(result.reachable);
    // The request used the trimmed address, but result.url keeps the original text with its spaces
    // and newline.
    EXPECT_EQ(result.url, text);
    EXPECT_EQ(server.requestCount("HEAD", "/a.zip"), 1u);
}

TEST(EnclosureVerifierTest, AReplyWithoutAStatusLineIsBlamedOnTheServer) {
    // Writes raw bytes straight to the socket: a header block with no HTTP status line.
    CastwardenTest::RawReplyServer server([](CastwardenTest::RawReplyServer::Connection& connection) {
        connection.write("Hello there\r\n\r\n");
    });
    const LinkCheckResult result = EnclosureVerifier::checkLink(server.url("/app.zip"), 5);
    EXPECT_FALSE(result.reachable);
    EXPECT_EQ(result.httpStatusCode, std::nullopt);
    EXPECT_EQ(result.errorMessage, "The server's reply could not be understood.");
}

TEST(EnclosureVerifierTest, NetworkFailuresAreResultsWithTheTransportText) {
    TestHTTPServer server;
    // Silent until the check has given up.
    CastwardenTest::Gate reply;
    // The handler blocks on the gate, which this test never opens, so no reply arrives before the
    // one-second time-out.
    server.route("HEAD", "/slow",
                 [waiter = reply.waiter()](const httplib::Request&, httplib::Response&) { waiter.wait(); });
    const LinkCheckResult slow = EnclosureVerifier::checkLink(server.url("/slow"), 1);
    EXPECT_FALSE(slow.reachable);
    EXPECT_EQ(slow.errorMessage, "The request timed out.");
    // The reported time covers the wait up to the time-out, so it is at least about 900 ms of the
    // one second.
    EXPECT_GE(slow.responseTimeMs, 900);
    EXPECT_FALSE(slow.httpStatusCode);
}

// lengthMatches is compared only for a positive declared length and a reachable enclosure. A
// declared 0, no declared length and a 404 error page all leave it empty. The notes link is
// checked on every row.
TEST(EnclosureVerifierTest, VerifyLinksComparesLengthsOnlyForAReachableDownload) {
    TestHTTPServer server;
    server.serve("/a.zip", std::string(5000, 'z'), "application/zip");
    server.serve("/gone.zip", "not here", "text/html", 404);
    server.serve("/notes.html", "<p>notes</p>", "text/html");
    const struct {
        const char* name;
        std::string path;
        std::optional<std::int64_t> declared;
        std::optional<bool> expected;
    } rows[] = {
        {"equal", "/a.zip", 5000, true},
        {"different", "/a.zip", 4999, false},
        {"declared zero", "/a.zip", 0, std::nullopt},
        {"nothing declared", "/a.zip", std::nullopt, std::nullopt},
        {"error page is not the download", "/gone.zip", 8, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // checkedAt must be no earlier than a time taken just before the call.
        const auto before = std::chrono::system_clock::now();
        const EnclosureVerificationReport report = EnclosureVerifier::verifyLinks(
            releaseWith(server.url(row.path), row.declared, server.url("/notes.html")), 5);
        ASSERT_TRUE(report.enclosureCheck);
        EXPECT_EQ(report.declaredLength, row.declared);
        EXPECT_EQ(report.lengthMatches, row.expected);
        ASSERT_TRUE(report.releaseNotesLinkCheck);
        EXPECT_TRUE(report.releaseNotesLinkCheck->reachable);
        EXPECT_GE(report.checkedAt, before);
    }
}

TEST(EnclosureVerifierTest, VerifyLinksSkipsEmptyLinksAndNeverChecksTheFullNotesLink) {
    TestHTTPServer server;
    // Empty strings count as absent links: neither link is checked and no request reaches the
    // server. The declared length is still reported.
    SparkleRelease release = releaseWith(std::string(), 5000, std::string());
    // The full release-notes link is set to a real address, yet it is never requested.
    release.fullReleaseNotesLink = server.url("/full.html");
    const EnclosureVerificationReport report = EnclosureVerifier::verifyLinks(release, 5);
    EXPECT_FALSE(report.enclosureCheck);
    EXPECT_FALSE(report.releaseNotesLinkCheck);
    EXPECT_FALSE(report.lengthMatches);
    EXPECT_EQ(report.declaredLength, 5000);
    EXPECT_TRUE(server.requests().empty());

    // Without an enclosure, no declared length is reported either.
    const EnclosureVerificationReport bare = EnclosureVerifier::verifyLinks(releaseWith({}, {}, {}), 5);
    EXPECT_FALSE(bare.enclosureCheck);
    EXPECT_FALSE(bare.declaredLength);
}

TEST(EnclosureVerifierTest, VerifyLinksRunsBothChecksAtOnce) {
    TestHTTPServer server;
    // Each reply waits for the other request: one after the other, neither would come back in time.
    CastwardenTest::Gate bothAsked;
    std::atomic<int> asked{0};
    std::atomic<int> answeredTogether{0};
    for (const char* path : {"/slow.zip", "/slow.html"}) {
        // Each handler counts itself, and the second to arrive opens the gate. Each then waits up
        // to 4 seconds for it. Run one after another, the first handler's wait would run out and
        // answeredTogether would end at 1.
        server.route("HEAD", path, [&](const httplib::Request&, httplib::Response& response) {
            if (++asked == 2)
                bothAsked.open();
            if (bothAsked.waiter().wait(std::chrono::seconds(4)))
                ++answeredTogether;
            response.status = 200;
        });
    }
    const EnclosureVerificationReport report =
        EnclosureVerifier::verifyLinks(releaseWith(server.url("/slow.zip"), 1, server.url("/slow.html")), 5);
    EXPECT_EQ(answeredTogether.load(), 2);
    EXPECT_TRUE(report.enclosureCheck->reachable);
    EXPECT_TRUE(report.releaseNotesLinkCheck->reachable);
}

// The report without what varies from run to run: times.
EnclosureVerificationReport timeless(EnclosureVerificationReport report) {
    // Zeroes the response time of each check that is present, and checkedAt, so reports from two
    // runs compare equal.
    for (std::optional<LinkCheckResult>* check : {&report.enclosureCheck, &report.releaseNotesLinkCheck})
        if (*check)
            (*check)->responseTimeMs = 0;
    report.checkedAt = {};
    return report;
}

TEST(EnclosureVerifierTest, ThroughAPoolTheChecksGiveTheSameReports) {
    TestHTTPServer server;
    server.serve("/a.zip", std::string(5000, 'z'), "application/zip");
    server.serve("/gone.zip", "not here", "text/html", 404);
    server.serve("/notes.html", "<p>notes</p>", "text/html");
    answer(server, "HEAD", "/refused.dmg", 405);
    answer(server, "GET", "/refused.dmg", 206, {{"Content-Range", "bytes 0-0/5000"}}, "x");
    server.redirect("/moved.zip", server.url("/a.zip"));
    const TemporaryFolder folder;
    const std::string localFile = "file://" + folder.file("local.zip", "12345").string();
    // The seven releases cover a plain hit, a 404, a HEAD fallback to a ranged GET, a redirect
    // with padded notes, file URLs, invalid and unsupported links, and a release with nothing.
    // Each report is compared with the one made without a pool.
    const std::vector<SparkleRelease> releases{
        releaseWith(server.url("/a.zip"), 5000, server.url("/notes.html")),
        releaseWith(server.url("/gone.zip"), 8, std::nullopt),
        releaseWith(server.url("/refused.dmg"), 5000, std::string()),
        releaseWith(server.url("/moved.zip"), 1, " " + server.url("/notes.html") + "\n"),
        releaseWith(localFile, 5, "file:///no/such/notes.html"),
        releaseWith("http://exa mple.com/a.zip", {}, "ftp://127.0.0.1/notes"),
        releaseWith({}, {}, {}),
    };
    // Each callback writes only its own slot by index, so callbacks finishing in any order never
    // share an element.
    std::vector<EnclosureVerificationReport> pooled(releases.size());
    {
        // Three workers for seven releases, so some checks wait in the queue.
        TransferPool pool(3);
        for (std::size_t index = 0; index < releases.size(); ++index)
            EnclosureVerifier::verifyLinks(
                pool, releases[index], 5, {},
                [&pooled, index](EnclosureVerificationReport report) { pooled[index] = std::move(report); });
        // Blocks until every queued check has delivered its report. The pool is destroyed before
        // the results are read.
        pool.wait();
    }
    for (std::size_t index = 0; index < releases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(timeless(pooled[index]), timeless(EnclosureVerifier::verifyLinks(releases[index], 5)));
        // Each pooled report still gets a real check time, not the default time point.
        EXPECT_NE(pooled[index].checkedAt, TimePoint{});
    }
}

TEST(EnclosureVerifierTest, LinkChecksAndArchiveDownloadsHaveOverallDeadlines) {
    // Headers that never end, a line every 40 ms: never idle, never done.
    CastwardenTest::RawReplyServer server([](CastwardenTest::RawReplyServer::Connection& connection) {
        if (!connection.write("HTTP/1.1 200 OK\r\n"))
            return;
        // Sends one header line every 40 ms and stops only when a pause or a write reports
        // failure.
        while (connection.pause(40) && connection.write("X-Slow: x\r\n")) {
        }
    });
    const auto start = std::chrono::steady_clock::now();
    // Twice the time-out for a link check.
    const LinkCheckResult link = EnclosureVerifier::checkLink(server.url("/a.zip"), 0.5);
    EXPECT_FALSE(link.reachable);
    EXPECT_EQ(link.errorMessage, "The request took longer than its overall limit of 1 second.");
    EXPECT_GE(link.responseTimeMs, 950);
    EXPECT_LT(link.responseTimeMs, 2000);
    // Thirty times the time-out for an archive.
    try {
        // A 0.2-second time-out gives an overall limit of 6 seconds, thirty times as much. The
        // download throws before the empty signature and key are judged.
        EnclosureVerifier::downloadAndVerifyEdDSA(server.url("/a.zip"), "", "", 0.2);
        ADD_FAILURE() << "no deadline";
    } catch (const FeedFetchError& error) {
        EXPECT_EQ(error.kind(), FeedFetchError::Kind::networkError);
        EXPECT_STREQ(error.what(), "The request took longer than its overall limit of 6 seconds.");
    }
    // The two deadlines together take about 7 seconds, under the 9-second bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9000));
}

// --- Ed25519

TEST(EnclosureVerifierTest, RFC8032VectorsVerifyOverTheRawBytes) {
    const struct {
        const char* name;
        const char* publicKey;
        const char* message;
        const char* signature;
    } rows[] = {
        {"TEST 1, empty message", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25"
         "bf5f0595b"
         "be24655141438e7a100b"},
        {"TEST 2, one byte", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387"
         "b2eaeb430"
         "2aeeb00d291612bb0c00"},
        {"TEST 3, two bytes", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7"
         "c15e9716e"
         "d28dc027beceea1ec40a"},
    };
    // Each vector must verify over the raw bytes. Appending one zero byte to the message must then
    // give the mismatch text.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> message = hexBytes(row.message);
        const EdDSAVerificationResult result = EnclosureVerifier::verifyEdDSASignature(
            message, base64OfHex(row.signature), base64OfHex(row.publicKey));
        // downloadedBytes is the message length even though nothing was downloaded.
        EXPECT_EQ(result,
                  (EdDSAVerificationResult{true, static_cast<std::int64_t>(message.size()), rawText}));

        std::vector<std::uint8_t> changed = message;
        changed.push_back(0);
        EXPECT_EQ(EnclosureVerifier::verifyEdDSASignature(changed, base64OfHex(row.signature),
                                                          base64OfHex(row.publicKey))
                      .detail,
                  mismatchText);
    }
}

TEST(EnclosureVerifierTest, DigestSignaturesWinOverRawOnesAndOneChangedByteMismatches) {
    const SigningKey key;
    // Begins with the zip local-header magic, but the content is arbitrary test text.
    const std::vector<std::uint8_t> archive = bytesOf("PK\x03\x04 pretend this is a zip archive");
    const EdDSAVerificationResult digest =
        EnclosureVerifier::verifyEdDSASignature(archive, key.signDigest(archive), key.publicKeyBase64());
    EXPECT_EQ(digest, (EdDSAVerificationResult{true, static_cast<std::int64_t>(archive.size()), digestText}));

    const EdDSAVerificationResult raw =
        EnclosureVerifier::verifyEdDSASignature(archive, key.sign(archive), key.publicKeyBase64());
    EXPECT_EQ(raw.detail, rawText);
    EXPECT_TRUE(raw.verified);

    std::vector<std::uint8_t> tampered = archive;
    // Flips the lowest bit of byte 10. The digest signature made over the original bytes must no
    // longer match.
    tampered[10] ^= 1;
    const EdDSAVerificationResult mismatch =
        EnclosureVerifier::verifyEdDSASignature(tampered, key.signDigest(archive), key.publicKeyBase64());
    EXPECT_EQ(mismatch,
              (EdDSAVerificationResult{false, static_cast<std::int64_t>(archive.size()), mismatchText}));

    // A second, independent key must reject a signature made by the first.
    const SigningKey other;
    EXPECT_EQ(
        EnclosureVerifier::verifyEdDSASignature(archive, key.signDigest(archive), other.publicKeyBase64())
            .detail,
        mismatchText);

    // An empty archive verifies too, with 0 bytes reported.
    const std::vector<std::uint8_t> empty;
    const EdDSAVerificationResult emptyArchive =
        EnclosureVerifier::verifyEdDSASignature(empty, key.signDigest(empty), key.publicKeyBase64());
    EXPECT_EQ(emptyArchive, (EdDSAVerificationResult{true, 0, digestText}));
}

TEST(EnclosureVerifierTest, MalformedSignaturesAndKeysAreJudgedInOrder) {
    const SigningKey key;
    const std::vector<std::uint8_t> archive = bytesOf("archive");
    const std::string signature = key.signDigest(archive);
    const std::string publicKey = key.publicKeyBase64();
    // Valid Base64 of the wrong lengths. Only exactly 64 signature bytes and 32 key bytes are
    // accepted.
    const std::string sig63 = Base64::encode(std::vector<std::uint8_t>(63, 1));
    const std::string sig65 = Base64::encode(std::vector<std::uint8_t>(65, 1));
    const std::string key31 = Base64::encode(std::vector<std::uint8_t>(31, 1));
    const std::string key33 = Base64::encode(std::vector<std::uint8_t>(33, 1));
    // A 64-byte signature encodes to 88 characters ending in "==". Dropping the last two leaves
    // unpadded text, which the strict decoder rejects.
    const struct {
        const char* name;
        std::string signature;
        std::string key;
        std::string detail;
    } rows[] = {
        {"surrounding white space is trimmed", " " + signature + "\n", "\t" + publicKey + " \r\n",
         digestText},
        {"white space inside the signature", signature.substr(0, 10) + " " + signature.substr(10), publicKey,
         badSignatureText},
        {"signature of 63 bytes, judged before a bad key", sig63, key31, badSignatureText},
        {"signature of 65 bytes", sig65, publicKey, badSignatureText},
        {"signature not Base64", "not base64!", publicKey, badSignatureText},
        {"signature without padding", signature.substr(0, signature.size() - 2), publicKey, badSignatureText},
        {"empty key", signature, "", badKeyText},
        {"key not Base64", signature, "%%%%", badKeyText},
        {"key of 31 bytes", signature, key31, badKeyText},
        {"key of 33 bytes", signature, key33, badKeyText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const EdDSAVerificationResult result =
            EnclosureVerifier::verifyEdDSASignature(archive, row.signature, row.key);
        EXPECT_EQ(result.detail, row.detail);
        // Only the row with white space around both values verifies.
        EXPECT_EQ(result.verified, row.detail == digestText);
        // The 7 bytes of "archive" are reported even when the signature or key is rejected.
        EXPECT_EQ(result.downloadedBytes, 7);
    }
}

TEST(EnclosureVerifierTest, DownloadsAndVerifiesAnArchive) {
    const SigningKey key;
    // A little over 3 MiB of varying bytes, served behind a redirect. The whole body must arrive
    // for the digest signature to match.
    std::string archive(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < archive.size(); ++i)
        archive[i] = static_cast<char>(i * 31 % 251);
    const std::vector<std::uint8_t> bytes = bytesOf(archive);
    TestHTTPServer server;
    server.serve("/app.zip", archive, "application/zip");
    server.redirect("/latest.zip", "/app.zip");

    const EdDSAVerificationResult result = EnclosureVerifier::downloadAndVerifyEdDSA(
        server.url("/latest.zip"), key.signDigest(bytes), key.publicKeyBase64(), 10);
    EXPECT_EQ(result, (EdDSAVerificationResult{true, static_cast<std::int64_t>(archive.size()), digestText}));
    const auto requests = server.requests();
    // The last request is the GET for the archive, and it carries the verifier's own User-Agent.
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().headers.find("User-Agent")->second, "Castwarden/1.0 (EdDSA Verifier)");

    // A 2xx of any kind is verified; a bad signature is a result, not an error.
    server.serve("/partial.zip", "abc", "application/zip", 203);
    // The 203 reply's 3 bytes are read and judged. The signature was made over other bytes, so the
    // result is a mismatch, not an error.
    EXPECT_EQ(EnclosureVerifier::downloadAndVerifyEdDSA(server.url("/partial.zip"), key.signDigest(bytes),
                                                        key.publicKeyBase64(), 10),
              (EdDSAVerificationResult{false, 3, mismatchText}));
}

TEST(EnclosureVerifierTest, ReadsFileURLsFromDisk) {
    const SigningKey key;
    TemporaryFolder folder;
    const fs::path archive = folder.file("app.zip", "local archive bytes");
    const std::vector<std::uint8_t> bytes = bytesOf("local archive bytes");
    // The file URL is read from disk: 19 bytes, matched by a signature over the raw bytes.
    const EdDSAVerificationResult result = EnclosureVerifier::downloadAndVerifyEdDSA(
        "file://" + archive.string(), key.sign(bytes), key.publicKeyBase64(), 10);
    EXPECT_EQ(result, (EdDSAVerificationResult{true, 19, rawText}));

    const fs::path empty = folder.file("empty.zip", "");
    // An empty local file verifies against a digest signature of empty input, with 0 bytes
    // reported.
    EXPECT_EQ(EnclosureVerifier::downloadAndVerifyEdDSA("file://" + empty.string(), key.signDigest({}),
                                                        key.publicKeyBase64(), 10),
              (EdDSAVerificationResult{true, 0, digestText}));
}

TEST(EnclosureVerifierTest, DownloadFailuresThrowFeedFetchErrors) {
    TestHTTPServer server;
    server.serve("/missing.zip", "no", "text/html", 404);
    server.route("GET", "/endless-error.zip", [](const httplib::Request&, httplib::Response& response) {
        // An error page that never ends: reported at its headers, never stored.
        response.status = 404;
        response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'e');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    CastwardenTest::RawReplyServer garbled([](CastwardenTest::RawReplyServer::Connection& connection) {
        connection.write("ICY 200 OK\r\n\r\nzip");
    });
    server.redirect("/to-file.zip", "file:///etc/passwd");
    server.route("GET", "/enormous.zip", [](const httplib::Request&, httplib::Response& response) {
        // Announces 5 GiB: refused before any of it is stored.
        response.set_content_provider(5ull * 1024 * 1024 * 1024, "application/zip",
                                      [](size_t, size_t, httplib::DataSink& sink) {
                                          static const std::string chunk(64 * 1024, 'x');
                                          return sink.write(chunk.data(), chunk.size());
                                      });
    });
    TemporaryFolder folder;
    const std::string missingFile = (folder.path() / "nothing.zip").string();

    // Each row must throw FeedFetchError with the exact kind and message. Unlike checkLink, a
    // leading space is not trimmed here, so the message shows two spaces after the colon.
    const struct {
        const char* name;
        std::string url;
        FeedFetchError::Kind kind;
        std::string description;
    } rows[] = {
        {"404", server.url("/missing.zip"), FeedFetchError::Kind::httpError,
         "HTTP 404 while fetching " + server.url("/missing.zip")},
        {"404 with an endless body", server.url("/endless-error.zip"), FeedFetchError::Kind::httpError,
         "HTTP 404 while fetching " + server.url("/endless-error.zip")},
        {"a reply without a status line", garbled.url("/app.zip"), FeedFetchError::Kind::networkError,
         "The server's reply could not be understood."},
        {"text that does not parse, not trimmed", " " + server.url("/missing.zip"),
         FeedFetchError::Kind::invalidURL, "Invalid feed URL:  " + server.url("/missing.zip")},
        {"redirect to a file URL", server.url("/to-file.zip"), FeedFetchError::Kind::networkError,
         "The server redirected to an address that is not http or https."},
        {"over the archive bound", server.url("/enormous.zip"), FeedFetchError::Kind::tooLarge,
         "The download is larger than the 4 GiB limit: " + server.url("/enormous.zip")},
        {"missing local file", "file://" + missingFile, FeedFetchError::Kind::networkError,
         "Could not read local file '" + missingFile + "': No such file or directory"},
        {"a file URL on another host", "file://127.0.0.2" + missingFile, FeedFetchError::Kind::networkError,
         "File URLs naming another host are not supported: 127.0.0.2"},
        {"a folder", "file://" + folder.path().string(), FeedFetchError::Kind::networkError,
         "Could not read local file '" + folder.path().string() + "': Is a directory"},
        {"unsupported scheme", "ftp://127.0.0.1/a.zip", FeedFetchError::Kind::networkError,
         "This URL is not supported: only complete http and https addresses, with a host, can be requested."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // "sig" and "key" are never judged, because every row fails before verification.
            EnclosureVerifier::downloadAndVerifyEdDSA(row.url, "sig", "key", 10);
            ADD_FAILURE() << "no error";
        } catch (const FeedFetchError& error) {
            EXPECT_EQ(error.kind(), row.kind);
            EXPECT_EQ(error.what(), row.description);
        }
    }
}

TEST(EnclosureVerifierTest, ALocalArchiveThatShrinksDuringTheCheckNeverCrashes) {
    const SigningKey key;
    TemporaryFolder folder;
    const fs::path archive = folder.file("app.zip", "");
    // 48 MiB, the size the rewriter keeps restoring.
    constexpr off_t fullSize = 48 * 1024 * 1024;
    // Another process rewriting the archive: it keeps cutting the file short and growing it back.
    std::atomic<bool> done{false};
    // Every 200 µs the rewriter alternates between growing the file to 48 MiB and cutting it to 0
    // bytes, until done is set.
    std::thread rewriter([&] {
        const int descriptor = ::open(archive.c_str(), O_WRONLY);
        for (int round = 0; !done; ++round) {
            ::ftruncate(descriptor, round % 2 ? 0 : fullSize);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(descriptor);
    });
    // Each attempt must either return a result whose byte count lies between 0 and the full size,
    // or throw a networkError. Any other exception fails the test.
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            const EdDSAVerificationResult result = EnclosureVerifier::downloadAndVerifyEdDSA(
                "file://" + archive.string(), key.signDigest({}), key.publicKeyBase64(), 10);
            // A verdict on the bytes actually read.
            EXPECT_GE(result.downloadedBytes, 0);
            EXPECT_LE(result.downloadedBytes, fullSize);
        } catch (const FeedFetchError& error) {
            EXPECT_EQ(error.kind(), FeedFetchError::Kind::networkError);
        }
    }
    // Stops the rewriter and joins it before the thread object is destroyed, since destroying a
    // joinable std::thread calls std::terminate.
    done = true;
    rewriter.join();
}

TEST(EnclosureVerifierTest, AFifoIsRefusedWithoutBlocking) {
    TemporaryFolder folder;
    const std::string fifo = (folder.path() / "pipe.zip").string();
    // The pipe has no writer, so a blocking read would hang. The download must refuse it as a file
    // that is not regular.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        EnclosureVerifier::downloadAndVerifyEdDSA("file://" + fifo, "sig", "key", 10);
        ADD_FAILURE() << "no error";
    } catch (const FeedFetchError& error) {
        // The message names the path and gives the reason "Not a regular file".
        EXPECT_EQ(std::string(error.what()), "Could not read local file '" + fifo + "': Not a regular file");
    }
}
