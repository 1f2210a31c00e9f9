// Command-line parsing, usage, help and action list, and the window-less run of an action.
#include "CastwardenAutomation/ActionCommandLine.h"

#include "CastwardenAutomation/CastwardenShortcuts.h"
#include "CastwardenAutomation/LaunchEnvironment.h"
#include "CastwardenKit/support/Text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Castwarden::Automation::ActionCommandLine {

namespace {

constexpr const char* programName = "castwarden-app";
constexpr const char* applicationName = "Castwarden";

const std::string actionOption = "--action";
const std::string activateActionOption = "--activate-action";
const std::string listOption = "--list-actions";
const std::string helpOption = "--help";
const std::string shortHelpOption = "-h";
const std::string versionOption = "--version";
const std::string captureOption = "--capture-screenshots";

// Qt's own options, which the window program's application object takes; they keep working.
constexpr std::array<std::string_view, 12> qtValueOptions{"platform",        "platformpluginpath",
                                                          "platformtheme",   "plugin",
                                                          "qwindowgeometry", "qwindowicon",
                                                          "qwindowtitle",    "display",
                                                          "geometry",        "style",
                                                          "stylesheet",      "session"};
constexpr std::array<std::string_view, 5> qtFlagOptions{"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool isModeOption(const std::string& argument) {
    return argument == actionOption || argument == activateActionOption || argument == listOption ||
           argument == helpOption || argument == shortHelpOption || argument == versionOption;
}

bool isHelp(const std::string& argument) {
    return argument == helpOption || argument == shortHelpOption;
}

// Checks one of Qt's options at `index`; returns how many arguments it takes (1 or 2).
std::size_t qtOptionLength(const std::vector<std::string>& arguments, std::size_t index) {
    const std::string& argument = arguments[index];
    std::string_view name = argument;
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool inlineValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (std::find(qtValueOptions.begin(), qtValueOptions.end(), name) != qtValueOptions.end()) {
        if (inlineValue)
            return 1;
        if (index + 1 >= arguments.size())
            throw UsageError(argument + " needs a value.");
        return 2;
    }
    if (!inlineValue && std::find(qtFlagOptions.begin(), qtFlagOptions.end(), name) != qtFlagOptions.end())
        return 1;
    throw UsageError("unknown option '" + argument + "'.");
}

const ActionMetadata* findAction(const std::string& name) {
    for (const ActionMetadata& action : allActions())
        if (actionName(action) == name)
            return &action;
    return nullptr;
}

std::string valuePlaceholder(const ParameterMetadata& parameter) {
    const auto joined = [](const auto& options) {
        std::string text;
        for (const auto option : options) {
            // In two appends: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string.
            text += text.empty() ? "" : "|";
            text += rawValue(option);
        }
        return "<" + text + ">";
    };
    switch (parameter.kind) {
    case ParameterKind::trackedApp:
        return "<id or name>";
    case ParameterKind::text:
        return "<text>";
    case ParameterKind::boolean:
        return "<true|false>";
    case ParameterKind::wholeNumber:
        return "<number>";
    case ParameterKind::appCategory:
        return joined(OptionList<AppCategoryOption>::all);
    case ParameterKind::viewOption:
        break;
    }
    return joined(OptionList<CastwardenViewOption>::all);
}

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
    const std::string option = "--" + parameterName(parameter);
    switch (parameter.kind) {
    case ParameterKind::trackedApp:
        return resolveApp(text);
    case ParameterKind::text:
        return text;
    case ParameterKind::boolean:
        if (text == "true" || text == "false")
            return text == "true";
        throw UsageError(option + " takes true or false, not '" + text + "'.");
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
    if (const std::optional<CastwardenViewOption> value = optionFromRawValue<CastwardenViewOption>(text))
        return *value;
    throw UsageError(option + " takes one of " + valuePlaceholder(parameter) + ", not '" + text + "'.");
}

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// One line per candidate, whatever its name holds.
std::string describeCandidate(const CastwardenKit::TrackedApp& app) {
    std::string text = "  " + CastwardenKit::Text::terminalText(app.name);
    if (!app.company.empty())
        text += " (" + CastwardenKit::Text::terminalText(app.company) + ")";
    return text + ", id " + app.id.uuidString();
}

// Several apps fit at one step: name them all, so the user can pick one by id or exact name.
[[noreturn]] void throwAmbiguous(const std::string& text,
                                 const std::vector<CastwardenKit::TrackedApp>& apps) {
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
    std::string text = "  Shortcut \"" + shortcut.shortTitle + "\" (symbol " +
                       std::string(shortcut.systemImageName.name()) + ", " +
                       std::string(displayName(CastwardenShortcuts::shortcutTileColor)) + " tile), phrases:";
    for (const std::string& phrase : shortcut.phrases)
        text += (&phrase == &shortcut.phrases.front() ? " \"" : ", \"") +
                CastwardenShortcuts::spokenPhrase(phrase, applicationName) + "\"";
    return text + "\n";
}

const ActionMetadata& findActionOrThrow(const std::string& name) {
    if (const ActionMetadata* action = findAction(name))
        return *action;
    throw UsageError("unknown action '" + name + "'. " + programName + " --list-actions lists the actions.");
}

} // namespace

TrackedAppEntity resolveApp(const std::string& text) {
    using CastwardenKit::TrackedApp;
    const std::vector<TrackedApp> stored = readStoredApps();
    if (const std::optional<CastwardenKit::UUID> id = CastwardenKit::UUID::fromString(text))
        for (const TrackedApp& app : stored)
            if (app.id == *id)
                return TrackedAppEntity::from(app);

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
    if (!query.empty()) {
        // The whole name in any case, as a castwarden:// link names an app, before any piece of one.
        if (std::optional<TrackedAppEntity> named = pick(
                [&](const TrackedApp& app) { return CastwardenKit::Text::lowercased(app.name) == query; }))
            return *named;
        for (const auto field : {&TrackedApp::name, &TrackedApp::company, &TrackedApp::feedURL})
            if (std::optional<TrackedAppEntity> found = pick([&](const TrackedApp& app) {
                    return TrackedAppEntityQuery::occursIn(query, app.*field);
                }))
                return *found;
    }
    throw UsageError("no tracked app matches '" + text + "' by id, name, company or feed URL.");
}

AnyIntent makeIntent(const std::string& name, const ArgumentPairs& arguments) {
    const ActionMetadata& action = findActionOrThrow(name);
    ParameterValues values;
    for (const auto& [argument, text] : arguments) {
        const auto parameter = std::find_if(
            action.parameters.begin(), action.parameters.end(),
            [&](const ParameterMetadata& candidate) { return parameterName(candidate) == argument; });
        if (parameter == action.parameters.end())
            throw UsageError(name + " has no parameter --" + argument + ".");
        if (values.contains(parameter->field))
            throw UsageError("--" + argument + " is given more than once.");
        values.emplace(parameter->field, parseValue(*parameter, text));
    }
    return *Automation::makeIntent(name, values);
}

bool Invocation::needsWindow() const {
    switch (kind) {
    case Kind::window:
    case Kind::activateAction:
        return true;
    case Kind::action:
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

Invocation parse(const std::vector<std::string>& arguments) {
    Invocation invocation;
    // The capture mode takes over wherever its flag stands; the folder is the argument after it. The
    // flag as the last argument asks for no capture: the start goes on as without it.
    if (const auto capture = std::find(arguments.begin(), arguments.end(), captureOption);
        capture != arguments.end()) {
        if (capture + 1 == arguments.end())
            return parse(std::vector<std::string>(arguments.begin(), capture));
        invocation.kind = Invocation::Kind::capture;
        invocation.captureFolder = *(capture + 1);
        return invocation;
    }
    if (arguments.empty())
        return invocation;

    const std::string& first = arguments.front();
    if (isHelp(first) || first == listOption || first == versionOption) {
        if (arguments.size() > 1)
            throw UsageError(first + " takes no further arguments.");
        invocation.kind = isHelp(first)         ? Invocation::Kind::help
                          : first == listOption ? Invocation::Kind::listActions
                                                : Invocation::Kind::version;
        return invocation;
    }

    if (first != actionOption && first != activateActionOption) {
        // The window's start: links and paths, and Qt's own options.
        for (std::size_t index = 0; index < arguments.size();) {
            const std::string& argument = arguments[index];
            if (isModeOption(argument))
                throw UsageError(argument + " comes first, before any other argument.");
            index += argument.size() > 1 && argument.front() == '-' ? qtOptionLength(arguments, index) : 1;
        }
        return invocation;
    }

    if (arguments.size() < 2 || arguments[1].starts_with("-"))
        throw UsageError(first + " needs an action name. " + programName +
                         " --list-actions lists the actions.");
    invocation.actionName = arguments[1];
    // Help asked for anywhere after the name describes the action, whatever else is written.
    if (std::any_of(arguments.begin() + 2, arguments.end(), isHelp)) {
        findActionOrThrow(invocation.actionName);
        invocation.kind = Invocation::Kind::actionHelp;
        return invocation;
    }
    invocation.kind = first == actionOption ? Invocation::Kind::action : Invocation::Kind::activateAction;
    for (std::size_t index = 2; index < arguments.size(); index += 2) {
        const std::string& argument = arguments[index];
        if (!argument.starts_with("--") || argument.size() == 2)
            throw UsageError("expected a parameter such as --feed-url, not '" + argument + "'.");
        // The word after a parameter is always its value, so "--release-index -1" works.
        if (index + 1 >= arguments.size())
            throw UsageError(argument + " needs a value.");
        invocation.arguments.emplace_back(argument.substr(2), arguments[index + 1]);
    }
    invocation.intent = makeIntent(invocation.actionName, invocation.arguments);
    return invocation;
}

std::string usageLine() {
    return std::string("Usage: ") + programName +
           " [castwarden://link]... | --action <name> [--<parameter> <value>]... | --action <name> --help | "
           "--activate-action <name> [--<parameter> <value>]... | --list-actions | "
           "--capture-screenshots <folder> | --version | --help";
}

std::string versionText() {
    return std::string(applicationName) + " " + CASTWARDEN_VERSION;
}

std::string helpText() {
    std::string text;
    text += "Usage:\n";
    text += "  castwarden-app [castwarden://link]...\n";
    text += "  castwarden-app --action <name> [--<parameter> <value>]...\n";
    text += "  castwarden-app --action <name> --help\n";
    text += "  castwarden-app --activate-action <name> [--<parameter> <value>]...\n";
    text += "  castwarden-app --list-actions\n";
    text += "  castwarden-app --capture-screenshots <folder>\n";
    text += "  castwarden-app --version\n";
    text += "  castwarden-app -h | --help\n\n";
    text += "Without options the window opens; it needs a display that answers (DISPLAY or\n"
            "WAYLAND_DISPLAY). A castwarden:// link selects an app, switches the view, opens the scanner\n"
            "or refreshes every feed; when Castwarden is already running, the link (or a plain start) goes\n"
            "to that window and this process exits. Run as root, the window turns the release-notes\n"
            "engine's sandbox off (it cannot start as root otherwise) and says so. A local appcast file\n"
            "opens in the window as a draft (Open Draft, or a drop); the actions take one by --feed-url.\n\n";
    text += "--action runs one action without a window: its value goes to standard output and its dialog\n"
            "to standard error. open-app-in-castwarden is the exception: it opens the window, or hands the\n"
            "request to the running one and exits. --action <name> --help describes the action.\n\n";
    text += "--activate-action runs one action in the window, as the desktop entry's actions do: in the\n"
            "running window, else in a new one. Its dialog shows in the window and, when the desktop has\n"
            "a notification service, as a notification.\n\n";
    text += "--capture-screenshots writes five PNG images of the window's demo views into <folder> and\n"
            "quits. It needs no display and never reads or writes your library.\n\n";
    text += "Names follow one rule: an action's name is its type name in kebab case without \"Intent\"\n"
            "(AuditSparkleFeedIntent is audit-sparkle-feed), a parameter's name is its field name in kebab\n"
            "case (feedURL is --feed-url). Booleans take true or false, whole numbers are decimal, and an\n"
            "option takes its raw value. An app takes the tracked app's id or its name (in any letter case,\n"
            "spaces around it ignored), or a piece of its name, else of its company, else of its feed URL,\n"
            "that fits one app only. --help anywhere after the action's name describes the action.\n\n";
    text += "Actions:\n";
    std::size_t width = 0;
    for (const ActionMetadata& action : allActions())
        width = std::max(width, actionName(action).size());
    for (const ActionMetadata& action : allActions()) {
        const std::string name = actionName(action);
        text += "  " + name + std::string(width - name.size() + 2, ' ') + action.title + "\n";
    }
    text += "\n";
    text += "Exit status: 0 on success; 1 when the action fails (its error on standard error) or the window\n"
            "has no display; 2 for a usage error: an unknown option, a wrong action name, an unknown\n"
            "parameter, a value of the wrong type, an app that no or several tracked apps fit.\n\n";
    text += "--list-actions lists the actions with their parameters, and the shortcuts with their phrases,\n"
            "titles, symbols and tile colour.\n\n";
    text += "Files:\n"
            "  library   $XDG_DATA_HOME/Castwarden/feeds.json (~/.local/share/Castwarden/feeds.json when\n"
            "            XDG_DATA_HOME is not set), shared with the castwarden command-line tool\n"
            "  settings  $XDG_CONFIG_HOME/Castwarden/Castwarden.conf (~/.config/Castwarden/Castwarden.conf\n"
            "            when XDG_CONFIG_HOME is not set): the [Help] and [SelfUpdate] groups\n";
    return text;
}

std::string actionHelpText(const ActionMetadata& action) {
    std::string text = actionName(action) + ": " + action.title + "\n";
    for (const ParameterMetadata& parameter : action.parameters) {
        text += "  --" + parameterName(parameter) + " " + valuePlaceholder(parameter) + "\n";
        text += "      " + parameter.title + ".";
        if (parameter.description)
            text += " " + *parameter.description;
        if (parameter.defaultValue)
            text += " Default: " + *parameter.defaultValue + ".";
        else if (!parameter.description || !parameter.description->starts_with("Optional"))
            text += " Optional."; // unless the description has just said so
        text += "\n";
        if (parameter.kind == ParameterKind::appCategory)
            text += "      Values: " + optionChoices<AppCategoryOption>() + ".\n";
        else if (parameter.kind == ParameterKind::viewOption)
            text += "      Values: " + optionChoices<CastwardenViewOption>() + ".\n";
    }
    for (const AppShortcut& shortcut : CastwardenShortcuts::appShortcuts())
        if (metadata(shortcut.intent).typeName == action.typeName)
            text += shortcutText(shortcut);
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
        write(out, actionHelpText(findActionOrThrow(invocation.actionName)));
        return successStatus;
    case Invocation::Kind::window:
    case Invocation::Kind::activateAction:
    case Invocation::Kind::capture:
        return successStatus;
    case Invocation::Kind::action:
        break;
    }
    try {
        const ActionResult result = performWithoutWindow(*invocation.intent);
        if (result.value && !result.value->empty())
            write(out, *result.value + "\n");
        write(err, result.dialog + "\n");
        return successStatus;
    } catch (const std::exception& error) {
        write(err, std::string(error.what()) + "\n");
        return failureStatus;
    }
}

std::optional<int> runIfRequested(int argc, char** argv, std::optional<Invocation>& windowStart) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    try {
        Invocation invocation = parse(arguments);
        if (invocation.needsWindow())
            if (const std::optional<std::string> problem =
                    LaunchEnvironment::windowDisplayProblem(arguments)) {
                write(stderr, *problem + "\n");
                return failureStatus;
            }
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
