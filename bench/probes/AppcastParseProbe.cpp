// A feed reloading as a whole process: reads the appcast file and parses it COUNT times (10 unless
// given), each feed replacing the one before, through the same fetch the program uses, and prints the memory
// it rose to beyond the document. Timed from outside against ExpatPassProbe with the same arguments.
// `--write-document FILE` first writes the 10,000-item appcast the parser benchmark uses; `--figures FILE`
// runs this probe and ExpatPassProbe (found beside it) in turn for one parse and for ten, and prints both
// figures of each beside its target: processor time against the yardstick's, medians of several pairs.
#include "CastwardenKit/FeedFetcher.h"
#include "LargeAppcast.h"
#include "ParseProbeFigures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace CastwardenKit;

namespace {

struct Run {
    double processorSeconds = 0;
    std::string output;
};

// Runs `program FILE COUNT` to its end, keeping what it prints and the processor time it took.
std::optional<Run> runProbe(const std::string& program, const std::string& file, int count) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    const std::string countText = std::to_string(count);
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl(program.c_str(), program.c_str(), file.c_str(), countText.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    Run run;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    run.processorSeconds = CastwardenBench::processorSeconds(usage);
    return run;
}

std::string memoryLine(const std::string& output) {
    const auto begin = output.find("memory,");
    if (begin == std::string::npos)
        return "memory: not reported\n";
    return output.substr(begin, output.find('\n', begin) + 1 - begin);
}

int printFigures(const char* self, const std::string& file) {
    const std::filesystem::path here = std::filesystem::absolute(self).parent_path();
    const std::string probe = (here / "AppcastParseProbe").string();
    const std::string yardstick = (here / "ExpatPassProbe").string();
    constexpr int pairs = 5;
    for (const int count : {1, 10}) {
        std::vector<double> ratios;
        std::string lastOutput;
        for (int i = 0; i < pairs; ++i) {
            const auto parse = runProbe(probe, file, count);
            const auto expat = runProbe(yardstick, file, count);
            if (!parse || !expat || expat->processorSeconds <= 0) {
                std::fprintf(stderr, "could not run %s and %s over %s\n", probe.c_str(), yardstick.c_str(),
                             file.c_str());
                return 1;
            }
            ratios.push_back(parse->processorSeconds / expat->processorSeconds);
            lastOutput = parse->output;
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        std::printf("time, %d parse%s: %.2fx the expat pass%s, whole processes, median of %d pairs "
                    "(target: at most %.1fx) %s\n",
                    count, count == 1 ? "" : "s", median, count == 1 ? "" : "es", pairs,
                    CastwardenBench::parseTimeTarget,
                    median <= CastwardenBench::parseTimeTarget ? "meets" : "MISSES");
        std::fputs(memoryLine(lastOutput).c_str(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t startResident = CastwardenBench::residentBytes("VmRSS:");
    if (argc == 3 && std::string(argv[1]) == "--write-document") {
        const std::string& document = CastwardenBench::largeAppcast();
        std::ofstream(argv[2], std::ios::binary)
            .write(document.data(), static_cast<std::streamsize>(document.size()));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--figures")
        return printFigures(argv[0], std::filesystem::absolute(argv[2]).string());
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [COUNT] | --write-document FILE | --figures FILE\n", argv[0]);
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
    const double memory =
        CastwardenBench::memoryBeyondDocument(startResident, CastwardenBench::fileBytes(argv[1]));
    std::printf("%d parses, %zu items; target: whole process at most %.1fx ExpatPassProbe with the same "
                "arguments\n",
                count, items, CastwardenBench::parseTimeTarget);
    std::printf("memory, %d parse%s: peak %.2fx the document beyond it (target: under %.1fx) %s\n", count,
                count == 1 ? "" : "s", memory, CastwardenBench::parseMemoryTarget,
                memory < CastwardenBench::parseMemoryTarget ? "meets" : "MISSES");
    return 0;
}
