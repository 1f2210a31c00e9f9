// The preview: building the notes page of the corpus's largest release notes, and stepping through
// a 300-release feed with the whole pane redrawn (the web content loads on its own afterwards).
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/AppcastParser.h"
#include "support/AuditSamples.h"
#include "support/WebEngineTestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "support/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <string>

using Castwarden::StateSeeding;

namespace {

constexpr int stepFeedSize = 300;

// Runs the event loop for a fixed wall-clock time, up to 10 ms per processEvents call, so that
// work queued by show() gets done before timing starts.
void spinEventLoop(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The release with the longest inline notes among the corpus feeds.
CastwardenKit::SparkleRelease largestNotesRelease() {
    // Starts with no descriptionHTML, so value_or gives size 0 and the first release that has any
    // notes replaces it; the result stays empty if no release has notes.
    CastwardenKit::SparkleRelease largest;
    const QDir corpus(QStringLiteral(CASTWARDEN_CORPUS));
    for (const QString& name : corpus.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile file(corpus.filePath(name));
        // Unreadable files are skipped, and so are feeds whose parse throws (the empty catch
        // below), so one bad corpus file does not stop the search.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        try {
            const auto feed = CastwardenKit::AppcastParser::parse(
                std::string_view(bytes.constData(), std::size_t(bytes.size())), name.toStdString(), 200, 0);
            // The strict > keeps the earlier release when two have notes of equal length.
            for (const auto& release : feed.items)
                if (release.descriptionHTML &&
                    release.descriptionHTML->size() > largest.descriptionHTML.value_or(std::string()).size())
                    largest = release;
        } catch (const std::exception&) {
        }
    }
    return largest;
}

void BM_BuildLargestNotesPage(benchmark::State& benchState) {
    // Found once, before the timed loop, so reading and parsing the corpus is not part of the
    // figure.
    const CastwardenKit::SparkleRelease release = largestNotesRelease();
    for (auto _ : benchState) {
        const auto page = Castwarden::ReleaseNotesPageBuilder::notesPage(
            release, Castwarden::NotesSourceMode::automatic, Castwarden::PreviewAppearance::system,
            std::string("https://example.com/appcast.xml"));
        // Keeps the built page alive so the build is not optimised away.
        benchmark::DoNotOptimize(page.html.data());
    }
    // Reports the size of the notes that were timed; it is 0 when no corpus release had inline
    // notes.
    benchState.counters["notesBytes"] = double(release.descriptionHTML.value_or(std::string()).size());
    benchState.SetLabel("target: <= 1 ms");
}

void BM_StepThrough300Releases(benchmark::State& benchState) {
    CastwardenKit::TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = "Acme App";
    app.feedURL = "https://acme.com/appcast.xml";
    CastwardenKit::SparkleFeed feed = CastwardenTest::healthyFeed();
    feed.items.clear();
    // Items run from build 300 down to build 1, and every tenth build (30 of the 300) is on the
    // beta channel.
    for (int build = stepFeedSize; build >= 1; --build) {
        auto release = CastwardenTest::healthyRelease(std::to_string(build));
        release.shortVersionString = "1." + std::to_string(build);
        release.descriptionHTML = "<h2>1." + std::to_string(build) + "</h2><ul><li>Fixes</li></ul>";
        release.channel = build % 10 == 0 ? std::optional<std::string>("beta") : std::nullopt;
        feed.items.push_back(release);
    }
    Castwarden::AppState state(Castwarden::AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, Castwarden::FeedLoadState::loaded(feed));
    // Selecting index 150 keeps the alternating older/newer steps well away from either end of the
    // feed.
    state.selectRelease(stepFeedSize / 2);
    Castwarden::SparklePreviewPane pane(state.selection(), state.commands());
    Castwarden::ContentView::connectPreview(pane, state);
    pane.resize(1000, 760);
    pane.show();
    // One second of events lets the first show, layout and web content settle before any step is
    // timed.
    spinEventLoop(1000);

    // Alternating goOlder and goNewer moves the selection back and forth between index 150 and its
    // neighbour, so every iteration redraws the pane for a different release.
    bool older = true;
    for (auto _ : benchState) {
        if (older)
            state.goOlder();
        else
            state.goNewer();
        older = !older;
        // The pane's update, its layout and its repaint, as the next frames run them.
        CastwardenBench::settle();
    }
    benchState.SetLabel("target: <= 16 ms (the pane alone; WindowBench times the whole window)");
}

} // namespace

BENCHMARK(BM_BuildLargestNotesPage)->Unit(benchmark::kMicrosecond);
// The 200 fixed iterations give 100 older/newer pairs.
BENCHMARK(BM_StepThrough300Releases)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
    return CastwardenBench::runWithApplication(argc, argv);
}
