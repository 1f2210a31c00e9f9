// The per-feed audit handed to AI agents, as JSON or as a Markdown brief.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/TrackedApp.h"
#include "CastwardenKit/VerificationResults.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CastwardenKit {

struct AgentFeedAuditReport {
    // The audited release, as agents see it.
    struct ReleaseSummary {
        std::string title;
        std::optional<std::string> shortVersion;
        std::optional<std::string> buildVersion;
        std::optional<std::string> pubDate; // the raw text from the feed
        std::optional<std::string> minimumSystemVersion;
        std::optional<std::string> channel;
        bool isCriticalUpdate = false;
        std::optional<std::string> enclosureURL;
        std::optional<std::int64_t> enclosureBytes;
        bool edSignaturePresent = false;
        bool edSignatureFormatValid = false;
        bool dsaSignaturePresent = false;
        std::int64_t deltaCount = 0;
        std::optional<std::string> releaseNotesLink;
        bool hasInlineNotes = false;

        bool operator==(const ReleaseSummary&) const = default;
    };

    // One finding; the rule id is not carried over.
    struct IssueDTO {
        std::string severity; // "pass", "warning" or "error"
        std::string category;
        std::string title;
        std::string detail;

        bool operator==(const IssueDTO&) const = default;
    };

    std::string appName;
    std::string feedURL;
    std::string channelTitle;
    std::int64_t totalReleases = 0;
    std::optional<std::int64_t> httpStatusCode;
    std::optional<std::int64_t> responseTimeMs;
    std::int64_t byteCount = 0;
    std::string overallStatus; // "error", "warning" or "pass"
    std::int64_t errorCount = 0;
    std::int64_t warningCount = 0;
    std::int64_t passCount = 0;
    std::optional<std::string> localShortVersion;
    std::optional<std::string> localBuildVersion;
    std::optional<ReleaseSummary> selectedRelease;
    std::vector<IssueDTO> issues;
    std::optional<EnclosureVerificationReport> linkVerification;

    // Audits `release` (the feed's first item when null) and appends the findings of the live link
    // report when one is given. Never fails.
    static AgentFeedAuditReport build(const std::string& appName, const SparkleFeed& feed,
                                      const SparkleRelease* release, const TrackedApp* trackedApp,
                                      const EnclosureVerificationReport* linkVerification);
    static AgentFeedAuditReport build(const std::string& appName, const SparkleFeed& feed,
                                      const std::optional<SparkleRelease>& release,
                                      const std::optional<TrackedApp>& trackedApp,
                                      const std::optional<EnclosureVerificationReport>& linkVerification);

    // Pretty-printed with sorted keys (the canonical printer); "{}" should encoding ever fail.
    std::string toJSONString() const;
    // How the brief writes the texts it takes from the feed, the store and the checks.
    enum class BriefText {
        exact,    // as they are: the brief copied for an agent
        terminal, // for a terminal: each on its own line, with what a terminal acts on as marks
    };
    // The brief; `release` only supplies the closing release-notes and raw-XML blocks.
    std::string toMarkdownBrief(const SparkleRelease* release, BriefText form = BriefText::exact) const;
    std::string toMarkdownBrief(const std::optional<SparkleRelease>& release,
                                BriefText form = BriefText::exact) const;

    bool operator==(const AgentFeedAuditReport&) const = default;
};

// Keys equal to the member names; absent optionals are left out and read back as absent. Reading
// throws nlohmann::json::exception when a required key is missing or of the wrong type; unknown keys
// are ignored. A list of reports is a JSON array of these objects.
nlohmann::json toJSON(const AgentFeedAuditReport::ReleaseSummary& value);
nlohmann::json toJSON(const AgentFeedAuditReport::IssueDTO& value);
nlohmann::json toJSON(const AgentFeedAuditReport& value);
AgentFeedAuditReport::ReleaseSummary releaseSummaryFromJSON(const nlohmann::json& json);
AgentFeedAuditReport::IssueDTO issueDTOFromJSON(const nlohmann::json& json);
AgentFeedAuditReport agentFeedAuditReportFromJSON(const nlohmann::json& json);

} // namespace CastwardenKit
