// The yardstick of AppcastParseProbe as a whole process: reads the appcast file COUNT times (10 unless
// given) as the fetch does and runs a namespace-aware expat pass over it, with handlers that do nothing.
// Prints the memory it rose to beyond the document, the figure the parse is held to, for comparison.
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/support/MappedFile.h"
#include "LargeAppcast.h"
#include "ParseProbeFigures.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [COUNT]\n", argv[0]);
        return 2;
    }
    const std::int64_t startResident = CastwardenBench::residentBytes("VmRSS:");
    const int count = argc == 3 ? std::atoi(argv[2]) : 10;
    int parsed = 0;
    try {
        for (int i = 0; i < count; ++i) {
            const CastwardenKit::FileBytes bytes =
                CastwardenKit::readRegularFile(argv[1], CastwardenKit::FeedFetcher::maximumFeedBytes);
            parsed += CastwardenBench::expatPass(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const double memory =
        CastwardenBench::memoryBeyondDocument(startResident, CastwardenBench::fileBytes(argv[1]));
    std::printf("%d of %d expat passes well-formed; the yardstick of AppcastParseProbe\n", parsed, count);
    std::printf("memory, %d passes: peak %.2fx the document beyond it (the parse's target: under %.1fx)\n",
                count, memory, CastwardenBench::parseMemoryTarget);
    return 0;
}
