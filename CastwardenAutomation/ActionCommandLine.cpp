// Command-line parsing, usage, help and action list, and the window-less run of an action.
#include "CastwardenAutomation/ActionCommandLine.h"

#include "CastwardenAutomation/CastwardenShortcuts.h"
#include "CastwardenAutomation/LaunchEnvironment.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace Castwarden::Automation::ActionCommandLine {

namespace {

// Starts every usage line and error message, and is upper-cased for the manual page's title;
// manualPage also cuts this name plus one space off each Usage term, so the Usage terms in
// helpSections must begin with it.
constexpr const char* programName = "castwarden-app";
constexpr const char* applicationName = "Castwarden";
// What the program is, in a line: the manual page's name line.
constexpr const char* commandSummary =
    "audit Sparkle appcast feeds, preview their update window and check their links and signatures";

const std::string actionOption = "--action";
const std::string activateActionOption = "--activate-action";
const std::string listOption = "--list-actions";
const std::string helpOption = "--help";
const std::string shortHelpOption = "-h";
const std::string versionOption = "--version";
// Unlike the other mode options, parse looks for this one anywhere in the arguments, not only in
// first place.
const std::string captureOption = "--capture-screenshots";

// Qt's own options, which the window program's application object takes; they keep working.
constexpr std::array<std::string_view, 12> qtValueOptions{"platform",        "platformpluginpath",
                                                          "platformtheme",   "plugin",
                                                          "qwindowgeometry", "qwindowicon",
                                                          "qwindowtitle",    "display",
                                                          "geometry",        "style",
                                                          "stylesheet",      "session"};
// These take no value: written with "=" they count as unknown options in qtOptionLength.
constexpr std::array<std::string_view, 5> qtFlagOptions{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// An option as written: "--name" and the value after "=" in the same argument, if any.
struct WrittenOption {
    std::string name;
    // Empty when the argument has no "="; "--name=" gives an empty string instead, which parse and
    // the checks below treat differently.
    std::optional<std::string> value;
};

// Only an argument starting with "--" is split, and only at its first "=": "--feed-url=a=b" gives
// "--feed-url" and "a=b", while "-h=x" or a link that holds "=" stays whole as the name.
WrittenOption splitOption(const std::string& argument) {
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    if (equals == std::string::npos)
        return {argument, std::nullopt};
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

// Both spellings of help count, and a value after "=" is ignored. The window-start loop in parse
// uses this to reject a mode option written after another argument.
bool isModeOption(const std::string& argument) {
    const std::string name = splitOption(argument).name;
    return name == actionOption || name == activateActionOption || name == listOption || name == helpOption ||
           name == shortHelpOption || name == versionOption;
}

// Compares the whole argument, so "--help=x" is not help here; parse checks the split name
// wherever a value after "=" must be refused.
bool isHelp(const std::string& argument) {
    return argument == helpOption || argument == shortHelpOption;
}

// Matches both "--capture-screenshots" and "--capture-screenshots=folder".
bool isCaptureOption(const std::string& argument) {
    return splitOption(argument).name == captureOption;
}

// Checks one of Qt's options at `index`; returns how many arguments it takes (1 or 2).
std::size_t qtOptionLength(const std::vector<std::string>& arguments, std::size_t index) {
    // The caller only passes an argument that starts with "-" and is longer than one character.
    const std::string& argument = arguments[index];
    std::string_view name = argument;
    // One dash or two, so "-style fusion" and "--style=fusion" name the same option.
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool inlineValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (std::find(qtValueOptions.begin(), qtValueOptions.end(), name) != qtValueOptions.end()) {
        // A value option with an inline value takes one argument; otherwise it takes the next one
        // as well. For example, ["-platform", "xcb"] at index 0 gives 2 and ["-platform"] alone is
        // a usage error.
        if (inlineValue)
            return 1;
        if (index + 1 >= arguments.size())
            throw UsageError(argument + " needs a value.");
        return 2;
    }
    // A flag counts only without "="; "--reverse=1", like any name in neither list, falls through
    // to the unknown-option error.
    if (!inlineValue && std::find(qtFlagOptions.begin(), qtFlagOptions.end(), name) != qtFlagOptions.end())
        return 1;
    throw UsageError("unknown option '" + argument + "'.");
}

// A linear search of allActions by kebab-case name; null when no action has that name.
const ActionMetadata* findAction(const std::string& name) {
    for (const ActionMetadata& action : allActions())
        if (actionName(action) == name)
            return &action;
    return nullptr;
}

// The value placeholder written after a parameter in help and in value errors. For the two option
// kinds it lists the raw values between angle brackets, so options "a" and "b" give "<a|b>".
std::string valuePlaceholder(const ParameterMetadata& parameter) {
    const auto joined = [](const auto& options) {
        std::string text;
        for (const auto option : options) {
            // In two appends: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string.
            text += text.empty() ? "" : "|";
            text += rawValue(option);
        }
        // The separator is added only once text is non-empty, so the first value has no leading
        // "|".
        return "<" + text + ">";
    };
    switch (parameter.kind) {
    case ParameterKind::trackedApp:
        return "<id or name>";
    case ParameterKind::text:
        return "<text>";
    case ParameterKind::feedAddress:
        return "<URL or path>";
    case ParameterKind::boolean:
        return "<true|false>";
    case ParameterKind::wholeNumber:
        return "<number>";
    case ParameterKind::appCategory:
        return joined(OptionList<AppCategoryOption>::all);
    case ParameterKind::viewOption:
        // The view kind, and any value outside the listed kinds, leave the switch and reach the
        // view-option list below it.
        break;
    }
    return joined(OptionList<CastwardenViewOption>::all);
}

// Each choice as "raw (display name)", joined by ", ", for the "Values:" line of a parameter's
// help.
template <typename Option> std::string optionChoices() {
    std::string text;
    for (const Option option : OptionList<Option>::all) {
        // In two appends: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string.
        text += text.empty() ? "" : ", ";
        text += std::string(rawValue(option)) + " (" + std::string(displayName(option)) + ")";
    }
    return text;
}

ParameterValue parseValue(const ParameterMetadata& parameter, const std::string& text) {
    // Errors name the parameter as the user writes it, with the two dashes.
    const std::string option = "--" + parameterName(parameter);
    switch (parameter.kind) {
    case ParameterKind::trackedApp:
        // May throw a usage error itself when no app, or more than one, fits the text.
        return resolveApp(text);
    case ParameterKind::text:
    case ParameterKind::feedAddress:
        return text;
    case ParameterKind::boolean:
        // Only the exact lowercase words are accepted; "True" or "1" is an error.
        if (text == "true" || text == "false")
            return text == "true";
        throw UsageError(option + " takes true or false, not '" + text + "'.");
    // The braces give the local number a scope of its own inside the switch.
    case ParameterKind::wholeNumber: {
        std::int64_t number = 0;
        if (CastwardenKit::Text::parseInt64(text, number))
            return number;
        throw UsageError(option + " takes a whole number, not '" + text + "'.");
    }
    case ParameterKind::appCategory:
        if (const std::optional<AppCategoryOption> value = optionFromRawValue<AppCategoryOption>(text))
            return *value;
        throw UsageError(option + " takes one of " + valuePlaceholder(parameter) + ", not '" + text + "'.");
    case ParameterKind::viewOption:
        break;
    }
    // Reached only by the view kind and by kinds outside the switch's cases.
    if (const std::optional<CastwardenViewOption> value = optionFromRawValue<CastwardenViewOption>(text))
        return *value;
    throw UsageError(option + " takes one of " + valuePlaceholder(parameter) + ", not '" + text + "'.");
}

void write(std::FILE* stream, const std::string& text) {
    // Flushes after every write so text reaches the stream at once; out and err writes then keep
    // the order they were made in when both go to one terminal or pipe.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// One line per candidate, whatever its name holds.
std::string describeCandidate(const CastwardenKit::TrackedApp& app) {
    // Name and company pass through terminalText before printing. The id is always appended, so a
    // candidate stays pickable even when two share a name.
    std::string text = "  " + CastwardenKit::Text::terminalText(app.name);
    if (!app.company.empty())
        text += " (" + CastwardenKit::Text::terminalText(app.company) + ")";
    return text + ", id " + app.id.uuidString();
}

// Several apps fit at one step: name them all, so the user can pick one by id or exact name.
[[noreturn]] void throwAmbiguous(const std::string& text,
                                 const std::vector<CastwardenKit::TrackedApp>& apps) {
    // The count and every candidate go into the one error, so the user sees all of them before
    // choosing.
    std::string message = "'" + text + "' matches " + std::to_string(apps.size()) +
                          " tracked apps; give one's id or exact name:";
    for (const CastwardenKit::TrackedApp& app : apps) {
        // In two appends: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string.
        message += '\n';
        message += describeCandidate(app);
    }
    throw UsageError(message);
}

std::string shortcutText(const AppShortcut& shortcut) {
    // One line of the form `  Shortcut "title" (symbol S, C tile), phrases: "p1", "p2"`, ending in
    // a newline; with no phrases it ends at "phrases:".
    std::string text = "  Shortcut \"" + shortcut.shortTitle + "\" (symbol " +
                       std::string(shortcut.systemImageName.name()) + ", " +
                       std::string(displayName(CastwardenShortcuts::shortcutTileColor)) + " tile), phrases:";
    // The first phrase is found by address, not by value, so a phrase that repeats the first still
    // gets its comma.
    for (const std::string& phrase : shortcut.phrases)
        text += (&phrase == &shortcut.phrases.front() ? " \"" : ", \"") +
                CastwardenShortcuts::spokenPhrase(phrase, applicationName) + "\"";
    return text + "\n";
}

const ActionMetadata& findActionOrThrow(const std::string& name) {
    // Every later lookup of an action by name, such as for help, the manual or an intent, goes
    // through here and reports an unknown name as a usage error.
    if (const ActionMetadata* action = findAction(name))
        return *action;
    throw UsageError("unknown action '" + name + "'. " + programName + " --list-actions lists the actions.");
}

// The action's parameter written as --`written`; a usage error naming it when the action has none.
const ParameterMetadata* findParameterOrThrow(const ActionMetadata& action, const std::string& actionName,
                                              const std::string& written) {
    // `written` carries no leading dashes; the first parameter whose kebab-case name equals it
    // wins.
    const auto parameter =
        std::find_if(action.parameters.begin(), action.parameters.end(),
                     [&](const ParameterMetadata& candidate) { return parameterName(candidate) == written; });
    if (parameter == action.parameters.end())
        throw UsageError(actionName + " has no parameter --" + written + ".");
    return &*parameter;
}

} // namespace

// Tries steps in order and returns at the first that one app fits: the id, the exact name as
// written, the whole name in lowercase, then a piece of the name, of the company, then of the feed
// URL. Any step that fits several apps ends the search with the list. For example, with apps "Foo"
// and "foo bar", "Foo" returns the first at the exact step even though "foo" occurs in both.
TrackedAppEntity resolveApp(const std::string& text) {
    using CastwardenKit::TrackedApp;
    const std::vector<TrackedApp> stored = readStoredApps();
    // A well-formed id that no stored app has does not fail here; the search goes on by name.
    if (const std::optional<CastwardenKit::UUID> id = CastwardenKit::UUID::fromString(text))
        for (const TrackedApp& app : stored)
            if (app.id == *id)
                return TrackedAppEntity::from(app);

    // Returns the one app that fits, nothing when none does, and throws the candidate list when
    // several do.
    const auto pick = [&](auto matches) {
        std::vector<TrackedApp> found;
        std::copy_if(stored.begin(), stored.end(), std::back_inserter(found), matches);
        if (found.size() > 1)
            throwAmbiguous(text, found);
        return found.empty() ? std::nullopt
                             : std::optional<TrackedAppEntity>(TrackedAppEntity::from(found[0]));
    };
    if (std::optional<TrackedAppEntity> exact = pick([&](const TrackedApp& app) { return app.name == text; }))
        return *exact;
    const std::string query = TrackedAppEntityQuery::normalizedQuery(text);
    // With an empty normalized query the case-free steps are skipped, so the text can only match
    // by id or exact name, or it fails below.
    if (!query.empty()) {
        // The whole name in any case, as a castwarden:// link names an app, before any piece of one.
        if (std::optional<TrackedAppEntity> named = pick(
                [&](const TrackedApp& app) { return CastwardenKit::Text::lowercased(app.name) == query; }))
            return *named;
        // Pointers to members let one lambda test the three fields in turn; name is tried before
        // company, company before feed URL.
        for (const auto field : {&TrackedApp::name, &TrackedApp::company, &TrackedApp::feedURL})
            if (std::optional<TrackedAppEntity> found = pick([&](const TrackedApp& app) {
                    return TrackedAppEntityQuery::occursIn(query, app.*field);
                }))
                return *found;
    }
    throw UsageError("no tracked app matches '" + text + "' by id, name, company or feed URL.");
}

AnyIntent makeIntent(const std::string& name, const ArgumentPairs& arguments) {
    // The action is looked up first, so an unknown action name is reported before any parameter.
    const ActionMetadata& action = findActionOrThrow(name);
    ParameterValues values;
    for (const auto& [argument, text] : arguments) {
        const ParameterMetadata* parameter = findParameterOrThrow(action, name, argument);
        // A second value for the same field is refused, whether each is written with "=" or as the
        // next argument.
        if (values.contains(parameter->field))
            throw UsageError("--" + argument + " is given more than once.");
        // Parsing each value here surfaces type errors, such as "--as-json maybe", as usage errors
        // before anything runs.
        values.emplace(parameter->field, parseValue(*parameter, text));
    }
    return *Automation::makeIntent(name, values);
}

// Help, version, list and capture return false; runIfRequested still hands a capture to the window
// start, only without the display check.
bool Invocation::needsWindow() const {
    switch (kind) {
    case Kind::window:
    case Kind::activateAction:
        return true;
    case Kind::action:
        // An action needs the window only when its metadata says it opens the application.
        return intent && metadata(*intent).opensApplication;
    case Kind::help:
    case Kind::version:
    case Kind::listActions:
    case Kind::actionHelp:
    case Kind::capture:
        break;
    }
    return false;
}

// Checks in this order: capture anywhere; no arguments; help, list or version standing alone; a
// window start; then an action with its parameters.
Invocation parse(const std::vector<std::string>& arguments) {
    Invocation invocation;
    // The capture mode takes over wherever its option stands; the folder is the argument after it or
    // follows "=". The option as the last argument asks for no capture: the start goes on as without it.
    if (const auto capture = std::find_if(arguments.begin(), arguments.end(), isCaptureOption);
        capture != arguments.end()) {
        const WrittenOption option = splitOption(*capture);
        // For example, ["--list-actions", "--capture-screenshots"] parses as ["--list-actions"].
        // The recursion ends, since the first capture option found is left out and none stands
        // before it.
        if (!option.value && capture + 1 == arguments.end())
            return parse(std::vector<std::string>(arguments.begin(), capture));
        invocation.kind = Invocation::Kind::capture;
        // The next argument is taken as the folder whatever it is, even "--help"; all other
        // arguments are ignored.
        invocation.captureFolder = option.value ? *option.value : *(capture + 1);
        if (invocation.captureFolder.empty())
            throw UsageError(option.name + " needs a folder.");
        return invocation;
    }
    // The same default invocation the window-start path returns.
    if (arguments.empty())
        return invocation;

    const WrittenOption first = splitOption(arguments.front());
    if (isHelp(first.name) || first.name == listOption || first.name == versionOption) {
        if (first.value)
            throw UsageError(first.name + " takes no value.");
        // These modes must be the only argument: "--version --help" is a usage error, not help.
        if (arguments.size() > 1)
            throw UsageError(first.name + " takes no further arguments.");
        invocation.kind = isHelp(first.name)         ? Invocation::Kind::help
                          : first.name == listOption ? Invocation::Kind::listActions
                                                     : Invocation::Kind::version;
        return invocation;
    }

    if (first.name != actionOption && first.name != activateActionOption) {
        // The window's start: links and paths, and Qt's own options.
        for (std::size_t index = 0; index < arguments.size();) {
            const std::string& argument = arguments[index];
            if (isModeOption(argument))
                throw UsageError(splitOption(argument).name + " comes first, before any other argument.");
            // A plain "-" and anything not starting with "-", such as links and paths, take one
            // argument; every other dash argument must be one of Qt's options.
            index += argument.size() > 1 && argument.front() == '-' ? qtOptionLength(arguments, index) : 1;
        }
        return invocation;
    }

    // The action's name, after "=" or as the next argument; its parameters follow.
    std::size_t index = 1;
    // "--action=name" takes the name from the same argument. With "--action -x" the next argument
    // is not taken, so the name stays empty and that is an error.
    if (first.value)
        invocation.actionName = *first.value;
    else if (arguments.size() > 1 && !arguments[1].starts_with("-"))
        invocation.actionName = arguments[index++];
    if (invocation.actionName.empty())
        throw UsageError(first.name + " needs an action name. " + programName +
                         " --list-actions lists the actions.");
    // Help asked for anywhere after the name describes the action, whatever else is written.
    if (std::any_of(arguments.begin() + std::ptrdiff_t(index), arguments.end(), isHelp)) {
        // The name is still checked, so help for an unknown action is a usage error.
        findActionOrThrow(invocation.actionName);
        invocation.kind = Invocation::Kind::actionHelp;
        return invocation;
    }
    invocation.kind =
        first.name == actionOption ? Invocation::Kind::action : Invocation::Kind::activateAction;
    const ActionMetadata& action = findActionOrThrow(invocation.actionName);
    while (index < arguments.size()) {
        const std::string& argument = arguments[index++];
        // A bare word or a lone "--" cannot be a parameter name.
        if (!argument.starts_with("--") || argument.size() == 2)
            throw UsageError("expected a parameter such as --feed-url, not '" + argument + "'.");
        const WrittenOption option = splitOption(argument);
        const ParameterMetadata* parameter =
            findParameterOrThrow(action, invocation.actionName, option.name.substr(2));
        std::string value;
        if (option.value) {
            value = *option.value;
        } else if (parameter->kind == ParameterKind::boolean &&
                   (index == arguments.size() || arguments[index].starts_with("-"))) {
            value = "true"; // a flag given alone
        } else if (index == arguments.size()) {
            throw UsageError(option.name + " needs a value.");
        } else {
            // The word after a parameter is its value, so "--release-index -1" works.
            value = arguments[index++];
        }
        if (parameter->kind == ParameterKind::feedAddress)
            value = feedAddressFrom(value, std::filesystem::current_path());
        // Stored in the order given, names without dashes, and feed addresses already resolved.
        invocation.arguments.emplace_back(option.name.substr(2), std::move(value));
    }
    // makeIntent looks the action up again and parses each text by its kind, so a bad value fails
    // here as a usage error.
    invocation.intent = makeIntent(invocation.actionName, invocation.arguments);
    return invocation;
}

// Returns the trimmed text unchanged when it is absolute, starts with "~" or has a URL scheme;
// only an empty trimmed text gives back the original, untrimmed text.
std::string feedAddressFrom(const std::string& text, const std::filesystem::path& folder) {
    const std::string address = CastwardenKit::Text::trimmed(text);
    if (address.empty() || address.starts_with('/') || address.starts_with('~'))
        return address.empty() ? text : address;
    if (const std::optional<CastwardenKit::URL> url = CastwardenKit::URL::parse(address); url && url->scheme)
        return address;
    // "./appcast.xml" is the file in the folder, not "folder/./appcast.xml"; ".." stays, as the system
    // follows it.
    std::filesystem::path path = folder;
    // Parts "." and the empty part from a trailing "/" are dropped. From folder "/home/u",
    // "./feeds/appcast.xml" gives "/home/u/feeds/appcast.xml" and "../a.xml" gives
    // "/home/u/../a.xml".
    for (const std::filesystem::path& part : std::filesystem::path(address))
        if (part != "." && !part.empty())
            path /= part;
    return path.string();
}

namespace {

// The ways to run the program, but for its help, in the order the usage line and the manual give them.
constexpr std::array<const char*, 7> usageForms{"[castwarden://link]...",
                                                "--action <name> [--<parameter> <value>]...",
                                                "--action <name> --help",
                                                "--activate-action <name> [--<parameter> <value>]...",
                                                "--list-actions",
                                                "--capture-screenshots <folder>",
                                                "--version"};

} // namespace

std::string usageLine() {
    std::string line = std::string("Usage: ") + programName;
    for (const char* form : usageForms)
        line += std::string(" ") + form + " |";
    return line + " --help";
}

std::string versionText() {
    // The CASTWARDEN_VERSION macro is added to a std::string, so it must expand to text.
    return std::string(applicationName) + " " + CASTWARDEN_VERSION;
}

// The one source for both helpText and manualPage. The titles carry meaning: "Usage" becomes the
// manual's synopsis, an empty title its description, and each term under "Actions" must be an
// action name, since manualPage looks it up.
std::vector<HelpSection> helpSections() {
    std::vector<HelpSection> sections;
    sections.push_back({"Usage", {}, {}});
    for (const char* form : usageForms)
        sections.back().terms.push_back({std::string(programName) + " " + form, ""});
    // Help is added apart from usageForms, which leaves it out, and stands last.
    sections.back().terms.push_back({std::string(programName) + " -h | --help", ""});

    // No title: helpText writes these paragraphs without indent and the manual puts them under
    // DESCRIPTION.
    sections.push_back(
        {"",
         {"Without options the window opens; it needs a display that answers (DISPLAY or WAYLAND_DISPLAY). "
          "A castwarden:// link selects an app, switches the view, opens the scanner or refreshes every "
          "feed. When Castwarden is already running and a session bus is there, the link (or a plain "
          "start) goes to that window and this process exits; without a session bus every start opens a "
          "window of its own. Run as root, the window turns the release-notes engine's sandbox off (it "
          "cannot start as root otherwise) and says so. A local appcast file opens in the window as a "
          "draft (Open Draft, or a drop); the actions take one by --feed-url."},
         {}});

    sections.push_back(
        {"Modes",
         {},
         {{"--action <name> [--<parameter> <value>]...",
           "Runs one action without a window: its value goes to standard output and its dialog to standard "
           "error. open-app-in-castwarden is the exception: it opens the window, or hands the request to "
           "the running one and exits."},
          {"--action <name> --help",
           "Describes the action's parameters; --help anywhere after the name does."},
          {"--activate-action <name> [--<parameter> <value>]...",
           "Runs one action in the window, as the desktop entry's actions do: in the running window, else "
           "in a new one. Its dialog shows in the window and, when the desktop has a notification service, "
           "as a notification."},
          {"--list-actions",
           "Lists the actions with their parameters, and the shortcuts with their phrases, titles, symbols "
           "and tile colour."},
          {"--capture-screenshots <folder>",
           "Writes five PNG images of the window's demo views into the folder and quits. It needs no display "
           "and never reads or writes your library."},
          {"--version", "Prints the version."},
          {"-h, --help", "Prints this help."}}});

    sections.push_back(
        {"Parameters",
         {"Names follow one rule: an action's name is its type name in kebab case without \"Intent\" "
          "(AuditSparkleFeedIntent is audit-sparkle-feed), a parameter's name is its field name in kebab "
          "case (feedURL is --feed-url).",
          "A value is the next argument or follows \"=\" (--feed-url ./appcast.xml or "
          "--feed-url=./appcast.xml, --action=audit-sparkle-feed). Booleans take true or false, and one "
          "given "
          "alone is true (--as-json); whole numbers are decimal, and an option takes its raw value. A feed "
          "address is an http, https or file URL or a local path, which is taken from the current folder. "
          "An app takes the tracked app's id or its name (in any letter case, spaces around it ignored), or "
          "a piece of its name, else of its company, else of its feed URL, that fits one app only; when "
          "several fit, they are listed and nothing runs."},
         {}});

    // The terms are the kebab-case action names, which manualPage passes back to
    // findActionOrThrow.
    HelpSection actions{"Actions", {}, {}};
    for (const ActionMetadata& action : allActions())
        actions.terms.push_back({actionName(action), action.title});
    sections.push_back(std::move(actions));

    // The numbers come from the same status constants that run and runIfRequested return.
    sections.push_back(
        {"Exit status",
         {},
         {{std::to_string(successStatus), "Success."},
          {std::to_string(failureStatus),
           "The action failed (its error on standard error), or the window cannot start: no display, or a "
           "part of the installation is missing."},
          {std::to_string(usageStatus),
           "A usage error: an unknown option, a wrong action name, an unknown parameter, a value of the "
           "wrong type, an app that no or several tracked apps fit."}}});

    sections.push_back(
        {"Files",
         {},
         {{"$XDG_DATA_HOME/Castwarden/feeds.json",
           "The library of tracked apps (~/.local/share/Castwarden/feeds.json when XDG_DATA_HOME is not "
           "set), shared with the castwarden command-line tool."},
          {"$XDG_CONFIG_HOME/Castwarden/Castwarden.conf",
           "The settings (~/.config/Castwarden/Castwarden.conf when XDG_CONFIG_HOME is not set): the [Help] "
           "and [SelfUpdate] groups."}}});

    sections.push_back(
        {"Environment",
         {},
         {{"CASTWARDEN_APPEARANCE",
           "\"light\" or \"dark\": the window's appearance, whatever the desktop's. Unset, the window is "
           "dark when the desktop's palette is dark as it starts."},
          {"QT_LOGGING_RULES",
           "Shows the release-notes engine's own log, for example qt.webenginecontext.info=true."}}});
    return sections;
}

namespace {

// Counts the indent as well as the words of a line.
constexpr std::size_t helpWidth = 100;
constexpr std::size_t termIndent = 2;
// Where a term's text starts, on the line below, when the section's terms are too long to sit
// beside it.
constexpr std::size_t hangingIndent = 6;
// A section whose terms are no longer than this puts each text beside its term.
constexpr std::size_t besideTermLimit = 24;

// `text` in lines of at most helpWidth columns (a longer word stands alone), the first at `first`
// columns of indent and the rest at `rest`.
std::string wrapped(const std::string& text, std::size_t first, std::size_t rest) {
    // Words are split at single spaces, and empty words are skipped, so runs of spaces collapse
    // into one. The text always ends in a newline; an empty text gives the indent alone followed
    // by a newline.
    std::string result;
    std::string line(first, ' ');
    bool lineEmpty = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        // A word that would end past column 100 starts a new line; on an empty line it is placed
        // anyway, so a word wider than the width stands alone.
        if (!lineEmpty && line.size() + 1 + word.size() > helpWidth) {
            result += line + "\n";
            line = std::string(rest, ' ');
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    return result + line + "\n";
}

// The lines of a term's text.
std::vector<std::string> linesOf(const std::string& text) {
    // Splits at "\n" only: "a\n\nb" gives "a", "" and "b", a trailing newline adds no empty line,
    // and an empty text gives no lines.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The text of a term, each of its lines wrapped alike.
std::string wrappedLines(const std::string& text, std::size_t first, std::size_t rest) {
    // Only the first line uses `first`; later lines, such as a "Values:" line, start at `rest`. An
    // empty text gives an empty result.
    std::string result;
    for (const std::string& line : linesOf(text))
        result += wrapped(line, result.empty() ? first : rest, rest);
    return result;
}

std::vector<HelpTerm> parameterTerms(const ActionMetadata& action) {
    std::vector<HelpTerm> terms;
    for (const ParameterMetadata& parameter : action.parameters) {
        // Builds "Title. Description Default: d." or "Title. Description Optional.", with the
        // choices after a newline for the option kinds.
        std::string text = parameter.title + ".";
        if (parameter.description)
            text += " " + *parameter.description;
        if (parameter.defaultValue)
            text += " Default: " + *parameter.defaultValue + ".";
        else if (!parameter.description || !parameter.description->starts_with("Optional"))
            text += " Optional."; // unless the description has just said so
        if (parameter.kind == ParameterKind::appCategory)
            text += "\nValues: " + optionChoices<AppCategoryOption>() + ".";
        else if (parameter.kind == ParameterKind::viewOption)
            text += "\nValues: " + optionChoices<CastwardenViewOption>() + ".";
        terms.push_back(
            {"--" + parameterName(parameter) + " " + valuePlaceholder(parameter), std::move(text)});
    }
    return terms;
}

std::vector<std::string> shortcutLines(const ActionMetadata& action) {
    std::vector<std::string> lines;
    // A shortcut belongs to the action when its intent's type name equals the action's; each line
    // comes from shortcutText and so starts with two spaces and ends in a newline.
    for (const AppShortcut& shortcut : CastwardenShortcuts::appShortcuts())
        if (metadata(shortcut.intent).typeName == action.typeName)
            lines.push_back(shortcutText(shortcut));
    return lines;
}

// Text for the man macros: backslashes and hyphens escaped (an option's "-" is a minus to copy), and
// a line that would start with a control character guarded.
std::string roff(const std::string& text) {
    // "\e" prints a backslash and "\-" a minus sign. For example, "--feed-url" becomes
    // "\-\-feed\-url". The leading check looks at the text before escaping.
    std::string result;
    for (const char c : text) {
        if (c == '\\')
            result += "\\e";
        else if (c == '-')
            result += "\\-";
        else
            result += c;
    }
    return (text.starts_with('.') || text.starts_with('\'') ? "\\&" : "") + result;
}

std::string uppercasedASCII(std::string text) {
    // Only a to z change; every other byte stays.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// A term and its text as a tagged paragraph; the text's lines are broken where it breaks them.
std::string roffTerm(const HelpTerm& term) {
    // ".B" alone makes the following line, the term, bold; ".TP" hangs the text below it.
    std::string text = ".TP\n.B\n" + roff(term.term) + "\n";
    const std::vector<std::string> lines = linesOf(term.text);
    for (const std::string& line : lines)
        text += (&line == &lines.front() ? "" : ".br\n") + roff(line) + "\n";
    return text;
}

} // namespace

std::string helpText() {
    std::string text;
    // Sections are separated by one blank line; a titled section starts with "Title:".
    for (const HelpSection& section : helpSections()) {
        if (!text.empty())
            text += "\n";
        if (!section.title.empty())
            text += section.title + ":\n";
        // Under a heading, paragraphs stand where the terms do.
        const std::size_t indent = section.title.empty() ? 0 : termIndent;
        for (const std::string& paragraph : section.paragraphs)
            text +=
                (&paragraph == &section.paragraphs.front() ? "" : "\n") + wrapped(paragraph, indent, indent);
        // The width is that of the section's longest term and decides the layout of every term in
        // that section.
        std::size_t termWidth = 0;
        for (const HelpTerm& term : section.terms)
            termWidth = std::max(termWidth, term.term.size());
        for (const HelpTerm& term : section.terms) {
            std::string line(termIndent, ' ');
            line += term.term;
            if (term.text.empty()) {
                text += line + "\n";
            } else if (termWidth <= besideTermLimit) {
                const std::size_t column = termIndent + termWidth + 2;
                // The text is wrapped as if its first line began at the column, then the spaces
                // under the term are cut off. For example, with a widest term of 20, column is 24;
                // after "  --x" (5 characters), 19 spaces stay before the text.
                text += line + wrappedLines(term.text, column, column).substr(line.size());
            } else {
                text += line + "\n" + wrappedLines(term.text, hangingIndent, hangingIndent);
            }
        }
    }
    return text;
}

std::string manualPage() {
    // The empty third field leaves the page without a date; the version goes in the fourth.
    std::string page =
        ".TH " + uppercasedASCII(programName) + " 1 \"\" \"" + roff(versionText()) + "\" \"User Commands\"\n";
    // Options and paths are not to be hyphenated or stretched.
    page += ".nh\n.ad l\n";
    page += ".SH NAME\n" + roff(std::string(programName) + " - " + commandSummary) + "\n";
    for (const HelpSection& section : helpSections()) {
        // The Usage section becomes the synopsis; an empty title becomes DESCRIPTION, and every
        // other title is upper-cased.
        const bool synopsis = section.title == "Usage";
        page += ".SH " +
                (synopsis                ? std::string("SYNOPSIS")
                 : section.title.empty() ? std::string("DESCRIPTION")
                                         : uppercasedASCII(section.title)) +
                "\n";
        for (const std::string& paragraph : section.paragraphs)
            page += ".PP\n" + roff(paragraph) + "\n";
        for (const HelpTerm& term : section.terms) {
            if (synopsis) {
                // Cuts the program name and its space off the term, so that only the name is bold
                // and the arguments follow in roman.
                const std::string arguments = term.term.substr(std::string_view(programName).size() + 1);
                page += ".B " + roff(programName) + "\n" + roff(arguments) + "\n.br\n";
                continue;
            }
            page += roffTerm(term);
            // Only terms in the Actions section get their parameters and shortcuts nested beneath
            // them.
            if (section.title != "Actions")
                continue;
            // Each action with its parameters and shortcut, as --action NAME --help gives them.
            const ActionMetadata& action = findActionOrThrow(term.term);
            // ".RS" and ".RE" indent the action's parameters and shortcuts under its term.
            page += ".RS\n";
            for (const HelpTerm& parameter : parameterTerms(action))
                page += roffTerm(parameter);
            for (const std::string& line : shortcutLines(action))
                page += ".PP\n" + roff(CastwardenKit::Text::trimmed(line)) + "\n";
            page += ".RE\n";
        }
    }
    return page;
}

// Unlike helpText, nothing is wrapped: each parameter's text lines are printed whole under its
// term.
std::string actionHelpText(const ActionMetadata& action) {
    std::string text = actionName(action) + ": " + action.title + "\n";
    for (const HelpTerm& parameter : parameterTerms(action)) {
        text += std::string(termIndent, ' ') + parameter.term + "\n";
        for (const std::string& line : linesOf(parameter.text))
            text += std::string(hangingIndent, ' ') + line + "\n";
    }
    // Shortcut lines already end in a newline, so they are appended as they are.
    for (const std::string& line : shortcutLines(action))
        text += line;
    return text;
}

std::string actionListText() {
    std::string text;
    for (const ActionMetadata& action : allActions()) {
        // In two appends: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string.
        text += text.empty() ? "" : "\n";
        text += actionHelpText(action);
    }
    return text;
}

int run(const Invocation& invocation, std::FILE* out, std::FILE* err) {
    // Only the help, version, list and action kinds write anything; the others report success at
    // once.
    switch (invocation.kind) {
    case Invocation::Kind::help:
        write(out, helpText());
        return successStatus;
    case Invocation::Kind::version:
        write(out, versionText() + "\n");
        return successStatus;
    case Invocation::Kind::listActions:
        write(out, actionListText());
        return successStatus;
    case Invocation::Kind::actionHelp:
        // Looks the action up again from the name parse checked; an unknown name throws the usage
        // error runIfRequested catches.
        write(out, actionHelpText(findActionOrThrow(invocation.actionName)));
        return successStatus;
    // runIfRequested hands these kinds to the window start and does not call run for them.
    case Invocation::Kind::window:
    case Invocation::Kind::activateAction:
    case Invocation::Kind::capture:
        return successStatus;
    case Invocation::Kind::action:
        break;
    }
    try {
        const ActionResult result = performWithoutWindow(*invocation.intent);
        // The value goes to out only when present and non-empty; the dialog always goes to err,
        // even when empty, as a newline.
        if (result.value && !result.value->empty())
            write(out, *result.value + "\n");
        write(err, result.dialog + "\n");
        return successStatus;
    } catch (const std::exception& error) {
        write(err, std::string(error.what()) + "\n");
        return failureStatus;
    }
}

// A returned status means exit with it; nullopt means start the window with `windowStart` set.
std::optional<int> runIfRequested(int argc, char** argv, std::optional<Invocation>& windowStart) {
    // The program's own name is dropped; with argc 0 the list is empty.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    try {
        Invocation invocation = parse(arguments);
        // Only kinds that need the window check the display, so a capture starts without one.
        if (invocation.needsWindow())
            if (const std::optional<std::string> problem =
                    LaunchEnvironment::windowDisplayProblem(arguments)) {
                write(stderr, *problem + "\n");
                return failureStatus;
            }
        // Capture needs no display but still goes to the window start, which does its work.
        if (invocation.needsWindow() || invocation.kind == Invocation::Kind::capture) {
            windowStart = std::move(invocation);
            return std::nullopt;
        }
        return run(invocation, stdout, stderr);
    } catch (const UsageError& error) {
        write(stderr, std::string(programName) + ": " + error.what() + "\n" + usageLine() + "\n");
        return usageStatus;
    }
}

} // namespace Castwarden::Automation::ActionCommandLine
