// A feed reloading as a whole process: reads the appcast file and parses it COUNT times (10 unless
// given), each feed replacing the one before, through the same fetch the program uses. Timed from outside
// against ExpatPassProbe with the same arguments. `--write-document FILE` first writes the 10,000-item
// appcast the parser benchmark uses.
#include "CastwardenKit/FeedFetcher.h"
#include "LargeAppcast.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace CastwardenKit;

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-document") {
        const std::string& document = CastwardenBench::largeAppcast();
        std::ofstream(argv[2], std::ios::binary)
            .write(document.data(), static_cast<std::streamsize>(document.size()));
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [COUNT] | --write-document FILE\n", argv[0]);
        return 2;
    }
    const std::string path = std::filesystem::absolute(argv[1]).string();
    const int count = argc == 3 ? std::atoi(argv[2]) : 10;
    std::optional<SparkleFeed> current;
    std::size_t items = 0;
    try {
        for (int i = 0; i < count; ++i) {
            current = FeedFetcher::fetch(path, 30);
            items += current->items.size();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%d parses, %zu items; target: whole process at most 1.5x ExpatPassProbe with the same "
                "arguments, peak memory at most 3x the document\n",
                count, items);
    return 0;
}
