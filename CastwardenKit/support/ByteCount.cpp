// File-style byte-count texts.
#include "CastwardenKit/support/ByteCount.h"

#include <cmath>
#include <cstdio>

namespace CastwardenKit::ByteCount {

namespace {

struct Unit {
    const char* name;
    int decimals;
};

constexpr Unit kUnits[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

// Trailing zeros are dropped only when the text has a fraction, so with 0 decimals "100" stays as
// it is, while "1.50" becomes "1.5" and "2.00" becomes "2".
std::string formatNumber(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

std::string fileStyle(std::int64_t bytes) {
    if (bytes == 0)
        return "Zero KB";
    // For INT64_MIN, -(bytes + 1) is 2^63 - 1, which fits, and the unsigned + 1 then gives 2^63.
    const bool negative = bytes < 0;
    // Work in unsigned magnitude so INT64_MIN is safe.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(bytes + 1)) + 1 : static_cast<std::uint64_t>(bytes);
    const std::string sign = negative ? "-" : "";
    if (magnitude == 1)
        return sign + "1 byte";
    if (magnitude < 1000)
        return sign + std::to_string(magnitude) + " bytes";

    double value = static_cast<double>(magnitude) / 1000.0;
    std::size_t unit = 0;
    constexpr std::size_t unitCount = sizeof kUnits / sizeof kUnits[0];
    // Rounding before the test moves up a unit any value that would print as 1000. For example,
    // 999,999 bytes is 999.999 KB, which rounds to 1000, so it becomes 0.999999 MB and prints "1
    // MB". EB is the last unit and is never passed.
    while (unit + 1 < unitCount && roundTo(value, kUnits[unit].decimals) >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return sign + formatNumber(roundTo(value, kUnits[unit].decimals), kUnits[unit].decimals) + " " +
           kUnits[unit].name;
}

} // namespace CastwardenKit::ByteCount
