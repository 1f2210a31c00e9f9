// castwarden-app: hands a start with no arguments, the usual window start, straight to the window
// program beside it. Any other command line goes first to the command-line module, which answers
// --help, --version, the action list, usage errors and the window-less actions on the automation core,
// and tells a window start apart. This program itself links only the C and C++ libraries, so a window
// start never loads the core's libraries (ICU, OpenSSL, expat, libplist) only to leave them.
#include "CastwardenAutomation/ActionCommandLine.h"
#include "CastwardenAutomation/LaunchEnvironment.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

namespace LaunchEnvironment = Castwarden::Automation::LaunchEnvironment;
constexpr int failureStatus = Castwarden::Automation::ActionCommandLine::failureStatus;
constexpr const char* windowProgram = "castwarden-window";

// The module's answer: the status to end with, or nothing for a start the window makes.
std::optional<int> answerOfModule(const std::filesystem::path& module, int argc, char** argv) {
    // Checked before the loader sees it, which would wait on a FIFO and end on a foreign file.
    if (const std::optional<std::string> fault = LaunchEnvironment::libraryFault(module)) {
        std::fprintf(stderr, "castwarden-app: cannot read the command line: its library %s %s.\n",
                     module.lexically_normal().c_str(), fault->c_str());
        return failureStatus;
    }
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Answer = int (*)(int, char**);
    const auto answer =
        handle ? reinterpret_cast<Answer>(::dlsym(handle, "castwardenAnswerCommandLine")) : nullptr;
    if (!answer) {
        std::fprintf(stderr, "castwarden-app: cannot read the command line: %s.\n", ::dlerror());
        return failureStatus;
    }
    const int status = answer(argc, argv);
    if (status >= 0)
        return status;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "castwarden-app: cannot find its own folder: %s\n", error.message().c_str());
        return failureStatus;
    }
    const std::filesystem::path folder = self.parent_path();
    if (argc > 1)
        if (const std::optional<int> status = answerOfModule(folder / CASTWARDEN_COMMAND_LINE_MODULE, argc, argv))
            return *status;

    // A part of the install missing ends the start in one line of ours, not in the loader's message.
    if (const std::optional<std::string> problem =
            LaunchEnvironment::windowLibraryProblem(folder / CASTWARDEN_WINDOW_LIBRARY)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return failureStatus;
    }
    // Same process, same arguments: only the program image changes. The window answers a missing
    // display itself, in the same line the module would have given.
    const std::filesystem::path window = folder / windowProgram;
    ::execv(window.c_str(), argv);
    std::fprintf(stderr, "castwarden-app: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
    return 1;
}
