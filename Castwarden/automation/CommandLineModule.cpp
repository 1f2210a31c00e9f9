// The command-line module castwarden-app loads for any start with arguments: the automation core's
// answer to them, in a library of its own so that a plain window start never loads the core.
#include "CastwardenAutomation/ActionCommandLine.h"

#include <optional>

// The status to end with, or -1 when the command line starts the window (or the capture mode), which
// the window program reads again for itself.
extern "C" __attribute__((visibility("default"))) int castwardenAnswerCommandLine(int argc, char** argv) {
    namespace CommandLine = Castwarden::Automation::ActionCommandLine;
    std::optional<CommandLine::Invocation> windowStart;
    if (const std::optional<int> status = CommandLine::runIfRequested(argc, argv, windowStart))
        return *status;
    return -1;
}
