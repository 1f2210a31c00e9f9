// Building the agent audit report from the audit rules and live checks, and its two renderings.
#include "CastwardenKit/AgentFeedAuditReport.h"

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/support/JSONFields.h"
#include "CastwardenKit/support/JSONPrinter.h"
#include "CastwardenKit/support/Text.h"

#include <algorithm>

namespace CastwardenKit {

using JSONFields::getOptional;
using JSONFields::putOptional;

namespace {

// True only when the optional is engaged and holds at least one character; nullopt and "" both
// count as absent.
bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Flattens one release into the agent-facing summary. Versions come from the effective accessors
// rather than the raw fields, and every enclosure-derived field stays at its default (absent or
// false) when the release has no enclosure.
AgentFeedAuditReport::ReleaseSummary summarize(const SparkleRelease& release) {
    AgentFeedAuditReport::ReleaseSummary summary;
    summary.title = release.title;
    summary.shortVersion = release.effectiveShortVersion();
    summary.buildVersion = release.effectiveBuildVersion();
    summary.pubDate = release.pubDateRaw;
    summary.minimumSystemVersion = release.minimumSystemVersion;
    summary.channel = release.channel;
    summary.isCriticalUpdate = release.isCriticalUpdate;
    if (const auto& enclosure = release.enclosure) {
        summary.enclosureURL = enclosure->url;
        summary.enclosureBytes = enclosure->length;
        // Presence and format are judged apart. An engaged but empty signature counts as not
        // present, yet it still goes through the format check on the next line. A missing
        // signature leaves `edSignatureFormatValid` false.
        summary.edSignaturePresent = nonEmpty(enclosure->edSignature);
        if (enclosure->edSignature)
            summary.edSignatureFormatValid = isWellFormedEdSignature(*enclosure->edSignature);
        summary.dsaSignaturePresent = nonEmpty(enclosure->dsaSignature);
    }
    // Delta count is the vector size converted to the signed 64-bit type the JSON form uses.
    summary.deltaCount = static_cast<std::int64_t>(release.deltas.size());
    summary.releaseNotesLink = release.releaseNotesLink;
    summary.hasInlineNotes = release.hasInlineNotes();
    return summary;
}

// Turns the live network checks into findings under the "Live Check" category, each either pass or
// error. They are appended after the validator's findings, so they count toward the totals and
// show last in the brief. Their rule ids are dropped later, when findings become IssueDTOs.
void appendLiveFindings(const EnclosureVerificationReport& report, std::vector<ValidationIssue>& issues) {
    const char* category = "Live Check";
    if (const auto& check = report.enclosureCheck) {
        // A reachable check with no recorded status still reports "HTTP 200". The detail names the
        // final URL when one was recorded, else the requested one.
        if (check->reachable)
            issues.push_back({"live-enclosure-head", ValidationSeverity::pass, category,
                              "Download enclosure reachable (HTTP " +
                                  std::to_string(check->httpStatusCode.value_or(200)) + ")",
                              check->finalURL.value_or(check->url) + " responded in " +
                                  std::to_string(check->responseTimeMs) + " ms"});
        else
            issues.push_back({"live-enclosure-head", ValidationSeverity::error, category,
                              "Download enclosure unreachable",
                              check->url + " failed: " + check->errorMessage.value_or("Unknown error")});
    }
    // No size finding at all unless all four values exist. For example, a server that sent no
    // Content-Length yields neither a pass nor a mismatch error.
    if (report.lengthMatches && report.declaredLength && report.enclosureCheck &&
        report.enclosureCheck->contentLength) {
        const std::string served = std::to_string(*report.enclosureCheck->contentLength);
        if (*report.lengthMatches)
            issues.push_back({"live-enclosure-size", ValidationSeverity::pass, category,
                              "Enclosure Content-Length matches XML exactly",
                              served + " bytes verified against server header."});
        else
            issues.push_back({"live-enclosure-size", ValidationSeverity::error, category,
                              "Enclosure byte length MISMATCH!",
                              "appcast.xml declares length=\"" + std::to_string(*report.declaredLength) +
                                  "\", but server returned Content-Length: " + served +
                                  ". Sparkle may reject or stall on mismatched lengths."});
    }
    // Same reachable/broken pattern as the enclosure check, for the external release-notes link.
    if (const auto& check = report.releaseNotesLinkCheck) {
        if (check->reachable)
            issues.push_back({"live-notes-link", ValidationSeverity::pass, category,
                              "External release notes link reachable (HTTP " +
                                  std::to_string(check->httpStatusCode.value_or(200)) + ")",
                              check->finalURL.value_or(check->url)});
        else
            issues.push_back({"live-notes-link", ValidationSeverity::error, category,
                              "External release notes link broken",
                              check->url + " failed: " + check->errorMessage.value_or("Unknown error")});
    }
}

// A fence longer than any backtick run inside the text, so feed text can never close the block
// early and have the rest read as part of the brief itself.
std::string fenceFor(std::string_view text) {
    // Counts the longest run of consecutive backticks in the text. Example: text holding "a````b"
    // gives longest 4, so the fence is 5 backticks; text with no backticks gets the minimum of 3.
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : text) {
        // Any character other than a backtick ends the current run.
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

// Emits a blank separator line, the heading, an opening fence tagged with `language`, the text
// unchanged, and the closing fence. The fence is sized from the same text that is written, so it
// always outlasts any backtick run inside it.
void appendBlock(std::vector<std::string>& lines, const char* heading, const char* language,
                 std::string_view text) {
    const std::string fence = fenceFor(text);
    lines.emplace_back();
    lines.emplace_back(heading);
    lines.push_back(fence + language);
    lines.emplace_back(text);
    lines.push_back(fence);
}

// Only the exact strings "error" and "warning" get their own icons; "pass" and any unrecognised
// severity fall through to the check mark.
const char* severityIcon(const std::string& severity) {
    if (severity == "error")
        return "\u274C";
    if (severity == "warning")
        return "\u26A0\uFE0F";
    return "\u2705";
}

} // namespace

// Picks the audited release, runs the validator on it, and adds live findings. It then derives
// counts and overall status from the combined list, so a failed live check can raise the status to
// error.
AgentFeedAuditReport AgentFeedAuditReport::build(const std::string& appName, const SparkleFeed& feed,
                                                 const SparkleRelease* release, const TrackedApp* trackedApp,
                                                 const EnclosureVerificationReport* linkVerification) {
    // An explicit release wins; otherwise the feed's first item is used; an empty feed yields
    // nullptr. In that last case `selectedRelease` stays absent.
    const SparkleRelease* audited = release ? release : (feed.items.empty() ? nullptr : &feed.items.front());
    std::vector<ValidationIssue> findings = FeedValidator::validate(feed, audited, trackedApp).issues;
    if (linkVerification)
        appendLiveFindings(*linkVerification, findings);

    AgentFeedAuditReport report;
    report.appName = appName;
    report.feedURL = feed.sourceURL;
    report.channelTitle = feed.channelTitle;
    report.totalReleases = static_cast<std::int64_t>(feed.items.size());
    report.httpStatusCode = feed.httpStatusCode;
    report.responseTimeMs = feed.responseTimeMs;
    report.byteCount = feed.byteCount;
    // Counts are taken after the live findings are appended; doing it earlier would leave live
    // errors out of `errorCount` and `overallStatus`.
    const FeedHealthSummary counted{findings};
    report.errorCount = counted.errorCount();
    report.warningCount = counted.warningCount();
    report.passCount = counted.passCount();
    report.overallStatus = std::string(rawValue(counted.overallSeverity()));
    // Local versions come only from the tracked app; without one, both stay absent, and so does
    // the brief's installed-app line.
    if (trackedApp) {
        report.localShortVersion = trackedApp->localShortVersion;
        report.localBuildVersion = trackedApp->localBuildVersion;
    }
    if (audited)
        report.selectedRelease = summarize(*audited);
    // `findings` is not read again after this loop, so its strings are moved rather than copied.
    // Severity becomes its raw string form, and the rule id is not carried over.
    report.issues.reserve(findings.size());
    for (ValidationIssue& finding : findings)
        report.issues.push_back({std::string(rawValue(finding.severity)), std::move(finding.category),
                                 std::move(finding.title), std::move(finding.detail)});
    if (linkVerification)
        report.linkVerification = *linkVerification;
    return report;
}

AgentFeedAuditReport
AgentFeedAuditReport::build(const std::string& appName, const SparkleFeed& feed,
                            const std::optional<SparkleRelease>& release,
                            const std::optional<TrackedApp>& trackedApp,
                            const std::optional<EnclosureVerificationReport>& linkVerification) {
    // Forwards pointers into the optionals. They are only used during the call, since `build`
    // copies everything it keeps.
    return build(appName, feed, release ? &*release : nullptr, trackedApp ? &*trackedApp : nullptr,
                 linkVerification ? &*linkVerification : nullptr);
}

// Never throws. Any std::exception from conversion or printing, or printed text that is not valid
// UTF-8, yields "{}" instead of partial output.
std::string AgentFeedAuditReport::toJSONString() const {
    try {
        std::string text = JSONPrinter::print(toJSON(*this));
        if (!Text::isValidUTF8(text))
            return "{}";
        return text;
    } catch (const std::exception&) {
        return "{}";
    }
}

// Builds the brief as a list of lines, then joins them. Header facts and counts come from this
// report; only the two closing code blocks come from `release`.
std::string AgentFeedAuditReport::toMarkdownBrief(const SparkleRelease* release, BriefText form) const {
    const bool terminal = form == BriefText::terminal;
    // Each text of the feed, the store and the checks stays on its own line, and the notes and the
    // item's XML keep their lines, when the brief goes to a terminal.
    const auto field = [&](std::string_view text) {
        return terminal ? Text::terminalText(text) : std::string(text);
    };
    const auto block = [&](std::string_view text) {
        return terminal ? Text::terminalText(text, Text::LineBreaks::kept) : std::string(text);
    };
    std::vector<std::string> lines;
    lines.push_back("# Sparkle Feed Report: " + field(appName));
    lines.push_back("- **Feed URL:** " + field(feedURL));
    // Example: status "warning" with 5 passes, 2 warnings and 0 errors renders as "- **Status:**
    // WARNING (5 passed, 2 warnings, 0 errors)".
    lines.push_back("- **Status:** " + Text::uppercased(overallStatus) + " (" + std::to_string(passCount) +
                    " passed, " + std::to_string(warningCount) + " warnings, " + std::to_string(errorCount) +
                    " errors)");
    if (const auto& summary = selectedRelease) {
        // A missing short or build version prints as "?" rather than dropping the line.
        lines.push_back("- **Version:** " + field(summary->shortVersion.value_or("?")) + " (build " +
                        field(summary->buildVersion.value_or("?")) + ")");
        if (summary->pubDate)
            lines.push_back("- **Published:** " + field(*summary->pubDate));
        if (summary->minimumSystemVersion)
            lines.push_back("- **Min macOS:** " + field(*summary->minimumSystemVersion));
        // The enclosure line appears only when a URL exists; a missing length prints as "size
        // unspecified".
        if (summary->enclosureURL)
            lines.push_back("- **Enclosure:** " + field(*summary->enclosureURL) + " (" +
                            (summary->enclosureBytes ? std::to_string(*summary->enclosureBytes) + " bytes"
                                                     : std::string("size unspecified")) +
                            ")");
        // Precedence: a well-formed signature reads "Valid 64-byte Base64"; a present but
        // ill-formed one reads "Malformed"; otherwise "Missing".
        lines.push_back(std::string("- **EdDSA Signature:** ") + (summary->edSignatureFormatValid
                                                                      ? "Valid 64-byte Base64"
                                                                  : summary->edSignaturePresent ? "Malformed"
                                                                                                : "Missing"));
    }
    if (localShortVersion)
        lines.push_back("- **Installed Local App:** " + field(*localShortVersion) + " (build " +
                        field(localBuildVersion.value_or("?")) + ")");
    lines.emplace_back();
    lines.emplace_back("## Audit Findings");
    // One bullet per finding, in report order: validator findings first, then live ones.
    for (const IssueDTO& issue : issues)
        lines.push_back(std::string("- ") + severityIcon(issue.severity) + " **[" + issue.category + "] " +
                        field(issue.title) + ":** " + field(issue.detail));
    // The notes and XML blocks come from the `release` argument, which need not be the release
    // summarised above. Passing null omits both blocks.
    if (release && nonEmpty(release->descriptionHTML))
        appendBlock(lines, "## Release Notes Source", "html", block(*release->descriptionHTML));
    // An engaged but empty raw XML is skipped, just like an absent one.
    if (release && release->rawItemXML && !release->rawItemXML->empty())
        appendBlock(lines, "## Raw Item XML", "xml", block(*release->rawItemXML));

    std::string text;
    // Lines are joined with single newlines and no trailing newline. The blank entries pushed
    // earlier become the empty lines between sections.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::string AgentFeedAuditReport::toMarkdownBrief(const std::optional<SparkleRelease>& release,
                                                  BriefText form) const {
    return toMarkdownBrief(release ? &*release : nullptr, form);
}

// Required members are always written; optional ones go through `putOptional`, so the reader below
// can tell absent from present.
nlohmann::json toJSON(const AgentFeedAuditReport::ReleaseSummary& value) {
    nlohmann::json json = nlohmann::json::object();
    json["title"] = value.title;
    putOptional(json, "shortVersion", value.shortVersion);
    putOptional(json, "buildVersion", value.buildVersion);
    putOptional(json, "pubDate", value.pubDate);
    putOptional(json, "minimumSystemVersion", value.minimumSystemVersion);
    putOptional(json, "channel", value.channel);
    json["isCriticalUpdate"] = value.isCriticalUpdate;
    putOptional(json, "enclosureURL", value.enclosureURL);
    putOptional(json, "enclosureBytes", value.enclosureBytes);
    json["edSignaturePresent"] = value.edSignaturePresent;
    json["edSignatureFormatValid"] = value.edSignatureFormatValid;
    json["dsaSignaturePresent"] = value.dsaSignaturePresent;
    json["deltaCount"] = value.deltaCount;
    putOptional(json, "releaseNotesLink", value.releaseNotesLink);
    json["hasInlineNotes"] = value.hasInlineNotes;
    return json;
}

nlohmann::json toJSON(const AgentFeedAuditReport::IssueDTO& value) {
    return nlohmann::json{{"severity", value.severity},
                          {"category", value.category},
                          {"title", value.title},
                          {"detail", value.detail}};
}

// `selectedRelease` and `linkVerification` keys appear only when set. `issues` is always written,
// as an empty array when there are none.
nlohmann::json toJSON(const AgentFeedAuditReport& value) {
    nlohmann::json json = nlohmann::json::object();
    json["appName"] = value.appName;
    json["feedURL"] = value.feedURL;
    json["channelTitle"] = value.channelTitle;
    json["totalReleases"] = value.totalReleases;
    putOptional(json, "httpStatusCode", value.httpStatusCode);
    putOptional(json, "responseTimeMs", value.responseTimeMs);
    json["byteCount"] = value.byteCount;
    json["overallStatus"] = value.overallStatus;
    json["errorCount"] = value.errorCount;
    json["warningCount"] = value.warningCount;
    json["passCount"] = value.passCount;
    putOptional(json, "localShortVersion", value.localShortVersion);
    putOptional(json, "localBuildVersion", value.localBuildVersion);
    if (value.selectedRelease)
        json["selectedRelease"] = toJSON(*value.selectedRelease);
    nlohmann::json issues = nlohmann::json::array();
    for (const auto& issue : value.issues)
        issues.push_back(toJSON(issue));
    json["issues"] = std::move(issues);
    if (value.linkVerification)
        json["linkVerification"] = toJSON(*value.linkVerification);
    return json;
}

// Each `at` call throws when a required key is missing, and `get` throws on a wrong type.
// `deltaCount` goes through `requiredInt64` instead.
AgentFeedAuditReport::ReleaseSummary releaseSummaryFromJSON(const nlohmann::json& json) {
    AgentFeedAuditReport::ReleaseSummary value;
    value.title = json.at("title").get<std::string>();
    value.shortVersion = getOptional<std::string>(json, "shortVersion");
    value.buildVersion = getOptional<std::string>(json, "buildVersion");
    value.pubDate = getOptional<std::string>(json, "pubDate");
    value.minimumSystemVersion = getOptional<std::string>(json, "minimumSystemVersion");
    value.channel = getOptional<std::string>(json, "channel");
    value.isCriticalUpdate = json.at("isCriticalUpdate").get<bool>();
    value.enclosureURL = getOptional<std::string>(json, "enclosureURL");
    value.enclosureBytes = getOptional<std::int64_t>(json, "enclosureBytes");
    value.edSignaturePresent = json.at("edSignaturePresent").get<bool>();
    value.edSignatureFormatValid = json.at("edSignatureFormatValid").get<bool>();
    value.dsaSignaturePresent = json.at("dsaSignaturePresent").get<bool>();
    value.deltaCount = JSONFields::requiredInt64(json, "deltaCount");
    value.releaseNotesLink = getOptional<std::string>(json, "releaseNotesLink");
    value.hasInlineNotes = json.at("hasInlineNotes").get<bool>();
    return value;
}

// All four keys are required strings; there is no defaulting.
AgentFeedAuditReport::IssueDTO issueDTOFromJSON(const nlohmann::json& json) {
    return {json.at("severity").get<std::string>(), json.at("category").get<std::string>(),
            json.at("title").get<std::string>(), json.at("detail").get<std::string>()};
}

AgentFeedAuditReport agentFeedAuditReportFromJSON(const nlohmann::json& json) {
    AgentFeedAuditReport value;
    value.appName = json.at("appName").get<std::string>();
    value.feedURL = json.at("feedURL").get<std::string>();
    value.channelTitle = json.at("channelTitle").get<std::string>();
    value.totalReleases = JSONFields::requiredInt64(json, "totalReleases");
    value.httpStatusCode = getOptional<std::int64_t>(json, "httpStatusCode");
    value.responseTimeMs = getOptional<std::int64_t>(json, "responseTimeMs");
    value.byteCount = JSONFields::requiredInt64(json, "byteCount");
    value.overallStatus = json.at("overallStatus").get<std::string>();
    value.errorCount = JSONFields::requiredInt64(json, "errorCount");
    value.warningCount = JSONFields::requiredInt64(json, "warningCount");
    value.passCount = JSONFields::requiredInt64(json, "passCount");
    value.localShortVersion = getOptional<std::string>(json, "localShortVersion");
    value.localBuildVersion = getOptional<std::string>(json, "localBuildVersion");
    // A missing key and an explicit null are both read as no summary.
    if (const auto it = json.find("selectedRelease"); it != json.end() && !it->is_null())
        value.selectedRelease = releaseSummaryFromJSON(*it);
    // `at` throws when the key is missing. The array check is needed because iterating an object
    // would walk its values instead of rejecting it. The thrown type_error is a json::exception,
    // like the other read failures.
    const nlohmann::json& issues = json.at("issues");
    if (!issues.is_array())
        throw nlohmann::json::type_error::create(302, "issues must be an array", &json);
    for (const auto& issue : issues)
        value.issues.push_back(issueDTOFromJSON(issue));
    // Same missing-or-null rule as `selectedRelease`. The nested report is parsed by its own
    // reader.
    if (const auto it = json.find("linkVerification"); it != json.end() && !it->is_null())
        value.linkVerification = enclosureVerificationReportFromJSON(*it);
    return value;
}

} // namespace CastwardenKit
