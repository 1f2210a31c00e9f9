// The automation image of a tracked app and the query that finds it in the store file.
#pragma once

#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"

#include <string>
#include <string_view>
#include <vector>

namespace Castwarden::Automation {

struct DisplayRepresentation {
    std::string title;
    std::string subtitle;

    bool operator==(const DisplayRepresentation&) const = default;
};

// Read-only: made fresh from a stored app on every query and never written back.
struct TrackedAppEntity {
    static constexpr std::string_view typeDisplayName = "Sparkle App";

    CastwardenKit::UUID id;
    std::string name;
    std::string feedURL;
    std::string company;
    std::string category; // "My Apps" or "Famous Feeds"; carried, not shown

    static TrackedAppEntity from(const CastwardenKit::TrackedApp& app);
    // The name over the company, or over the feed URL when the company is empty (not trimmed).
    DisplayRepresentation displayRepresentation() const;

    bool operator==(const TrackedAppEntity&) const = default;
};

// Every request reads the store file anew (the default store, or the one the environment names),
// so it answers the same whether or not a window is open. Never fails.
namespace TrackedAppEntityQuery {

// The stored apps whose id is listed, in stored order, each once.
std::vector<TrackedAppEntity> entities(const std::vector<CastwardenKit::UUID>& identifiers);
// The stored apps whose name, company or feed URL contains the trimmed, lower-cased text; all for a
// blank text.
std::vector<TrackedAppEntity> entitiesMatching(std::string_view text);
std::vector<TrackedAppEntity> suggestedEntities();

// The typed text as the query compares it: trimmed, then lower-cased.
std::string normalizedQuery(std::string_view text);
// True when the normalized `query` occurs in the lower-cased `field`.
bool occursIn(const std::string& query, const std::string& field);

} // namespace TrackedAppEntityQuery

// The stored apps, in stored order, read without touching the file (an unusable store gives the
// built-in famous feeds and stays where it is).
std::vector<CastwardenKit::TrackedApp> readStoredApps();

} // namespace Castwarden::Automation
