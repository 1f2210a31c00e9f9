// The two option lists the actions offer: which apps to audit and which view to open.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace Castwarden::Automation {

enum class AppCategoryOption { myApps, famous, all };
enum class CastwardenViewOption { preview, dashboard };

// Each list's type name and its cases in the order they are offered.
template <typename Option> struct OptionList;
template <> struct OptionList<AppCategoryOption> {
    static constexpr std::string_view typeDisplayName = "App Group";
    static constexpr std::array all = {AppCategoryOption::myApps, AppCategoryOption::famous,
                                       AppCategoryOption::all};
};
template <> struct OptionList<CastwardenViewOption> {
    static constexpr std::string_view typeDisplayName = "Castwarden View";
    static constexpr std::array all = {CastwardenViewOption::preview, CastwardenViewOption::dashboard};
};

constexpr std::string_view rawValue(AppCategoryOption option) {
    switch (option) {
    case AppCategoryOption::myApps:
        return "myApps";
    case AppCategoryOption::famous:
        return "famous";
    case AppCategoryOption::all:
        break;
    }
    return "all";
}

constexpr std::string_view displayName(AppCategoryOption option) {
    switch (option) {
    case AppCategoryOption::myApps:
        return "My Apps";
    case AppCategoryOption::famous:
        return "Famous Sparkle Feeds";
    case AppCategoryOption::all:
        break;
    }
    return "All Tracked Apps";
}

constexpr std::string_view rawValue(CastwardenViewOption option) {
    return option == CastwardenViewOption::dashboard ? "dashboard" : "preview";
}

constexpr std::string_view displayName(CastwardenViewOption option) {
    return option == CastwardenViewOption::dashboard ? "All-Apps Health Dashboard" : "Sparkle Preview";
}

// Exactly one raw value, case-sensitive; any other text gives no case.
template <typename Option> std::optional<Option> optionFromRawValue(std::string_view text) {
    for (const Option option : OptionList<Option>::all)
        if (rawValue(option) == text)
            return option;
    return std::nullopt;
}

} // namespace Castwarden::Automation

// A value hashes as its raw text.
template <> struct std::hash<Castwarden::Automation::AppCategoryOption> {
    std::size_t operator()(Castwarden::Automation::AppCategoryOption option) const noexcept {
        return std::hash<std::string_view>{}(rawValue(option));
    }
};
template <> struct std::hash<Castwarden::Automation::CastwardenViewOption> {
    std::size_t operator()(Castwarden::Automation::CastwardenViewOption option) const noexcept {
        return std::hash<std::string_view>{}(rawValue(option));
    }
};
