// The release audit: a fixed sequence of rules, each adding at most one finding (downloads three).
#include "CastwardenKit/FeedValidator.h"

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/ByteCount.h"
#include "CastwardenKit/support/URL.h"
#include "CastwardenKit/VersionComparator.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace CastwardenKit {

// The switch names every enumerator; the trailing return is reached only by a value outside the
// three, such as an integer cast to the enum, and such a value reads as "pass".
std::string_view rawValue(ValidationSeverity severity) {
    switch (severity) {
    case ValidationSeverity::pass:
        return "pass";
    case ValidationSeverity::warning:
        return "warning";
    case ValidationSeverity::error:
        return "error";
    }
    return "pass";
}

// Inverse of rawValue, so a string written by rawValue always reads back to the same severity.
std::optional<ValidationSeverity> validationSeverityFromRawValue(std::string_view text) {
    if (text == "pass")
        return ValidationSeverity::pass;
    if (text == "warning")
        return ValidationSeverity::warning;
    if (text == "error")
        return ValidationSeverity::error;
    return std::nullopt;
}

namespace {

// A linear scan on every call; nothing is cached, so a summary whose issues are edited afterwards
// still counts correctly.
std::int64_t countOf(const std::vector<ValidationIssue>& issues, ValidationSeverity severity) {
    return std::count_if(issues.begin(), issues.end(),
                         [severity](const ValidationIssue& issue) { return issue.severity == severity; });
}

// An absent optional and an empty string count the same, so every rule treats a blank attribute as
// missing.
bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Lower-cased scheme; empty when the text does not parse or has none.
std::string schemeOf(std::string_view text) {
    const std::optional<URL> url = URL::parse(text);
    return url ? url->lowercasedScheme() : std::string();
}

// Collects findings in the order the rules run, which becomes the order of
// FeedHealthSummary::issues.
class IssueList {
public:
    void add(const char* id, ValidationSeverity severity, const char* category, std::string title,
             std::string detail) {
        m_issues.push_back({id, severity, category, std::move(title), std::move(detail)});
    }
    // Moves the vector out, leaving the list in a moved-from state; call it once, after the last
    // rule has added its finding.
    std::vector<ValidationIssue> take() { return std::move(m_issues); }

private:
    std::vector<ValidationIssue> m_issues;
};

void checkFeedTransport(const SparkleFeed& feed, IssueList& issues) {
    const std::optional<URL> url = URL::parse(feed.sourceURL);
    const std::string scheme = url ? url->lowercasedScheme() : std::string();
    if (scheme.empty())
        return;
    if (scheme == "https") {
        issues.add("feed-https", ValidationSeverity::pass, "Transport", "Feed served over HTTPS",
                   feed.sourceURL);
    } else if (scheme == "file") {
        issues.add("feed-https", ValidationSeverity::pass, "Transport", "Local draft appcast (preview mode)",
                   "Inspecting local file " + url->path() + ". Deploy over HTTPS when publishing.");
    } else {
        // Any other scheme, e.g. "http" or "ftp", is an error and is quoted in the detail.
        issues.add("feed-https", ValidationSeverity::error, "Transport", "Feed URL does not use HTTPS",
                   "App Transport Security and Sparkle 2 strongly require HTTPS for SUFeedURL (" + scheme +
                       ":// detected).");
    }
}

// Builds are compared within one channel and OS only. An item without a channel counts as
// "default" and one without an OS as "macos", so build 100 in "beta" and build 100 in the default
// channel do not clash. Items without a build version are skipped.
void checkUniqueBuilds(const SparkleFeed& feed, IssueList& issues) {
    std::unordered_set<std::string> keys;
    keys.reserve(feed.items.size());
    // Ordered by bytes, which for UTF-8 is code-point order.
    std::set<std::string> repeated;
    // Reused across iterations so the buffer is not reallocated for every item.
    std::string key;
    for (const SparkleRelease& item : feed.items) {
        const std::optional<std::string> build = item.effectiveBuildVersion();
        if (!build)
            continue;
        const std::optional<std::string> os = item.effectiveOS();
        key.assign(item.channel ? *item.channel : std::string("default"));
        key += '|';
        key += os ? *os : std::string("macos");
        key += '|';
        key += *build;
        // insert reports false on the second sighting of a key. The set stores only the build, so
        // a third copy, or the same build repeated in two channels, is listed once.
        if (!keys.insert(key).second)
            repeated.insert(*build);
    }
    if (repeated.empty()) {
        issues.add("unique-builds", ValidationSeverity::pass, "Versioning", "Unique build numbers",
                   "No duplicate sparkle:version values found within the same channel.");
        return;
    }
    // Joined in set order, which is byte order rather than numeric: builds "10" and "9" come out
    // as "10, 9".
    std::string list;
    for (const std::string& build : repeated) {
        if (!list.empty())
            list += ", ";
        list += build;
    }
    issues.add("unique-builds", ValidationSeverity::warning, "Versioning",
               "Duplicate build versions detected", "Repeated sparkle:version values: " + list + ".");
}

// Only the build decides between warning and error; a release with a short version but no build is
// still an error.
void checkVersionFields(const SparkleRelease& release, IssueList& issues) {
    const std::optional<std::string> build = release.effectiveBuildVersion();
    const std::optional<std::string> shortVersion = release.effectiveShortVersion();
    if (build && shortVersion) {
        issues.add("version-fields", ValidationSeverity::pass, "Versioning", "Version metadata complete",
                   "Short version " + *shortVersion + " \u2022 Build " + *build);
    } else if (build) {
        issues.add("version-fields", ValidationSeverity::warning, "Versioning",
                   "Missing sparkle:shortVersionString",
                   "Build version is " + *build +
                       ", but sparkle:shortVersionString is missing. Sparkle uses it for display.");
    } else {
        issues.add("version-fields", ValidationSeverity::error, "Versioning", "Missing sparkle:version",
                   "Sparkle compares CFBundleVersion against sparkle:version to detect updates.");
    }
}

// A raw text that is present but left pubDate empty is reported as non-standard and quoted back,
// distinct from a missing date.
void checkPublicationDate(const SparkleRelease& release, IssueList& issues) {
    if (!nonEmpty(release.pubDateRaw)) {
        issues.add("pubdate", ValidationSeverity::warning, "Metadata", "Missing <pubDate>",
                   "Including an RFC 2822 <pubDate> is recommended for phased rollouts and update sorting.");
    } else if (!release.pubDate) {
        issues.add("pubdate", ValidationSeverity::warning, "Metadata", "Non-standard pubDate format",
                   "Could not parse '" + *release.pubDateRaw +
                       "' as RFC 2822 (expected e.g. 'Tue, 01 Dec 2026 12:00:00 +0000').");
    } else {
        issues.add("pubdate", ValidationSeverity::pass, "Metadata", "Valid publication date",
                   *release.pubDateRaw);
    }
}

// Adds up to three findings: URL scheme, length and signature. A missing enclosure returns early
// with at most the "enclosure" error and none of the other three.
void checkDownload(const SparkleRelease& release, IssueList& issues) {
    if (!release.enclosure) {
        // Informational updates point at a web page and have nothing to download.
        if (!release.isInformationalUpdate)
            issues.add("enclosure", ValidationSeverity::error, "Download", "Missing <enclosure> element",
                       "Standard update items require an <enclosure> pointing to the update archive.");
        return;
    }
    const SparkleEnclosure& enclosure = *release.enclosure;

    // A non-empty URL that does not parse has an empty scheme and falls into the "not HTTPS" error
    // below.
    if (schemeOf(enclosure.url) == "https") {
        issues.add("enclosure-https", ValidationSeverity::pass, "Download", "Enclosure uses HTTPS",
                   enclosure.url);
    } else if (!enclosure.url.empty()) {
        issues.add("enclosure-https", ValidationSeverity::error, "Download", "Enclosure URL is not HTTPS",
                   "Download URL '" + enclosure.url + "' should use HTTPS.");
    } else {
        issues.add("enclosure-https", ValidationSeverity::error, "Download", "Enclosure URL is empty",
                   "The <enclosure> element has no url attribute.");
    }

    // An absent length and any value below 1 are both treated as missing.
    if (enclosure.length && *enclosure.length >= 1) {
        issues.add("enclosure-length", ValidationSeverity::pass, "Download", "Enclosure file size present",
                   ByteCount::fileStyle(*enclosure.length) + " (" + std::to_string(*enclosure.length) +
                       " bytes)");
    } else {
        issues.add("enclosure-length", ValidationSeverity::warning, "Download",
                   "Missing or zero enclosure length",
                   "Provide exact byte size in the length attribute for accurate download progress.");
    }

    // The EdDSA signature takes precedence: when both are present, only the EdDSA one is judged
    // and the DSA one is ignored.
    if (nonEmpty(enclosure.edSignature)) {
        // Decoded exactly as stored: Sparkle itself rejects a signature with stray white space.
        if (isWellFormedEdSignature(*enclosure.edSignature))
            issues.add("signature", ValidationSeverity::pass, "Security",
                       "Valid EdDSA (Ed25519) signature format",
                       "64-byte Base64 sparkle:edSignature present (Sparkle 2 standard).");
        else
            issues.add(
                "signature", ValidationSeverity::error, "Security", "Malformed sparkle:edSignature",
                "sparkle:edSignature is present but does not decode to a valid 64-byte Ed25519 signature.");
    } else if (nonEmpty(enclosure.dsaSignature)) {
        issues.add("signature", ValidationSeverity::warning, "Security", "Legacy DSA signature only",
                   "Only sparkle:dsaSignature is present. Sparkle 2 deprecates DSA in favor of EdDSA "
                   "(sparkle:edSignature).");
    } else {
        issues.add("signature", ValidationSeverity::error, "Security", "Missing cryptographic signature",
                   "Neither sparkle:edSignature nor sparkle:dsaSignature is present on the enclosure.");
    }
}

// The first test uses the release's own notes predicates, while the branches after it look at the
// stored link text directly.
void checkReleaseNotes(const SparkleRelease& release, IssueList& issues) {
    if (!release.hasInlineNotes() && !release.hasExternalNotesLink()) {
        issues.add("release-notes", ValidationSeverity::warning, "Release Notes", "No release notes provided",
                   "Neither <description> nor <sparkle:releaseNotesLink> is populated for this release.");
    } else if (nonEmpty(release.releaseNotesLink)) {
        // The link is tested as stored, so a blank link next to inline notes is reported too.
        if (schemeOf(*release.releaseNotesLink) == "https")
            issues.add("release-notes", ValidationSeverity::pass, "Release Notes",
                       "External release notes link (HTTPS)", *release.releaseNotesLink);
        else
            issues.add("release-notes", ValidationSeverity::warning, "Release Notes",
                       "External release notes link is not HTTPS", *release.releaseNotesLink);
    } else {
        // Reached only with inline notes and a blank or absent link.
        issues.add("release-notes", ValidationSeverity::pass, "Release Notes",
                   "Inline release notes provided",
                   "Format: " + std::string(rawValue(release.descriptionFormat)));
    }
}

// Only presence is checked; the version text is not parsed or compared.
void checkMinimumSystem(const SparkleRelease& release, IssueList& issues) {
    if (nonEmpty(release.minimumSystemVersion))
        issues.add("min-os", ValidationSeverity::pass, "Compatibility", "Minimum macOS version set",
                   "macOS " + *release.minimumSystemVersion + " or later");
    else
        issues.add("min-os", ValidationSeverity::warning, "Compatibility",
                   "Missing <sparkle:minimumSystemVersion>",
                   "Specify minimum macOS version so older Macs don't get offered incompatible updates.");
}

// Adds nothing when there is no tracked app, no installed build, or no build in the release, so
// "local-compare" is often missing from a summary.
void checkLocalBuild(const SparkleRelease& release, const TrackedApp* trackedApp, IssueList& issues) {
    if (!trackedApp || !trackedApp->localBuildVersion)
        return;
    const std::optional<std::string> build = release.effectiveBuildVersion();
    if (!build)
        return;
    const std::string& local = *trackedApp->localBuildVersion;
    // The installed build is the left operand: ascending means installed is older. For example,
    // installed 41 against feed 42 gives a warning; installed 43 against feed 42 passes as a newer
    // local build.
    switch (VersionComparator::compare(local, *build)) {
    case ComparisonResult::orderedAscending:
        issues.add("local-compare", ValidationSeverity::warning, "Local App",
                   "Update available vs. installed app",
                   "Installed build " + local + " (" + trackedApp->localShortVersion.value_or("?") +
                       ") is older than feed build " + *build + ".");
        break;
    case ComparisonResult::orderedDescending:
        issues.add("local-compare", ValidationSeverity::pass, "Local App", "Installed app is newer than feed",
                   "Local build " + local + " is ahead of published feed build " + *build +
                       " (dev/beta build).");
        break;
    case ComparisonResult::orderedSame:
        issues.add("local-compare", ValidationSeverity::pass, "Local App", "Installed app matches feed build",
                   "Both local app and feed are on build " + local + ".");
        break;
    }
}

} // namespace

std::int64_t FeedHealthSummary::errorCount() const {
    return countOf(issues, ValidationSeverity::error);
}

std::int64_t FeedHealthSummary::warningCount() const {
    return countOf(issues, ValidationSeverity::warning);
}

std::int64_t FeedHealthSummary::passCount() const {
    return countOf(issues, ValidationSeverity::pass);
}

// Errors outrank warnings regardless of how many of each there are: one error among ten passes
// makes the result error.
ValidationSeverity FeedHealthSummary::overallSeverity() const {
    if (errorCount() > 0)
        return ValidationSeverity::error;
    if (warningCount() > 0)
        return ValidationSeverity::warning;
    return ValidationSeverity::pass;
}

namespace FeedValidator {

// The rule order here fixes the order of the issues in the summary. The feed-wide rules run first,
// then the rules for the one release being audited.
FeedHealthSummary validate(const SparkleFeed& feed, const SparkleRelease* selectedRelease,
                           const TrackedApp* trackedApp) {
    IssueList issues;
    checkFeedTransport(feed, issues);

    const std::size_t count = feed.items.size();
    // An empty feed stops here with just the transport and item findings. The release rules never
    // run, so selectedRelease and trackedApp are ignored.
    if (count == 0) {
        issues.add("feed-items", ValidationSeverity::error, "Structure", "No release items in feed",
                   "The appcast channel contains zero <item> elements.");
        return {issues.take()};
    }
    // The title is singular only for exactly one item: 1 gives "1 release item parsed", 3 gives "3
    // release items parsed".
    issues.add("feed-items", ValidationSeverity::pass, "Structure",
               std::to_string(count) + (count == 1 ? " release item parsed" : " release items parsed"),
               feed.channelTitle.empty() ? std::string("Channel has no <title> element.")
                                         : "Channel: " + feed.channelTitle);

    checkUniqueBuilds(feed, issues);

    // front() is safe here because the empty case has already returned. A selected release is
    // audited as given and is not looked up in feed.items.
    const SparkleRelease& release = selectedRelease ? *selectedRelease : feed.items.front();
    checkVersionFields(release, issues);
    checkPublicationDate(release, issues);
    checkDownload(release, issues);
    checkReleaseNotes(release, issues);
    checkMinimumSystem(release, issues);
    checkLocalBuild(release, trackedApp, issues);
    return {issues.take()};
}

// Forwards pointers into the caller's optionals; they are only used during the call, so nothing
// outlives the arguments.
FeedHealthSummary validate(const SparkleFeed& feed, const std::optional<SparkleRelease>& selectedRelease,
                           const std::optional<TrackedApp>& trackedApp) {
    return validate(feed, selectedRelease ? &*selectedRelease : nullptr, trackedApp ? &*trackedApp : nullptr);
}

} // namespace FeedValidator

} // namespace CastwardenKit
