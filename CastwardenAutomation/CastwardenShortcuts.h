// The five ready-made shortcuts: phrases, short titles, symbols and the one tile colour.
#pragma once

#include "Castwarden/ui/Symbol.h"
#include "CastwardenAutomation/CastwardenIntents.h"

#include <string>
#include <string_view>
#include <vector>

namespace Castwarden::Automation {

enum class ShortcutTileColor { blue };

constexpr std::string_view displayName(ShortcutTileColor) {
    return "blue";
}

struct AppShortcut {
    AnyIntent intent; // a new instance with the action's default values
    // Each phrase ends with `applicationNameToken`, which stands for the application's name.
    std::vector<std::string> phrases;
    std::string shortTitle;
    UI::Symbol systemImageName;
};

struct CastwardenShortcuts {
    static constexpr std::string_view applicationNameToken = "${applicationName}";
    static constexpr ShortcutTileColor shortcutTileColor = ShortcutTileColor::blue;

    static const std::vector<AppShortcut>& appShortcuts();
    // A phrase with the token replaced by `applicationName`.
    static std::string spokenPhrase(std::string_view phrase, std::string_view applicationName);
};

} // namespace Castwarden::Automation
