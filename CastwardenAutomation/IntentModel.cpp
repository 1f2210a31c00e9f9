// Name rules of the automation layer, shared by the command line, the bus and the desktop entry.
#include "CastwardenAutomation/IntentModel.h"

#include <cctype>

namespace Castwarden::Automation {

namespace {

// The casts to unsigned char matter because handing a negative char to the <cctype> functions is
// undefined behaviour.
bool isUpper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
bool isLowerOrDigit(char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0 ||
           std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::string kebabCase(std::string_view camelCase) {
    std::string result;
    result.reserve(camelCase.size() + 8);
    for (std::size_t index = 0; index < camelCase.size(); ++index) {
        const char c = camelCase[index];
        // The first character never gets a hyphen. For "feedURL", 'U' follows lower-case 'd' and
        // gets one, but 'R' and 'L' stay inside the upper-case run, giving "feed-url". For
        // "HTMLParser", 'P' ends the run before lower-case 'a', giving "html-parser".
        if (isUpper(c) && index > 0) {
            const char previous = camelCase[index - 1];
            const bool endsUpperRun = isUpper(previous) && index + 1 < camelCase.size() &&
                                      std::islower(static_cast<unsigned char>(camelCase[index + 1]));
            if (isLowerOrDigit(previous) || endsUpperRun)
                result += '-';
        }
        // Non-letters pass through unchanged, and a digit before an upper-case letter also splits
        // a word, so "v2Feed" becomes "v2-feed".
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string actionName(const ActionMetadata& action) {
    std::string_view type = action.typeName;
    constexpr std::string_view suffix = "Intent";
    // The size check stops a type named only "Intent" from becoming empty; a name without the
    // suffix is kebab-cased whole.
    if (type.size() > suffix.size() && type.ends_with(suffix))
        type.remove_suffix(suffix.size());
    return kebabCase(type);
}

std::string parameterName(const ParameterMetadata& parameter) {
    return kebabCase(parameter.field);
}

} // namespace Castwarden::Automation
