// The built-in list of well-known Sparkle appcasts.
#pragma once

#include "CastwardenKit/TrackedApp.h"

#include <vector>

namespace CastwardenKit::FamousFeedsCatalog {

// The thirteen reference feeds with their fixed ids, all in FeedCategory::famous. Built once on first
// use (thread-safe) and immutable afterwards; copy it to change it.
const std::vector<TrackedApp>& defaultFamousApps();

} // namespace CastwardenKit::FamousFeedsCatalog
