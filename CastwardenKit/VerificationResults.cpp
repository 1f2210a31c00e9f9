// Serialisation of the verification records and the ISO-8601 date form they use.
#include "CastwardenKit/VerificationResults.h"

#include "CastwardenKit/support/JSONFields.h"
#include "CastwardenKit/support/Text.h"

#include <cstdio>
#include <ctime>

namespace CastwardenKit {

using JSONFields::getOptional;
using JSONFields::putOptional;

// Flooring to whole seconds drops any fraction, so a time read back is never later than the one
// written; before the epoch, half a second past midnight floors to 1969-12-31T23:59:59Z.
std::string iso8601String(TimePoint time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    // Days are floored separately so that seconds - days always lies in [0, 86400) and the clock
    // shows hours 0 to 23; for example, 90061 seconds gives day 1 and 01:01:01, printed as
    // 1970-01-02T01:01:01Z.
    const std::chrono::sys_days days = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date{days};
    const std::chrono::hh_mm_ss clock{seconds - days};
    // A year outside 0 to 9999 prints with a sign or a fifth digit, and timePointFromISO8601 then
    // refuses the text.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer;
}

std::optional<TimePoint> timePointFromISO8601(std::string_view text) {
    // "yyyy-MM-ddTHH:mm:ss", an optional fraction, then "Z".
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The size check guarantees that indices 0 to 19 exist, so text[19] below is in range; the
    // shortest text accepted is the 20 characters of yyyy-MM-ddTHH:mm:ssZ.
    if (text.size() < 20 || !Text::readASCIIDigits(text, 0, 4, year) || text[4] != '-' ||
        !Text::readASCIIDigits(text, 5, 2, month) || text[7] != '-' ||
        !Text::readASCIIDigits(text, 8, 2, day) || text[10] != 'T' ||
        !Text::readASCIIDigits(text, 11, 2, hour) || text[13] != ':' ||
        !Text::readASCIIDigits(text, 14, 2, minute) || text[16] != ':' ||
        !Text::readASCIIDigits(text, 17, 2, second))
        return std::nullopt;
    std::size_t pos = 19;
    // The digits of a fraction are skipped, never read, so ".999" still lands on the whole second;
    // a dot with no digits before the Z is accepted too.
    if (text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
    }
    // Z must be the final character: a numeric offset, lower-case z or any trailing text is
    // refused.
    if (pos + 1 != text.size() || text[pos] != 'Z')
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // date.ok() refuses days such as the 30th of February; second 60 is accepted and carries into
    // the next minute, so 23:59:60Z reads as the next day's 00:00:00 and does not print back the
    // same text.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // Any four-digit year fits in a time point.
    return TimePoint(std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                     std::chrono::seconds{second});
}

nlohmann::json toJSON(const LinkCheckResult& value) {
    nlohmann::json json = nlohmann::json::object();
    json["url"] = value.url;
    json["reachable"] = value.reachable;
    putOptional(json, "httpStatusCode", value.httpStatusCode);
    putOptional(json, "finalURL", value.finalURL);
    putOptional(json, "contentLength", value.contentLength);
    putOptional(json, "contentType", value.contentType);
    json["responseTimeMs"] = value.responseTimeMs;
    putOptional(json, "errorMessage", value.errorMessage);
    return json;
}

// The nested checks are written as objects only when present, while checkedAt is always written,
// as text at whole-second precision.
nlohmann::json toJSON(const EnclosureVerificationReport& value) {
    nlohmann::json json = nlohmann::json::object();
    if (value.enclosureCheck)
        json["enclosureCheck"] = toJSON(*value.enclosureCheck);
    putOptional(json, "declaredLength", value.declaredLength);
    putOptional(json, "lengthMatches", value.lengthMatches);
    if (value.releaseNotesLinkCheck)
        json["releaseNotesLinkCheck"] = toJSON(*value.releaseNotesLinkCheck);
    json["checkedAt"] = iso8601String(value.checkedAt);
    return json;
}

nlohmann::json toJSON(const EdDSAVerificationResult& value) {
    nlohmann::json json = nlohmann::json::object();
    json["verified"] = value.verified;
    json["downloadedBytes"] = value.downloadedBytes;
    json["detail"] = value.detail;
    return json;
}

LinkCheckResult linkCheckResultFromJSON(const nlohmann::json& json) {
    LinkCheckResult value;
    value.url = json.at("url").get<std::string>();
    value.reachable = json.at("reachable").get<bool>();
    value.httpStatusCode = getOptional<std::int64_t>(json, "httpStatusCode");
    value.finalURL = getOptional<std::string>(json, "finalURL");
    value.contentLength = getOptional<std::int64_t>(json, "contentLength");
    value.contentType = getOptional<std::string>(json, "contentType");
    value.responseTimeMs = JSONFields::requiredInt64(json, "responseTimeMs");
    value.errorMessage = getOptional<std::string>(json, "errorMessage");
    return value;
}

EnclosureVerificationReport enclosureVerificationReportFromJSON(const nlohmann::json& json) {
    EnclosureVerificationReport value;
    // An explicit null reads as absent, the same as a missing key, so either form of an empty
    // nested check parses.
    if (const auto it = json.find("enclosureCheck"); it != json.end() && !it->is_null())
        value.enclosureCheck = linkCheckResultFromJSON(*it);
    value.declaredLength = getOptional<std::int64_t>(json, "declaredLength");
    value.lengthMatches = getOptional<bool>(json, "lengthMatches");
    if (const auto it = json.find("releaseNotesLinkCheck"); it != json.end() && !it->is_null())
        value.releaseNotesLinkCheck = linkCheckResultFromJSON(*it);
    // The fraction is dropped on reading, so a report whose checkedAt held sub-seconds compares
    // unequal after a write and read.
    const auto checkedAt = timePointFromISO8601(json.at("checkedAt").get<std::string>());
    if (!checkedAt)
        throw nlohmann::json::other_error::create(501, "checkedAt is not an ISO-8601 date", &json);
    value.checkedAt = *checkedAt;
    return value;
}

EdDSAVerificationResult edDSAVerificationResultFromJSON(const nlohmann::json& json) {
    EdDSAVerificationResult value;
    value.verified = json.at("verified").get<bool>();
    value.downloadedBytes = JSONFields::requiredInt64(json, "downloadedBytes");
    value.detail = json.at("detail").get<std::string>();
    return value;
}

} // namespace CastwardenKit
