// Feed dates (the quick path and the formatter behind it) and the ISO-8601 form of the records.
#include "../FuzzTarget.h"

#include "CastwardenKit/FeedDate.h"
#include "CastwardenKit/VerificationResults.h"

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = CastwardenFuzz::textOf(data, size);
    AppcastParser::parseRFC2822Date(text);
    if (const std::optional<TimePoint> time = timePointFromISO8601(text)) {
        const std::optional<TimePoint> again = timePointFromISO8601(iso8601String(*time));
        CastwardenFuzz::require(again.has_value(), "a decoded date writes and reads back");
    }
    return 0;
}
