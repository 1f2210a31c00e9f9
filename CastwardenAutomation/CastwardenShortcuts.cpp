// The shortcut list; its order is the order launchers offer it in.
#include "CastwardenAutomation/CastwardenShortcuts.h"

namespace Castwarden::Automation {

using namespace UI::SymbolLiterals;

namespace {

// Appends the token after the text, so "Open an app in " becomes "Open an app in
// ${applicationName}"; every phrase therefore ends with the token, as AppShortcut expects, and
// spokenPhrase can later swap it for the real name.
std::string phrase(std::string_view text) {
    return std::string(text) + std::string(CastwardenShortcuts::applicationNameToken);
}

} // namespace

const std::vector<AppShortcut>& CastwardenShortcuts::appShortcuts() {
    // Built once, on the first call, as a function-local static, so the returned reference stays
    // valid for the whole program; each entry pairs a default-valued intent with its phrases,
    // short title and symbol.
    static const std::vector<AppShortcut> shortcuts{
        {AuditAllSparkleFeedsIntent{},
         {phrase("Audit my Sparkle feeds in "), phrase("Check all Sparkle feeds with "),
          phrase("Check feed health in ")},
         "Audit All Feeds",
         "checkmark.shield"_sym},
        {AuditSparkleFeedIntent{},
         {phrase("Audit a Sparkle feed in "), phrase("Inspect a Sparkle feed with ")},
         "Audit Sparkle Feed",
         "doc.text.magnifyingglass"_sym},
        {GetLatestReleaseNotesIntent{},
         {phrase("Get Sparkle release notes in "), phrase("Read latest release notes with ")},
         "Get Release Notes",
         "text.bubble"_sym},
        {OpenAppInCastwardenIntent{},
         {phrase("Open an app in "), phrase("Show Sparkle preview in ")},
         "Open in Castwarden",
         "sparkles"_sym},
        {ScanApplicationsIntent{},
         {phrase("Scan Applications for Sparkle apps in "), phrase("Find Sparkle feeds in ")},
         "Scan Applications",
         "macwindow.badge.plus"_sym},
    };
    return shortcuts;
}

std::string CastwardenShortcuts::spokenPhrase(std::string_view text, std::string_view applicationName) {
    std::string result(text);
    // Only the first occurrence of the token is replaced, and a text without it comes back
    // unchanged; "Find Sparkle feeds in ${applicationName}" with "Castwarden" gives "Find Sparkle
    // feeds in Castwarden".
    const std::size_t token = result.find(applicationNameToken);
    if (token != std::string::npos)
        result.replace(token, applicationNameToken.size(), applicationName);
    return result;
}

} // namespace Castwarden::Automation
