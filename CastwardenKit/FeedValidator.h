// The release audit rules: HTTPS, structure, versioning, dates, downloads, signatures, notes.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/Hash.h"
#include "CastwardenKit/TrackedApp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit {

// Ordered by case: pass < warning < error (the built-in comparisons of the enum).
enum class ValidationSeverity { pass, warning, error };

// "pass", "warning" or "error".
std::string_view rawValue(ValidationSeverity severity);
// Exactly one of the three raw values (case-sensitive, nothing trimmed); no value for anything else.
std::optional<ValidationSeverity> validationSeverityFromRawValue(std::string_view text);

struct ValidationIssue {
    std::string id; // the rule that produced it; unique within one summary
    ValidationSeverity severity = ValidationSeverity::pass;
    std::string category;
    std::string title;
    std::string detail;

    bool operator==(const ValidationIssue&) const = default;
};

struct FeedHealthSummary {
    std::vector<ValidationIssue> issues; // in rule order

    // Recomputed from `issues` on every call.
    std::int64_t errorCount() const;
    std::int64_t warningCount() const;
    std::int64_t passCount() const;
    // error when any issue is an error, else warning when any is a warning, else pass.
    ValidationSeverity overallSeverity() const;

    bool operator==(const FeedHealthSummary&) const = default;
};

namespace FeedValidator {

// Audits `selectedRelease` (the feed's first item when null) of `feed`; `trackedApp` adds the
// comparison with the installed build. Pure and never fails.
FeedHealthSummary validate(const SparkleFeed& feed, const SparkleRelease* selectedRelease = nullptr,
                           const TrackedApp* trackedApp = nullptr);
FeedHealthSummary validate(const SparkleFeed& feed, const std::optional<SparkleRelease>& selectedRelease,
                           const std::optional<TrackedApp>& trackedApp = std::nullopt);

} // namespace FeedValidator

} // namespace CastwardenKit

template <> struct std::hash<CastwardenKit::ValidationSeverity> {
    std::size_t operator()(CastwardenKit::ValidationSeverity severity) const noexcept {
        return std::hash<std::string_view>{}(CastwardenKit::rawValue(severity));
    }
};

template <> struct std::hash<CastwardenKit::ValidationIssue> {
    std::size_t operator()(const CastwardenKit::ValidationIssue& issue) const noexcept {
        CastwardenKit::Hasher hasher;
        hasher.combine(issue.id);
        hasher.combine(issue.severity);
        hasher.combine(issue.category);
        hasher.combine(issue.title);
        hasher.combine(issue.detail);
        return hasher.finalize();
    }
};
