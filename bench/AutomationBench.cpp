// The audit actions over a store of 200 feeds: local files (the corpus), and a slow local server that
// shows whether the fetches run at once, in this process and as the whole castwarden-app process.
#include "CastwardenAutomation/CastwardenIntents.h"
#include "CastwardenKit/FeedStore.h"
#include "SlowFeeds.h"
#include "support/TemporaryFolder.h"
#include "support/TestHTTPServer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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

// A store of 200 apps whose feeds the server answers each after 200 ms.
void useSlowStore(const CastwardenTest::TemporaryFolder& folder, CastwardenTest::TestHTTPServer& server) {
    std::vector<CastwardenKit::TrackedApp> apps;
    int index = 0;
    for (std::string& url : CastwardenBench::serveSlowFeeds(server, appCount, answerDelayMs))
        apps.push_back(makeApp(index++, std::move(url)));
    useStore(folder, apps);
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
    state.SetLabel("no target: 200 local corpus feeds, the work behind the network");
}
BENCHMARK(BM_AuditAllLocalCorpusFeeds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 answers of 200 ms each: about 200 ms when the fetches overlap, 40 s one after another.
void BM_AuditAllSlowServer(benchmark::State& state) {
    const CastwardenTest::TemporaryFolder folder;
    CastwardenTest::TestHTTPServer server(appCount + 16);
    useSlowStore(folder, server);
    runAuditAll(state, false);
    state.SetLabel("target: at most 300 ms (one 200 ms round trip)");
}
BENCHMARK(BM_AuditAllSlowServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What the user waits for from the command line: castwarden-app starts, reads the store, audits 200
// feeds that are each 200 ms away and prints the result.
void BM_AuditAllProcessSlowServer(benchmark::State& state) {
    const CastwardenTest::TemporaryFolder folder;
    CastwardenTest::TestHTTPServer server(appCount + 16);
    useSlowStore(folder, server);
    for (auto _ : state) {
        int output[2];
        if (::pipe(output) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> arguments = {const_cast<char*>(CASTWARDEN_APP_EXECUTABLE),
                                        const_cast<char*>("--action"),
                                        const_cast<char*>("audit-all-sparkle-feeds"),
                                        const_cast<char*>("--category"),
                                        const_cast<char*>("all"),
                                        nullptr};
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, CASTWARDEN_APP_EXECUTABLE, &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        std::string lines;
        char buffer[65536];
        for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;)
            lines.append(buffer, static_cast<std::size_t>(count));
        ::close(output[0]);
        int status = 0;
        if (spawned == 0)
            ::waitpid(child, &status, 0);
        // One line per audited feed: every feed must be fetched, or the figure would time the failures.
        if (spawned != 0 || status != 0 || std::count(lines.begin(), lines.end(), '\n') != appCount) {
            state.SkipWithError("castwarden-app did not audit every feed");
            break;
        }
    }
    state.SetLabel("target: at most 300 ms (one 200 ms round trip, and the start)");
}
BENCHMARK(BM_AuditAllProcessSlowServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_AuditOneLocalFeed(benchmark::State& state) {
    const CastwardenTest::TemporaryFolder folder;
    const CastwardenTest::TemporaryFolder feeds;
    useStore(folder, {makeApp(0, feeds.file("feed.xml", corpusAppcast()).string())});
    const Castwarden::Automation::AuditSparkleFeedIntent intent;
    for (auto _ : state)
        benchmark::DoNotOptimize(intent.perform());
    state.SetLabel("no target: the work behind one audit action");
}
BENCHMARK(BM_AuditOneLocalFeed)->Unit(benchmark::kMillisecond);

} // namespace
