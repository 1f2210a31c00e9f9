// Property lists in either format, and the lookups the scanner makes.
#include "../FuzzTarget.h"

#include "CastwardenKit/PropertyList.h"

using namespace CastwardenKit;

// Only input that parses to a top-level dictionary, in either property list format, goes on to the
// lookups; anything else returns at once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto dictionary = PropertyList::parseDictionary(std::span<const std::uint8_t>(data, size));
    if (!dictionary)
        return 0;
    // The answers are dropped: each lookup runs only so that it reads whatever the parsed
    // dictionary holds.
    for (const char* key : {"SUFeedURL", "SUPublicEDKey", "CFBundleName", "CFBundleDisplayName",
                            "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion"})
        dictionary->string(key);
    dictionary->boolean("SUEnableAutomaticChecks");
    return 0;
}
