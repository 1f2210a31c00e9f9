// Pasted feed lists: every line form, and the names inferred from the addresses found.
#include "../FuzzTarget.h"

#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = CastwardenFuzz::textOf(data, size);
    for (const TrackedApp& app : FeedStore::parseBulkInput(text, FeedCategory::myApps, "Fuzz Inc.")) {
        CastwardenFuzz::require(!app.feedURL.empty(), "every entry has a feed address");
        if (const std::optional<URL> url = URL::parse(app.feedURL))
            CastwardenFuzz::require(!FeedStore::inferAppName(*url).empty(),
                                    "an inferred name is never empty");
    }
    return 0;
}
