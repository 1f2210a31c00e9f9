// The sheets under load: filtering 1,000 scanned apps per keystroke, a paste of 1,000 and of 100,000
// lines, and importing 1,000 ticked apps.
#include "Castwarden/AppState.h"
#include "Castwarden/sheets/ApplicationsScannerSheet.h"
#include "Castwarden/sheets/BulkImportSheet.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>

#include "support/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <string>
#include <vector>

namespace {

using Castwarden::ApplicationsScannerModel;
using Castwarden::AppState;
using CastwardenKit::DiscoveredApp;

constexpr int scannedAppCount = 1000;
constexpr int pastedLineCount = 100000;

// Builds the fixed scan result. The `i % 40` terms spread the apps over 40 vendors and `i % 10`
// gives ten versions. For example, i = 57 yields bundle identifier "com.vendor17.app57", developer
// "Vendor 17 Software" and version "1.7".
std::vector<DiscoveredApp> scannedApps() {
    std::vector<DiscoveredApp> apps;
    for (int i = 0; i < scannedAppCount; ++i) {
        DiscoveredApp app;
        app.name = "Application " + std::to_string(i);
        app.bundlePath = "/Applications/Application " + std::to_string(i) + ".app";
        app.bundleIdentifier = "com.vendor" + std::to_string(i % 40) + ".app" + std::to_string(i);
        app.copyright = "Copyright 2024 Vendor " + std::to_string(i % 40);
        app.developerName = "Vendor " + std::to_string(i % 40) + " Software";
        app.shortVersion = "1." + std::to_string(i % 10);
        app.feedURL = "https://updates.vendor" + std::to_string(i % 40) + ".example/app" + std::to_string(i) +
                      "/appcast.xml";
        apps.push_back(std::move(app));
    }
    return apps;
}

// Lines of "Name | URL".
QString pastedText(int lines = pastedLineCount) {
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("App %1 | https://feeds.example/%1/appcast.xml\n").arg(i);
    return text;
}

// The apps are captured by value, so every scan returns the same copy whatever folders, flags or
// stop token it gets. The default folder list is empty and clipboard text is discarded.
ApplicationsScannerModel::Services servicesReturning(std::vector<DiscoveredApp> apps) {
    ApplicationsScannerModel::Services services;
    services.scan = [apps](const ApplicationsScannerModel::Folders&, bool, bool, std::stop_token) {
        return apps;
    };
    services.defaultDirectories = [] { return ApplicationsScannerModel::Folders{}; };
    services.setClipboardText = [](const QString&) {};
    return services;
}

// Pumps the event loop, at most 5 ms per pass, with no time limit. It returns only once `done()`
// holds.
void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One keystroke in the filter field of a shown sheet: the model filters, the list resets, the
// footer and chips refresh, and the list repaints.
void BM_ScannerFilterKeystroke(benchmark::State& benchState) {
    AppState state(AppState::EphemeralApps{{}});
    Castwarden::ApplicationsScannerSheet sheet(state.library(), servicesReturning(scannedApps()), nullptr);
    sheet.show();
    // Waiting for the scan to end means the first timed keystroke filters the full 1,000 results.
    waitUntil([&sheet] { return !sheet.model().isScanning(); });
    auto* field = sheet.findChild<QLineEdit*>("filterField");
    auto* list = sheet.findChild<QListView*>("resultList");
    // Nine queries cycle through the modulo, so iteration 9 sets "v" again. The empty query clears
    // the filter once per cycle.
    const QStringList queries = {"v", "ve", "ven", "vend", "vendor", "vendor 1", "vendor 12", "vendor 1", ""};
    int index = 0;
    for (auto _ : benchState) {
        field->setText(queries[index++ % queries.size()]);
        // `setText` does not emit `textEdited`, which Qt sends only for user edits. Emitting it by
        // hand makes the sheet react as to a keystroke.
        emit field->textEdited(field->text());
        // `repaint` paints synchronously, so the list's painting falls inside the timed iteration.
        list->viewport()->repaint();
    }
    benchState.SetLabel("target: <= 16 ms");
}
BENCHMARK(BM_ScannerFilterKeystroke)->Unit(benchmark::kMillisecond);

// From pasting lines into a shown sheet to the status line showing their count.
void BM_BulkPasteStatusLine(benchmark::State& benchState) {
    AppState state(AppState::EphemeralApps{{}});
    // The line count comes from the `Arg` values, 1000 or 100,000.
    const int lines = int(benchState.range(0));
    const QString text = pastedText(lines);
    for (auto _ : benchState) {
        // Building and showing a fresh sheet is untimed. `processEvents` lets the show settle
        // before the clock restarts.
        benchState.PauseTiming();
        auto sheet = std::make_unique<Castwarden::BulkImportSheet>(state.library());
        sheet->show();
        QCoreApplication::processEvents();
        auto* editor = sheet->findChild<QPlainTextEdit*>("rawInputEditor");
        benchState.ResumeTiming();
        editor->setPlainText(text);
        // Timing runs until the sheet reports all pasted lines as detected, not just until
        // `setPlainText` returns.
        waitUntil([&] { return sheet->detectedCount() == lines; });
        benchState.PauseTiming();
        // The sheet is destroyed while paused, so its teardown is not measured.
        sheet.reset();
        benchState.ResumeTiming();
    }
    benchState.SetLabel("target: <= 200 ms");
}
BENCHMARK(BM_BulkPasteStatusLine)
    ->Arg(1000)
    ->Arg(pastedLineCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Importing 1,000 ticked apps into a library on disk; reports how many times the store was written.
void BM_ImportThousandTickedApps(benchmark::State& benchState) {
    // Holds only the last iteration's save count, which becomes the `storeSaves` counter after the
    // loop.
    int saves = 0;
    for (auto _ : benchState) {
        benchState.PauseTiming();
        // A new folder and a new `feeds.json` each iteration mean every import starts from a fresh
        // library on disk.
        CastwardenTest::TemporaryFolder folder;
        auto state =
            std::make_unique<AppState>(QString::fromStdString((folder.path() / "feeds.json").string()));
        ApplicationsScannerModel model(state->library(), servicesReturning(scannedApps()));
        // This connection carries the model's import request to `AppState::importApps`; without it
        // the import would not reach the library.
        QObject::connect(&model, &ApplicationsScannerModel::importRequested, state.get(),
                         &AppState::importApps);
        model.runScan();
        waitUntil([&model] { return !model.isScanning(); });
        model.selectAllMatching();
        // Saves made during setup and the scan are excluded by taking the count just before the
        // timed import.
        const int before = state->library().storeSaveCount();
        benchState.ResumeTiming();
        model.performImport();
        benchState.PauseTiming();
        // For example, a count going from 0 before to 1 after reports one save, which matches the
        // label's target.
        saves = state->library().storeSaveCount() - before;
        state.reset();
        benchState.ResumeTiming();
    }
    benchState.counters["storeSaves"] = saves;
    benchState.SetLabel("target: one store save");
}
BENCHMARK(BM_ImportThousandTickedApps)->Unit(benchmark::kMillisecond)->Iterations(5);

// Confirming a pasted list of 100,000 new feeds: the merge into the library and its sort.
void BM_ImportHundredThousandPasted(benchmark::State& benchState) {
    // Parsing is done once, outside the loop, so only the merge and sort are timed.
    const auto apps =
        Castwarden::BulkImport::parsedApps(pastedText(), CastwardenKit::FeedCategory::myApps, {});
    for (auto _ : benchState) {
        benchState.PauseTiming();
        // A fresh state per iteration means each import merges all 100,000 feeds as new.
        AppState state(AppState::EphemeralApps{{}});
        benchState.ResumeTiming();
        benchmark::DoNotOptimize(state.importApps(apps));
    }
    benchState.SetLabel("no target: the import behind the paste");
}
BENCHMARK(BM_ImportHundredThousandPasted)->Unit(benchmark::kMillisecond)->Iterations(3);

// The count alone, as the status line's worker runs it.
void BM_BulkParseOnly(benchmark::State& benchState) {
    // Uses the default of 100,000 lines.
    const QString text = pastedText();
    for (auto _ : benchState)
        benchmark::DoNotOptimize(Castwarden::BulkImport::parsedCount(text));
    benchState.SetLabel("no target: the paste status line, count only");
}
BENCHMARK(BM_BulkParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Pasting the lines into the sheet's editor from the clipboard, as Ctrl+V does, to their count.
void BM_BulkClipboardPaste(benchmark::State& benchState) {
    AppState state(AppState::EphemeralApps{{}});
    const int lines = int(benchState.range(0));
    // The clipboard is filled once. Each iteration's paste reads the same text.
    QGuiApplication::clipboard()->setText(pastedText(lines));
    for (auto _ : benchState) {
        benchState.PauseTiming();
        auto sheet = std::make_unique<Castwarden::BulkImportSheet>(state.library());
        sheet->show();
        QCoreApplication::processEvents();
        auto* editor = sheet->findChild<QPlainTextEdit*>("rawInputEditor");
        benchState.ResumeTiming();
        // `paste()` inserts the clipboard text as Ctrl+V would, so clipboard reading is measured
        // on top of the editor insert.
        editor->paste();
        waitUntil([&] { return sheet->detectedCount() == lines; });
        benchState.PauseTiming();
        sheet.reset();
        benchState.ResumeTiming();
    }
    benchState.SetLabel("target: <= 200 ms");
}
BENCHMARK(BM_BulkClipboardPaste)
    ->Arg(1000)
    ->Arg(pastedLineCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Only putting the text into the editor.
void BM_BulkSetTextOnly(benchmark::State& benchState) {
    AppState state(AppState::EphemeralApps{{}});
    const QString text = pastedText();
    for (auto _ : benchState) {
        // The editor is built, shown and destroyed inside the timed loop, so those costs count
        // alongside the text insert.
        QPlainTextEdit editor;
        editor.show();
        editor.setPlainText(text);
        // Reading the text back keeps the insert from being skipped.
        benchmark::DoNotOptimize(editor.toPlainText());
    }
    benchState.SetLabel("no target: the paste status line, editor only");
}
BENCHMARK(BM_BulkSetTextOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// All benchmarks run through `runWithApplication`, which receives the command-line arguments
// unchanged.
int main(int argc, char** argv) {
    return CastwardenBench::runWithApplication(argc, argv);
}
