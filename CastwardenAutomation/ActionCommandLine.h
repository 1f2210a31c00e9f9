// The command line of both programs: modes, usage, the action list, and the window-less run of an action.
#pragma once

#include "CastwardenAutomation/CastwardenIntents.h"

#include <cstdio>
#include <exception>
#include <filesystem>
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

// A parameter as given: its name without "--" and its text ("true" for a boolean given alone, a local
// path made absolute).
using ArgumentPairs = std::vector<std::pair<std::string, std::string>>;

struct Invocation {
    enum class Kind {
        window,         // the window, with the links and paths given
        help,           // -h, --help
        version,        // --version
        listActions,    // --list-actions
        actionHelp,     // --action NAME --help
        action,         // --action NAME: without a window, except the open action
        activateAction, // --activate-action NAME: in the window, as the desktop entry's actions run
        capture,        // --capture-screenshots FOLDER
    };
    Kind kind = Kind::window;
    std::string actionName;
    ArgumentPairs arguments; // as given, for handing to a running instance
    std::optional<AnyIntent> intent;
    std::string captureFolder;

    // True for the starts that show the window (and so need a display).
    bool needsWindow() const;
};

// The arguments after the program name. An option's value is the next argument or follows "=" in the
// same one (--feed-url=x, --action=NAME); a boolean parameter given alone is true. A feed address that
// is a relative path is taken from the working folder. Throws UsageError, naming the option as
// written, for an unknown option, a mode option that is not first, "--capture-screenshots=" without a
// folder, a wrong action name, an unknown or repeated parameter, a missing value or a value of the
// wrong kind. Qt's own window options (-platform, -style, ...) and arguments that are no options
// (links, paths) are the window's.
Invocation parse(const std::vector<std::string>& arguments);
// A feed address as the command line takes it, as every command-line tool takes a path: a relative
// path is made absolute from `folder`; a URL (any text with a scheme), an absolute path and a path
// from the home folder ("~") stay as they are. Blank text stays blank (no address).
std::string feedAddressFrom(const std::string& text, const std::filesystem::path& folder);
// The action named `actionName` with parameters as written: booleans "true" or "false", whole numbers
// in decimal, options by raw value, an app as resolveApp() finds it.
AnyIntent makeIntent(const std::string& actionName, const ArgumentPairs& arguments);
// The stored app a --app text names: the app of that id, else of exactly that name, else the apps in
// whose name the trimmed, lower-cased text occurs, else those in whose company, else those in whose
// feed URL. Throws UsageError when none matches, or when several match at the first step that
// matches any (the message lists them).
TrackedAppEntity resolveApp(const std::string& text);

// The help as a table: --help prints it and the manual page is made of it, so that the two never
// differ. A term's text may hold several lines.
struct HelpTerm {
    std::string term;
    std::string text;
};
struct HelpSection {
    std::string title; // empty for the description, which --help prints without a heading
    std::vector<std::string> paragraphs;
    std::vector<HelpTerm> terms;
};
std::vector<HelpSection> helpSections();
// What `--help` prints: the sections with their paragraphs wrapped to the terminal's usual width.
std::string helpText();
// The manual page castwarden-app(1) in the man macros: the same sections, and each action with its
// parameters as `--action NAME --help` gives them.
std::string manualPage();
// One line, for usage errors.
std::string usageLine();
std::string versionText();
std::string actionListText();
// What `--action NAME --help` prints: the action's parameters and its shortcut.
std::string actionHelpText(const ActionMetadata& action);

// Prints the help, the version, the list, or an action's value (standard output) and dialog
// (standard error); an action's failure prints its error on standard error. Returns the exit status.
int run(const Invocation& invocation, std::FILE* out, std::FILE* err);

// The hook of both programs' main(): the exit status when the run ends here (help, version, list, a
// window-less action, a usage error, or a window start without a display), else none, with the
// start the window program carries out in `windowStart` (the window, an action on it, the capture).
std::optional<int> runIfRequested(int argc, char** argv, std::optional<Invocation>& windowStart);

} // namespace Castwarden::Automation::ActionCommandLine
