// A scan of 1,000 application bundles, with and without reading their code signatures.
#include "CastwardenKit/ApplicationsScanner.h"

#include "support/BundleBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace CastwardenKit;
using namespace CastwardenTest;

namespace {

// The number of bundles the scan must return; scan() marks the run as an error when the last scan
// found a different count, and items processed are iterations times this count.
constexpr int bundleCount = 1000;

// Ten vendor folders of a hundred bundles, half with XML and half with binary Info.plist files,
// each with the framework and an executable signed by a Developer ID certificate.
const TemporaryFolder& applications() {
    // The folder is built on the first call and kept in a function-local static, so both
    // benchmarks scan the same tree and building it stays outside every timing loop.
    static const std::unique_ptr<TemporaryFolder> folder = [] {
        auto root = std::make_unique<TemporaryFolder>();
        const SigningIdentity identity =
            makeSelfSignedIdentity("Developer ID Application: Acme Corp (ABCDE12345)");
        // The signed executable is made once and the same bytes are written into every bundle, so
        // signing costs one call rather than a thousand.
        const Bytes executable = signedExecutable(identity);
        for (int i = 0; i < bundleCount; ++i) {
            const std::string name = "App " + std::to_string(i);
            // Even indices get XML and odd indices get binary, so with 1,000 bundles each format
            // appears 500 times.
            const auto format = i % 2 == 0 ? PlistFormat::xml : PlistFormat::binary;
            PlistEntries info =
                sparkleInfo(name, "com.vendor" + std::to_string(i % 10) + ".app" + std::to_string(i));
            info.push_back({"CFBundleShortVersionString", std::string("1.") + std::to_string(i)});
            info.push_back({"SUPublicEDKey", std::string("pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=")});
            info.push_back({"SUEnableAutomaticChecks", true});
            // Using i % 10 spreads the bundles over ten vendor folders under the root; for
            // example, bundle 23 lands in "Vendor 3".
            const auto bundle = makeBundle(root->path() / ("Vendor " + std::to_string(i % 10)), name + ".app",
                                           info, format, true);
            writeFile(bundle / "Contents" / "MacOS" / name, executable);
        }
        return root;
    }();
    return *folder;
}

void scan(benchmark::State& state, bool readCodeSigning) {
    // The roots are built once outside the loop, so each iteration times only the scan.
    const std::vector<std::filesystem::path> roots = {applications().path()};
    std::size_t found = 0;
    for (auto _ : state) {
        const auto apps = ApplicationsScanner::scan(roots, false, readCodeSigning);
        found = apps.size();
        benchmark::DoNotOptimize(apps.data());
    }
    // The count from the final iteration is checked after the loop, so a missing bundle turns the
    // result into an error instead of a timing.
    if (found != bundleCount)
        state.SkipWithError("not every bundle was found");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * bundleCount);
}

void BM_ScanThousandBundlesWithSignatures(benchmark::State& state) {
    scan(state, true);
    state.SetLabel("target: <= 1 s");
}
BENCHMARK(BM_ScanThousandBundlesWithSignatures)->Unit(benchmark::kMillisecond);

void BM_ScanThousandBundlesWithoutSignatures(benchmark::State& state) {
    scan(state, false);
    state.SetLabel("no target: the same without signatures");
}
BENCHMARK(BM_ScanThousandBundlesWithoutSignatures)->Unit(benchmark::kMillisecond);

} // namespace
