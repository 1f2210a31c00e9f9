// The URL splitter and every view of a parsed URL.
#include "../FuzzTarget.h"

#include "CastwardenKit/support/URL.h"

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = CastwardenFuzz::textOf(data, size);
    // Both percent helpers run on the raw text before parsing, so text that no URL accepts still
    // reaches them.
    percentDecoded(text);
    percentEncodedPath(text);
    const std::optional<URL> url = URL::parse(text);
    if (!url)
        return 0;
    // A parse keeps the input as it stands; the views below only run, their results unchecked.
    CastwardenFuzz::require(url->absoluteString == text, "a parsed URL keeps its text");
    url->encodedString();
    url->lowercasedScheme();
    url->isHTTP();
    url->path();
    url->pathComponents();
    url->lastPathComponent();
    url->pathExtension();
    url->lastPathComponentDeletingExtension();
    return 0;
}
