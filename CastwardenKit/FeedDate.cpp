// Reading the dates of feed items: the RSS forms and a few ISO forms, on a quick path for the usual
// texts and ICU's formatter for the rest.
#include "CastwardenKit/FeedDate.h"

#include "CastwardenKit/support/Text.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace CastwardenKit {

namespace {

struct DateFormats {
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> formats;

    DateFormats() {
        static constexpr std::array patterns = {
            "EEE, dd MMM yyyy HH:mm:ss Z",  "EEE, d MMM yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm:ss zzz",
            "EEE, d MMM yyyy HH:mm:ss zzz", "EEE, dd MMM yyyy HH:mm Z",   "dd MMM yyyy HH:mm:ss Z",
            "d MMM yyyy HH:mm:ss Z",        "dd MMM yyyy HH:mm:ss zzz",   "yyyy-MM-dd'T'HH:mm:ssZ",
            "yyyy-MM-dd'T'HH:mm:ss.SSSZ",   "yyyy-MM-dd HH:mm:ss Z",      "yyyy-MM-dd",
        };
        const icu::Locale posix("en_US_POSIX");
        for (const char* pattern : patterns) {
            UErrorCode status = U_ZERO_ERROR;
            auto format =
                std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), posix, status);
            if (U_FAILURE(status))
                continue;
            format->setTimeZone(*icu::TimeZone::getGMT());
            format->setLenient(false);
            formats.push_back(std::move(format));
        }
    }
};

// A date beyond even the milliseconds' range (a year of a dozen digits) cannot be held, and counts as
// unreadable rather than wrapping around.
std::optional<TimePoint> timePointFromMilliseconds(double milliseconds) {
    const double limit = static_cast<double>(TimePoint::duration::max().count()) - 1000.0;
    if (!(milliseconds > -limit && milliseconds < limit))
        return std::nullopt;
    return TimePoint(std::chrono::milliseconds(std::llround(milliseconds)));
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    if (!Text::readASCIIDigits(text, pos, count, value))
        return false;
    pos += count;
    return true;
}

bool readLiteral(std::string_view text, std::size_t& pos, std::string_view literal) {
    if (text.substr(pos, literal.size()) != literal)
        return false;
    pos += literal.size();
    return true;
}

struct DateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int offsetSeconds = 0;
};

// "+hhmm" or "-hhmm" at `pos`, ending the text.
bool readOffset(std::string_view text, std::size_t pos, DateFields& fields) {
    int hours = 0, minutes = 0;
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-'))
        return false;
    const bool negative = text[pos++] == '-';
    if (!readDigits(text, pos, 2, hours) || !readDigits(text, pos, 2, minutes) || pos != text.size() ||
        hours > 14 || minutes > 59)
        return false;
    fields.offsetSeconds = (negative ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

// "HH:mm:ss" at `pos` (or "HH:mm" when seconds are optional).
bool readClock(std::string_view text, std::size_t& pos, bool secondsOptional, DateFields& fields) {
    if (!readDigits(text, pos, 2, fields.hour) || !readLiteral(text, pos, ":") ||
        !readDigits(text, pos, 2, fields.minute))
        return false;
    if (secondsOptional && (pos >= text.size() || text[pos] != ':'))
        return true;
    return readLiteral(text, pos, ":") && readDigits(text, pos, 2, fields.second);
}

// "[Www, ]d MMM yyyy HH:mm:ss +hhmm", and "Www, dd MMM yyyy HH:mm +hhmm".
bool readRFC822(std::string_view text, DateFields& fields) {
    static constexpr std::array<std::string_view, 7> weekdays = {"Sun", "Mon", "Tue", "Wed",
                                                                 "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::size_t pos = 0;
    // The formatter reads the weekday but never checks it against the date, and neither does this.
    const bool hasWeekday = std::find(weekdays.begin(), weekdays.end(), text.substr(0, 3)) != weekdays.end();
    if (hasWeekday) {
        pos = 3;
        if (!readLiteral(text, pos, ", "))
            return false;
    }
    const bool twoDigitDay = pos + 2 < text.size() && text[pos + 2] == ' ';
    if (!readDigits(text, pos, twoDigitDay ? 2 : 1, fields.day) || !readLiteral(text, pos, " "))
        return false;
    const auto month = std::find(months.begin(), months.end(), text.substr(pos, 3));
    if (month == months.end())
        return false;
    pos += 3;
    fields.month = static_cast<int>(month - months.begin()) + 1;
    // Only the form with a weekday and a two-digit day may leave out the seconds.
    if (!readLiteral(text, pos, " ") || !readDigits(text, pos, 4, fields.year) ||
        !readLiteral(text, pos, " ") || !readClock(text, pos, hasWeekday && twoDigitDay, fields) ||
        !readLiteral(text, pos, " "))
        return false;
    return readOffset(text, pos, fields);
}

// "yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ss+hhmm", "yyyy-MM-ddTHH:mm:ss.SSS+hhmm", "yyyy-MM-dd HH:mm:ss +hhmm".
bool readISO(std::string_view text, DateFields& fields) {
    std::size_t pos = 0;
    if (!readDigits(text, pos, 4, fields.year) || !readLiteral(text, pos, "-") ||
        !readDigits(text, pos, 2, fields.month) || !readLiteral(text, pos, "-") ||
        !readDigits(text, pos, 2, fields.day))
        return false;
    if (pos == text.size())
        return true;
    if (readLiteral(text, pos, " "))
        return readClock(text, pos, false, fields) && readLiteral(text, pos, " ") &&
               readOffset(text, pos, fields);
    if (!readLiteral(text, pos, "T") || !readClock(text, pos, false, fields))
        return false;
    if (readLiteral(text, pos, ".") && !readDigits(text, pos, 3, fields.millisecond))
        return false;
    return readOffset(text, pos, fields);
}

// The forms real feeds use, without the formatter, which costs about 10 µs a date. Only texts that are
// plainly valid (names in their usual case, numbers of the usual width, a modern year, in-range
// fields) are taken here, where the formatter gives the same instant; anything else goes to it.
std::optional<TimePoint> parseCommonDate(std::string_view text) {
    DateFields fields;
    const bool read = !text.empty() && text[0] >= '0' && text[0] <= '9' && text.size() >= 10 && text[4] == '-'
                          ? readISO(text, fields)
                          : readRFC822(text, fields);
    if (!read)
        return std::nullopt;
    static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = fields.year;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1900 || fields.month < 1 || fields.month > 12)
        return std::nullopt;
    const int daysInMonth = monthDays[fields.month - 1] + (fields.month == 2 && leap ? 1 : 0);
    if (fields.day < 1 || fields.day > daysInMonth || fields.hour > 23 || fields.minute > 59 ||
        fields.second > 59)
        return std::nullopt;
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(fields.month), static_cast<unsigned>(fields.day));
    const std::int64_t seconds =
        days * 86400 + fields.hour * 3600 + fields.minute * 60 + fields.second - fields.offsetSeconds;
    return timePointFromMilliseconds(static_cast<double>(seconds) * 1000.0 + fields.millisecond);
}

// ICU's number parsing divides by zero on a run of some 35 digits and takes the program down with
// SIGFPE. No field of a date is anywhere near this long, so such a text is refused before ICU sees it.
constexpr std::int32_t maximumDigitRun = 20;

bool hasOverlongDigitRun(const icu::UnicodeString& text) {
    std::int32_t run = 0;
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        run = u_isdigit(text.char32At(i)) ? run + 1 : 0;
        if (run > maximumDigitRun)
            return true;
    }
    return false;
}

} // namespace

namespace AppcastParser {

std::optional<TimePoint> parseRFC2822Date(std::string_view text) {
    std::string storage;
    const std::string_view trimmedText = Text::trimmedView(text, storage);
    if (trimmedText.empty())
        return std::nullopt;
    if (auto common = parseCommonDate(trimmedText))
        return common;
    // Building a formatter costs far more than parsing with one; formatters are not thread-safe.
    thread_local const DateFormats cache;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(trimmedText.data(), static_cast<int32_t>(trimmedText.size())));
    if (hasOverlongDigitRun(input))
        return std::nullopt;
    for (const auto& format : cache.formats) {
        icu::ParsePosition position(0);
        const UDate date = format->parse(input, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
            continue;
        return timePointFromMilliseconds(date);
    }
    return std::nullopt;
}

} // namespace AppcastParser

} // namespace CastwardenKit
