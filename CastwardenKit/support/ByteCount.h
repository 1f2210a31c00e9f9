// Byte counts as text in the file style: decimal multiples of 1000.
#pragma once

#include <cstdint>
#include <string>

namespace CastwardenKit::ByteCount {

// "Zero KB" for 0, "1 byte", "N bytes" below 1000, then KB with no decimals, MB with one,
// GB and larger units with two. Values round half away from zero at the shown precision and
// trailing zeros of the fraction are dropped ("1 MB", "1.5 MB"); a value that rounds up to 1000
// of a unit is shown in the next unit ("1 MB" for 999,999 bytes). Negative counts carry a "-".
std::string fileStyle(std::int64_t bytes);

} // namespace CastwardenKit::ByteCount
