// The store loader on any file content; whatever it loads must save and load again unchanged.
#include "../FuzzTarget.h"

#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace CastwardenKit;
namespace fs = std::filesystem;

namespace {

// One private folder for the whole run, removed at exit.
struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "castwarden-fuzz-store-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folder folder;
    const fs::path file = folder.path / "feeds.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const URL url = URL::fileURL(file.string());
    const std::vector<TrackedApp> apps = FeedStore::load(url);
    if (!apps.empty()) {
        FeedStore::save(apps, url);
        CastwardenFuzz::require(FeedStore::load(url) == apps, "a loaded store saves and loads unchanged");
    }
    // An undecodable store is kept aside under a new name each time; start clean for the next input.
    for (const auto& entry : fs::directory_iterator(folder.path))
        fs::remove_all(entry.path());
    return 0;
}
