// Load and save of a large tracked-app store, and parsing of a long pasted feed list.
#include "CastwardenKit/FeedStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

using namespace CastwardenKit;
namespace fs = std::filesystem;

namespace {

// Both the stored library and the pasted list have this many entries, and BM_LoadStore checks the
// loaded size against it.
constexpr int kEntries = 10'000;

// Odd indices are myApps and even ones famous; only every third index (0, 3, 6, …) also gets the
// local bundle, version and key fields, so 3,334 of the 10,000 entries carry them.
std::vector<TrackedApp> makeLibrary() {
    std::vector<TrackedApp> apps;
    apps.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        TrackedApp app;
        app.id = UUID::random();
        app.name = "Example App " + std::to_string(i);
        app.feedURL = "https://updates.example" + std::to_string(i) + ".com/sparkle/appcast.xml";
        app.category = i % 2 ? FeedCategory::myApps : FeedCategory::famous;
        app.company = "Example Software GmbH";
        app.notes = "A note about the feed, long enough to look like what people write.";
        if (i % 3 == 0) {
            app.bundleIdentifier = "com.example.app" + std::to_string(i);
            app.localAppPath = "/Applications/Example App " + std::to_string(i) + ".app";
            app.localShortVersion = "2." + std::to_string(i % 50);
            app.localBuildVersion = std::to_string(1000 + i);
            app.publicEDKey = "pN0aXb2Yk0m1c3mJ9Y8s1h5fN5Qz8nV8wqXyZ9oQk1E=";
        }
        apps.push_back(std::move(app));
    }
    return apps;
}

// Gives each benchmark its own directory, removed with everything in it when the object goes out
// of scope.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the XXXXXX in place, which is why the string's own writable buffer is
        // passed and then kept as the path; if creation fails, the constructor throws.
        std::string pattern = (fs::temp_directory_path() / "feedstore-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchFolder() {
        // The error_code overload keeps remove_all from throwing inside the destructor, and any
        // failure is ignored.
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    // Only the top folder is created here, so the "Castwarden" subfolder is left for the first
    // save to produce.
    URL storeURL() const { return URL::fileURL((m_path / "Castwarden" / "feeds.json").string()); }

private:
    fs::path m_path;
};

// A save as the window makes one after an edit: one app changed since the library it last wrote,
// which is what the store holds, so the save reads the store, finds nothing to merge and replaces it.
void BM_SaveStore(benchmark::State& state) {
    // The two libraries are identical except for the entry at index 5,000, whose name gains "
    // (renamed)".
    std::vector<TrackedApp> versions[2] = {makeLibrary(), {}};
    versions[1] = versions[0];
    versions[1][kEntries / 2].name += " (renamed)";
    ScratchFolder folder;
    // The store is seeded with versions[0] before timing, so the first timed save already finds a
    // store to read.
    FeedStore::save(versions[0], folder.storeURL());
    FeedStore::ExposedLibraries exposed;
    std::size_t stored = 0;
    for (auto _ : state) {
        // The pair passed swaps each pass, (0, 1) and then (1, 0), so every save differs from the
        // previous one by the single renamed entry; exposed is kept across iterations.
        FeedStore::saveMerging(versions[stored], versions[1 - stored], folder.storeURL(), exposed);
        stored = 1 - stored;
    }
    state.SetLabel("target: <= 100 ms");
}
BENCHMARK(BM_SaveStore)->Unit(benchmark::kMillisecond);

void BM_LoadStore(benchmark::State& state) {
    ScratchFolder folder;
    // The store is written once before the loop, so each iteration times only the read.
    FeedStore::save(makeLibrary(), folder.storeURL());
    for (auto _ : state) {
        std::vector<TrackedApp> apps = FeedStore::load(folder.storeURL());
        if (apps.size() != kEntries)
            state.SkipWithError("store did not load");
        benchmark::DoNotOptimize(apps);
    }
    state.SetLabel("target: <= 100 ms");
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

// Four line shapes cycle by i % 4: "name | URL", a bullet with "Tool i: URL", a bare URL followed
// by "(beta)", and a "#" comment. Each shape appears 2,500 times.
std::string pastedList() {
    std::string text;
    for (int i = 0; i < kEntries; ++i) {
        switch (i % 4) {
        case 0:
            text += "Example App " + std::to_string(i) + " | https://example.com/app" + std::to_string(i) +
                    ".xml\n";
            break;
        case 1:
            text += "\u2022 Tool " + std::to_string(i) + ": https://tools.example.com/t" + std::to_string(i) +
                    "/appcast.xml\n";
            break;
        case 2:
            text += "https://www.example" + std::to_string(i) + ".com/my_great-app.xml (beta)\n";
            break;
        default:
            text += "# comment " + std::to_string(i) + "\n";
            break;
        }
    }
    return text;
}

void BM_ParseBulkInput(benchmark::State& state) {
    const std::string text = pastedList();
    for (auto _ : state) {
        // The text is built once; each pass parses it from scratch with the same category and
        // company.
        std::vector<TrackedApp> apps = FeedStore::parseBulkInput(text, FeedCategory::myApps, "Acme");
        benchmark::DoNotOptimize(apps);
    }
    state.SetLabel("target: <= 50 ms");
}
BENCHMARK(BM_ParseBulkInput)->Unit(benchmark::kMillisecond);

// The same list counted, as the bulk-paste sheet's status line does.
void BM_CountBulkInput(benchmark::State& state) {
    const std::string text = pastedList();
    for (auto _ : state)
        benchmark::DoNotOptimize(FeedStore::countBulkInput(text));
    state.SetLabel("no target: the status line's part of the parse");
}
BENCHMARK(BM_CountBulkInput)->Unit(benchmark::kMillisecond);

} // namespace
