// Raw values of the library sections.
#include "CastwardenKit/TrackedApp.h"

namespace CastwardenKit {

// Every value other than myApps yields "Famous Feeds"; these two strings must match those accepted
// by feedCategoryFromRawValue, or a stored category would not read back.
std::string_view rawValue(FeedCategory category) {
    return category == FeedCategory::myApps ? "My Apps" : "Famous Feeds";
}

std::optional<FeedCategory> feedCategoryFromRawValue(std::string_view text) {
    if (text == "My Apps")
        return FeedCategory::myApps;
    if (text == "Famous Feeds")
        return FeedCategory::famous;
    return std::nullopt;
}

} // namespace CastwardenKit
