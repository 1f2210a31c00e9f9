// Strict Base64: any text decodes or is refused, and any bytes survive an encoding round trip.
#include "../FuzzTarget.h"

#include "CastwardenKit/support/Base64.h"

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto decoded = Base64::decodeStrict(CastwardenFuzz::textOf(data, size)))
        CastwardenFuzz::require(decoded->size() <= size, "decoding never grows the text");
    const std::span<const std::uint8_t> bytes(data, size);
    const auto again = Base64::decodeStrict(Base64::encode(bytes));
    CastwardenFuzz::require(again && std::equal(again->begin(), again->end(), bytes.begin(), bytes.end()),
                            "encoded bytes decode to themselves");
    return 0;
}
