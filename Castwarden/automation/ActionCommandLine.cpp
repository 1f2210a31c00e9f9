// Command-line parsing, help and action list, and the window-less run of an action.
#include "Castwarden/automation/ActionCommandLine.h"

#include "Castwarden/automation/CastwardenShortcuts.h"
#include "CastwardenKit/support/Text.h"

#include <algorithm>
#include <set>

namespace Castwarden::Automation::ActionCommandLine {

namespace {

// The program name starts every usage error and is named in hints to run --list-actions.
constexpr const char* programName = "castwarden-app";
// Passed to spokenPhrase when the action list prints each shortcut's phrases.
constexpr const char* applicationName = "Castwarden";

// The three entry options; parse treats arguments as a command line only when one of them appears.
const std::string actionOption = "--action";
const std::string listOption = "--list-actions";
const std::string helpOption = "--help";

// Linear search by the action's kebab-case name; the first match wins, and nullptr means no such
// action.
const ActionMetadata* findAction(const std::string& name) {
    for (const ActionMetadata& action : allActions())
        if (actionName(action) == name)
            return &action;
    return nullptr;
}

std::string valuePlaceholder(const ParameterMetadata& parameter) {
    // Joins raw values with "|" inside angle brackets, so options a and b give "<a|b>".
    const auto joined = [](const auto& options) {
        std::string text;
        for (const auto option : options)
            text += (text.empty() ? "" : "|") + std::string(rawValue(option));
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
        // viewOption leaves the switch to the final return, so every kind gets a placeholder.
        break;
    }
    return joined(OptionList<CastwardenViewOption>::all);
}

// Each option as "raw (display name)", separated by commas, for the Values lines of the action
// list.
template <typename Option> std::string optionChoices() {
    std::string text;
    for (const Option option : OptionList<Option>::all)
        text += (text.empty() ? "" : ", ") + std::string(rawValue(option)) + " (" +
                std::string(displayName(option)) + ")";
    return text;
}

// The stored apps are read on each call. An id match is tried first across all apps, then an
// exact, case-sensitive name match; the first match wins, and with neither a UsageError is thrown.
TrackedAppEntity resolveApp(const std::string& text) {
    const std::vector<CastwardenKit::TrackedApp> stored = readStoredApps();
    if (const std::optional<CastwardenKit::UUID> id = CastwardenKit::UUID::fromString(text))
        for (const CastwardenKit::TrackedApp& app : stored)
            if (app.id == *id)
                return TrackedAppEntity::from(app);
    for (const CastwardenKit::TrackedApp& app : stored)
        if (app.name == text)
            return TrackedAppEntity::from(app);
    throw UsageError("no tracked app has the id or the name '" + text + "'.");
}

// Each kind checks its text and throws a UsageError naming the option on a mismatch, which
// runIfRequested turns into the usage exit status.
ParameterValue parseValue(const ParameterMetadata& parameter, const std::string& text) {
    const std::string option = "--" + parameterName(parameter);
    switch (parameter.kind) {
    case ParameterKind::trackedApp:
        return resolveApp(text);
    case ParameterKind::text:
        return text;
    case ParameterKind::boolean:
        // Only lowercase "true" and "false" are accepted; "True" or "1" are rejected.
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

// Flushed at once, so text on standard output and standard error appears in the order it was
// written.
void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

// Each argument is matched to the action's parameter by its kebab-case name and stored under that
// parameter's field, so giving the same parameter twice is refused before any value is parsed.
AnyIntent makeIntent(const std::string& name, const ArgumentPairs& arguments) {
    const ActionMetadata* action = findAction(name);
    if (!action)
        throw UsageError("unknown action '" + name + "'. " + programName +
                         " --list-actions lists the actions.");
    ParameterValues values;
    for (const auto& [argument, text] : arguments) {
        const auto parameter = std::find_if(
            action->parameters.begin(), action->parameters.end(),
            [&](const ParameterMetadata& candidate) { return parameterName(candidate) == argument; });
        if (parameter == action->parameters.end())
            throw UsageError(name + " has no parameter --" + argument + ".");
        if (values.contains(parameter->field))
            throw UsageError("--" + argument + " is given more than once.");
        values.emplace(parameter->field, parseValue(*parameter, text));
    }
    return *Automation::makeIntent(name, values);
}

Invocation parse(const std::vector<std::string>& arguments) {
    Invocation invocation;
    const auto isEntryOption = [](const std::string& argument) {
        return argument == actionOption || argument == listOption || argument == helpOption;
    };
    // With none of the three options anywhere, including an empty list, the default Invocation
    // comes back untouched; this also keeps front() below from being read on an empty vector.
    if (std::none_of(arguments.begin(), arguments.end(), isEntryOption))
        return invocation;
    // --help and --list-actions must stand alone: "--help x" is refused.
    if (arguments.front() == helpOption || arguments.front() == listOption) {
        if (arguments.size() > 1)
            throw UsageError(arguments.front() + " takes no further arguments.");
        invocation.kind =
            arguments.front() == helpOption ? Invocation::Kind::help : Invocation::Kind::listActions;
        return invocation;
    }
    // An entry option placed after something else, as in "foo --help", is refused rather than
    // ignored.
    if (arguments.front() != actionOption)
        throw UsageError("unexpected argument '" + arguments.front() + "': " + actionOption + ", " +
                         listOption + " and " + helpOption + " come first.");
    if (arguments.size() < 2)
        throw UsageError(actionOption + " needs an action name. " + programName +
                         " --list-actions lists the actions.");

    invocation.kind = Invocation::Kind::action;
    invocation.actionName = arguments[1];
    // Arguments are taken in pairs from index 2: for "--action x --release-index -1" the pair is
    // ("release-index", "-1"). A bare "--" or a word without the prefix is refused.
    for (std::size_t index = 2; index < arguments.size(); index += 2) {
        const std::string& argument = arguments[index];
        if (!argument.starts_with("--") || argument.size() == 2)
            throw UsageError("expected a parameter such as --feed-url, not '" + argument + "'.");
        // The word after a parameter is always its value, so "--release-index -1" works.
        if (index + 1 >= arguments.size())
            throw UsageError(argument + " needs a value.");
        invocation.arguments.emplace_back(argument.substr(2), arguments[index + 1]);
    }
    // The intent is built here, so a wrong action name, parameter or value fails during parsing as
    // a UsageError.
    invocation.intent = makeIntent(invocation.actionName, invocation.arguments);
    return invocation;
}

std::string helpText() {
    std::string text;
    text += "Usage:\n";
    text += "  castwarden-app [castwarden://...]\n";
    text += "  castwarden-app --action <name> [--<parameter> <value>]...\n";
    text += "  castwarden-app --list-actions\n";
    text += "  castwarden-app --help\n\n";
    text += "Without options the window opens. A castwarden:// link selects an app, switches the view or\n"
            "opens the scanner; when Castwarden is already running, the link (or a plain start) goes to\n"
            "that window and this process exits.\n\n";
    text += "--action runs one action without a window: its value goes to standard output and its dialog\n"
            "to standard error. open-app-in-castwarden is the exception: it opens the window, or hands the\n"
            "request to the running one and exits.\n\n";
    text += "Names follow one rule: an action's name is its type name in kebab case without \"Intent\"\n"
            "(AuditSparkleFeedIntent is audit-sparkle-feed), a parameter's name is its field name in kebab\n"
            "case (feedURL is --feed-url). Booleans take true or false, whole numbers are decimal, an app\n"
            "takes the tracked app's id or its exact name, and an option takes its raw value.\n\n";
    text += "Exit status: 0 on success; 1 when the action fails (its error on standard error); 2 for a\n"
            "wrong action name, an unknown parameter or a value of the wrong type.\n\n";
    text += "--list-actions lists the actions with their parameters and phrases.\n";
    return text;
}

// Actions are separated by a blank line; each parameter shows its placeholder, title, description,
// and its default or "Optional", then the values of option kinds.
std::string actionListText() {
    std::string text;
    for (const ActionMetadata& action : allActions()) {
        if (!text.empty())
            text += '\n';
        text += actionName(action) + ": " + action.title + "\n";
        for (const ParameterMetadata& parameter : action.parameters) {
            text += "  --" + parameterName(parameter) + " " + valuePlaceholder(parameter) + "\n";
            text += "      " + parameter.title + ".";
            if (parameter.description)
                text += " " + *parameter.description;
            if (parameter.defaultValue)
                text += " Default: " + *parameter.defaultValue + ".";
            else
                text += " Optional.";
            text += "\n";
            if (parameter.kind == ParameterKind::appCategory)
                text += "      Values: " + optionChoices<AppCategoryOption>() + ".\n";
            else if (parameter.kind == ParameterKind::viewOption)
                text += "      Values: " + optionChoices<CastwardenViewOption>() + ".\n";
        }
        // The shortcuts listed under an action are those whose intent has the same type name as
        // the action.
        for (const AppShortcut& shortcut : CastwardenShortcuts::appShortcuts()) {
            if (metadata(shortcut.intent).typeName != action.typeName)
                continue;
            text += "  Shortcut \"" + shortcut.shortTitle + "\":";
            for (const std::string& phrase : shortcut.phrases)
                text += (&phrase == &shortcut.phrases.front() ? " \"" : ", \"") +
                        CastwardenShortcuts::spokenPhrase(phrase, applicationName) + "\"";
            text += "\n";
        }
    }
    return text;
}

// Help and the action list go to standard output with success. The window kind does nothing here.
// An action's non-empty value goes to standard output and its dialog always to standard error; any
// std::exception it throws is printed there and gives the failure status.
int run(const Invocation& invocation, std::FILE* out, std::FILE* err) {
    switch (invocation.kind) {
    case Invocation::Kind::help:
        write(out, helpText());
        return successStatus;
    case Invocation::Kind::listActions:
        write(out, actionListText());
        return successStatus;
    case Invocation::Kind::window:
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

std::optional<int> runIfRequested(int argc, char** argv, std::optional<Invocation>& windowAction) {
    // argv[0] is skipped; when argc is 0 the range is empty instead of starting past the end.
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    try {
        Invocation invocation = parse(arguments);
        // An empty optional tells the caller to open the window. Intents that open the application
        // are handed back through windowAction for the window to run.
        if (invocation.kind == Invocation::Kind::window)
            return std::nullopt;
        if (invocation.intent && metadata(*invocation.intent).opensApplication) {
            windowAction = std::move(invocation);
            return std::nullopt;
        }
        return run(invocation, stdout, stderr);
    } catch (const UsageError& error) {
        write(stderr, std::string(programName) + ": " + error.what() + "\n");
        return usageStatus;
    }
}

} // namespace Castwarden::Automation::ActionCommandLine
