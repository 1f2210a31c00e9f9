// Decoding the verification records: the ISO-8601 dates and the integer fields, refused when out of range.
#include "CastwardenKit/VerificationResults.h"

#include <gtest/gtest.h>

using namespace CastwardenKit;

// Only "YYYY-MM-DDTHH:MM:SSZ" is accepted, with optional fractional seconds that are dropped:
// ".987" lands on the same second, 1749556800. Years 1600 and 3000 check that values far on both
// sides of 1970 convert exactly. Rejected rows: negative or space-padded fields, a signed year,
// February 30, hour 24, no "Z", and a numeric offset.
TEST(VerificationResultsTest, ISO8601DatesOfFourDigitYearsWithoutSigns) {
    const struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } rows[] = {
        {"2025-06-10T12:00:00Z", 1749556800},
        {"2025-06-10T12:00:00.987Z", 1749556800},
        {"1970-01-01T00:00:00Z", 0},
        {"2262-04-11T00:00:00Z", 9223286400},
        {"3000-01-01T00:00:00Z", 32503680000},
        {"1600-01-01T00:00:00Z", -11676096000},
        {"2025-06-10T-1:-1:-1Z", std::nullopt},
        {"2025-06-10T 1: 2: 3Z", std::nullopt},
        {"+025-06-10T12:00:00Z", std::nullopt},
        {"2025-02-30T12:00:00Z", std::nullopt},
        {"2025-06-10T24:00:00Z", std::nullopt},
        {"2025-06-10T12:00:00", std::nullopt},
        {"2025-06-10T12:00:00+02:00", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<TimePoint> time = timePointFromISO8601(row.text);
        // A row with no seconds must give nullopt, not a clamped or shifted time.
        if (!row.seconds) {
            EXPECT_EQ(time, std::nullopt);
            continue;
        }
        ASSERT_TRUE(time);
        EXPECT_EQ(*time, TimePoint(std::chrono::seconds(*row.seconds)));
    }
}

TEST(VerificationResultsTest, IntegerFieldsRefuseNumbersThatAreNotWholeOrInRange) {
    // Builds an EdDSA record whose downloadedBytes is the raw JSON number text, so number forms
    // can be tested one at a time.
    auto edDSA = [](const std::string& number) {
        return edDSAVerificationResultFromJSON(nlohmann::json::parse(
            R"({"verified": true, "downloadedBytes": )" + number + R"(, "detail": "d"})"));
    };
    EXPECT_EQ(edDSA("42").downloadedBytes, 42);
    EXPECT_EQ(edDSA("-7").downloadedBytes, -7);
    EXPECT_EQ(edDSA("9223372036854775807").downloadedBytes, INT64_MAX);
    // "1e3" is a floating-point JSON value, but it is whole and in range, so it is accepted as
    // 1000.
    EXPECT_EQ(edDSA("1e3").downloadedBytes, 1000);
    // Rejected: magnitudes beyond int64 (1e19, -1e19, 2^63, and the largest uint64), a fraction,
    // and a number given as a string. Each must raise type_error rather than wrap or truncate.
    for (const char* number :
         {"1e19", "-1e19", "9223372036854775808", "18446744073709551615", "2.5", "\"5\""}) {
        SCOPED_TRACE(number);
        EXPECT_THROW(edDSA(number), nlohmann::json::type_error);
    }

    // contentLength as the double 1e19 is out of int64 range and must throw; the integer 5000 on
    // the next try passes.
    nlohmann::json link = {{"url", "u"}, {"reachable", true}, {"responseTimeMs", 1}, {"contentLength", 1e19}};
    EXPECT_THROW(linkCheckResultFromJSON(link), nlohmann::json::type_error);
    link["contentLength"] = 5000;
    EXPECT_EQ(linkCheckResultFromJSON(link).contentLength, 5000);
}
