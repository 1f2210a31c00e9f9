// Parse time of a large appcast against bare expat passes (with and without namespace processing),
// and the parser's peak memory.
#include "CastwardenKit/AppcastParser.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

using namespace CastwardenKit;

namespace {

// Fixed malloc thresholds for every run. By default glibc raises them with each large block freed and
// hands the top of the heap back to the kernel once enough of it is free, so whether a parse paid for
// faulting a whole feed's pages in again depended on where a few small blocks had landed before.
const bool fixedMallocThresholds = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    return true;
}();

// A realistic mix of dates: mostly the usual RSS form with the right weekday, about 1 in 20 with a
// weekday that does not match the date and 1 in 20 in ISO form, as real feeds have them.
std::string pubDate(int build) {
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int year = 2015 + build % 10, month = build % 12, day = 1 + build % 28;
    // Days from 1970-01-01, for the weekday.
    const int y = year - (month < 2);
    const int era = y / 400, yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + 1 + (month + 1 > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long days = era * 146097L + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
    int weekday = static_cast<int>((days % 7 + 11) % 7);
    char text[64];
    if (build % 20 == 13) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00+0000", year, month + 1, day, build % 24,
                      build % 60);
        return text;
    }
    if (build % 20 == 7)
        weekday = (weekday + 1) % 7;
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:00 +0000", weekdays[weekday], day,
                  months[month], year, build % 24, build % 60);
    return text;
}

// 10,000 items of realistic shape: CDATA notes, two release-notes links, a signed enclosure, a delta.
const std::string& largeAppcast() {
    static const std::string document = [] {
        const std::string signature(86, 'Q');
        std::string notes;
        for (int i = 0; i < 4; ++i)
            notes += "<li>Fixed an issue where the sidebar would not refresh after a sync conflict.</li>\n";
        std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
            "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n<channel>\n"
            "<title>Example App</title><link>https://example.com</link><language>en</language>\n";
        for (int build = 10000; build > 0; --build) {
            const std::string b = std::to_string(build);
            text += "<item>\n<title>Version 1." + b + "</title>\n<pubDate>" + pubDate(build) +
                    "</pubDate>\n"
                    "<sparkle:version>" +
                    b + "</sparkle:version>\n<sparkle:shortVersionString>1." + b +
                    "</sparkle:shortVersionString>\n<sparkle:minimumSystemVersion>13.0</"
                    "sparkle:minimumSystemVersion>\n"
                    "<description><![CDATA[<h2>What's new in 1." +
                    b + "</h2>\n<ul>\n" + notes +
                    "</ul>]]></description>\n"
                    "<sparkle:releaseNotesLink>https://example.com/notes/" +
                    b +
                    ".html</sparkle:releaseNotesLink>\n"
                    "<sparkle:releaseNotesLink xml:lang=\"de\">https://example.com/notes/de/" +
                    b +
                    ".html</sparkle:releaseNotesLink>\n"
                    "<enclosure url=\"https://downloads.example.com/App-1." +
                    b +
                    ".zip\" length=\"48123456\" "
                    "type=\"application/octet-stream\" sparkle:edSignature=\"" +
                    signature +
                    "==\"/>\n"
                    "<sparkle:deltas><enclosure url=\"https://downloads.example.com/App-" +
                    b + "-" + std::to_string(build - 1) + ".delta\" sparkle:deltaFrom=\"" +
                    std::to_string(build - 1) + "\" length=\"1234567\" sparkle:edSignature=\"" + signature +
                    "==\"/></sparkle:deltas>\n"
                    "</item>\n";
        }
        text += "</channel>\n</rss>\n";
        return text;
    }();
    return document;
}

void XMLCALL noStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL noEnd(void*, const XML_Char*) {}
void XMLCALL noText(void*, const XML_Char*, int) {}

void BM_BareExpatPass(benchmark::State& state) {
    const std::string& document = largeAppcast();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, noStart, noEnd);
        XML_SetCharacterDataHandler(parser, noText);
        const XML_Status status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1);
        benchmark::DoNotOptimize(status);
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

// The baseline the parser is held to: expat with namespace processing, as a parser that resolves
// prefixes must at least do.
void BM_ExpatNamespacePass(benchmark::State& state) {
    const std::string& document = largeAppcast();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
        XML_SetElementHandler(parser, noStart, noEnd);
        XML_SetCharacterDataHandler(parser, noText);
        const XML_Status status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1);
        benchmark::DoNotOptimize(status);
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

void BM_Parse10000Items(benchmark::State& state) {
    const std::string& document = largeAppcast();
    for (auto _ : state) {
        std::optional<SparkleFeed> feed =
            AppcastParser::parse(document, "https://example.com/appcast.xml", 200, 10);
        benchmark::DoNotOptimize(feed->items.data());
        // Freeing the result is not part of parsing (the bare pass has none to free).
        state.PauseTiming();
        feed.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

std::int64_t residentHighWaterBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

std::int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Runs first, in a fresh process: the resident high-water mark is reset to the current size, so the
// rise over one parse (the returned feed included) is the parser's peak.
void BM_PeakMemory10000Items(benchmark::State& state) {
    const std::string& document = largeAppcast();
    std::int64_t peak = 0;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::int64_t before = residentBytes();
        {
            const SparkleFeed feed =
                AppcastParser::parse(document, "https://example.com/appcast.xml", 200, 10);
            benchmark::DoNotOptimize(feed.items.size());
            peak = std::max(peak, residentHighWaterBytes() - before);
        }
    }
    state.counters["documentMB"] = static_cast<double>(document.size()) / 1e6;
    state.counters["peakMB"] = static_cast<double>(peak) / 1e6;
    state.counters["peakPerDocument"] = static_cast<double>(peak) / static_cast<double>(document.size());
}

} // namespace

BENCHMARK(BM_PeakMemory10000Items)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareExpatPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatNamespacePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse10000Items)->Unit(benchmark::kMillisecond);
