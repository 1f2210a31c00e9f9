// The sidebar and the dashboard over 1,000 tracked apps with 1,000 loaded corpus feeds: one search
// keystroke, building the dashboard, and applying a refresh-all result batch.
#include "Castwarden/AppState.h"
#include "Castwarden/dashboard/DashboardView.h"
#include "Castwarden/sidebar/SidebarView.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/AppcastParser.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListView>

#include "support/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int appCount = 1000;

// Wraps the parser with the same fixed arguments, so the trial parse of the corpus and the per-app
// parses use identical limits.
CastwardenKit::SparkleFeed parse(const std::string& document, const std::string& url) {
    return CastwardenKit::AppcastParser::parse(document, url, 200, 120);
}

// The corpus documents that parse.
std::vector<std::string> corpusDocuments() {
    std::vector<std::string> documents;
    // Each corpus file is read whole in binary, and any file whose trial parse throws a
    // std::exception is dropped; the trial result is thrown away and only the text is kept, to be
    // parsed again per app.
    for (const auto& entry : std::filesystem::directory_iterator(CASTWARDEN_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        try {
            parse(text.str(), "https://example.com/appcast.xml");
            documents.push_back(text.str());
        } catch (const std::exception&) {
        }
    }
    return documents;
}

// A thousand apps, and two sets of loaded states: a refresh replaces every feed with a new object.
struct Library {
    std::vector<CastwardenKit::TrackedApp> apps;
    // Both maps get the same keys, and each app's document is parsed separately into each, so the
    // two hold equal feeds as distinct objects; alternating between them makes every assignment
    // replace every feed.
    std::array<std::map<CastwardenKit::UUID, Castwarden::FeedLoadState>, 2> states;
};

const Library& library() {
    // Built once on the first call and shared by all three benchmarks; each benchmark calls
    // library() before its timed loop, so the building cost stays outside the measurements.
    static const Library made = [] {
        Library library;
        const std::vector<std::string> documents = corpusDocuments();
        const std::array<const char*, 6> words = {"Sparkle", "Studio", "Notes", "Player", "Sync", "Reader"};
        for (int index = 0; index < appCount; ++index) {
            CastwardenKit::TrackedApp app;
            app.id = CastwardenKit::UUID::random();
            // The six words cycle by index, e.g. index 7 gives words[7 % 6] = "Studio", so "Studio
            // App 7".
            app.name =
                std::string(words[std::size_t(index) % words.size()]) + " App " + std::to_string(index);
            // Only 37 distinct companies, so many apps share one.
            app.company = "Company " + std::to_string(index % 37);
            app.feedURL = "https://updates.example.com/" + std::to_string(index) + "/appcast.xml";
            // Indices 0, 4, 8 and so on are myApps: 250 of the 1,000 apps, the other 750 famous.
            app.category =
                index % 4 == 0 ? CastwardenKit::FeedCategory::myApps : CastwardenKit::FeedCategory::famous;
            library.apps.push_back(app);
            for (auto& states : library.states) {
                // Documents are reused round robin: app i gets document i modulo the number of
                // documents that parsed.
                const std::string& document = documents[std::size_t(index) % documents.size()];
                states.insert_or_assign(app.id,
                                        Castwarden::FeedLoadState::loaded(parse(document, app.feedURL)));
            }
        }
        return library;
    }();
    return made;
}

// Paints the list's viewport synchronously, so the timing includes the drawing itself and not just
// a scheduled update.
void repaint(QListView* list) {
    list->viewport()->repaint();
}

void BM_SidebarSearchKeystroke(benchmark::State& benchState) {
    Castwarden::AppState state(Castwarden::AppState::EphemeralApps{library().apps});
    Castwarden::StateSeeding::setFeedLoadStates(state, library().states[0]);
    Castwarden::SidebarView sidebar(state.selection(), state.commands(), nullptr);
    sidebar.resize(265, 760);
    sidebar.show();
    QCoreApplication::processEvents();
    // Types up to "spa" and deletes back to the empty filter, so each six-iteration cycle ends on
    // the full unfiltered list; each iteration is one keystroke.
    const std::array<const char*, 6> typing = {"s", "sp", "spa", "sp", "s", ""};
    std::size_t next = 0;
    for (auto _ : benchState) {
        state.setSearchText(QString::fromLatin1(typing[next++ % typing.size()]));
        // Lets the queued reactions to the new search text run before the forced paint.
        QCoreApplication::processEvents();
        repaint(sidebar.list());
    }
    benchState.SetLabel("target: <= 16 ms");
}
BENCHMARK(BM_SidebarSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_DashboardBuild(benchmark::State& benchState) {
    Castwarden::AppState state(Castwarden::AppState::EphemeralApps{library().apps});
    Castwarden::StateSeeding::setFeedLoadStates(state, library().states[0]);
    for (auto _ : benchState) {
        // A fresh dashboard is built each iteration; its deletion falls between PauseTiming and
        // ResumeTiming, so only building, showing and painting are timed.
        auto* dashboard = new Castwarden::DashboardView(state.selection(), state.commands(), nullptr);
        dashboard->resize(975, 760);
        dashboard->show();
        QCoreApplication::processEvents();
        repaint(dashboard->list());
        benchState.PauseTiming();
        delete dashboard;
        benchState.ResumeTiming();
    }
    benchState.SetLabel("target: <= 50 ms");
}
BENCHMARK(BM_DashboardBuild)->Unit(benchmark::kMillisecond);

void BM_RefreshAllBatchRepaint(benchmark::State& benchState) {
    Castwarden::AppState state(Castwarden::AppState::EphemeralApps{library().apps});
    Castwarden::StateSeeding::setFeedLoadStates(state, library().states[0]);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* sidebar = new Castwarden::SidebarView(state.selection(), state.commands(), &window);
    auto* dashboard = new Castwarden::DashboardView(state.selection(), state.commands(), &window);
    row->addWidget(sidebar);
    row->addWidget(dashboard, 1);
    window.resize(1240, 760);
    window.show();
    QCoreApplication::processEvents();
    // Starts at 1 because the state was seeded from states[0]; the first iteration assigns
    // states[1], the next states[0], and so on, so every assignment changes every feed.
    std::size_t next = 1;
    for (auto _ : benchState) {
        // The batch arrives as one assignment of every app's new state.
        Castwarden::StateSeeding::setFeedLoadStates(state, library().states[next++ % 2]);
        QCoreApplication::processEvents();
        repaint(sidebar->list());
        repaint(dashboard->list());
    }
    benchState.SetLabel("target: <= 50 ms");
}
BENCHMARK(BM_RefreshAllBatchRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return CastwardenBench::runWithApplication(argc, argv);
}
