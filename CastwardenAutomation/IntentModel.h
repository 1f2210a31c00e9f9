// The small intent model of the automation layer: action metadata, parameters, results, errors.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Castwarden::Automation {

enum class ParameterKind {
    trackedApp,  // a TrackedAppEntity, given by the app's id or exact name
    text,        // free text
    feedAddress, // an appcast's URL or a local path, free text as the fetcher takes it
    boolean,     // "true" or "false"
    wholeNumber, // a decimal integer, no bounds
    appCategory, // an AppCategoryOption raw value
    viewOption,  // a CastwardenViewOption raw value
};

struct ParameterMetadata {
    std::string field; // the member name, e.g. "feedURL"
    ParameterKind kind = ParameterKind::text;
    bool isOptional = false; // no value unless one is given
    std::string title;
    std::optional<std::string> description;
    // The default in the command line's spelling ("false", "0", "myApps"); none for an optional value.
    std::optional<std::string> defaultValue;
};

struct ActionMetadata {
    std::string typeName; // e.g. "AuditSparkleFeedIntent"
    std::string title;
    std::optional<std::string> description;
    bool opensApplication = false; // the application comes to the front before the action runs
    std::vector<ParameterMetadata> parameters;
};

// What a finished action hands back: a text value (none for the open action) and a one-line dialog.
struct ActionResult {
    std::optional<std::string> value;
    std::string dialog;

    bool operator==(const ActionResult&) const = default;
};

// A failed action; what() is the error's own description.
class ActionError : public std::exception {
public:
    explicit ActionError(std::string description) : m_description(std::move(description)) {}
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    std::string m_description;
};

// "feedURL" → "feed-url", "AuditSparkleFeed" → "audit-sparkle-feed": a hyphen before every word
// start, where an upper-case letter follows a lower-case one or a digit, or starts the last letter
// of an upper-case run followed by a lower-case letter.
std::string kebabCase(std::string_view camelCase);
// An action's name on the command line and on the bus: its type name without "Intent", kebab-cased.
std::string actionName(const ActionMetadata& action);
// A parameter's option name without the leading "--".
std::string parameterName(const ParameterMetadata& parameter);

} // namespace Castwarden::Automation
