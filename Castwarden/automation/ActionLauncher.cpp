// castwarden-app: answers --help, --version, the action list and the window-less actions straight on
// the core library, so none of the window's libraries (widgets, web engine, bus) load; every other
// start is handed to the window program beside it.
#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/LaunchEnvironment.h"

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
    std::optional<CommandLine::Invocation> windowStart;
    if (const std::optional<int> status = CommandLine::runIfRequested(argc, argv, windowStart))
        return *status;

    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path window = self.parent_path() / windowProgram;
    // A part of the install missing ends the start in one line of ours, not in the loader's message.
    if (!error)
        if (const std::optional<std::string> problem =
                Castwarden::Automation::LaunchEnvironment::windowLibraryProblem(self.parent_path() /
                                                                                CASTWARDEN_WINDOW_LIBRARY)) {
            std::fprintf(stderr, "%s\n", problem->c_str());
            return CommandLine::failureStatus;
        }
    // Same process, same arguments: only the program image changes.
    if (!error)
        ::execv(window.c_str(), argv);
    std::fprintf(stderr, "castwarden-app: cannot start %s: %s\n", window.c_str(),
                 std::strerror(error ? error.value() : errno));
    return 1;
}
