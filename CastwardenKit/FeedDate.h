// The dates of feed items, as the appcast parser reads a <pubDate>.
#pragma once

#include "CastwardenKit/FeedModel.h"

#include <optional>
#include <string_view>

namespace CastwardenKit::AppcastParser {

// RSS and ISO-style dates (English names, GMT unless the text gives a zone); none when no accepted form
// matches the whole trimmed text. Safe to call from any number of threads at once.
std::optional<TimePoint> parseRFC2822Date(std::string_view text);

} // namespace CastwardenKit::AppcastParser
