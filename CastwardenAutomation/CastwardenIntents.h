// The five automation actions: audit one feed, audit a group, release notes, scan, open in the window.
#pragma once

#include "CastwardenAutomation/AutomationOptions.h"
#include "CastwardenAutomation/IntentModel.h"
#include "CastwardenAutomation/TrackedAppEntity.h"
#include "CastwardenKit/AgentFeedAuditReport.h"
#include "CastwardenKit/ApplicationsScanner.h"
#include "CastwardenKit/FeedModel.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Castwarden::Automation {

// Time-outs of the actions' network work, in seconds.
inline constexpr double feedFetchTimeout = 20;
inline constexpr double linkCheckTimeout = 15;

// The window-less actions read the store file (never write it), call the core library and return
// text; they may run on any thread. perform() throws ActionError when a feed cannot be fetched or
// parsed, with the fetcher's or parser's description.

struct AuditSparkleFeedIntent {
    static const ActionMetadata& metadata();

    std::optional<TrackedAppEntity> app;
    std::optional<std::string> feedURL;
    bool verifyLiveLinks = false;
    bool asJSON = false;

    ActionResult perform(std::stop_token stop = {}) const;
};

struct AuditAllSparkleFeedsIntent {
    static const ActionMetadata& metadata();

    AppCategoryOption category = AppCategoryOption::myApps;
    bool verifyLiveLinks = false;
    bool asJSON = false;

    // Fetches every feed of the group at once; a feed that fails counts among the errors.
    ActionResult perform(std::stop_token stop = {}) const;
};

struct GetLatestReleaseNotesIntent {
    static const ActionMetadata& metadata();

    std::optional<TrackedAppEntity> app;
    std::optional<std::string> feedURL;
    std::int64_t releaseIndex = 0;

    ActionResult perform(std::stop_token stop = {}) const;
};

struct ScanApplicationsIntent {
    static const ActionMetadata& metadata();

    std::optional<std::string> company;

    ActionResult perform(std::stop_token stop = {}) const;
};

// The one action that reaches the window: GUI thread only, through the navigation bridge. Its
// caller brings the application to the front. Never fails; the dialog does not depend on what the
// bridge found.
struct OpenAppInCastwardenIntent {
    static const ActionMetadata& metadata();

    std::optional<TrackedAppEntity> app;
    CastwardenViewOption viewMode = CastwardenViewOption::preview;

    ActionResult perform(std::stop_token stop = {}) const;
};

using AnyIntent =
    std::variant<AuditSparkleFeedIntent, AuditAllSparkleFeedsIntent, GetLatestReleaseNotesIntent,
                 ScanApplicationsIntent, OpenAppInCastwardenIntent>;

// A parameter's value, by the parameter's kind; keyed by the field name.
using ParameterValue =
    std::variant<TrackedAppEntity, std::string, bool, std::int64_t, AppCategoryOption, CastwardenViewOption>;
using ParameterValues = std::map<std::string, ParameterValue>;

// The five actions in the order the command line lists them.
const std::vector<ActionMetadata>& allActions();
const ActionMetadata& metadata(const AnyIntent& intent);
// The action of that command-line name with the given values (defaults for the rest); none for an
// unknown name. Values must match the kinds of the action's parameters.
std::optional<AnyIntent> makeIntent(std::string_view actionName, const ParameterValues& values);
// Any action but the open one, which throws ActionError here: it runs on the window.
ActionResult performWithoutWindow(const AnyIntent& intent, std::stop_token stop = {});

// --- What a caller sees: the texts of the results, as plain functions ---------------------------
// Plain text goes to a terminal: each text taken from a feed, a bundle or the store is written on its
// own line with its control and direction characters as marks (Text::terminalText), the notes with
// their lines kept. JSON values escape the same characters as JSON does.

// "Acme 2.1: WARNING with 0 errors and 3 warnings."
std::string auditDialog(const std::string& name, const CastwardenKit::AgentFeedAuditReport& report);
// "⚠️ Acme (v2.1) — WARNING [0 errors, 2 warnings]"
std::string auditSummaryLine(const CastwardenKit::AgentFeedAuditReport& report);
// `reports` in group order, one per fetched feed; the others of `groupSize` count as errors.
std::string auditAllDialog(std::size_t groupSize,
                           const std::vector<CastwardenKit::AgentFeedAuditReport>& reports);
std::string auditAllJSON(const std::vector<CastwardenKit::AgentFeedAuditReport>& reports);
// The version line, dates, notes link and notes of one release.
std::string releaseNotesText(const std::string& name, const CastwardenKit::SparkleRelease& release);
std::string scanLine(const CastwardenKit::DiscoveredApp& app);
std::string scanDialog(const std::string& filter, std::size_t count);
std::string openDialog(const std::optional<TrackedAppEntity>& app, CastwardenViewOption view);

} // namespace Castwarden::Automation
