// Serialisation of the verification records and the ISO-8601 date form they use.
#include "CastwardenKit/VerificationResults.h"

#include "CastwardenKit/support/JSONFields.h"

#include <cstdio>
#include <ctime>

namespace CastwardenKit {

using JSONFields::getOptional;
using JSONFields::putOptional;

std::string iso8601String(TimePoint time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const std::chrono::sys_days days = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date{days};
    const std::chrono::hh_mm_ss clock{seconds - days};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer;
}

std::optional<TimePoint> timePointFromISO8601(std::string_view text) {
    int year, month, day, hour, minute, second;
    int consumed = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    std::size_t pos = 19;
    if (pos < copy.size() && copy[pos] == '.') {
        ++pos;
        while (pos < copy.size() && copy[pos] >= '0' && copy[pos] <= '9')
            ++pos;
    }
    if (pos + 1 != copy.size() || copy[pos] != 'Z')
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return TimePoint(std::chrono::sys_days{date}) + std::chrono::hours{hour} + std::chrono::minutes{minute} +
           std::chrono::seconds{second};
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
    value.responseTimeMs = json.at("responseTimeMs").get<std::int64_t>();
    value.errorMessage = getOptional<std::string>(json, "errorMessage");
    return value;
}

EnclosureVerificationReport enclosureVerificationReportFromJSON(const nlohmann::json& json) {
    EnclosureVerificationReport value;
    if (const auto it = json.find("enclosureCheck"); it != json.end() && !it->is_null())
        value.enclosureCheck = linkCheckResultFromJSON(*it);
    value.declaredLength = getOptional<std::int64_t>(json, "declaredLength");
    value.lengthMatches = getOptional<bool>(json, "lengthMatches");
    if (const auto it = json.find("releaseNotesLinkCheck"); it != json.end() && !it->is_null())
        value.releaseNotesLinkCheck = linkCheckResultFromJSON(*it);
    const auto checkedAt = timePointFromISO8601(json.at("checkedAt").get<std::string>());
    if (!checkedAt)
        throw nlohmann::json::other_error::create(501, "checkedAt is not an ISO-8601 date", &json);
    value.checkedAt = *checkedAt;
    return value;
}

EdDSAVerificationResult edDSAVerificationResultFromJSON(const nlohmann::json& json) {
    EdDSAVerificationResult value;
    value.verified = json.at("verified").get<bool>();
    value.downloadedBytes = json.at("downloadedBytes").get<std::int64_t>();
    value.detail = json.at("detail").get<std::string>();
    return value;
}

} // namespace CastwardenKit
