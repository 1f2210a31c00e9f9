// Result records of the live link checks and the EdDSA archive check.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/Hash.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace CastwardenKit {

struct LinkCheckResult {
    std::string url;
    bool reachable = false;
    std::optional<std::int64_t> httpStatusCode;
    std::optional<std::string> finalURL;
    std::optional<std::int64_t> contentLength;
    std::optional<std::string> contentType;
    std::int64_t responseTimeMs = 0;
    std::optional<std::string> errorMessage;

    bool operator==(const LinkCheckResult&) const = default;
};

struct EnclosureVerificationReport {
    std::optional<LinkCheckResult> enclosureCheck;
    std::optional<std::int64_t> declaredLength;
    std::optional<bool> lengthMatches;
    std::optional<LinkCheckResult> releaseNotesLinkCheck;
    TimePoint checkedAt;

    bool operator==(const EnclosureVerificationReport&) const = default;
};

struct EdDSAVerificationResult {
    bool verified = false;
    std::int64_t downloadedBytes = 0;
    std::string detail;

    bool operator==(const EdDSAVerificationResult&) const = default;
};

// ISO-8601 in UTC, whole seconds: yyyy-MM-dd'T'HH:mm:ss'Z'.
std::string iso8601String(TimePoint time);
// Reads the form above (a fraction of seconds is accepted and dropped); none for anything else.
std::optional<TimePoint> timePointFromISO8601(std::string_view text);

// Serialisation with keys equal to the field names; absent optionals are left out, and a missing key
// reads back as absent. Dates are ISO-8601 texts. Reading throws nlohmann::json::exception when a
// required key is missing or of the wrong type.
nlohmann::json toJSON(const LinkCheckResult& value);
nlohmann::json toJSON(const EnclosureVerificationReport& value);
nlohmann::json toJSON(const EdDSAVerificationResult& value);
LinkCheckResult linkCheckResultFromJSON(const nlohmann::json& json);
EnclosureVerificationReport enclosureVerificationReportFromJSON(const nlohmann::json& json);
EdDSAVerificationResult edDSAVerificationResultFromJSON(const nlohmann::json& json);

} // namespace CastwardenKit

template <> struct std::hash<CastwardenKit::LinkCheckResult> {
    std::size_t operator()(const CastwardenKit::LinkCheckResult& value) const noexcept {
        CastwardenKit::Hasher hasher;
        hasher.combine(value.url);
        hasher.combine(value.reachable);
        hasher.combine(value.httpStatusCode);
        hasher.combine(value.finalURL);
        hasher.combine(value.contentLength);
        hasher.combine(value.contentType);
        hasher.combine(value.responseTimeMs);
        hasher.combine(value.errorMessage);
        return hasher.finalize();
    }
};

template <> struct std::hash<CastwardenKit::EnclosureVerificationReport> {
    std::size_t operator()(const CastwardenKit::EnclosureVerificationReport& value) const noexcept {
        CastwardenKit::Hasher hasher;
        hasher.combine(value.enclosureCheck);
        hasher.combine(value.declaredLength);
        hasher.combine(value.lengthMatches);
        hasher.combine(value.releaseNotesLinkCheck);
        hasher.combine(value.checkedAt);
        return hasher.finalize();
    }
};

template <> struct std::hash<CastwardenKit::EdDSAVerificationResult> {
    std::size_t operator()(const CastwardenKit::EdDSAVerificationResult& value) const noexcept {
        CastwardenKit::Hasher hasher;
        hasher.combine(value.verified);
        hasher.combine(value.downloadedBytes);
        hasher.combine(value.detail);
        return hasher.finalize();
    }
};
