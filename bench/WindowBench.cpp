// The window from the user's side, each timing from the input to the end of the repaint it causes:
// selecting an app among 200 loaded ones, one release step in a 300-release feed on each inspector tab,
// and the Ctrl+1 and Ctrl+2 view switches. The CPU column is the GUI thread's work.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/MenuCommands.h"
#include "Castwarden/StateSeeding.h"
#include "support/AuditSamples.h"
#include "support/BenchApplication.h"
#include "support/WindowFeeds.h"

#include <QTest>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Castwarden::AppState;
using Castwarden::StateSeeding;
using CastwardenBench::settle;

constexpr int appCount = 200;
constexpr int releaseCount = 300;

using CastwardenBench::corpusFeeds;
using CastwardenBench::longFeed;

// The window at its default size over 200 loaded apps and one long feed, the inspector shown.
struct Window {
    std::vector<CastwardenKit::TrackedApp> apps;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Castwarden::ContentView> view;
    std::unique_ptr<CastwardenBench::RepaintCounter> repaints;

    Window() {
        const auto feeds = corpusFeeds();
        std::map<CastwardenKit::UUID, Castwarden::FeedLoadState> loaded;
        for (int index = 0; index < appCount; ++index) {
            CastwardenKit::TrackedApp app;
            app.id = CastwardenKit::UUID::random();
            app.name = "App " + std::to_string(index);
            app.company = "Company " + std::to_string(index % 17);
            app.feedURL = "https://127.0.0.1:9/feed-" + std::to_string(index) + ".xml";
            app.category =
                index % 3 ? CastwardenKit::FeedCategory::myApps : CastwardenKit::FeedCategory::famous;
            loaded[app.id] = Castwarden::FeedLoadState::loaded(
                index == 0 ? longFeed(releaseCount) : feeds[size_t(index) % feeds.size()]);
            apps.push_back(app);
        }
        state = std::make_unique<AppState>(AppState::EphemeralApps{apps});
        StateSeeding::setFeedLoadStates(*state, loaded);
        view = std::make_unique<Castwarden::ContentView>(*state);
        new Castwarden::MenuCommands(*state, *view, Castwarden::HelpPages::defaults());
        view->resize(1240, 760);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qFatal("the window never came on screen");
        state->selectApp(apps[0]);
        // The notes engine starts with the first page; its start-up is not what these timings ask about.
        QTest::qWait(1500);
        settle();
        repaints = std::make_unique<CastwardenBench::RepaintCounter>(*view);
    }

    void press(Qt::Key key) { QTest::keyClick(view.get(), key, Qt::ControlModifier); }
};

Window& window() {
    static Window* made = [] {
        auto* created = new Window;
        CastwardenBench::atTeardown([created] { delete created; });
        return created;
    }();
    return *made;
}

void BM_SelectionChange(benchmark::State& benchState) {
    Window& scene = window();
    const int before = scene.repaints->count();
    std::size_t next = 1;
    for (auto _ : benchState) {
        scene.state->selectApp(scene.apps[next]);
        next = next % (scene.apps.size() - 1) + 1; // the long feed is left for the release steps
        settle();
    }
    benchState.counters["repaints"] =
        benchmark::Counter(scene.repaints->count() - before, benchmark::Counter::kAvgIterations);
    benchState.SetLabel("target: CPU <= 16 ms, repaints <= 2");
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMillisecond);

void BM_ReleaseStep(benchmark::State& benchState) {
    Window& scene = window();
    const auto tab = static_cast<Castwarden::InspectorTab>(benchState.range(0));
    scene.state->selectApp(scene.apps[0]);
    scene.state->selectRelease(releaseCount / 2);
    scene.state->window().setInspectorTab(tab);
    settle();
    bool older = true;
    for (auto _ : benchState) {
        scene.press(older ? Qt::Key_BracketLeft : Qt::Key_BracketRight);
        older = !older;
        settle();
    }
    benchState.SetLabel("target: CPU <= 16 ms (" + Castwarden::rawValue(tab).toStdString() + ")");
}
BENCHMARK(BM_ReleaseStep)
    ->Arg(int(Castwarden::InspectorTab::details))
    ->Arg(int(Castwarden::InspectorTab::audit))
    ->Arg(int(Castwarden::InspectorTab::xml))
    ->Unit(benchmark::kMillisecond);

// Ctrl+1 from the dashboard (range 1) or Ctrl+2 from the preview (range 2); the way back is not timed.
void BM_ViewSwitch(benchmark::State& benchState) {
    Window& scene = window();
    const bool toPreview = benchState.range(0) == 1;
    scene.state->selectApp(scene.apps[1]);
    settle();
    for (auto _ : benchState) {
        benchState.PauseTiming();
        scene.press(toPreview ? Qt::Key_2 : Qt::Key_1);
        settle();
        benchState.ResumeTiming();
        scene.press(toPreview ? Qt::Key_1 : Qt::Key_2);
        settle();
    }
    benchState.SetLabel(toPreview ? "Ctrl+1, target: CPU <= 16 ms" : "Ctrl+2, target: CPU <= 16 ms");
}
BENCHMARK(BM_ViewSwitch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return CastwardenBench::runWithApplication(argc, argv);
}
