// The command-line entry: runs an action without a window and prints its value and dialog.
#pragma once

#include "Castwarden/automation/CastwardenIntents.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Castwarden::Automation::ActionCommandLine {

inline constexpr int successStatus = 0;
inline constexpr int failureStatus = 1;
inline constexpr int usageStatus = 2;

// A command line or a bus request that cannot be run as written; what() says why.
class UsageError : public std::exception {
public:
    explicit UsageError(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A parameter as written: its name without "--" and its text.
using ArgumentPairs = std::vector<std::pair<std::string, std::string>>;

struct Invocation {
    enum class Kind { window, help, listActions, action };
    Kind kind = Kind::window;
    std::string actionName;
    ArgumentPairs arguments; // as written, for handing to a running instance
    std::optional<AnyIntent> intent;
};

// The arguments after the program name. Without --action, --list-actions or --help the run is the
// window's. Throws UsageError for a wrong action name, an unknown or repeated parameter, a missing
// value or a value of the wrong kind.
Invocation parse(const std::vector<std::string>& arguments);
// The action named `actionName` with parameters as written: booleans "true" or "false", whole
// numbers in decimal, options by raw value, an app by its id or its exact name in the store.
AnyIntent makeIntent(const std::string& actionName, const ArgumentPairs& arguments);

std::string helpText();
std::string actionListText();

// Prints the help, the list, or an action's value (standard output) and dialog (standard error);
// an action's failure prints its error on standard error. Returns the exit status.
int run(const Invocation& invocation, std::FILE* out, std::FILE* err);

// The hook of main(): the exit status when the arguments ask for a run without a window (or are
// wrong), else none. The open action needs the window: it comes back in `windowAction`.
std::optional<int> runIfRequested(int argc, char** argv, std::optional<Invocation>& windowAction);

} // namespace Castwarden::Automation::ActionCommandLine
