// Refreshing every visible feed at once: 200 apps whose server answers each after 200 ms.
#include "Castwarden/AppState.h"
#include "SlowFeeds.h"
#include "support/TestHTTPServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int appCount = 200;
constexpr int answerDelayMs = 200;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "AppStateBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_RefreshAllVisible(benchmark::State& benchState) {
    application();
    // Enough server threads that no request waits for another.
    CastwardenTest::TestHTTPServer server(appCount + 16);
    std::vector<CastwardenKit::TrackedApp> apps;
    for (std::string& url : CastwardenBench::serveSlowFeeds(server, appCount, answerDelayMs)) {
        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = "App " + std::to_string(apps.size());
        app.feedURL = std::move(url);
        apps.push_back(app);
    }
    Castwarden::AppState state(Castwarden::AppState::EphemeralApps{apps});

    int batchNotifications = 0;
    for (auto _ : benchState) {
        int notifications = 0;
        QEventLoop loop;
        const auto start = std::chrono::steady_clock::now();
        const auto connection =
            QObject::connect(&state.library(), &Castwarden::LibrarySession::feedStatesChanged, &loop, [&] {
                // The marks come first, all in one notice; the next is the applied results.
                if (++notifications == 2) {
                    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                    benchState.SetIterationTime(elapsed.count());
                    // Linger so that a result applied one by one would show up in the count.
                    QTimer::singleShot(300, &loop, &QEventLoop::quit);
                }
            });
        state.refreshAllVisible();
        loop.exec();
        QObject::disconnect(connection);
        batchNotifications = notifications - 1;
        for (const auto& app : apps)
            if (const auto loadState = state.feedLoadState(app.id); !loadState.isLoaded()) {
                static std::string message;
                message = "a feed did not load: " + loadState.failureMessage().toStdString();
                benchState.SkipWithError(message.c_str());
                break;
            }
    }
    benchState.counters["batchNotifications"] = batchNotifications;
    benchState.SetLabel("target: <= 300 ms, 1 batch notification");
}

} // namespace

BENCHMARK(BM_RefreshAllVisible)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
