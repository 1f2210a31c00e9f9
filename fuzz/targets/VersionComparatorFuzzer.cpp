// Version comparison of two texts (the input split at its first newline): an order both ways.
#include "../FuzzTarget.h"

#include "CastwardenKit/VersionComparator.h"

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = CastwardenFuzz::textOf(data, size);
    // With no newline, npos makes the first version the whole text and the second empty;
    // "1.2\n1.10" splits at 3 into "1.2" and "1.10".
    const std::size_t split = text.find('\n');
    const std::string_view first = text.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    // Cast to int so that one result can be compared with the other negated.
    const auto forward = static_cast<int>(VersionComparator::compare(first, second));
    const auto backward = static_cast<int>(VersionComparator::compare(second, first));
    CastwardenFuzz::require(forward == -backward, "swapping the arguments swaps the result");
    // Holds for the empty text too, as in an input with nothing before its newline.
    CastwardenFuzz::require(VersionComparator::compare(first, first) == ComparisonResult::orderedSame,
                            "a version equals itself");
    return 0;
}
