// Orders two version texts such as "1.0b2", "2024.05" or "1.0 (123)".
#pragma once

#include <string_view>

namespace CastwardenKit {

// Three-way result: ascending when the first value is older than the second.
enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

namespace VersionComparator {

// Splits both texts into runs of number characters and runs of letters (anything else only separates
// runs) and compares the runs pairwise. Never fails; swapping the arguments swaps the result.
ComparisonResult compare(std::string_view first, std::string_view second);

} // namespace VersionComparator

} // namespace CastwardenKit
