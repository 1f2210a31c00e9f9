// The inspector's tab contents as values: labels, fallbacks, orders and the texts of the checks.
#include "Castwarden/inspector/InspectorModel.h"

#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/AbbreviatedDateFormatter.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/ByteCount.h"
#include "CastwardenKit/support/Text.h"

#include <algorithm>

namespace Castwarden::Inspector {

using CastwardenKit::FeedHealthSummary;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::ValidationSeverity;

namespace {

// Fallback text for absent values throughout these sections; orDash, the item title and the
// channel title all fall back to it.
const QString emDash = QStringLiteral("\u2014");

// Every integer shown in these sections goes through here, so counts, byte lengths, milliseconds
// and HTTP codes all use plain digits with no grouping.
QString number(std::int64_t value) {
    return QString::number(value);
}

// Identifiers with their direction controls as marks; the dash when absent.
QString orDash(const std::optional<std::string>& text) {
    // Only an absent optional becomes the dash; a present but empty string still goes through
    // shownIdentifier, unlike the hasText test below.
    return text ? shownIdentifier(*text) : emDash;
}

// The box shows the identifier; its button copies the text itself.
CopyableValue copyable(const QString& title, const std::string& text) {
    // The box and its button carry different texts: the box gets the display form from
    // shownIdentifier, while the button copies the raw converted string, so a copied URL or key is
    // the feed's text as it stands.
    return CopyableValue{title, shownIdentifier(text), toQString(text)};
}

// A value that counts only when it has at least one character.
bool hasText(const std::optional<std::string>& text) {
    // Used where an empty string must count as missing, as for the legacy DSA signature and the
    // app's public key.
    return text && !text->empty();
}

} // namespace

// Uppercasing goes through the kit's text routine on a std::string round trip, so headings follow
// that routine's casing rules rather than QString's.
QString sectionHeading(const QString& title) {
    return toQString(CastwardenKit::Text::uppercased(toStdString(title)));
}

// The Details and XML labels never depend on health; only the audit tab falls out of the switch to
// the count below.
QString tabLabel(InspectorTab tab, const std::optional<FeedHealthSummary>& health) {
    switch (tab) {
    case InspectorTab::details:
        return QStringLiteral("Details");
    case InspectorTab::xml:
        return QStringLiteral("XML");
    case InspectorTab::audit:
        break;
    }
    // No summary yet (not checked) gives the bare label, which differs from a summary with no
    // findings.
    if (!health)
        return QStringLiteral("Health");
    // Passes are not counted: for example 2 errors and 3 warnings give "Health (5)", and 0 of each
    // gives the check-mark label.
    const std::int64_t findings = health->errorCount() + health->warningCount();
    if (findings < 1)
        return QStringLiteral("Health \u2713");
    return QStringLiteral("Health (") + number(findings) + QLatin1Char(')');
}

// The decoded length only feeds the invalid message, and an undecodable signature shows 0 bytes
// there. Validity is decided by isWellFormedEdSignature alone, so the byte count never changes
// which text is chosen.
QString signatureForm(const std::string& signature) {
    const std::size_t bytes = CastwardenKit::decodedSignatureLength(signature).value_or(0);
    if (CastwardenKit::isWellFormedEdSignature(signature))
        return QStringLiteral("Valid 64-byte Base64");
    return QStringLiteral("Invalid length (") + QString::number(bytes) + QStringLiteral(" bytes)");
}

// Rows come in a fixed order: the EdDSA status and signature (or a Missing row), the legacy DSA
// signature, the app's key, the manual key field, then the verification line.
std::vector<Row> signatureRows(const SparkleRelease& release, const std::optional<TrackedApp>& app,
                               const SignatureInputs& inputs) {
    std::vector<Row> rows;
    const auto& enclosure = release.enclosure;
    // An enclosure with a signature attribute counts here even when its text is empty, and this
    // flag alone gates the key-entry and verification rows below.
    const bool signaturePresent = enclosure && enclosure->edSignature;
    const bool appHasKey = app && hasText(app->publicEDKey);

    // An empty signature text falls to the Missing row, like an absent one.
    if (signaturePresent && !enclosure->edSignature->empty()) {
        rows.push_back(
            KeyValue{QStringLiteral("EdDSA Status"), signatureForm(*enclosure->edSignature), false});
        rows.push_back(copyable(QStringLiteral("sparkle:edSignature"), *enclosure->edSignature));
    } else {
        rows.push_back(KeyValue{QStringLiteral("EdDSA Signature"), QStringLiteral("Missing"), false});
    }
    if (enclosure && hasText(enclosure->dsaSignature))
        rows.push_back(copyable(QStringLiteral("sparkle:dsaSignature (Legacy)"), *enclosure->dsaSignature));
    // A usable key from the tracked app is shown read-only; the manual key field is offered only
    // when there is none and there is a signature to check.
    if (appHasKey)
        rows.push_back(copyable(QStringLiteral("Local App SUPublicEDKey"), *app->publicEDKey));
    if (!appHasKey && signaturePresent)
        rows.push_back(KeyEntry{});
    if (signaturePresent) {
        // The line is shown while a check runs and after one; a result line is set only once
        // inputs carry a result, so a first pass can show just the verifying state.
        EdDSAVerification verification;
        verification.verifying = inputs.isVerifyingEdDSA;
        if (inputs.result)
            verification.result = EdDSAResultLine{inputs.result->verified, toQString(inputs.result->detail)};
        rows.push_back(verification);
    }
    return rows;
}

QString publishedText(CastwardenKit::TimePoint date) {
    return AbbreviatedDateFormatter::inUserLocale(date, AbbreviatedDateFormatter::Time::shortened);
}

// Whole hours come from integer division: 86400 gives "86400s (~24h)", and 5400 gives "5400s
// (~1h)" because the half hour is dropped.
QString phasedRolloutText(std::int64_t seconds) {
    return number(seconds) + QStringLiteral("s (~") + number(seconds / 3600) + QStringLiteral("h)");
}

namespace {

// Short version, build and title rows are always present, with the dash standing in for missing
// values, so this section never comes out empty.
Section versionSection(const SparkleRelease& release) {
    Section section{SectionID::versionRelease, QStringLiteral("Version & Release"), {}};
    auto& rows = section.rows;
    rows.push_back(KeyValue{QStringLiteral("Short Version"), orDash(release.effectiveShortVersion()), true});
    rows.push_back(
        KeyValue{QStringLiteral("Build (sparkle:version)"), orDash(release.effectiveBuildVersion()), true});
    rows.push_back(KeyValue{QStringLiteral("Item Title"),
                            release.title.empty() ? emDash : shownName(release.title), false});
    // A parsed date is preferred; the raw text shows under its own label only when parsing gave
    // nothing, and with neither there is no row.
    if (release.pubDate)
        rows.push_back(KeyValue{QStringLiteral("Published"), publishedText(*release.pubDate), false});
    else if (release.pubDateRaw)
        rows.push_back(
            KeyValue{QStringLiteral("Published (Raw)"), shownIdentifier(*release.pubDateRaw), false});
    if (release.channel)
        rows.push_back(KeyValue{QStringLiteral("Channel"), shownIdentifier(*release.channel), false});
    if (release.phasedRolloutInterval)
        rows.push_back(KeyValue{QStringLiteral("Phased Rollout"),
                                phasedRolloutText(*release.phasedRolloutInterval), false});
    // The threshold version is appended only for critical items, for example "Yes (below 2.0)".
    if (release.isCriticalUpdate) {
        QString value = QStringLiteral("Yes");
        if (release.criticalUpdateBelowVersion)
            value += QStringLiteral(" (below ") + shownIdentifier(*release.criticalUpdateBelowVersion) +
                     QLatin1Char(')');
        rows.push_back(KeyValue{QStringLiteral("Critical Update"), value, false});
    }
    if (release.isInformationalUpdate)
        rows.push_back(
            KeyValue{QStringLiteral("Informational Only"), QStringLiteral("Yes (no download)"), false});
    return section;
}

Section requirementsSection(const SparkleRelease& release) {
    Section section{SectionID::systemRequirements, QStringLiteral("System Requirements"), {}};
    auto& rows = section.rows;
    // Min macOS always gets a row, with "Not specified" when absent; the later requirement rows
    // appear only when the feed gives them.
    rows.push_back(KeyValue{QStringLiteral("Min macOS"),
                            release.minimumSystemVersion ? shownIdentifier(*release.minimumSystemVersion)
                                                         : QStringLiteral("Not specified"),
                            true});
    if (release.maximumSystemVersion)
        rows.push_back(
            KeyValue{QStringLiteral("Max macOS"), shownIdentifier(*release.maximumSystemVersion), true});
    if (release.minimumAutoupdateVersion)
        rows.push_back(KeyValue{QStringLiteral("Min Autoupdate Ver"),
                                shownIdentifier(*release.minimumAutoupdateVersion), true});
    if (const auto os = release.effectiveOS())
        rows.push_back(KeyValue{QStringLiteral("Target OS"), shownIdentifier(*os), false});
    return section;
}

// Delta updates are listed whether or not the item has an enclosure, so an item without one can
// show the note and a delta block together.
Section enclosureSection(const SparkleRelease& release) {
    Section section{SectionID::downloadEnclosure, QStringLiteral("Download Enclosure"), {}};
    auto& rows = section.rows;
    if (const auto& enclosure = release.enclosure) {
        rows.push_back(copyable(QStringLiteral("Enclosure URL"), enclosure->url));
        // The formatted size decides between the two File Size rows; the raw byte count from
        // length is shown beside it in parentheses.
        if (const auto size = enclosure->formattedFileSize())
            rows.push_back(KeyValue{QStringLiteral("File Size"),
                                    toQString(*size) + QStringLiteral(" (") + number(*enclosure->length) +
                                        QStringLiteral(" bytes)"),
                                    true});
        else
            rows.push_back(KeyValue{QStringLiteral("File Size"), QStringLiteral("Not specified"), false});
        if (enclosure->mimeType)
            rows.push_back(
                KeyValue{QStringLiteral("MIME Type"), shownIdentifier(*enclosure->mimeType), true});
    } else {
        rows.push_back(Note{QStringLiteral("No enclosure on this item.")});
    }
    if (!release.deltas.empty()) {
        DeltaBlock deltas;
        // The heading carries the delta count, for example "Delta Updates (3)", and each line
        // gives the delta's id, its source version and its size or the dash.
        deltas.heading =
            QStringLiteral("Delta Updates (") + QString::number(release.deltas.size()) + QLatin1Char(')');
        for (const auto& delta : release.deltas)
            deltas.lines.push_back(DeltaLine{shownIdentifier(delta.id()),
                                             QStringLiteral("From ") + shownIdentifier(delta.fromVersion),
                                             orDash(delta.formattedFileSize())});
        rows.push_back(std::move(deltas));
    }
    return section;
}

std::optional<Section> notesLinksSection(const SparkleRelease& release) {
    // The section is left out entirely when none of the three links exists, rather than shown
    // empty.
    if (!release.releaseNotesLink && !release.fullReleaseNotesLink && !release.link)
        return std::nullopt;
    Section section{SectionID::releaseNotesLinks, QStringLiteral("Release Notes Links"), {}};
    auto& rows = section.rows;
    if (release.releaseNotesLink)
        rows.push_back(copyable(QStringLiteral("sparkle:releaseNotesLink"), *release.releaseNotesLink));
    if (release.fullReleaseNotesLink)
        rows.push_back(
            copyable(QStringLiteral("sparkle:fullReleaseNotesLink"), *release.fullReleaseNotesLink));
    // The item link is skipped only when it equals the release-notes link. When releaseNotesLink
    // is absent, the two optionals differ, so a present item link is shown.
    if (release.link && release.releaseNotesLink != release.link)
        rows.push_back(copyable(QStringLiteral("Item <link>"), *release.link));
    return section;
}

std::optional<Section> localAppSection(const std::optional<TrackedApp>& app) {
    // Both a tracked app and a local path are needed; an app known only from the feed produces no
    // section.
    if (!app || !app->localAppPath)
        return std::nullopt;
    Section section{SectionID::installedLocalApp, QStringLiteral("Installed Local App"), {}};
    auto& rows = section.rows;
    rows.push_back(KeyValue{QStringLiteral("Local Version"), orDash(app->localShortVersion), true});
    rows.push_back(KeyValue{QStringLiteral("Local Build"), orDash(app->localBuildVersion), true});
    if (app->bundleIdentifier)
        rows.push_back(KeyValue{QStringLiteral("Bundle ID"), shownIdentifier(*app->bundleIdentifier), true});
    rows.push_back(copyable(QStringLiteral("App Path"), *app->localAppPath));
    return section;
}

Section channelSection(const SparkleFeed& feed) {
    Section section{SectionID::feedChannel, QStringLiteral("Feed Channel"), {}};
    auto& rows = section.rows;
    rows.push_back(KeyValue{QStringLiteral("Channel Title"),
                            feed.channelTitle.empty() ? emDash : shownName(feed.channelTitle), false});
    // The count covers every item in the feed, not only the release being inspected.
    rows.push_back(KeyValue{QStringLiteral("Total Releases"), QString::number(feed.items.size()), true});
    if (feed.language)
        rows.push_back(KeyValue{QStringLiteral("Language"), shownIdentifier(*feed.language), false});
    if (feed.httpStatusCode)
        rows.push_back(KeyValue{QStringLiteral("HTTP Status"), number(*feed.httpStatusCode), true});
    if (feed.responseTimeMs)
        rows.push_back(KeyValue{QStringLiteral("Fetch Time"),
                                number(*feed.responseTimeMs) + QStringLiteral(" ms"), true});
    rows.push_back(KeyValue{QStringLiteral("Feed Size"),
                            toQString(CastwardenKit::ByteCount::fileStyle(feed.byteCount)), true});
    return section;
}

} // namespace

// Sections come in a fixed order. Signatures, version, requirements, enclosure and channel are
// always present, while links and local app appear only when their builders return a section.
Blocks detailsBlocks(const SparkleFeed& feed, const SparkleRelease& release,
                     const std::optional<TrackedApp>& app, const SignatureInputs& signatures) {
    Blocks blocks;
    blocks.push_back(versionSection(release));
    blocks.push_back(requirementsSection(release));
    blocks.push_back(Section{SectionID::signatures, QStringLiteral("Signatures & Security"),
                             signatureRows(release, app, signatures)});
    blocks.push_back(enclosureSection(release));
    if (auto links = notesLinksSection(release))
        blocks.push_back(std::move(*links));
    if (auto local = localAppSection(app))
        blocks.push_back(std::move(*local));
    blocks.push_back(channelSection(feed));
    return blocks;
}

// Returns the first Section with that id, skipping blocks of other kinds; nullptr when none
// matches. The pointer points into `blocks`, so it stays valid only while the vector is left
// unchanged.
Section* findSection(Blocks& blocks, SectionID id) {
    for (Block& block : blocks)
        if (auto* section = std::get_if<Section>(&block); section && section->id == id)
            return section;
    return nullptr;
}

const Section* findSection(const Blocks& blocks, SectionID id) {
    // The cast only lets the const overload reuse the search; nothing is written through it.
    return findSection(const_cast<Blocks&>(blocks), id);
}

// Findings are ordered by descending severity using the enum's ordering; the stable sort keeps the
// summary's own order among findings of equal severity.
std::vector<Finding> sortedFindings(const FeedHealthSummary& health) {
    std::vector<Finding> findings;
    findings.reserve(health.issues.size());
    for (const auto& issue : health.issues)
        findings.push_back(Finding{toQString(issue.id), issue.severity, toQString(issue.title),
                                   toQString(issue.category), toQString(issue.detail)});
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.severity > b.severity; });
    return findings;
}

VerificationCard verificationCard(const CastwardenKit::EnclosureVerificationReport& report) {
    VerificationCard card;
    if (const auto& check = report.enclosureCheck) {
        EnclosureCardRow row;
        row.reachable = check->reachable;
        // A reachable check without an HTTP code is shown as 200, and an unreachable one without a
        // message shows "error".
        row.status = check->reachable
                         ? QStringLiteral("Enclosure reachable (HTTP ") +
                               number(check->httpStatusCode.value_or(200)) + QStringLiteral(", ") +
                               number(check->responseTimeMs) + QStringLiteral(" ms)")
                         : QStringLiteral("Enclosure unreachable (") +
                               toQString(check->errorMessage.value_or("error")) + QLatin1Char(')');
        // Comparison needs all three values. A mismatch gets the flagged line, for example "BYTE
        // MISMATCH! XML length=1000, server Content-Length=998."
        if (report.lengthMatches && report.declaredLength && check->contentLength) {
            if (*report.lengthMatches)
                row.length = LengthLine{QStringLiteral("Content-Length matches XML exactly (") +
                                            number(*check->contentLength) + QStringLiteral(" bytes)."),
                                        false};
            else
                row.length =
                    LengthLine{QStringLiteral("BYTE MISMATCH! XML length=") + number(*report.declaredLength) +
                                   QStringLiteral(", server Content-Length=") +
                                   number(*check->contentLength) + QLatin1Char('.'),
                               true};
        } else if (check->contentLength) {
            row.length = LengthLine{QStringLiteral("Server Content-Length: ") +
                                        number(*check->contentLength) + QStringLiteral(" bytes"),
                                    false};
        }
        card.enclosure = std::move(row);
    }
    // The notes row is built only when that link was checked, so the card can hold an enclosure
    // row, a notes row, both or neither.
    if (const auto& check = report.releaseNotesLinkCheck) {
        NotesCardRow row;
        row.reachable = check->reachable;
        row.line = check->reachable ? QStringLiteral("External releaseNotesLink OK (HTTP ") +
                                          number(check->httpStatusCode.value_or(200)) + QStringLiteral(", ") +
                                          number(check->responseTimeMs) + QStringLiteral(" ms)")
                                    : QStringLiteral("External releaseNotesLink broken (") +
                                          toQString(check->errorMessage.value_or("error")) + QLatin1Char(')');
        card.releaseNotes = std::move(row);
    }
    return card;
}

Blocks auditBlocks(const std::optional<FeedHealthSummary>& health, bool isVerifyingLinks,
                   const std::optional<CastwardenKit::EnclosureVerificationReport>& report) {
    Blocks blocks;
    // Without a summary the audit tab has no blocks at all, not even the verify button.
    if (!health)
        return blocks;
    // Pills run Passed, Warnings, Errors, each with its count and colour.
    blocks.push_back(SummaryPills{{{
        {health->passCount(), QStringLiteral("Passed"), UI::ColorRole::green},
        {health->warningCount(), QStringLiteral("Warnings"), UI::ColorRole::orange},
        {health->errorCount(), QStringLiteral("Errors"), UI::ColorRole::red},
    }}});
    // The action block always appears once there is a summary; its card is filled only after a
    // verification report exists, while the busy flag shows a run in progress.
    ActionBlock actions{isVerifyingLinks, std::nullopt};
    if (report)
        actions.card = verificationCard(*report);
    blocks.push_back(std::move(actions));
    blocks.push_back(Divider{});
    // Findings follow the divider, most severe first.
    for (Finding& finding : sortedFindings(*health))
        blocks.push_back(std::move(finding));
    return blocks;
}

// The result refers into `release` or `feed`, so both must outlive its use. The item's own XML is
// chosen unless the full feed is asked for or the item has none.
const CastwardenKit::SharedText& xmlText(const SparkleFeed& feed, const SparkleRelease& release,
                                         bool showFullFeed) {
    if (!showFullFeed && release.rawItemXML)
        return *release.rawItemXML;
    return feed.rawXML;
}

} // namespace Castwarden::Inspector
