// Pasted feed lists: every line form, the names inferred from the addresses found, and the count of
// the entries a list gives.
#include "../FuzzTarget.h"

#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = CastwardenFuzz::textOf(data, size);
    const std::vector<TrackedApp> apps = FeedStore::parseBulkInput(text, FeedCategory::myApps, "Fuzz Inc.");
    CastwardenFuzz::require(FeedStore::countBulkInput(text) == apps.size(),
                            "the count takes the lines the parse takes");
    for (const TrackedApp& app : apps) {
        CastwardenFuzz::require(!app.feedURL.empty(), "every entry has a feed address");
        if (const std::optional<URL> url = URL::parse(app.feedURL))
            CastwardenFuzz::require(!FeedStore::inferAppName(*url).empty(),
                                    "an inferred name is never empty");
    }
    return 0;
}
