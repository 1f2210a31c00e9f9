// One tracked app of the library and its section.
#pragma once

#include "CastwardenKit/support/Hash.h"
#include "CastwardenKit/support/UUID.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace CastwardenKit {

// myApps comes first and is TrackedApp's default category.
enum class FeedCategory { myApps, famous };

// "My Apps" or "Famous Feeds": label, id and stored form.
std::string_view rawValue(FeedCategory category);
// Exactly one of the two raw values; nothing trimmed, case-sensitive.
std::optional<FeedCategory> feedCategoryFromRawValue(std::string_view text);
// Both categories in declaration order; rawValue and feedCategoryFromRawValue handle exactly these
// two, so a new category needs all three changed together.
inline constexpr std::array<FeedCategory, 2> allFeedCategories = {FeedCategory::myApps, FeedCategory::famous};

// Equality compares each member; the std::hash specialisation below combines each of the eleven
// fields in declaration order, so a field added here belongs in both.
struct TrackedApp {
    UUID id;
    std::string name;
    std::string feedURL;
    FeedCategory category = FeedCategory::myApps;
    std::string company;
    std::string notes;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localAppPath;
    std::optional<std::string> localShortVersion;
    std::optional<std::string> localBuildVersion;
    std::optional<std::string> publicEDKey;

    bool operator==(const TrackedApp&) const = default;
};

} // namespace CastwardenKit

// Hashes the label text rather than the enum's numeric value, so changing a label in rawValue
// changes every hash built from a category.
template <> struct std::hash<CastwardenKit::FeedCategory> {
    std::size_t operator()(CastwardenKit::FeedCategory category) const noexcept {
        return std::hash<std::string_view>{}(CastwardenKit::rawValue(category));
    }
};

template <> struct std::hash<CastwardenKit::TrackedApp> {
    std::size_t operator()(const CastwardenKit::TrackedApp& app) const noexcept {
        CastwardenKit::Hasher hasher;
        hasher.combine(app.id);
        hasher.combine(app.name);
        hasher.combine(app.feedURL);
        hasher.combine(app.category);
        hasher.combine(app.company);
        hasher.combine(app.notes);
        hasher.combine(app.bundleIdentifier);
        hasher.combine(app.localAppPath);
        hasher.combine(app.localShortVersion);
        hasher.combine(app.localBuildVersion);
        hasher.combine(app.publicEDKey);
        return hasher.finalize();
    }
};
