// Audit of a large feed and rendering of one agent report: the audit reruns on every redraw.
#include "CastwardenKit/AgentFeedAuditReport.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/support/Base64.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace CastwardenKit;

namespace {

// Every tenth build (10, 20, …) is on the "beta" channel and the others have none. The enclosure
// length is 48,000,000 plus the build, and the signature is 64 copies of the build's low byte, so
// build 300 gives bytes of 44.
SparkleRelease makeRelease(int build) {
    SparkleRelease release;
    release.id = std::to_string(build);
    release.title = "Version " + std::to_string(build);
    release.version = std::to_string(build);
    release.shortVersionString = "1." + std::to_string(build);
    release.pubDateRaw = "Tue, 01 Dec 2026 12:00:00 +0000";
    release.pubDate = TimePoint(std::chrono::seconds(1796126400));
    release.descriptionHTML = "<ul><li>Faster sync</li><li>Fixes a crash when opening large files</li></ul>";
    release.minimumSystemVersion = "13.0";
    release.channel = build % 10 == 0 ? std::optional<std::string>("beta") : std::nullopt;
    SparkleEnclosure enclosure;
    enclosure.url = "https://downloads.example.com/App-" + std::to_string(build) + ".zip";
    enclosure.length = 48'000'000 + build;
    enclosure.edSignature = Base64::encode(std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(build)));
    release.enclosure = enclosure;
    release.rawItemXML = "<item><title>Version " + std::to_string(build) + "</title><enclosure url=\"" +
                         enclosure.url + "\"/></item>";
    return release;
}

// Items run newest first, counting down from count to 1, so in makeFeed(20) items[0] is build 20.
SparkleFeed makeFeed(int count) {
    SparkleFeed feed;
    feed.channelTitle = "Example App";
    feed.sourceURL = "https://example.com/appcast.xml";
    for (int i = count; i > 0; --i)
        feed.items.push_back(makeRelease(i));
    return feed;
}

// With builds running from 1 to 10,000, the local build of 9990 falls among the releases of the
// large feed but lies above every build of makeFeed(20).
TrackedApp makeApp() {
    TrackedApp app;
    app.name = "Example";
    app.localShortVersion = "1.9990";
    app.localBuildVersion = "9990";
    return app;
}

void BM_Validate10000Items(benchmark::State& state) {
    const SparkleFeed feed = makeFeed(10000);
    const TrackedApp app = makeApp();
    for (auto _ : state)
        benchmark::DoNotOptimize(FeedValidator::validate(feed, nullptr, &app));
    state.SetLabel("target: <= 5 ms");
}
BENCHMARK(BM_Validate10000Items)->Unit(benchmark::kMillisecond);

// The live check is filled from the first item's enclosure, so declaredLength equals the length in
// the result, and lengthMatches is set to true to agree with it.
AgentFeedAuditReport makeReport(const SparkleFeed& feed, const TrackedApp& app) {
    EnclosureVerificationReport live;
    live.enclosureCheck = LinkCheckResult{feed.items[0].enclosure->url,
                                          true,
                                          200,
                                          feed.items[0].enclosure->url,
                                          feed.items[0].enclosure->length,
                                          "application/zip",
                                          120,
                                          std::nullopt};
    live.declaredLength = feed.items[0].enclosure->length;
    live.lengthMatches = true;
    live.checkedAt = TimePoint(std::chrono::seconds(1796126400));
    // The report is built from pointers into feed, and both callers keep that feed alive for the
    // whole benchmark.
    return AgentFeedAuditReport::build(app.name, feed, &feed.items[0], &app, &live);
}

void BM_ReportJSON(benchmark::State& state) {
    const SparkleFeed feed = makeFeed(20);
    const AgentFeedAuditReport report = makeReport(feed, makeApp());
    // The report is built once before the loop, so only JSON serialization is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(report.toJSONString());
    state.SetLabel("target: <= 1 ms");
}
BENCHMARK(BM_ReportJSON)->Unit(benchmark::kMicrosecond);

void BM_ReportMarkdown(benchmark::State& state) {
    const SparkleFeed feed = makeFeed(20);
    const AgentFeedAuditReport report = makeReport(feed, makeApp());
    for (auto _ : state)
        benchmark::DoNotOptimize(report.toMarkdownBrief(&feed.items[0]));
    state.SetLabel("target: <= 1 ms");
}
BENCHMARK(BM_ReportMarkdown)->Unit(benchmark::kMicrosecond);

} // namespace
