// Feed item dates: the accepted forms, the quick path against ICU's formatter, and texts that once
// crashed the formatter.
#include "CastwardenKit/FeedDate.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace CastwardenKit;

namespace {

// Whole seconds since the Unix epoch; duration_cast truncates toward zero, so a .500 fraction is
// dropped here.
std::int64_t unixSeconds(const TimePoint& time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

TEST(FeedDateTest, ParsesTheAcceptedForms) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // Expected whole seconds, or nullopt where the text must be rejected; for example +0200 puts
    // 12:00 local at 10:00 UTC, so 1749556800 − 7200 = 1749549600, and -0100 on 1 Jun adds 3600 to
    // 1748779200, giving 1748782800.
    const std::vector<Case> cases{
        {"Tue, 10 Jun 2025 12:00:00 +0000", 1749556800},
        {"  Tue, 10 Jun 2025 12:00:00 +0200\n", 1749549600},
        {"Sun, 1 Jun 2025 12:00:00 -0100", 1748782800},
        {"Tue, 10 Jun 2025 12:00:00 GMT", 1749556800},
        {"Tue, 10 Jun 2025 12:00:00 PDT", 1749582000},
        {"Tue, 10 Jun 2025 12:00 +0000", 1749556800},
        {"10 Jun 2025 12:00:00 +0000", 1749556800},
        {"1 Jun 2025 12:00:00 +0000", 1748779200},
        {"2025-06-10T12:00:00+0000", 1749556800},
        {"2025-06-10T12:00:00.500+0000", 1749556800},
        {"2025-06-10 12:00:00 +0000", 1749556800},
        {"2025-06-10", 1749513600},
        {"10/06/2025", std::nullopt},
        // Every year the forms take, far past what the clock's nanoseconds hold (1677 to 2262); before
        // 1582 in the Julian calendar, as the platform's formatter reads it.
        {"Fri, 31 Dec 9999 23:59:59 +0000", 253402300799},
        {"Tue, 10 Jun 25 12:00:00 +0000", -61364520000},
        {"0001-01-01", -62135769600},
        {"1 Jan 1677 00:00:00 +0000", -9246096000},
        {"Tue, 10 Jun 2025 12:00:00 +0000 trailing", std::nullopt},
        {"Tue, 10 Jun 2025 25:00:00 +0000", std::nullopt},
        {"", std::nullopt},
        {" \n ", std::nullopt},
        // A fraction this long once crashed the formatter with a division by zero.
        {"2025-06-10T12:00:00.00000000000000000000000000000000000000000+0000", std::nullopt},
        {"2025-06-10T12:00:00."
         "\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0"
         "\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0"
         "\xD9\xA0\xD9\xA0"
         "\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0"
         "\xD9\xA0\xD9\xA0\xD9\xA0+0000",
         std::nullopt},
    };
    // Comparing optional seconds makes a wrong rejection and a wrong value fail alike, with the
    // text printed.
    for (const Case& c : cases) {
        const auto date = AppcastParser::parseRFC2822Date(c.text);
        EXPECT_EQ(date ? std::optional(unixSeconds(*date)) : std::nullopt, c.seconds) << c.text;
    }
    // The fraction dropped by unixSeconds must still be held: 1749556800 seconds plus 500 ms.
    const auto fraction = AppcastParser::parseRFC2822Date("2025-06-10T12:00:00.500+0000");
    ASSERT_TRUE(fraction);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(fraction->time_since_epoch()).count(),
              1749556800500);
}

// The formatter alone, as a reference for the quick path of the common RSS form.
std::optional<std::int64_t> referenceMilliseconds(const std::string& text) {
    // Tried in order; the first pattern that consumes the whole input gives the result.
    static const char* const patterns[] = {
        "EEE, dd MMM yyyy HH:mm:ss Z",  "EEE, d MMM yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm:ss zzz",
        "EEE, d MMM yyyy HH:mm:ss zzz", "EEE, dd MMM yyyy HH:mm Z",   "dd MMM yyyy HH:mm:ss Z",
        "d MMM yyyy HH:mm:ss Z",        "dd MMM yyyy HH:mm:ss zzz",   "yyyy-MM-dd'T'HH:mm:ssZ",
        "yyyy-MM-dd'T'HH:mm:ss.SSSZ",   "yyyy-MM-dd HH:mm:ss Z",      "yyyy-MM-dd"};
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    for (const char* pattern : patterns) {
        UErrorCode status = U_ZERO_ERROR;
        // en_US_POSIX fixes English weekday and month names whatever the machine's locale.
        icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale("en_US_POSIX"),
                                     status);
        // GMT is the zone for patterns with no offset, such as a bare yyyy-MM-dd.
        format.setTimeZone(*icu::TimeZone::getGMT());
        // Non-lenient parsing rejects out-of-range fields such as hour 25 rather than rolling them
        // over.
        format.setLenient(false);
        icu::ParsePosition position(0);
        const UDate date = format.parse(input, position);
        // Requiring no error and the whole input consumed makes trailing text a rejection, as the
        // parser under test does.
        if (position.getErrorIndex() < 0 && position.getIndex() == input.length())
            return static_cast<std::int64_t>(date);
    }
    return std::nullopt;
}

TEST(FeedDateTest, CommonDatesMatchTheFormatter) {
    // The lowercase and made-up names come in with the real ones, so both sides must also agree on
    // what to reject.
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "sun", "Xyz"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                         "Aug", "Sep", "Oct", "Nov", "Dec", "jun"};
    // A fixed seed gives the same texts every run, so a failing text can be reproduced.
    std::mt19937 random(99);
    // Hand-picked edges: a real leap day in 2020, a nonexistent 29 Feb 2021, a -0000 offset, the
    // last second of year 9999 with a -1459 offset, a year before 1900, and second 60.
    std::vector<std::string> texts{"Sat, 29 Feb 2020 23:59:59 +1400", "Sun, 29 Feb 2021 00:00:00 +0000",
                                   "Mon, 01 Jan 1900 00:00:00 -0000", "Fri, 31 Dec 9999 23:59:59 -1459",
                                   "Sat, 31 Dec 1899 12:00:00 +0000", "Tue, 10 Jun 2025 12:00:60 +0000"};
    for (int i = 0; i < 3000; ++i) {
        char text[64];
        // Years run 1890 to 2119 and days 0 to 32, with hours up to 24, minutes and seconds up to
        // 60, and offsets up to 15 hours 60 minutes, so many texts carry out-of-range fields.
        const int year = 1890 + static_cast<int>(random() % 230);
        const int day = static_cast<int>(random() % 33);
        // Picks a zero-padded or an unpadded day at random, as feeds use both.
        std::snprintf(text, sizeof text,
                      random() % 2 ? "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d"
                                   : "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                      weekdays[random() % 9], day, months[random() % 13], year,
                      static_cast<int>(random() % 25), static_cast<int>(random() % 61),
                      static_cast<int>(random() % 61), random() % 2 ? '+' : '-',
                      static_cast<int>(random() % 16), static_cast<int>(random() % 61));
        texts.push_back(text);
    }
    // The other forms the quick path takes: ISO dates, and days without a weekday.
    static const char* const otherForms[] = {"%04d-%02d-%02dT%02d:%02d:%02d%c%02d%02d",
                                             "%04d-%02d-%02dT%02d:%02d:%02d.123%c%02d%02d",
                                             "%04d-%02d-%02d %02d:%02d:%02d %c%02d%02d"};
    for (int i = 0; i < 3000; ++i) {
        char text[64];
        const int year = 1890 + static_cast<int>(random() % 230);
        // Months 0 to 13 include two invalid values at each end.
        const int month = static_cast<int>(random() % 14);
        const int day = static_cast<int>(random() % 33);
        const int hour = static_cast<int>(random() % 25), minute = static_cast<int>(random() % 61);
        const int second = static_cast<int>(random() % 61);
        const char sign = random() % 2 ? '+' : '-';
        const int offsetHours = static_cast<int>(random() % 16),
                  offsetMinutes = static_cast<int>(random() % 61);
        // Of five outcomes, 3 gives a bare date, 4 a day with no weekday, and 0 to 2 one of the
        // three ISO forms.
        switch (random() % 5) {
        case 3:
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
            break;
        case 4:
            std::snprintf(text, sizeof text,
                          random() % 2 ? "%02d %s %04d %02d:%02d:%02d %c%02d%02d"
                                       : "%d %s %04d %02d:%02d:%02d %c%02d%02d",
                          day, months[random() % 13], year, hour, minute, second, sign, offsetHours,
                          offsetMinutes);
            break;
        default:
            std::snprintf(text, sizeof text, otherForms[random() % 3], year, month, day, hour, minute, second,
                          sign, offsetHours, offsetMinutes);
        }
        texts.push_back(text);
    }
    // Weekdays without seconds.
    for (int i = 0; i < 500; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d %c%02d%02d", weekdays[random() % 9],
                      static_cast<int>(random() % 33), months[random() % 13],
                      1890 + static_cast<int>(random() % 230), static_cast<int>(random() % 25),
                      static_cast<int>(random() % 61), random() % 2 ? '+' : '-',
                      static_cast<int>(random() % 16), static_cast<int>(random() % 61));
        texts.push_back(text);
    }
    // Also dates whose weekday is right, so the quick path accepts most of them.
    for (int i = 0; i < 3000; ++i) {
        // A random instant from the epoch up to the bound; gmtime_r then strftime yields a weekday
        // that agrees with the date in UTC.
        const std::int64_t seconds = static_cast<std::int64_t>(random() % 4102444800ULL);
        const std::time_t time = static_cast<std::time_t>(seconds);
        std::tm parts{};
        gmtime_r(&time, &parts);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts);
        texts.push_back(text);
    }
    int parsed = 0;
    for (const std::string& text : texts) {
        const auto date = AppcastParser::parseRFC2822Date(text);
        const auto milliseconds =
            date
                ? std::optional(
                      std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count())
                : std::nullopt;
        // ASSERT stops at the first disagreement and prints the text that caused it.
        ASSERT_EQ(milliseconds, referenceMilliseconds(text)) << text;
        parsed += date.has_value();
    }
    // More than 3000 accepted texts guards against both sides rejecting nearly everything, which
    // would make the comparison pass without testing the quick path.
    EXPECT_GT(parsed, 3000);
}

} // namespace
