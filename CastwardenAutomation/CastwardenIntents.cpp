// The five automation actions, and the texts their results are made of.
#include "CastwardenAutomation/CastwardenIntents.h"

#include "CastwardenKit/EnclosureVerifier.h"
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/JSONPrinter.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

namespace Castwarden::Automation {

using CastwardenKit::AgentFeedAuditReport;
using CastwardenKit::EnclosureVerificationReport;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
namespace Text = CastwardenKit::Text;

namespace {

// The dialog both the single audit and the release notes give when neither an app nor an address
// was given and the store is empty. The audit pairs it with a short value and the notes with an
// empty one.
constexpr const char* noTrackedAppsDialog = "No tracked apps found in Castwarden.";

// A text of a feed, a bundle or the store in an action's plain-text value or dialog: on its own line,
// with nothing a terminal would take as a command or a change of direction.
std::string shown(std::string_view text) {
    return Text::terminalText(text);
}

// The parameter has no default text, so when it is not given makeIntent leaves the action's app
// empty. The perform methods then try the typed address and then the first stored app.
const ParameterMetadata trackedAppParameter(std::optional<std::string> description) {
    return ParameterMetadata{"app",         ParameterKind::trackedApp, true,
                             "Tracked App", std::move(description),    {}};
}

ParameterMetadata feedURLParameter(std::optional<std::string> description) {
    return ParameterMetadata{
        "feedURL", ParameterKind::feedAddress, true, "Feed URL or File Path", std::move(description), {}};
}

// The default text "false" matches the fallback makeIntent passes to valueOr. A flag that is not
// given therefore reads the same in the help and in the run.
ParameterMetadata flagParameter(std::string field, std::string title) {
    return ParameterMetadata{std::move(field), ParameterKind::boolean, false, std::move(title), {}, "false"};
}

// A name and an address to fetch, and the stored app they came from when there is one.
struct Target {
    std::string name;
    std::string feedURL;
    std::optional<TrackedApp> storedApp;
};

// A typed address: trimmed; named after its URL when it parses as one, else after the text itself.
std::optional<Target> typedTarget(const std::optional<std::string>& feedURL) {
    // No text and whitespace-only text both give no target, which sends the caller on to the first
    // stored app.
    if (!feedURL)
        return std::nullopt;
    std::string address = Text::trimmed(*feedURL);
    if (address.empty())
        return std::nullopt;
    // Text that does not parse as a URL keeps the trimmed text itself as the display name.
    const std::optional<CastwardenKit::URL> url = CastwardenKit::URL::parse(address);
    std::string name = url ? CastwardenKit::FeedStore::inferAppName(*url) : address;
    return Target{std::move(name), std::move(address), std::nullopt};
}

// Any std::exception from the fetcher comes out as an ActionError with its message passed through
// shown(). That error is not caught in perform, so it ends the action.
SparkleFeed fetchFeed(const std::string& address, std::stop_token stop) {
    try {
        return CastwardenKit::FeedFetcher::fetch(address, feedFetchTimeout, stop);
    } catch (const std::exception& error) {
        // The description may name the address, or quote the network's own message.
        throw ActionError(shown(error.what()));
    }
}

// The short version wins over the build version. Example: short "2.1" and build "210" give "2.1",
// and a build "210" alone gives "210". With no selected release, or one with neither, the fallback
// is used.
std::string versionWord(const AgentFeedAuditReport& report, const std::string& fallback) {
    if (report.selectedRelease) {
        if (report.selectedRelease->shortVersion)
            return *report.selectedRelease->shortVersion;
        if (report.selectedRelease->buildVersion)
            return *report.selectedRelease->buildVersion;
    }
    return fallback;
}

// One group member's audit from its fetched feed; none when the feed could not be fetched or parsed.
std::unique_ptr<AgentFeedAuditReport> auditReport(const TrackedApp& app,
                                                  const CastwardenKit::FetchOutcome& fetched,
                                                  const EnclosureVerificationReport* links) {
    // A failed fetch or parse gives no report. auditAllDialog counts each missing report among the
    // errors, as groupSize minus reports.size().
    if (!fetched.feed)
        return nullptr;
    try {
        // As in the single audit, only the feed's first item is judged, and a feed with no items
        // is built with a null release.
        const SparkleRelease* first = fetched.feed->items.empty() ? nullptr : &fetched.feed->items.front();
        return std::make_unique<AgentFeedAuditReport>(
            AgentFeedAuditReport::build(app.name, *fetched.feed, first, &app, links));
    } catch (const std::exception&) {
        // A report that cannot be built counts as a failed member instead of stopping the whole
        // group.
        return nullptr;
    }
}

// std::get throws std::bad_variant_access unless the stored alternative is exactly Value. Callers
// must therefore pass a fallback of the exact type, for example std::int64_t{0} and not 0.
template <typename Value> Value valueOr(const ParameterValues& values, const char* field, Value fallback) {
    const auto found = values.find(field);
    return found == values.end() ? fallback : std::get<Value>(found->second);
}

// Absent gives none. A present value of another alternative throws, as in valueOr.
template <typename Value>
std::optional<Value> optionalValue(const ParameterValues& values, const char* field) {
    const auto found = values.find(field);
    return found == values.end() ? std::nullopt : std::optional<Value>(std::get<Value>(found->second));
}

} // namespace

// --- Audit one feed ---------------------------------------------------------------------------------

const ActionMetadata& AuditSparkleFeedIntent::metadata() {
    // Built once, on the first call. allActions and the action name checks in makeIntent both read
    // this one object.
    static const ActionMetadata action{
        "AuditSparkleFeedIntent",
        "Audit Sparkle Feed",
        std::nullopt,
        false,
        {trackedAppParameter("Choose an app saved in Castwarden."),
         feedURLParameter(
             "Optional https:// appcast URL or local appcast.xml path if not picking a tracked app."),
         flagParameter("verifyLiveLinks", "Verify Live Links"), flagParameter("asJSON", "Return JSON")},
    };
    return action;
}

// The target is chosen in three steps: the chosen app, else a typed address, else the first stored
// app. An app given together with an address wins, and the address is then not used.
ActionResult AuditSparkleFeedIntent::perform(std::stop_token stop) const {
    Target target;
    if (app) {
        // The name and address come from the entity itself. The store lookup below only supplies
        // storedApp, and when no stored app has that id the audit runs without it.
        target = Target{app->name, app->feedURL, std::nullopt};
        for (const TrackedApp& stored : readStoredApps()) {
            if (stored.id == app->id) {
                target.storedApp = stored;
                break;
            }
        }
    } else if (std::optional<Target> typed = typedTarget(feedURL)) {
        target = std::move(*typed);
    } else {
        const std::vector<TrackedApp> stored = readStoredApps();
        if (stored.empty())
            return ActionResult{"No tracked apps found.", noTrackedAppsDialog};
        target = Target{stored.front().name, stored.front().feedURL, stored.front()};
    }

    const SparkleFeed feed = fetchFeed(target.feedURL, stop);
    const SparkleRelease* first = feed.items.empty() ? nullptr : &feed.items.front();
    std::optional<EnclosureVerificationReport> links;
    // The live check covers only the first release, and only when it was asked for and the feed
    // has a release.
    if (verifyLiveLinks && first)
        links = CastwardenKit::EnclosureVerifier::verifyLinks(*first, linkCheckTimeout, stop);
    const AgentFeedAuditReport report = AgentFeedAuditReport::build(
        target.name, feed, first, target.storedApp ? &*target.storedApp : nullptr, links ? &*links : nullptr);
    // The value is either the report's JSON or its Markdown brief in terminal form. The dialog is
    // the same one-line summary in both cases.
    std::string value = asJSON ? report.toJSONString()
                               : report.toMarkdownBrief(first, AgentFeedAuditReport::BriefText::terminal);
    return ActionResult{std::move(value), auditDialog(target.name, report)};
}

// Example: name "Foo", short version "2.1", status "pass", 0 errors and 2 warnings give "Foo 2.1:
// PASS with 0 errors and 2 warnings."
std::string auditDialog(const std::string& name, const AgentFeedAuditReport& report) {
    return shown(name) + " " + shown(versionWord(report, "unknown version")) + ": " +
           Text::uppercased(report.overallStatus) + " with " + std::to_string(report.errorCount) +
           " errors and " + std::to_string(report.warningCount) + " warnings.";
}

// --- Audit a group ----------------------------------------------------------------------------------

const ActionMetadata& AuditAllSparkleFeedsIntent::metadata() {
    static const ActionMetadata action{
        "AuditAllSparkleFeedsIntent",
        "Audit All Sparkle Feeds",
        std::nullopt,
        false,
        {ParameterMetadata{"category", ParameterKind::appCategory, false, "App Group", std::nullopt,
                           std::string(rawValue(AppCategoryOption::myApps))},
         flagParameter("verifyLiveLinks", "Verify Live Links"), flagParameter("asJSON", "Return JSON")},
    };
    return action;
}

ActionResult AuditAllSparkleFeedsIntent::perform(std::stop_token stop) const {
    // Read once per run. The group is taken from this copy in the order it is stored.
    std::vector<TrackedApp> stored = readStoredApps();
    std::vector<TrackedApp> group;
    const auto inCategory = [&](CastwardenKit::FeedCategory wanted) {
        for (const TrackedApp& app : stored)
            if (app.category == wanted)
                group.push_back(app);
    };
    switch (category) {
    // "myApps" falls back to every stored app when none is in that category. "famous" has no such
    // fallback and can end empty.
    case AppCategoryOption::myApps:
        inCategory(CastwardenKit::FeedCategory::myApps);
        if (group.empty())
            group = std::move(stored);
        break;
    case AppCategoryOption::famous:
        inCategory(CastwardenKit::FeedCategory::famous);
        break;
    case AppCategoryOption::all:
        // Moving leaves stored unused from here on; it is not read again.
        group = std::move(stored);
        break;
    }
    if (group.empty())
        return ActionResult{"No apps to audit.", "There are no apps in that Castwarden group."};

    // All fetches and live checks at once, up to the kit's bound on transfers in flight and with its
    // few threads, however large the group. Each completion writes only its own slot, so the outcomes
    // stand in group order whatever order they finish in; an empty slot costs a pointer.
    std::vector<std::unique_ptr<AgentFeedAuditReport>> outcomes(group.size());
    std::vector<std::string> addresses;
    addresses.reserve(group.size());
    for (const TrackedApp& app : group)
        addresses.push_back(app.feedURL);
    // The callbacks capture outcomes, group and this by reference. The reading of outcomes after
    // this call therefore relies on every callback, including the nested link checks, having
    // finished by the time fetchAll returns.
    CastwardenKit::FeedFetcher::fetchAll(
        addresses, feedFetchTimeout, stop,
        [&](std::size_t position, CastwardenKit::FetchOutcome fetched, CastwardenKit::TransferPool& pool,
            CastwardenKit::TransferPool::Slot slot) {
            // No live check is made when it was not asked for, when the fetch failed, or when the
            // feed has no releases. The failed case gets a null report from auditReport.
            if (!verifyLiveLinks || !fetched.feed || fetched.feed->items.empty()) {
                outcomes[position] = auditReport(group[position], fetched, nullptr);
                return;
            }
            // The inner callback copies fetched, because the outer callback's parameter ends with
            // that call. slot is copied in too, so it lives as long as the inner callback does.
            CastwardenKit::EnclosureVerifier::verifyLinks(
                pool, fetched.feed->items.front(), linkCheckTimeout, stop,
                [&, position, fetched, slot](EnclosureVerificationReport links) {
                    outcomes[position] = auditReport(group[position], fetched, &links);
                });
        });
    // Failed members are dropped here, so reports can be shorter than group. The dialog gets
    // group.size() to count them.
    std::vector<AgentFeedAuditReport> reports;
    for (std::unique_ptr<AgentFeedAuditReport>& outcome : outcomes)
        if (outcome)
            reports.push_back(std::move(*outcome));

    std::string value;
    if (asJSON) {
        value = auditAllJSON(reports);
    } else {
        // A newline goes between lines, with none after the last. An empty group of reports gives
        // an empty value.
        for (const AgentFeedAuditReport& report : reports) {
            if (!value.empty())
                value += '\n';
            value += auditSummaryLine(report);
        }
    }
    return ActionResult{std::move(value), auditAllDialog(group.size(), reports)};
}

// Any status other than "pass" or "warning" gets the cross mark. Example: "Foo", "1.2", "pass", 0
// and 0 give a check mark, then "Foo (v1.2) — PASS [0 errors, 0 warnings]".
std::string auditSummaryLine(const AgentFeedAuditReport& report) {
    const char* icon = report.overallStatus == "pass"      ? "\u2705"
                       : report.overallStatus == "warning" ? "\u26A0\uFE0F"
                                                           : "\u274C";
    return std::string(icon) + " " + shown(report.appName) + " (v" + shown(versionWord(report, "?")) +
           ") \u2014 " + Text::uppercased(report.overallStatus) + " [" + std::to_string(report.errorCount) +
           " errors, " + std::to_string(report.warningCount) + " warnings]";
}

std::string auditAllDialog(std::size_t groupSize, const std::vector<AgentFeedAuditReport>& reports) {
    const auto countStatus = [&](std::string_view status) {
        return static_cast<std::size_t>(
            std::count_if(reports.begin(), reports.end(),
                          [&](const auto& report) { return report.overallStatus == status; }));
    };
    // Members whose feed failed have no report, so they are counted here. Example: a group of 5
    // with 4 reports (2 pass, 1 warning, 1 error) gives failed 1 and "Audited 5 Sparkle feeds: 2
    // healthy, 1 with warnings, and 2 with errors."
    const std::size_t failed = groupSize - reports.size();
    return "Audited " + std::to_string(groupSize) + " Sparkle feeds: " + std::to_string(countStatus("pass")) +
           " healthy, " + std::to_string(countStatus("warning")) + " with warnings, and " +
           std::to_string(countStatus("error") + failed) + " with errors.";
}

// Any exception while converting or printing gives "[]" for the whole array, even when some
// reports had already been converted.
std::string auditAllJSON(const std::vector<AgentFeedAuditReport>& reports) {
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const AgentFeedAuditReport& report : reports)
            array.push_back(CastwardenKit::toJSON(report));
        return CastwardenKit::JSONPrinter::print(array);
    } catch (const std::exception&) {
        return "[]";
    }
}

// --- Release notes ----------------------------------------------------------------------------------

const ActionMetadata& GetLatestReleaseNotesIntent::metadata() {
    // The offset parameter's default text "0" matches makeIntent's fallback of std::int64_t{0}.
    static const ActionMetadata action{
        "GetLatestReleaseNotesIntent",
        "Get Sparkle Release Notes",
        std::nullopt,
        false,
        {trackedAppParameter(std::nullopt), feedURLParameter(std::nullopt),
         ParameterMetadata{"releaseIndex", ParameterKind::wholeNumber, false, "Release Offset (0 = Latest)",
                           std::nullopt, "0"}},
    };
    return action;
}

ActionResult GetLatestReleaseNotesIntent::perform(std::stop_token stop) const {
    Target target;
    // Unlike the single audit, a chosen app is not looked up in the store here. Only its name and
    // address are used.
    if (app) {
        target = Target{app->name, app->feedURL, std::nullopt};
    } else if (std::optional<Target> typed = typedTarget(feedURL)) {
        target = std::move(*typed);
    } else {
        const std::vector<TrackedApp> stored = readStoredApps();
        if (stored.empty())
            return ActionResult{"", noTrackedAppsDialog};
        target = Target{stored.front().name, stored.front().feedURL, std::nullopt};
    }

    const SparkleFeed feed = fetchFeed(target.feedURL, stop);
    if (feed.items.empty())
        return ActionResult{"", shown(target.name) + "'s feed contains no releases."};
    // The offset is clamped into the list, not rejected. Example: with 3 releases, an offset of 5
    // picks index 2 and an offset of -1 picks index 0.
    const std::int64_t last = static_cast<std::int64_t>(feed.items.size()) - 1;
    const SparkleRelease& release =
        feed.items[static_cast<std::size_t>(std::clamp<std::int64_t>(releaseIndex, 0, last))];
    return ActionResult{releaseNotesText(target.name, release), shown(target.name) + " version " +
                                                                    shown(release.displayVersion()) +
                                                                    " release notes fetched."};
}

// The first line reads like "Foo 2.0 (build 200)", with "?" when the release has no effective
// build version. The date, link and notes follow only when present.
std::string releaseNotesText(const std::string& name, const SparkleRelease& release) {
    std::string text = shown(name) + " " + shown(release.displayVersion()) + " (build " +
                       shown(release.effectiveBuildVersion().value_or("?")) + ")";
    if (release.pubDateRaw)
        text += "\nPublished: " + shown(*release.pubDateRaw);
    if (release.releaseNotesLink)
        text += "\nRelease Notes Link: " + shown(*release.releaseNotesLink);
    // The notes keep their lines; the rest of what a terminal acts on is marked.
    if (release.descriptionHTML && !release.descriptionHTML->empty())
        text += "\n\n" + Text::terminalText(*release.descriptionHTML, Text::LineBreaks::kept);
    return text;
}

// --- Scan -------------------------------------------------------------------------------------------

const ActionMetadata& ScanApplicationsIntent::metadata() {
    static const ActionMetadata action{
        "ScanApplicationsIntent",
        "Scan Applications for Sparkle Feeds",
        std::nullopt,
        false,
        {ParameterMetadata{"company",
                           ParameterKind::text,
                           true,
                           "Company or Filter",
                           "Optional company name, developer signing name, or bundle ID prefix.",
                           {}}},
    };
    return action;
}

// The stop token is not used, so a scan cannot be cancelled once started.
ActionResult ScanApplicationsIntent::perform(std::stop_token) const {
    const std::string filter = company.value_or("");
    const std::vector<CastwardenKit::DiscoveredApp> scanned = CastwardenKit::ApplicationsScanner::scan(
        CastwardenKit::ApplicationsScanner::defaultDirectories(), false, true);
    std::string value;
    std::size_t count = 0;
    for (const CastwardenKit::DiscoveredApp& found : scanned) {
        // Apps without a feed URL are never listed, whatever the filter.
        if (!found.feedURL || !found.matches(filter))
            continue;
        // count counts only the listed apps, and it is used both for the separator and for the
        // dialog's number.
        if (count++ > 0)
            value += '\n';
        value += scanLine(found);
    }
    return ActionResult{std::move(value), scanDialog(filter, count)};
}

std::string scanLine(const CastwardenKit::DiscoveredApp& app) {
    return shown(app.name) + " (v" + shown(app.shortVersion.value_or("?")) + ") | " +
           shown(app.feedURL.value_or(""));
}

std::string scanDialog(const std::string& filter, std::size_t count) {
    // The filter is not trimmed for this test: one space still reads as a filter.
    if (!filter.empty())
        return "Found " + std::to_string(count) + " Sparkle-enabled apps matching " + shown(filter) + ".";
    // Reached only for an empty filter. A company of only spaces took the branch above.
    return "Found " + std::to_string(count) + " Sparkle-enabled apps in Applications.";
}

// --- Open in the window -----------------------------------------------------------------------------

const ActionMetadata& OpenAppInCastwardenIntent::metadata() {
    // The true flag here is set for this action alone, the one performWithoutWindow refuses to
    // run.
    static const ActionMetadata action{
        "OpenAppInCastwardenIntent",
        "Open App in Castwarden",
        std::nullopt,
        true,
        {trackedAppParameter(std::nullopt),
         ParameterMetadata{"viewMode", ParameterKind::viewOption, false, "View", std::nullopt,
                           std::string(rawValue(CastwardenViewOption::preview))}},
    };
    return action;
}

std::string openDialog(const std::optional<TrackedAppEntity>& app, CastwardenViewOption view) {
    // The dashboard view names no app, so a chosen app does not change this message.
    if (view == CastwardenViewOption::dashboard)
        return "Opened the All-Apps Health Dashboard in Castwarden.";
    if (!app)
        return "Opened Castwarden.";
    return "Opened " + shown(app->name) + " in Castwarden.";
}

// --- The list of actions ----------------------------------------------------------------------------

const std::vector<ActionMetadata>& allActions() {
    // Copies of each action's metadata, built once, in the order the list is shown.
    static const std::vector<ActionMetadata> actions{
        AuditSparkleFeedIntent::metadata(),      AuditAllSparkleFeedsIntent::metadata(),
        GetLatestReleaseNotesIntent::metadata(), ScanApplicationsIntent::metadata(),
        OpenAppInCastwardenIntent::metadata(),
    };
    return actions;
}

const ActionMetadata& metadata(const AnyIntent& intent) {
    // Each alternative's static metadata() is reached through the variant. The returned reference
    // stays valid because those objects are function statics.
    return std::visit([](const auto& action) -> const ActionMetadata& { return action.metadata(); }, intent);
}

// Each fallback matches its action's default in the metadata. The value types must match the
// variant alternatives exactly, or valueOr throws. An unknown name gives no action.
std::optional<AnyIntent> makeIntent(std::string_view name, const ParameterValues& values) {
    if (name == actionName(AuditSparkleFeedIntent::metadata()))
        return AuditSparkleFeedIntent{
            optionalValue<TrackedAppEntity>(values, "app"), optionalValue<std::string>(values, "feedURL"),
            valueOr(values, "verifyLiveLinks", false), valueOr(values, "asJSON", false)};
    if (name == actionName(AuditAllSparkleFeedsIntent::metadata()))
        return AuditAllSparkleFeedsIntent{valueOr(values, "category", AppCategoryOption::myApps),
                                          valueOr(values, "verifyLiveLinks", false),
                                          valueOr(values, "asJSON", false)};
    if (name == actionName(GetLatestReleaseNotesIntent::metadata()))
        return GetLatestReleaseNotesIntent{optionalValue<TrackedAppEntity>(values, "app"),
                                           optionalValue<std::string>(values, "feedURL"),
                                           valueOr(values, "releaseIndex", std::int64_t{0})};
    if (name == actionName(ScanApplicationsIntent::metadata()))
        return ScanApplicationsIntent{optionalValue<std::string>(values, "company")};
    if (name == actionName(OpenAppInCastwardenIntent::metadata()))
        return OpenAppInCastwardenIntent{optionalValue<TrackedAppEntity>(values, "app"),
                                         valueOr(values, "viewMode", CastwardenViewOption::preview)};
    return std::nullopt;
}

// Errors thrown by perform, such as the ActionError from fetchFeed, pass out of this call
// unchanged.
ActionResult performWithoutWindow(const AnyIntent& intent, std::stop_token stop) {
    return std::visit(
        [&](const auto& action) -> ActionResult {
            // Kept out of this path, so that running an action links nothing of the window.
            if constexpr (std::is_same_v<std::decay_t<decltype(action)>, OpenAppInCastwardenIntent>)
                throw ActionError(action.metadata().title + " needs the window.");
            else
                return action.perform(stop);
        },
        intent);
}

} // namespace Castwarden::Automation
