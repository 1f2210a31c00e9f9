// The inspector redrawing: stepping through a 300-release feed on each tab, switching tabs, and the XML
// tab taking in and scrolling a 20 MB feed. Each timing ends with the pane painted.
#include "Castwarden/AppState.h"
#include "Castwarden/inspector/InspectorPane.h"
#include "Castwarden/inspector/XMLTextView.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/URL.h"
#include "support/BenchApplication.h"
#include "support/TemporaryFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Castwarden::AppState;
using Castwarden::InspectorPane;
using Castwarden::InspectorTab;

// `count` releases, each with notes, a signed download, two deltas and `padding` bytes of notes text.
std::string appcast(int count, std::size_t padding) {
    // Items are written newest first, from count down to 1, with two delta enclosures whose
    // deltaFrom values are build − 1 and build − 2.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                      "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
                      "<title>Bench</title><language>en</language>\n";
    // One padding string is reused for every item's notes, so the document grows by roughly count
    // × padding bytes.
    const std::string notes(padding, 'x');
    for (int build = count; build >= 1; --build) {
        const std::string version = std::to_string(build);
        xml +=
            "<item><title>Version " + version +
            "</title><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>"
            "<sparkle:version>" +
            version + "</sparkle:version><sparkle:shortVersionString>1." + version +
            "</sparkle:shortVersionString><sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>"
            "<sparkle:releaseNotesLink>https://example.com/notes/" +
            version + ".html</sparkle:releaseNotesLink><description><![CDATA[<p>" + notes +
            "</p>]]></description><enclosure url=\"https://example.com/App-" + version +
            ".zip\" length=\"1234567\" type=\"application/octet-stream\" sparkle:edSignature=\"" +
            std::string(86, 'A') + "==\"/><sparkle:deltas><enclosure url=\"https://example.com/d1-" +
            version + ".delta\" sparkle:deltaFrom=\"" + std::to_string(build - 1) +
            "\" length=\"1000\"/><enclosure url=\"https://example.com/d2-" + version +
            ".delta\" sparkle:deltaFrom=\"" + std::to_string(build - 2) +
            "\" length=\"2000\"/></sparkle:deltas></item>\n";
    }
    return xml + "</channel></rss>\n";
}

// A window-sized inspector over one loaded feed.
struct Scene {
    // Members are destroyed in reverse order, so the pane goes before the state and the folder
    // holding the feed file goes last.
    CastwardenTest::TemporaryFolder folder;
    std::unique_ptr<AppState> state;
    std::unique_ptr<InspectorPane> pane;

    explicit Scene(const std::string& xml) {
        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = "Bench";
        // The feed is a local file URL, so loading reads from disk with no network.
        app.feedURL = CastwardenKit::URL::fileURL(folder.file("appcast.xml", xml).string()).absoluteString;
        state = std::make_unique<AppState>(AppState::EphemeralApps{{app}});
        pane = std::make_unique<InspectorPane>(state->selection(), state->commands());
        // The pane is shown at a fixed size so that repaint() actually paints it.
        pane->resize(335, 760);
        pane->show();
        // The outcome is applied on this thread, so the loop must run while the feed loads.
        const QFuture<void> loading = state->loadFeed(app.id, true);
        // The wait is bounded at 60 s of 20 ms event slices; if loading has not finished by then,
        // the constructor goes on anyway.
        QDeadlineTimer deadline(60000);
        while (!loading.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
    }

    // Runs what the redraw posted (layout, deferred deletes) and paints the pane.
    void settle() const {
        // Deferred deletes are sent explicitly because processEvents() does not run them outside a
        // running event loop; repaint() then paints at once instead of scheduling an update.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        pane->repaint();
    }
};

// Scenes live until the benchmarks end, inside the application.
Scene& scene(const std::string& xml) {
    // Callers keep the returned reference in a static, so each call site builds its scene only
    // once.
    auto* made = new Scene(xml);
    CastwardenBench::atTeardown([made] { delete made; });
    return *made;
}

void BM_StepRelease(benchmark::State& benchState) {
    // The 300-release scene is built on the first run and shared by all three tab arguments, and
    // the 300 here must match the modulo below.
    static Scene& scene = ::scene(appcast(300, 200));
    // range(0) holds the tab's integer value registered through Arg.
    const auto tab = static_cast<InspectorTab>(benchState.range(0));
    scene.state->window().setInspectorTab(tab);
    scene.settle();
    int index = 0;
    for (auto _ : benchState) {
        // The first iteration selects release 1, and after 299 it wraps to 0.
        index = (index + 1) % 300;
        scene.state->selectRelease(index);
        scene.settle();
    }
    benchState.SetLabel("target: CPU <= 16 ms (" + Castwarden::rawValue(tab).toStdString() + ")");
}
BENCHMARK(BM_StepRelease)
    ->Arg(int(InspectorTab::details))
    ->Arg(int(InspectorTab::audit))
    ->Arg(int(InspectorTab::xml))
    ->Unit(benchmark::kMillisecond);

void BM_SwitchTab(benchmark::State& benchState) {
    static Scene& scene = ::scene(appcast(300, 200));
    // The release is fixed in the middle of the feed, so only the tab change differs between
    // iterations.
    scene.state->selectRelease(150);
    int step = 0;
    for (auto _ : benchState) {
        // The pre-increment makes the indices cycle 1, 2, 0, so each iteration changes the tab.
        scene.state->window().setInspectorTab(Castwarden::allCases<InspectorTab>()[std::size_t(++step % 3)]);
        scene.settle();
    }
    benchState.SetLabel("target: CPU <= 16 ms");
}
BENCHMARK(BM_SwitchTab)->Unit(benchmark::kMillisecond);

// About 20 MB: 10 000 releases of 2 KB each.
Scene& largeScene() {
    // Both XML benchmarks share this scene, so the large document is generated and loaded once.
    static Scene& made = scene(appcast(10000, 1500));
    return made;
}

QAbstractButton* scopeSegment(Scene& scene, int index) {
    return scene.pane->findChild<Castwarden::UI::SegmentedControl*>("xmlScopePicker")->button(index);
}

void BM_XMLShowLargeFeed(benchmark::State& benchState) {
    Scene& scene = largeScene();
    scene.state->window().setInspectorTab(InspectorTab::xml);
    scene.settle();
    for (auto _ : benchState) {
        // Manual time covers only the switch to segment 1 and its paint; switching back to segment
        // 0 afterwards is untimed and makes each iteration start from the same state.
        const auto start = std::chrono::steady_clock::now();
        scopeSegment(scene, 1)->click();
        scene.settle();
        benchState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        scopeSegment(scene, 0)->click();
        scene.settle();
    }
    // Decimal megabytes of the loaded feed's raw XML are reported as a counter.
    benchState.counters["MB"] = double(scene.state->currentLoadState().feed()->rawXML.size()) / 1e6;
    benchState.SetLabel("no target of its own: a 20 MB document taken in once");
}
BENCHMARK(BM_XMLShowLargeFeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XMLScrollLargeFeed(benchmark::State& benchState) {
    Scene& scene = largeScene();
    scene.state->window().setInspectorTab(InspectorTab::xml);
    scopeSegment(scene, 1)->click();
    scene.settle();
    auto* text = scene.pane->findChild<Castwarden::Inspector::XMLTextView*>("xmlText");
    QScrollBar* bar = text->verticalScrollBar();
    int value = 0;
    for (auto _ : benchState) {
        // A page at a time through the whole document, then back to the top.
        value = value + bar->pageStep() > bar->maximum() ? 0 : value + bar->pageStep() * 37;
        bar->setValue(value);
        // The viewport is repainted synchronously, so each iteration's time includes painting the
        // new position.
        text->viewport()->repaint();
    }
    benchState.counters["lines"] = double(bar->maximum());
    benchState.SetLabel("target: CPU <= 16 ms a page (one frame)");
}
BENCHMARK(BM_XMLScrollLargeFeed)->Unit(benchmark::kMillisecond);

} // namespace

// The file defines its own main and hands argc and argv to CastwardenBench::runWithApplication,
// returning its result.
int main(int argc, char** argv) {
    return CastwardenBench::runWithApplication(argc, argv);
}
