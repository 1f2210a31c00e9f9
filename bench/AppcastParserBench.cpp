// What parsing a large appcast costs the user: one parse, and rounds of ten successive parses in one
// process (a feed reloading), against as many namespace-aware expat passes over the same bytes; and the
// peak memory of one parse and of ten reloads beyond the document. The default allocator throughout, so
// memory handed back to the kernel and faulted in again is paid for as it is in the program. Each parse
// and each expat pass reads the document from a file as the fetch reads a local feed, and the parse keeps
// those bytes as the feed's document, so no copy the program does not make is counted. The whole process,
// start-up included, is timed by AppcastParseProbe against ExpatPassProbe.
#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/FeedFetcher.h"
#include "LargeAppcast.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

using namespace CastwardenKit;
using CastwardenBench::largeAppcast;

namespace {

constexpr int reloads = 10;
constexpr double parseTarget = 1.5;
constexpr double peakTarget = 3.0;
constexpr const char* sourceURL = "https://example.com/appcast.xml";
// Several rounds, so the figure shows reloads in a running program and not only the first ones.
constexpr double roundsSeconds = 5.0;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The document in a file of its own, for the life of the benchmark.
const std::string& documentPath() {
    static const CastwardenTest::TemporaryFolder folder;
    static const std::string path = folder.file("appcast.xml", largeAppcast()).string();
    return path;
}

// The document read from its file as the fetch reads a local feed.
FileBytes readDocument() {
    return readRegularFile(documentPath(), FeedFetcher::maximumFeedBytes);
}

bool expatPass(const FileBytes& bytes) {
    return CastwardenBench::expatPass(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
}

SparkleFeed parseDocument() {
    return AppcastParser::parse(readDocument(), sourceURL, 200, 10);
}

std::string timeLabel(double ratio, const char* yardstick) {
    char text[160];
    std::snprintf(text, sizeof text, "time: %.2fx %s (target: at most %.1fx) %s", ratio, yardstick,
                  parseTarget, ratio <= parseTarget ? "meets" : "MISSES");
    return text;
}

std::string memoryLabel(double ratio, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "memory, %s: peak %.2fx the document beyond it (target: under %.1fx) %s",
                  what, ratio, peakTarget, ratio < peakTarget ? "meets" : "MISSES");
    return text;
}

// Each round of parses is paired with a round of the yardstick, expat with namespace processing (the
// least a parser that resolves prefixes must do), so a machine whose speed drifts moves both alike.
// Each parse's feed replaces the one before, which is freed then, as when the program reloads a feed.
void BM_ParseTenTimes(benchmark::State& state) {
    const std::string& document = largeAppcast();
    documentPath();
    std::optional<SparkleFeed> current;
    double parseSeconds = 0;
    double expatSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < reloads; ++i)
            benchmark::DoNotOptimize(expatPass(readDocument()));
        expatSeconds += secondsSince(start);

        start = Clock::now();
        for (int i = 0; i < reloads; ++i) {
            current = parseDocument();
            benchmark::DoNotOptimize(current->items.data());
        }
        const double round = secondsSince(start);
        parseSeconds += round;
        state.SetIterationTime(round);
    }
    current.reset();
    const double ratio = parseSeconds / expatSeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reloads * document.size()));
    state.counters["expatRoundMs"] = expatSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["xExpatNS"] = ratio;
    state.SetLabel(timeLabel(ratio, "the namespace-aware expat round, ten reloads"));
}

// One parse against one namespace-aware expat pass, paired the same way.
void BM_ParseOnce(benchmark::State& state) {
    const std::string& document = largeAppcast();
    documentPath();
    double parseSeconds = 0;
    double expatSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(expatPass(readDocument()));
        expatSeconds += secondsSince(start);

        start = Clock::now();
        {
            const SparkleFeed feed = parseDocument();
            benchmark::DoNotOptimize(feed.items.data());
        }
        const double round = secondsSince(start);
        parseSeconds += round;
        state.SetIterationTime(round);
    }
    const double ratio = parseSeconds / expatSeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
    state.counters["xExpatNS"] = ratio;
    state.SetLabel(timeLabel(ratio, "the namespace-aware expat pass, one parse"));
}

void BM_BareExpatPass(benchmark::State& state) {
    const std::string& document = largeAppcast();
    for (auto _ : state)
        benchmark::DoNotOptimize(CastwardenBench::expatPass(document, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
    state.SetLabel("for reference: one expat pass without namespace processing");
}

std::int64_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string_view(field).size())) * 1024;
    return 0;
}

// The rise of the resident high-water mark over `before`, less the document the feed keeps, in documents.
double beyondDocument(std::int64_t peak, std::size_t documentBytes) {
    return static_cast<double>(peak - static_cast<std::int64_t>(documentBytes)) /
           static_cast<double>(documentBytes);
}

// Where a memory figure starts: the resident high-water mark reset to the current size, with the
// buffer an earlier feed handed back for the next read held apart, so the parses start as a fresh
// process does, without one.
struct MeasurementStart {
    FileBytes heldApart;
    std::int64_t resident = 0;
};

MeasurementStart startMeasuring() {
    MeasurementStart start{readDocument()};
    benchmark::DoNotOptimize(start.heldApart.data());
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    start.resident = statusBytes("VmRSS:");
    return start;
}

// Runs first, in a fresh process: the resident high-water mark is reset to the current size, so the
// rise over one parse (the read document and the returned feed included) is the parser's peak.
void BM_PeakMemoryOneParse(benchmark::State& state) {
    const std::string& document = largeAppcast();
    documentPath();
    std::int64_t peak = 0;
    for (auto _ : state) {
        const MeasurementStart start = startMeasuring();
        const std::int64_t before = start.resident;
        {
            const SparkleFeed feed = parseDocument();
            benchmark::DoNotOptimize(feed.items.size());
            peak = std::max(peak, statusBytes("VmHWM:") - before);
        }
    }
    const double ratio = beyondDocument(peak, document.size());
    state.counters["documentMB"] = static_cast<double>(document.size()) / 1e6;
    state.counters["peakMB"] = static_cast<double>(peak) / 1e6;
    state.counters["xDocumentBeyond"] = ratio;
    state.SetLabel(memoryLabel(ratio, "1 parse"));
}

// Ten reloads, each feed replacing the one before only once the new one is parsed, as the program holds
// the old feed while it reads the new: the rise of the high-water mark over the ten.
void BM_PeakMemoryTenReloads(benchmark::State& state) {
    const std::string& document = largeAppcast();
    documentPath();
    std::int64_t peak = 0;
    for (auto _ : state) {
        const MeasurementStart start = startMeasuring();
        const std::int64_t before = start.resident;
        {
            std::optional<SparkleFeed> current;
            for (int i = 0; i < reloads; ++i) {
                current = parseDocument();
                benchmark::DoNotOptimize(current->items.size());
            }
            peak = std::max(peak, statusBytes("VmHWM:") - before);
        }
    }
    const double ratio = beyondDocument(peak, document.size());
    state.counters["peakMB"] = static_cast<double>(peak) / 1e6;
    state.counters["xDocumentBeyond"] = ratio;
    state.SetLabel(memoryLabel(ratio, "10 parses"));
}

} // namespace

BENCHMARK(BM_PeakMemoryOneParse)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryTenReloads)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnce)->MinTime(roundsSeconds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTenTimes)->MinTime(roundsSeconds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareExpatPass)->Unit(benchmark::kMillisecond);
