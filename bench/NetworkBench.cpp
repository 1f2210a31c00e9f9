// Concurrent feed fetches against a local server, the bounded fetch of many slow feeds, and Ed25519
// verification of a 1 GiB archive.
#include "CastwardenKit/EnclosureVerifier.h"
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/support/Base64.h"
#include "CastwardenKit/support/HTTPClient.h"
#include "SlowFeeds.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <latch>
#include <memory>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace CastwardenKit;

// The process environment, handed to posix_spawnp in BM_OpenSSLDgstSHA512OneGiB so the spawned
// openssl inherits this process's variables, including the PATH it is looked up on.
extern char** environ;

namespace {

// An appcast of about 1 MB: many items with notes, as a long-lived product's feed.
std::string largeAppcast() {
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Big</title>
)";
    // The loop stops once the text reaches one million bytes, so the item count follows from each
    // item's length rather than being fixed. Builds count down from 10000 (i = 0 gives 10000, i =
    // 1 gives 9999), so every item carries a distinct version, highest first.
    for (int i = 0; xml.size() < 1000 * 1000; ++i) {
        const std::string build = std::to_string(10000 - i);
        xml +=
            "<item><title>Version " + build + "</title><sparkle:version>" + build +
            "</sparkle:version><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate><description><![CDATA[<ul>" +
            "<li>Fixed a crash when opening very large documents.</li><li>Improved start-up time.</li>" +
            "<li>Updated translations.</li></ul>]]></description><enclosure url=\"https://example.com/app-" +
            build +
            ".zip\" length=\"12345678\" type=\"application/octet-stream\" "
            "sparkle:edSignature=\"" +
            std::string(86, 'A') + "==\"/></item>\n";
    }
    // The item that crossed the limit is kept whole, so the finished document is slightly over one
    // million bytes.
    xml += "</channel></rss>\n";
    return xml;
}

// httplib listens with a short backlog; a hundred simultaneous connects would see dropped SYNs and
// one-second retransmits that have nothing to do with the client.
class WideBacklogServer : public httplib::Server {
public:
    // svr_sock_ is httplib::Server's listening socket. Calling listen again on it sets its queue
    // to 1024 pending connections. This only works after bind_to_any_port has opened the socket,
    // and it must come before any client connects.
    void widenBacklog() { ::listen(svr_sock_, 1024); }
};

// Serves one appcast body on a loopback port from a background thread: at once on /appcast.xml and
// after a 100 ms sleep on /distant/appcast.xml.
class FeedServer {
public:
    FeedServer() : m_body(largeAppcast()) {
        // 128 workers, so each of the 100 concurrent requests gets a thread at once. With 8
        // workers, the 100 distant requests would each sleep 100 ms in about 13 batches, about 1.3
        // s in all.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(128); };
        // m_body is written only in the constructor's initializer, so handlers on many pool
        // threads read it side by side.
        m_server.Get("/appcast.xml", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_body, "application/octet-stream");
        });
        // A real feed server is a round trip away; this one answers after 100 ms.
        m_server.Get("/distant/appcast.xml", [this](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            response.set_content(m_body, "application/octet-stream");
        });
        // Returns the free port the system picked; url() and distantURL() build on it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_server.widenBacklog();
        // listen_after_bind blocks in the accept loop until stop(), so it gets its own thread. The
        // loop below waits until the server is running so that no benchmark sends a request before
        // it can be accepted.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    // stop() ends the accept loop, which lets listen_after_bind return; without it join would wait
    // forever.
    ~FeedServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/appcast.xml"; }
    std::string distantURL() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/distant/appcast.xml";
    }

private:
    std::string m_body;
    WideBacklogServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

// The server starts the first time a benchmark asks for it, lives until exit, and every fetch
// benchmark shares its one port.
FeedServer& feedServer() {
    static FeedServer server;
    return server;
}

void BM_FetchOne(benchmark::State& state) {
    const std::string url = feedServer().url();
    for (auto _ : state) {
        const SparkleFeed feed = FeedFetcher::fetch(url, 20);
        benchmark::DoNotOptimize(feed.items.size());
    }
    state.SetLabel("for reference: one fetch of the 1 MB corpus appcast");
}
BENCHMARK(BM_FetchOne)->Unit(benchmark::kMillisecond)->MinTime(2);

// The transport alone, to tell download time from parse time.
SparkleFeed downloadOnly(const std::string& url) {
    // Sends the same kind of request that a fetch makes but keeps only the body's size. The
    // returned feed has no items; the SparkleFeed return type lets runConcurrently take this and
    // fetchFeed alike.
    HTTPClient::Request request;
    request.url = url;
    request.timeout = 20;
    const HTTPClient::Response response = HTTPClient::send(request);
    SparkleFeed feed;
    feed.byteCount = static_cast<std::int64_t>(response.body.size());
    return feed;
}

void BM_DownloadOne(benchmark::State& state) {
    const std::string url = feedServer().url();
    for (auto _ : state)
        benchmark::DoNotOptimize(downloadOnly(url).byteCount);
    state.SetLabel("for reference: the download alone");
}
BENCHMARK(BM_DownloadOne)->Unit(benchmark::kMillisecond)->MinTime(1);

// Refresh-all: 100 threads wait at a latch and fetch at once; the time runs from release to the last.
template <SparkleFeed (*Fetch)(const std::string&)>
void runConcurrently(benchmark::State& state, const std::string& url) {
    constexpr int count = 100;
    for (auto _ : state) {
        std::atomic<int> failures = 0;
        // ready counts 101: the 100 workers plus this thread. arrive_and_wait returns only once
        // every worker is waiting on go, so thread creation stays out of the timed span.
        std::latch ready(count + 1);
        std::latch go(1);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&] {
                ready.count_down();
                go.wait();
                try {
                    const SparkleFeed feed = Fetch(url);
                    benchmark::DoNotOptimize(feed.byteCount);
                } catch (const std::exception&) {
                    // The exception is caught so the thread still finishes and join returns; the
                    // failed attempt's time still counts toward the iteration.
                    ++failures;
                }
            });
        }
        ready.arrive_and_wait();
        const auto start = std::chrono::steady_clock::now();
        go.count_down();
        for (std::thread& thread : threads)
            thread.join();
        // Only release to the last join is reported, which is why these benchmarks are registered
        // with UseManualTime.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
// Fits FeedFetcher::fetch to the one-argument signature that runConcurrently's template parameter
// takes.
SparkleFeed fetchFeed(const std::string& url) {
    return FeedFetcher::fetch(url, 20);
}

void BM_Fetch100Concurrently(benchmark::State& state) {
    runConcurrently<&fetchFeed>(state, feedServer().url());
    state.SetLabel("target: at most 3x one fetch (the parse work of 100 feeds bounds it)");
}
void BM_Download100Concurrently(benchmark::State& state) {
    runConcurrently<&downloadOnly>(state, feedServer().url());
    state.SetLabel("target: at most 3x one download");
}

// With a round trip in each fetch, as against real servers: the fetches overlap their waits.
void BM_FetchOneDistant(benchmark::State& state) {
    const std::string url = feedServer().distantURL();
    for (auto _ : state)
        benchmark::DoNotOptimize(FeedFetcher::fetch(url, 20).items.size());
    state.SetLabel("for reference: one fetch 100 ms away");
}
void BM_Fetch100ConcurrentlyDistant(benchmark::State& state) {
    runConcurrently<&fetchFeed>(state, feedServer().distantURL());
    state.SetLabel("target: at most 3x one fetch 100 ms away");
}
BENCHMARK(BM_FetchOneDistant)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Fetch100ConcurrentlyDistant)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Fetch100Concurrently)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Download100Concurrently)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Refresh-all and audit-all through the kit's bounded fetch: 200 feeds, each answered after 200 ms.
// Overlapped, that is one round trip; one after another, 40 s.
void BM_FetchAll200SlowFeeds(benchmark::State& state) {
    constexpr int feedCount = 200;
    CastwardenTest::TestHTTPServer server(feedCount + 16);
    const std::vector<std::string> urls = CastwardenBench::serveSlowFeeds(server, feedCount, 200);
    for (auto _ : state) {
        std::atomic<int> parsed = 0;
        // parsed is atomic, so the count stays correct should the callback run on several threads.
        FeedFetcher::fetchAll(urls, 20, {}, [&](std::size_t, FetchOutcome outcome) {
            if (outcome.feed)
                ++parsed;
        });
        // Every feed must arrive, or the figure would time the failures.
        if (parsed != feedCount) {
            // After SkipWithError the benchmark loop has to be left, hence the break; a partial
            // fetch would otherwise be reported as a timing.
            state.SkipWithError("not every feed was fetched");
            break;
        }
    }
    state.SetLabel("target: at most 300 ms (one 200 ms round trip)");
}
// Real time, because the work is mostly waiting on the network, which this thread's CPU time would
// miss.
BENCHMARK(BM_FetchAll200SlowFeeds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A 1 GiB archive in the temporary folder, signed over its SHA-512 digest, deleted at exit.
class LargeArchive {
public:
    // 1,073,741,824 bytes, exactly 1024 of the 1 MiB blocks written below.
    static constexpr std::size_t size = 1024ull * 1024 * 1024;

    LargeArchive()
        : m_path((std::filesystem::temp_directory_path() / "castwarden-bench-archive.bin").string()) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestInit_ex(hash.get(), EVP_sha512(), nullptr);
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        // The fixed seed writes the same bytes on every run. Each block holds 131072 64-bit words
        // (1024 * 1024 / 8).
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1024 * 1024 / 8);
        for (std::size_t written = 0; written < size; written += block.size() * 8) {
            for (std::uint64_t& word : block)
                word = random();
            std::fwrite(block.data(), 8, block.size(), file);
            // Hashes exactly the bytes just written, block by block, so the digest matches the
            // file without reading it back.
            EVP_DigestUpdate(hash.get(), block.data(), block.size() * 8);
        }
        std::fclose(file);
        // SHA-512 produces 64 bytes, so the buffer holds the whole digest.
        std::vector<std::uint8_t> digest(64);
        unsigned int digestLength = 0;
        EVP_DigestFinal_ex(hash.get(), digest.data(), &digestLength);

        // A fresh Ed25519 key on every run; only its raw 32-byte public key and the signature
        // survive, as Base64.
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> keygen(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_keygen_init(keygen.get());
        EVP_PKEY_keygen(keygen.get(), &key);
        std::vector<std::uint8_t> publicKey(32);
        std::size_t keyLength = publicKey.size();
        EVP_PKEY_get_raw_public_key(key, publicKey.data(), &keyLength);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> signer(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 signs in one pass with no separate message digest, hence the null digest type.
        // The message given to EVP_DigestSign is the 64-byte SHA-512 digest, not the file, so
        // result.verified can hold only if the verifier checks the signature over that digest.
        EVP_DigestSignInit(signer.get(), nullptr, nullptr, nullptr, key);
        std::vector<std::uint8_t> signature(64);
        std::size_t signatureLength = signature.size();
        EVP_DigestSign(signer.get(), signature.data(), &signatureLength, digest.data(), digest.size());
        EVP_PKEY_free(key);
        m_publicKey = Base64::encode(publicKey);
        m_signature = Base64::encode(signature);
    }
    // Runs when the function-local static is destroyed at exit, removing the 1 GiB file.
    ~LargeArchive() { std::filesystem::remove(m_path); }

    const std::string& path() const { return m_path; }
    const std::string& publicKey() const { return m_publicKey; }
    const std::string& signature() const { return m_signature; }

private:
    std::string m_path;
    std::string m_publicKey;
    std::string m_signature;
};

// The 1 GiB file is written once, on first use, before any benchmark loop starts, so its creation
// is never timed.
LargeArchive& largeArchive() {
    static LargeArchive archive;
    return archive;
}

void BM_OpenSSLDgstSHA512OneGiB(benchmark::State& state) {
    const std::string path = largeArchive().path();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so the digest line does not mix into the
    // benchmark report.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        std::vector<char*> arguments = {const_cast<char*>("openssl"), const_cast<char*>("dgst"),
                                        const_cast<char*>("-sha512"), const_cast<char*>(path.c_str()),
                                        nullptr};
        pid_t child = 0;
        // posix_spawnp looks openssl up on PATH. Each iteration starts a new process and waits for
        // it, so the figure includes process start-up.
        if (posix_spawnp(&child, "openssl", &actions, nullptr, arguments.data(), environ) != 0) {
            state.SkipWithError("openssl could not be started");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    // One GiB per iteration, so the report shows a throughput comparable with
    // BM_VerifyEdDSAOneGiBFromDisk.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LargeArchive::size));
    state.SetLabel("for reference: openssl dgst -sha512");
}

void BM_VerifyEdDSAOneGiBFromDisk(benchmark::State& state) {
    const LargeArchive& archive = largeArchive();
    // A file URL, so the verifier reads the archive from disk and the figure covers reading,
    // hashing and verifying, with no network transfer.
    const std::string url = "file://" + archive.path();
    for (auto _ : state) {
        const EdDSAVerificationResult result =
            EnclosureVerifier::downloadAndVerifyEdDSA(url, archive.signature(), archive.publicKey(), 120);
        if (!result.verified)
            state.SkipWithError(result.detail.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LargeArchive::size));
    state.SetLabel("target: at least 70% of openssl dgst's speed");
}

// The reference runs first, so both read the file from a warm page cache.
BENCHMARK(BM_OpenSSLDgstSHA512OneGiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VerifyEdDSAOneGiBFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
