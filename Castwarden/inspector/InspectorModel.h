// What each inspector tab shows, as plain values built from the feed, the release and the checks.
// Pure functions: no widgets, no AppState; the pane hands in what it read and draws what comes back.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/TrackedApp.h"
#include "CastwardenKit/VerificationResults.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Castwarden::Inspector {

// --- Rows inside a section box ------------------------------------------------------------------

// A label with its value on the right.
struct KeyValue {
    QString label;
    QString value;
    bool monospaced = false;
    bool operator==(const KeyValue&) const = default;
};

// A titled, monospaced value with a copy button: the box shows `value`, the button copies `copied`,
// the text as the feed has it.
struct CopyableValue {
    QString title;
    QString value;
    QString copied;
    bool operator==(const CopyableValue&) const = default;
};

// A short line in the caption font, such as the note for a release without a download.
struct Note {
    QString text;
    bool operator==(const Note&) const = default;
};

struct DeltaLine {
    QString id;
    QString fromText;
    QString sizeText;
    bool operator==(const DeltaLine&) const = default;
};

// The delta updates under the download: a divider, a heading and one line per delta.
struct DeltaBlock {
    QString heading;
    std::vector<DeltaLine> lines;
    bool operator==(const DeltaBlock&) const = default;
};

// The field for a pasted public key; its text lives in the pane.
struct KeyEntry {
    bool operator==(const KeyEntry&) const = default;
};

struct EdDSAResultLine {
    bool verified = false;
    QString detail;
    bool operator==(const EdDSAResultLine&) const = default;
};

// The verify button and, once a check has run for this release, its result.
struct EdDSAVerification {
    bool verifying = false;
    std::optional<EdDSAResultLine> result;
    bool operator==(const EdDSAVerification&) const = default;
};

using Row = std::variant<KeyValue, CopyableValue, Note, DeltaBlock, KeyEntry, EdDSAVerification>;

// --- Blocks of a tab ----------------------------------------------------------------------------

// Which box a section is, whatever its title says: the pane finds a section by it.
enum class SectionID {
    versionRelease,
    systemRequirements,
    signatures,
    downloadEnclosure,
    releaseNotesLinks,
    installedLocalApp,
    feedChannel,
};

// A titled box of rows; the title is shown upper-cased.
struct Section {
    SectionID id = SectionID::versionRelease;
    QString title;
    std::vector<Row> rows;
    bool operator==(const Section&) const = default;
};

struct SummaryPill {
    std::int64_t count = 0;
    QString label;
    UI::ColorRole color = UI::ColorRole::green;
    bool operator==(const SummaryPill&) const = default;
};

struct SummaryPills {
    std::array<SummaryPill, 3> pills;
    bool operator==(const SummaryPills&) const = default;
};

struct LengthLine {
    QString text;
    bool mismatch = false; // bold and red
    bool operator==(const LengthLine&) const = default;
};

struct EnclosureCardRow {
    bool reachable = false;
    QString status;
    std::optional<LengthLine> length;
    bool operator==(const EnclosureCardRow&) const = default;
};

struct NotesCardRow {
    bool reachable = false;
    QString line;
    bool operator==(const NotesCardRow&) const = default;
};

// The result of the last live link check of the release.
struct VerificationCard {
    std::optional<EnclosureCardRow> enclosure;
    std::optional<NotesCardRow> releaseNotes;
    bool operator==(const VerificationCard&) const = default;
};

// The live-check and copy buttons, with the card below them when a report exists.
struct ActionBlock {
    bool verifying = false;
    std::optional<VerificationCard> card;
    bool operator==(const ActionBlock&) const = default;
};

struct Divider {
    bool operator==(const Divider&) const = default;
};

// One audit finding.
struct Finding {
    QString id;
    CastwardenKit::ValidationSeverity severity = CastwardenKit::ValidationSeverity::pass;
    QString title;
    QString category;
    QString detail;
    bool operator==(const Finding&) const = default;
};

using Block = std::variant<Section, SummaryPills, ActionBlock, Divider, Finding>;
using Blocks = std::vector<Block>;

// The section with that id among the blocks, or null.
Section* findSection(Blocks& blocks, SectionID id);
const Section* findSection(const Blocks& blocks, SectionID id);

// --- Builders -----------------------------------------------------------------------------------

// A section title as shown: fully upper-cased, the same in every locale.
QString sectionHeading(const QString& title);

// The segment text of a tab; the Health count comes from the summary (none: no feed loaded).
QString tabLabel(InspectorTab tab, const std::optional<CastwardenKit::FeedHealthSummary>& health);

// "Valid 64-byte Base64" or "Invalid length (n bytes)", judged by strict Base64 alone.
QString signatureForm(const std::string& signature);

// What the signatures section reads besides the release and the app. Whether the check may start is
// the verify command's to say, from the window's key.
struct SignatureInputs {
    bool isVerifyingEdDSA = false;
    std::optional<CastwardenKit::EdDSAVerificationResult> result;
};

// The rows of "Signatures & Security".
std::vector<Row> signatureRows(const CastwardenKit::SparkleRelease& release,
                               const std::optional<CastwardenKit::TrackedApp>& app,
                               const SignatureInputs& inputs);

// The abbreviated date with a short time, in the user's locale and time zone.
QString publishedText(CastwardenKit::TimePoint date);
QString phasedRolloutText(std::int64_t seconds);

// The sections of the Details tab.
Blocks detailsBlocks(const CastwardenKit::SparkleFeed& feed, const CastwardenKit::SparkleRelease& release,
                     const std::optional<CastwardenKit::TrackedApp>& app, const SignatureInputs& signatures);

// The findings, errors first, then warnings, then passes, each group in validator order.
std::vector<Finding> sortedFindings(const CastwardenKit::FeedHealthSummary& health);
VerificationCard verificationCard(const CastwardenKit::EnclosureVerificationReport& report);
// The Health tab: nothing without a summary.
Blocks auditBlocks(const std::optional<CastwardenKit::FeedHealthSummary>& health, bool isVerifyingLinks,
                   const std::optional<CastwardenKit::EnclosureVerificationReport>& report);

// The text the XML tab shows: the whole document, or the release's own item when it has one.
const CastwardenKit::SharedText& xmlText(const CastwardenKit::SparkleFeed& feed,
                                         const CastwardenKit::SparkleRelease& release, bool showFullFeed);

} // namespace Castwarden::Inspector
