// castwarden-app: runs an action straight on the core library, so none of the window's libraries
// (widgets, web engine, bus) load; every other start is handed to the window program beside it.
#include "Castwarden/automation/ActionCommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

constexpr const char* windowProgram = "castwarden-window";

} // namespace

int main(int argc, char** argv) {
    namespace CommandLine = Castwarden::Automation::ActionCommandLine;
    // The capture mode, the open action, links and plain starts all need the window program.
    bool capture = false;
    for (int index = 1; index < argc; ++index)
        capture = capture || std::strcmp(argv[index], "--capture-screenshots") == 0;
    if (!capture) {
        std::optional<CommandLine::Invocation> windowAction;
        if (const std::optional<int> status = CommandLine::runIfRequested(argc, argv, windowAction))
            return *status;
    }

    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path window = self.parent_path() / windowProgram;
    // Same process, same arguments: only the program image changes.
    if (!error)
        ::execv(window.c_str(), argv);
    std::fprintf(stderr, "castwarden-app: cannot start %s: %s\n", window.c_str(),
                 std::strerror(error ? error.value() : errno));
    return 1;
}
