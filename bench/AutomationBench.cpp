// The audit actions over a store of 200 feeds: local files (the corpus), and a slow local server that
// shows whether the fetches run at once.
#include "Castwarden/automation/CastwardenIntents.h"
#include "CastwardenKit/FeedStore.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int appCount = 200;
constexpr int answerDelayMs = 200;

// One real appcast, read from the corpus, for the server to answer with.
std::string corpusAppcast() {
    std::ifstream in(std::string(CASTWARDEN_CORPUS) + "/HexFiend-HexFiend-app-appcast.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CastwardenKit::TrackedApp makeApp(int index, std::string feedURL) {
    CastwardenKit::TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = "App " + std::to_string(index);
    app.feedURL = std::move(feedURL);
    return app;
}

// The actions read the default store: point it at a temporary folder.
void useStore(const CastwardenTest::TemporaryFolder& folder,
              const std::vector<CastwardenKit::TrackedApp>& apps) {
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    CastwardenKit::FeedStore::save(apps, CastwardenKit::FeedStore::defaultFileURL());
}

void runAuditAll(benchmark::State& state, bool asJSON) {
    const Castwarden::Automation::AuditAllSparkleFeedsIntent intent{
        Castwarden::Automation::AppCategoryOption::all, false, asJSON};
    for (auto _ : state) {
        const Castwarden::Automation::ActionResult result = intent.perform();
        // Every feed must be audited, or the figure would time the failures.
        if (result.dialog.find("Audited 200 Sparkle feeds") != 0 ||
            std::count(result.value->begin(), result.value->end(), '\n') + 1 < (asJSON ? 1 : appCount)) {
            state.SkipWithError(result.dialog.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.value);
    }
}

void BM_AuditAllLocalCorpusFeeds(benchmark::State& state) {
    const CastwardenTest::TemporaryFolder folder;
    std::vector<std::filesystem::path> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(CASTWARDEN_CORPUS))
        if (entry.path().extension() == ".xml")
            corpus.push_back(entry.path());
    std::vector<CastwardenKit::TrackedApp> apps;
    for (int index = 0; index < appCount; ++index)
        apps.push_back(makeApp(index, corpus[static_cast<std::size_t>(index) % corpus.size()].string()));
    useStore(folder, apps);
    runAuditAll(state, state.range(0) != 0);
}
BENCHMARK(BM_AuditAllLocalCorpusFeeds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 answers of 200 ms each: about 200 ms when the fetches overlap, 40 s one after another.
void BM_AuditAllSlowServer(benchmark::State& state) {
    const CastwardenTest::TemporaryFolder folder;
    CastwardenTest::TestHTTPServer server(appCount + 16);
    const std::string appcast = corpusAppcast();
    std::vector<CastwardenKit::TrackedApp> apps;
    for (int index = 0; index < appCount; ++index) {
        const std::string path = "/feed-" + std::to_string(index) + ".xml";
        server.route("GET", path, [&appcast](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs));
            response.set_content(appcast, "application/xml");
        });
        apps.push_back(makeApp(index, server.url(path)));
    }
    useStore(folder, apps);
    runAuditAll(state, false);
}
BENCHMARK(BM_AuditAllSlowServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AuditOneLocalFeed(benchmark::State& state) {
    const CastwardenTest::TemporaryFolder folder;
    const CastwardenTest::TemporaryFolder feeds;
    useStore(folder, {makeApp(0, feeds.file("feed.xml", corpusAppcast()).string())});
    const Castwarden::Automation::AuditSparkleFeedIntent intent;
    for (auto _ : state)
        benchmark::DoNotOptimize(intent.perform());
}
BENCHMARK(BM_AuditOneLocalFeed)->Unit(benchmark::kMillisecond);

} // namespace
