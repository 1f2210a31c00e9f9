// The inspector's tab contents as values: labels, fallbacks, signature states, finding order, card lines.
#include "Castwarden/inspector/InspectorModel.h"

#include "CastwardenKit/support/Base64.h"

#include <QTest>

#include <limits>

using namespace Castwarden;
using namespace Castwarden::Inspector;
using CastwardenKit::EdDSAVerificationResult;
using CastwardenKit::EnclosureVerificationReport;
using CastwardenKit::FeedHealthSummary;
using CastwardenKit::LinkCheckResult;
using CastwardenKit::SparkleDelta;
using CastwardenKit::SparkleEnclosure;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::ValidationIssue;
using CastwardenKit::ValidationSeverity;

namespace {

// Encodes a given number of 0xA5 bytes, so a test controls the decoded length exactly: 64 bytes
// become 88 characters ending in "==".
std::string base64OfSize(std::size_t bytes) {
    return CastwardenKit::Base64::encode(std::vector<std::uint8_t>(bytes, 0xA5));
}

// One line per row, so a whole section compares as one text: "label=value" ("~" marks monospaced),
// "[title] value" for a copyable box, and short markers for the rest.
QString describe(const Row& row) {
    // Visits the row variant; the final else branch takes the one alternative not named above, the
    // verification row with its verifying flag and optional result.
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, KeyValue>)
                return value.label + (value.monospaced ? QStringLiteral("=~") : QStringLiteral("=")) +
                       value.value;
            else if constexpr (std::is_same_v<T, CopyableValue>)
                return QLatin1Char('[') + value.title + QStringLiteral("] ") + value.value;
            else if constexpr (std::is_same_v<T, Note>)
                return QStringLiteral("note: ") + value.text;
            else if constexpr (std::is_same_v<T, DeltaBlock>) {
                // The heading, then one "from | size" text per delta line, joined by "; ", e.g.
                // "Delta Updates (2); From 190 | 1.5 MB".
                QStringList lines{value.heading};
                for (const DeltaLine& line : value.lines)
                    lines << line.fromText + QStringLiteral(" | ") + line.sizeText;
                return lines.join(QStringLiteral("; "));
            } else if constexpr (std::is_same_v<T, KeyEntry>)
                return QStringLiteral("key entry");
            else {
                QString text =
                    value.verifying ? QStringLiteral("verify: running") : QStringLiteral("verify: idle");
                // The result is appended only when one is present, marked green or red by whether
                // it verified.
                if (value.result)
                    text +=
                        (value.result->verified ? QStringLiteral(", green: ") : QStringLiteral(", red: ")) +
                        value.result->detail;
                return text;
            }
        },
        row);
}

QStringList describe(const std::vector<Row>& rows) {
    QStringList lines;
    for (const Row& row : rows)
        lines << describe(row);
    return lines;
}

// Collects the titles of the Section blocks only, skipping pills, actions, dividers and findings.
QStringList titles(const Blocks& blocks) {
    QStringList result;
    for (const Block& block : blocks)
        if (const auto* section = std::get_if<Section>(&block))
            result << section->title;
    return result;
}

// Describes the rows of the first section with the title; "(no section)" lets an expected list
// assert that a section is left out.
QStringList section(const Blocks& blocks, const QString& title) {
    for (const Block& block : blocks)
        if (const auto* found = std::get_if<Section>(&block); found && found->title == title)
            return describe(found->rows);
    return {QStringLiteral("(no section)")};
}

// A feed of one release, titled "Channel", with a byte count of 1500 that the bare-release test
// shows as "2 KB".
SparkleFeed feedWith(SparkleRelease release) {
    SparkleFeed feed;
    feed.channelTitle = "Channel";
    feed.items.push_back(std::move(release));
    feed.byteCount = 1500;
    return feed;
}

// Each issue's title is "Title " followed by its id, so ids stay traceable through sorting.
ValidationIssue issue(std::string id, ValidationSeverity severity) {
    return ValidationIssue{std::move(id), severity, "Category", "Title " + id, "Detail"};
}

// Every check reports the same URL and a 42 ms response time, so card lines read "42 ms" unless a
// test overrides it.
LinkCheckResult check(bool reachable, std::optional<std::int64_t> status = std::nullopt,
                      std::optional<std::int64_t> served = std::nullopt,
                      std::optional<std::string> error = std::nullopt) {
    LinkCheckResult result;
    result.url = "https://example.com/a.zip";
    result.reachable = reachable;
    result.httpStatusCode = status;
    result.contentLength = served;
    result.responseTimeMs = 42;
    result.errorMessage = std::move(error);
    return result;
}

} // namespace

// Registers these types with Qt's metatype system, so QTest data columns can hold them.
Q_DECLARE_METATYPE(std::optional<FeedHealthSummary>)
Q_DECLARE_METATYPE(Castwarden::InspectorTab)
Q_DECLARE_METATYPE(SparkleRelease)
Q_DECLARE_METATYPE(std::optional<TrackedApp>)
Q_DECLARE_METATYPE(SignatureInputs)
Q_DECLARE_METATYPE(EnclosureVerificationReport)

class InspectorModelTest : public QObject {
    Q_OBJECT

private slots:
    void tabLabels_data() {
        QTest::addColumn<InspectorTab>("tab");
        QTest::addColumn<std::optional<FeedHealthSummary>>("health");
        QTest::addColumn<QString>("label");
        // One issue per severity, with ids rule0, rule1 and so on in the order given.
        const auto summary = [](std::vector<ValidationSeverity> severities) {
            FeedHealthSummary health;
            int n = 0;
            for (ValidationSeverity severity : severities)
                health.issues.push_back(issue("rule" + std::to_string(n++), severity));
            return std::optional<FeedHealthSummary>(health);
        };
        using S = ValidationSeverity;
        // The details and XML labels ignore the health summary, even one with an error.
        QTest::newRow("details") << InspectorTab::details << summary({S::error}) << "Details";
        QTest::newRow("xml") << InspectorTab::xml << summary({S::error}) << "XML";
        // No summary at all gives the plain label, without a check mark or count.
        QTest::newRow("no feed loaded")
            << InspectorTab::audit << std::optional<FeedHealthSummary>() << "Health";
        // No issues, or only passes, earns the check mark.
        QTest::newRow("no findings at all") << InspectorTab::audit << summary({}) << "Health \u2713";
        QTest::newRow("passes only") << InspectorTab::audit << summary({S::pass, S::pass}) << "Health \u2713";
        // The count covers errors and warnings but not passes: the last row's two errors and three
        // warnings give 5, its pass ignored.
        QTest::newRow("one error") << InspectorTab::audit << summary({S::error, S::pass}) << "Health (1)";
        QTest::newRow("four warnings")
            << InspectorTab::audit << summary({S::warning, S::warning, S::warning, S::warning})
            << "Health (4)";
        QTest::newRow("errors and warnings")
            << InspectorTab::audit
            << summary({S::error, S::warning, S::error, S::warning, S::warning, S::pass}) << "Health (5)";
    }
    void tabLabels() {
        QFETCH(InspectorTab, tab);
        QFETCH(std::optional<FeedHealthSummary>, health);
        QFETCH(QString, label);
        QCOMPARE(tabLabel(tab, health), label);
    }

    void signatureForms_data() {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("form");
        // The decoded byte count decides the form, so 64 bytes is valid while 48 and 65 report
        // their own lengths.
        const QString valid = QString::fromStdString(base64OfSize(64));
        QTest::newRow("64 bytes") << valid << "Valid 64-byte Base64";
        QTest::newRow("48 bytes") << QString::fromStdString(base64OfSize(48)) << "Invalid length (48 bytes)";
        QTest::newRow("65 bytes") << QString::fromStdString(base64OfSize(65)) << "Invalid length (65 bytes)";
        // Any whitespace inside the text, even a trailing newline, makes the form report 0 bytes
        // rather than skipping it.
        QTest::newRow("line break") << valid.left(40) + "\n" + valid.mid(40) << "Invalid length (0 bytes)";
        QTest::newRow("blank") << valid.left(40) + " " + valid.mid(40) << "Invalid length (0 bytes)";
        QTest::newRow("trailing newline") << valid + "\n"
                                          << "Invalid length (0 bytes)";
        // Swaps the first character for "-", which the standard Base64 alphabet lacks.
        QTest::newRow("outside the alphabet")
            << QString(valid).replace(0, 1, "-") << "Invalid length (0 bytes)";
        QTest::newRow("not Base64 at all") << "<b>signed</b>"
                                           << "Invalid length (0 bytes)";
    }
    void signatureForms() {
        QFETCH(QString, signature);
        QFETCH(QString, form);
        QCOMPARE(signatureForm(signature.toStdString()), form);
    }

    void signatureRows_data() {
        QTest::addColumn<SparkleRelease>("release");
        QTest::addColumn<std::optional<TrackedApp>>("app");
        QTest::addColumn<SignatureInputs>("inputs");
        QTest::addColumn<QStringList>("rows");

        const std::string signature = base64OfSize(64);
        // withEnclosure false leaves the enclosure absent altogether, which differs from an
        // enclosure with no signatures.
        const auto release = [](std::optional<std::string> ed, std::optional<std::string> dsa = std::nullopt,
                                bool withEnclosure = true) {
            SparkleRelease made;
            if (withEnclosure) {
                SparkleEnclosure enclosure;
                enclosure.url = "https://example.com/a.zip";
                enclosure.edSignature = std::move(ed);
                enclosure.dsaSignature = std::move(dsa);
                made.enclosure = enclosure;
            }
            return made;
        };
        const auto app = [](std::optional<std::string> key) {
            TrackedApp made;
            made.publicEDKey = std::move(key);
            return std::optional<TrackedApp>(made);
        };
        const QString sig = QString::fromStdString(signature);
        // The status and the copyable signature box shared by every row with a valid signature.
        const QString status = "EdDSA Status=Valid 64-byte Base64";
        const QString box = "[sparkle:edSignature] " + sig;

        // With no key from the app, a key entry row takes its place, followed by an idle verify
        // row.
        QTest::newRow("signature, no key anywhere")
            << release(signature) << app(std::nullopt) << SignatureInputs{}
            << QStringList{status, box, "key entry", "verify: idle"};
        QTest::newRow("signature, no app selected")
            << release(signature) << std::optional<TrackedApp>() << SignatureInputs{}
            << QStringList{status, box, "key entry", "verify: idle"};
        // The app's key shows as a copyable box instead of the key entry.
        QTest::newRow("app key: no entry")
            << release(signature) << app("APPKEY") << SignatureInputs{}
            << QStringList{status, box, "[Local App SUPublicEDKey] APPKEY", "verify: idle"};
        // A key of blanks counts as a key: shown as it is, with no entry row.
        QTest::newRow("app key of blanks: shown, no entry")
            << release(signature) << app("   ") << SignatureInputs{}
            << QStringList{status, box, "[Local App SUPublicEDKey]    ", "verify: idle"};
        // An empty key counts as no key, so the entry row comes back.
        QTest::newRow("empty app key counts as none")
            << release(signature) << app("") << SignatureInputs{}
            << QStringList{status, box, "key entry", "verify: idle"};
        // An empty signature reads as missing, drops the status and box, yet keeps the key entry
        // and verify rows.
        QTest::newRow("empty signature: missing, yet entry and button")
            << release("") << app(std::nullopt) << SignatureInputs{}
            << QStringList{"EdDSA Signature=Missing", "key entry", "verify: idle"};
        // Without an enclosure there is no verify row and no key entry, though the app's key still
        // shows.
        QTest::newRow("no enclosure, app key")
            << release(std::nullopt, std::nullopt, false) << app("APPKEY") << SignatureInputs{}
            << QStringList{"EdDSA Signature=Missing", "[Local App SUPublicEDKey] APPKEY"};
        // A DSA signature alone shows as the legacy copyable box, with no EdDSA rows beyond the
        // missing line.
        QTest::newRow("only a DSA signature")
            << release(std::nullopt, "MC0CFQ==") << app(std::nullopt) << SignatureInputs{}
            << QStringList{"EdDSA Signature=Missing", "[sparkle:dsaSignature (Legacy)] MC0CFQ=="};
        // An empty DSA signature gets no box at all.
        QTest::newRow("empty DSA signature is left out")
            << release(std::nullopt, "") << app(std::nullopt) << SignatureInputs{}
            << QStringList{"EdDSA Signature=Missing"};
        // An undecodable signature still gets its status, reading 0 bytes, its box and a verify
        // row.
        QTest::newRow("invalid signature")
            << release("not base64!") << app("APPKEY") << SignatureInputs{}
            << QStringList{"EdDSA Status=Invalid length (0 bytes)", "[sparkle:edSignature] not base64!",
                           "[Local App SUPublicEDKey] APPKEY", "verify: idle"};
        // While verifying, an earlier result stays shown next to the running state.
        QTest::newRow("running: earlier result stays")
            << release(signature) << app("APPKEY")
            << SignatureInputs{true, EdDSAVerificationResult{true, 10, "Verified!"}}
            << QStringList{status, box, "[Local App SUPublicEDKey] APPKEY",
                           "verify: running, green: Verified!"};
        // A failed result shows red with its detail once verifying stops.
        QTest::newRow("failed result")
            << release(signature) << app("APPKEY")
            << SignatureInputs{false, EdDSAVerificationResult{false, 0, "Download failed: timeout"}}
            << QStringList{status, box, "[Local App SUPublicEDKey] APPKEY",
                           "verify: idle, red: Download failed: timeout"};
    }
    void signatureRows() {
        QFETCH(SparkleRelease, release);
        QFETCH(std::optional<TrackedApp>, app);
        QFETCH(SignatureInputs, inputs);
        QFETCH(QStringList, rows);
        QCOMPARE(describe(Inspector::signatureRows(release, app, inputs)), rows);
    }

    // A release with no optional fields, in a feed with no channel title and with no app, so every
    // fallback shows.
    void detailsOfABareRelease() {
        // Nothing optional present: every fallback at once.
        SparkleRelease release;
        SparkleFeed feed = feedWith(release);
        feed.channelTitle.clear();
        const Blocks blocks = detailsBlocks(feed, release, std::nullopt, {});
        // Release notes links and the installed app are left out entirely; the other five sections
        // always appear.
        QCOMPARE(titles(blocks),
                 (QStringList{"Version & Release", "System Requirements", "Signatures & Security",
                              "Download Enclosure", "Feed Channel"}));
        QCOMPARE(
            section(blocks, "Version & Release"),
            (QStringList{"Short Version=~\u2014", "Build (sparkle:version)=~\u2014", "Item Title=\u2014"}));
        // Only the minimum macOS row appears, reading "Not specified".
        QCOMPARE(section(blocks, "System Requirements"), (QStringList{"Min macOS=~Not specified"}));
        QCOMPARE(section(blocks, "Download Enclosure"), (QStringList{"note: No enclosure on this item."}));
        // The feed's 1500 bytes read as "2 KB", and the one release as a count of 1.
        QCOMPARE(section(blocks, "Feed Channel"),
                 (QStringList{"Channel Title=\u2014", "Total Releases=~1", "Feed Size=~2 KB"}));
    }

    void detailsOfAFullRelease() {
        SparkleRelease release;
        release.title = "<b>Version 2.0</b> & more";
        release.shortVersionString = "2.0";
        release.version = "200";
        release.pubDateRaw = "not a date";
        release.channel = "beta";
        // 7199 seconds shows as "~1h": whole hours by integer division, 7199 / 3600 = 1, as 1800
        // gives "~0h" below.
        release.phasedRolloutInterval = 7199;
        release.isCriticalUpdate = true;
        release.criticalUpdateBelowVersion = "1.5";
        release.isInformationalUpdate = true;
        release.minimumSystemVersion = "12.0";
        release.maximumSystemVersion = "15.0";
        release.minimumAutoupdateVersion = "150";
        // An empty os on the item falls back to the enclosure's "macos".
        release.os = "";
        SparkleEnclosure enclosure;
        enclosure.url = "https://example.com/App 2.0.zip";
        // 3 shifted left by 31 is 6442450944 bytes, shown as "6.44 GB", so sizes divide by 1000s:
        // 6442450944 / 10^9 = 6.44.
        enclosure.length = std::int64_t(3) << 31;
        enclosure.mimeType = "application/zip";
        enclosure.sparkleOS = "macos";
        release.enclosure = enclosure;
        // The first delta's 1500000 bytes read "1.5 MB"; the second, with no size, reads as an em
        // dash.
        release.deltas = {SparkleDelta{"190", "https://example.com/d1", 1500000, {}, {}},
                          SparkleDelta{"180", "https://example.com/d2", std::nullopt, {}, {}}};
        release.releaseNotesLink = "https://example.com/notes";
        release.fullReleaseNotesLink = "https://example.com/all";
        // Same as the release notes link, so the item link is not listed again.
        release.link = "https://example.com/notes";
        SparkleFeed feed = feedWith(release);
        feed.language = "en";
        feed.httpStatusCode = 200;
        feed.responseTimeMs = 87;
        // A byte count of 0 reads "Zero KB", unlike the "Not specified" used for absent sizes.
        feed.byteCount = 0;
        TrackedApp app;
        app.localAppPath = "/Applications/App.app";
        // The app has a build but no short version, so Local Version falls back to the em dash.
        app.localBuildVersion = "190";

        const Blocks blocks = detailsBlocks(feed, release, app, {});
        QCOMPARE(section(blocks, "Version & Release"),
                 (QStringList{"Short Version=~2.0", "Build (sparkle:version)=~200",
                              "Item Title=<b>Version 2.0</b> & more", "Published (Raw)=not a date",
                              "Channel=beta", "Phased Rollout=7199s (~1h)", "Critical Update=Yes (below 1.5)",
                              "Informational Only=Yes (no download)"}));
        // An empty os on the item falls back to the enclosure's value.
        QCOMPARE(section(blocks, "System Requirements"),
                 (QStringList{"Min macOS=~12.0", "Max macOS=~15.0", "Min Autoupdate Ver=~150",
                              "Target OS=macos"}));
        QCOMPARE(section(blocks, "Download Enclosure"),
                 (QStringList{"[Enclosure URL] https://example.com/App 2.0.zip",
                              "File Size=~6.44 GB (6442450944 bytes)", "MIME Type=~application/zip",
                              "Delta Updates (2); From 190 | 1.5 MB; From 180 | \u2014"}));
        // The item link equals the notes link, so it is not repeated.
        QCOMPARE(section(blocks, "Release Notes Links"),
                 (QStringList{"[sparkle:releaseNotesLink] https://example.com/notes",
                              "[sparkle:fullReleaseNotesLink] https://example.com/all"}));
        QCOMPARE(
            section(blocks, "Installed Local App"),
            (QStringList{"Local Version=~\u2014", "Local Build=~190", "[App Path] /Applications/App.app"}));
        QCOMPARE(section(blocks, "Feed Channel"),
                 (QStringList{"Channel Title=Channel", "Total Releases=~1", "Language=en", "HTTP Status=~200",
                              "Fetch Time=~87 ms", "Feed Size=~Zero KB"}));
    }

    // Versions, URLs, paths and bundle ids show their direction controls as marks, so "1.0" RLO "0.2"
    // cannot read as 1.02.0; a copy button copies the text as the feed has it. Titles keep their own
    // direction, without the controls that force one.
    void detailsShowDirectionControlsAsMarks() {
        SparkleRelease release;
        // The title's U+202E is expected as a visible mark, while its U+200F stays as it is.
        release.title = "\u05d2\u05e8\u05e1\u05d4 \u202e2.0\u200f";
        // The controls in versions, URLs, paths and bundle ids are expected as "<U+XXXX>" marks,
        // so "1.0" and "0.2" stay apart.
        release.shortVersionString = "1.0\u202e0.2\u202c";
        release.version = "\u2067100\u2069";
        release.minimumSystemVersion = "\u200e12.0";
        SparkleEnclosure enclosure;
        enclosure.url = "https://example.com/App\u202egpj.zip";
        // The signature's control character does not appear in any section compared above, but
        // shows up unchanged in the copied values.
        enclosure.edSignature = "AAAA\u202eBBBB";
        release.enclosure = enclosure;
        release.releaseNotesLink = "https://example.com/\u202dnotes";
        SparkleFeed feed = feedWith(release);
        TrackedApp app;
        app.localAppPath = "/Applications/\u202eppa.app";
        app.bundleIdentifier = "com.\u202eacme";

        const Blocks blocks = detailsBlocks(feed, release, app, {});
        QCOMPARE(section(blocks, "Version & Release"),
                 (QStringList{"Short Version=~1.0<U+202E>0.2<U+202C>",
                              "Build (sparkle:version)=~<U+2067>100<U+2069>",
                              "Item Title=\u05d2\u05e8\u05e1\u05d4 <U+202E>2.0\u200f"}));
        QCOMPARE(section(blocks, "System Requirements"), (QStringList{"Min macOS=~<U+200E>12.0"}));
        QCOMPARE(section(blocks, "Download Enclosure").front(),
                 QStringLiteral("[Enclosure URL] https://example.com/App<U+202E>gpj.zip"));
        QCOMPARE(section(blocks, "Release Notes Links"),
                 (QStringList{"[sparkle:releaseNotesLink] https://example.com/<U+202D>notes"}));
        QCOMPARE(section(blocks, "Installed Local App"),
                 (QStringList{"Local Version=~\u2014", "Local Build=~\u2014", "Bundle ID=~com.<U+202E>acme",
                              "[App Path] /Applications/<U+202E>ppa.app"}));

        // Gathers what every copy button would copy, across all sections in block order.
        QStringList copied;
        for (const Block& block : blocks)
            if (const auto* found = std::get_if<Section>(&block))
                for (const Row& row : found->rows)
                    if (const auto* value = std::get_if<CopyableValue>(&row))
                        copied << value->copied;
        // Copied texts keep the raw control characters; the signature comes first because its
        // section comes before the enclosure's.
        QCOMPARE(copied, (QStringList{"AAAA\u202eBBBB", "https://example.com/App\u202egpj.zip",
                                      "https://example.com/\u202dnotes", "/Applications/\u202eppa.app"}));
    }

    // The pane finds a section by its id: each id names one title, and a section left out is not found.
    void sectionsCarryStableIDs() {
        using ID = SectionID;
        // Every section id with its title, in the order the blocks are expected to follow.
        const std::vector<std::pair<ID, QString>> all{{ID::versionRelease, "Version & Release"},
                                                      {ID::systemRequirements, "System Requirements"},
                                                      {ID::signatures, "Signatures & Security"},
                                                      {ID::downloadEnclosure, "Download Enclosure"},
                                                      {ID::releaseNotesLinks, "Release Notes Links"},
                                                      {ID::installedLocalApp, "Installed Local App"},
                                                      {ID::feedChannel, "Feed Channel"}};
        SparkleRelease bare;
        SparkleRelease linked;
        linked.link = "https://example.com/notes";
        TrackedApp installed;
        installed.localAppPath = "/Applications/App.app";
        // One pass with a bare release and no app, one with an item link and an installed app, so
        // both optional sections appear only in the second.
        for (const bool full : {false, true}) {
            const SparkleRelease& release = full ? linked : bare;
            Blocks blocks =
                detailsBlocks(feedWith(release), release, full ? std::optional(installed) : std::nullopt, {});
            std::vector<ID> ids;
            for (const Block& block : blocks)
                ids.push_back(std::get<Section>(block).id);
            std::vector<ID> expected;
            for (const auto& [id, title] : all) {
                const bool optional = id == ID::releaseNotesLinks || id == ID::installedLocalApp;
                const Section* found = findSection(blocks, id);
                // Optional sections are found only in the full pass; all others in both.
                QCOMPARE(found != nullptr, full || !optional);
                if (!found)
                    continue;
                expected.push_back(id);
                QCOMPARE(found->title, title);
            }
            // The ids must match the table's order with the left-out sections skipped, so section
            // order is fixed.
            QCOMPARE(ids, expected);
            // The same lookup hands out the stored section for a change in place.
            findSection(blocks, ID::signatures)->rows.clear();
            // Index 2 is the signatures section in both passes, because both optional sections
            // come after it; clearing through findSection must show up here.
            QVERIFY(std::get<Section>(blocks[2]).rows.empty());
        }
    }

    void detailsConditionalRows_data() {
        QTest::addColumn<SparkleRelease>("release");
        QTest::addColumn<std::optional<TrackedApp>>("app");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows");
        SparkleRelease base;
        base.title = "T";

        SparkleRelease critical = base;
        critical.isCriticalUpdate = true;
        // A critical update without a below-version reads just "Yes".
        QTest::newRow("critical without a version")
            << critical << std::optional<TrackedApp>() << "Version & Release"
            << QStringList{"Short Version=~\u2014", "Build (sparkle:version)=~\u2014", "Item Title=T",
                           "Critical Update=Yes"};
        SparkleRelease rollout = base;
        rollout.phasedRolloutInterval = 1800;
        // 1800 seconds truncates to "~0h".
        QTest::newRow("rollout under an hour")
            << rollout << std::optional<TrackedApp>() << "Version & Release"
            << QStringList{"Short Version=~\u2014", "Build (sparkle:version)=~\u2014", "Item Title=T",
                           "Phased Rollout=1800s (~0h)"};
        SparkleRelease onlyLink = base;
        onlyLink.link = "https://example.com/item";
        QTest::newRow("only the item link")
            << onlyLink << std::optional<TrackedApp>() << "Release Notes Links"
            << QStringList{"[Item <link>] https://example.com/item"};
        SparkleRelease otherLink = onlyLink;
        otherLink.releaseNotesLink = "https://example.com/ITEM";
        // Links differing only in case are both listed, so the repeat check is case-sensitive.
        QTest::newRow("item link differing in case")
            << otherLink << std::optional<TrackedApp>() << "Release Notes Links"
            << QStringList{"[sparkle:releaseNotesLink] https://example.com/ITEM",
                           "[Item <link>] https://example.com/item"};
        // A zero length reads "Not specified", and the URL box still shows with an empty URL.
        SparkleRelease zero = base;
        zero.enclosure = SparkleEnclosure{};
        zero.enclosure->length = 0;
        QTest::newRow("length 0") << zero << std::optional<TrackedApp>() << "Download Enclosure"
                                  << QStringList{"[Enclosure URL] ", "File Size=Not specified"};
        SparkleRelease negative = zero;
        // A negative length reads "Not specified" just like zero.
        negative.enclosure->length = -5;
        QTest::newRow("negative length") << negative << std::optional<TrackedApp>() << "Download Enclosure"
                                         << QStringList{"[Enclosure URL] ", "File Size=Not specified"};
        SparkleRelease deltasOnly = base;
        deltasOnly.deltas = {SparkleDelta{"1", "u1", 10, {}, {}}, SparkleDelta{"2", "u2", 2000, {}, {}}};
        // Deltas still show after the no-enclosure note; 10 bytes stays in bytes while 2000 reads
        // "2 KB".
        QTest::newRow("no enclosure but deltas")
            << deltasOnly << std::optional<TrackedApp>() << "Download Enclosure"
            << QStringList{"note: No enclosure on this item.",
                           "Delta Updates (2); From 1 | 10 bytes; From 2 | 2 KB"};
        TrackedApp versionsOnly;
        versionsOnly.localShortVersion = "1.0";
        versionsOnly.localBuildVersion = "100";
        versionsOnly.bundleIdentifier = "com.example.app";
        // Without a local app path the section is left out, even with stored versions and a bundle
        // id.
        QTest::newRow("stored versions without a path")
            << base << std::optional<TrackedApp>(versionsOnly) << "Installed Local App"
            << QStringList{"(no section)"};
        TrackedApp installed = versionsOnly;
        installed.localAppPath = "/Applications/Example.app";
        QTest::newRow("installed app with a bundle id")
            << base << std::optional<TrackedApp>(installed) << "Installed Local App"
            << QStringList{"Local Version=~1.0", "Local Build=~100", "Bundle ID=~com.example.app",
                           "[App Path] /Applications/Example.app"};
    }
    void detailsConditionalRows() {
        QFETCH(SparkleRelease, release);
        QFETCH(std::optional<TrackedApp>, app);
        QFETCH(QString, title);
        QFETCH(QStringList, rows);
        QCOMPARE(section(detailsBlocks(feedWith(release), release, app, {}), title), rows);
    }

    void publishedDateHidesTheRawText() {
        SparkleRelease release;
        // 20000 days is about 54.8 years, so counted from a 1970 epoch the date falls in 2024, the
        // year the row must contain.
        release.pubDate = CastwardenKit::TimePoint{} + std::chrono::hours(24 * 20000);
        release.pubDateRaw = "raw";
        const QStringList rows =
            section(detailsBlocks(feedWith(release), release, std::nullopt, {}), "Version & Release");
        QCOMPARE(rows.filter("Published").size(), 1);
        QVERIFY(rows.filter("Published").front().startsWith("Published="));
        QVERIFY2(rows.filter("Published").front().contains("2024"), qPrintable(rows.join('\n')));
        // With a parsed date present, the raw text is hidden entirely.
        QVERIFY(!rows.join('\n').contains("raw"));
    }

    void sectionHeadingsUseFullUpperCase() {
        QCOMPARE(sectionHeading("Version & Release"), QStringLiteral("VERSION & RELEASE"));
        // Full upper casing turns ß into SS, which lengthens the text rather than mapping each
        // character alone.
        QCOMPARE(sectionHeading("Straße für Ärzte"), QStringLiteral("STRASSE FÜR ÄRZTE"));
    }

    void findingsMostSevereFirstKeepingValidatorOrder() {
        FeedHealthSummary health;
        // Expected order: errors C and E, then warnings B and D, then pass A, each group keeping
        // the order the validator gave.
        health.issues = {issue("A", ValidationSeverity::pass), issue("B", ValidationSeverity::warning),
                         issue("C", ValidationSeverity::error), issue("D", ValidationSeverity::warning),
                         issue("E", ValidationSeverity::error)};
        QStringList order;
        for (const Finding& finding : sortedFindings(health))
            order << finding.id;
        QCOMPARE(order, (QStringList{"C", "E", "B", "D", "A"}));
    }

    void auditBlocksFrame() {
        // With no summary and no report, the audit tab has no blocks at all.
        QVERIFY(auditBlocks(std::nullopt, false, std::nullopt).empty());

        // No findings: the pills at zero, the actions and the divider, and nothing else.
        const Blocks empty = auditBlocks(FeedHealthSummary{}, true, std::nullopt);
        // Three blocks: the summary pills, the action block and the divider.
        QCOMPARE(empty.size(), std::size_t(3));
        const auto& pills = std::get<SummaryPills>(empty[0]).pills;
        QCOMPARE(pills[0], (SummaryPill{0, "Passed", UI::ColorRole::green}));
        QCOMPARE(pills[1], (SummaryPill{0, "Warnings", UI::ColorRole::orange}));
        QCOMPARE(pills[2], (SummaryPill{0, "Errors", UI::ColorRole::red}));
        // The action block carries the flag passed in as its first field, and no card without a
        // report.
        QCOMPARE(std::get<ActionBlock>(empty[1]), (ActionBlock{true, std::nullopt}));
        QVERIFY(std::holds_alternative<Divider>(empty[2]));

        FeedHealthSummary health;
        health.issues = {issue("A", ValidationSeverity::pass), issue("B", ValidationSeverity::error)};
        const Blocks blocks = auditBlocks(health, false, EnclosureVerificationReport{});
        // Five blocks: pills, actions, divider, then one per finding, with error B at index 3
        // ahead of pass A.
        QCOMPARE(blocks.size(), std::size_t(5));
        // The pass fills the first pill and the error the third, one each.
        QCOMPARE(std::get<SummaryPills>(blocks[0]).pills[0].count, std::int64_t(1));
        QCOMPARE(std::get<SummaryPills>(blocks[0]).pills[2].count, std::int64_t(1));
        // A report with neither check still shows its (empty) card.
        QCOMPARE(std::get<ActionBlock>(blocks[1]).card, std::optional<VerificationCard>(VerificationCard{}));
        QCOMPARE(std::get<Finding>(blocks[3]).id, QStringLiteral("B"));
    }

    void cardLines_data() {
        QTest::addColumn<EnclosureVerificationReport>("report");
        QTest::addColumn<QStringList>("lines");
        const auto report = [](std::optional<LinkCheckResult> enclosure, std::optional<std::int64_t> declared,
                               std::optional<bool> matches,
                               std::optional<LinkCheckResult> notes = std::nullopt) {
            EnclosureVerificationReport made;
            made.enclosureCheck = std::move(enclosure);
            made.declaredLength = declared;
            made.lengthMatches = matches;
            made.releaseNotesLinkCheck = std::move(notes);
            return made;
        };
        // 2 to the 31 plus 7 is 2147483655, just past the 32-bit signed range, so lengths must
        // stay 64-bit through to the text.
        const std::int64_t big = (std::int64_t(1) << 31) + 7;
        // A reachable check with no status code is shown as HTTP 200.
        QTest::newRow("reachable without a status reads 200")
            << report(check(true), std::nullopt, std::nullopt)
            << QStringList{"ok: Enclosure reachable (HTTP 200, 42 ms)"};
        // An unreachable check with no message falls back to "error".
        QTest::newRow("unreachable without a message")
            << report(check(false), std::nullopt, std::nullopt)
            << QStringList{"broken: Enclosure unreachable (error)"};
        QTest::newRow("unreachable with the verifier's message")
            << report(check(false, 404, std::nullopt, "HTTP 404"), std::nullopt, std::nullopt)
            << QStringList{"broken: Enclosure unreachable (HTTP 404)"};
        // A status other than 200, here 206, is shown as it is.
        QTest::newRow("lengths match")
            << report(check(true, 206, big), big, true)
            << QStringList{"ok: Enclosure reachable (HTTP 206, 42 ms)",
                           "  Content-Length matches XML exactly (2147483655 bytes)."};
        QTest::newRow("lengths differ")
            << report(check(true, 200, 10), big, false)
            << QStringList{"ok: Enclosure reachable (HTTP 200, 42 ms)",
                           "  BOLD RED: BYTE MISMATCH! XML length=2147483655, server Content-Length=10."};
        QTest::newRow("no declared length, served length")
            << report(check(true, 200, 99), std::nullopt, std::nullopt)
            << QStringList{"ok: Enclosure reachable (HTTP 200, 42 ms)", "  Server Content-Length: 99 bytes"};
        // With no served length there is no length line, even when a declared length and a match
        // are given.
        QTest::newRow("comparison without a served length")
            << report(check(true, 200), 99, true) << QStringList{"ok: Enclosure reachable (HTTP 200, 42 ms)"};
        QTest::newRow("notes only, reachable")
            << report(std::nullopt, std::nullopt, std::nullopt, check(true))
            << QStringList{"notes ok: External releaseNotesLink OK (HTTP 200, 42 ms)"};
        QTest::newRow("both, notes broken")
            << report(check(true, 200), std::nullopt, std::nullopt,
                      check(false, std::nullopt, std::nullopt, "DNS"))
            << QStringList{"ok: Enclosure reachable (HTTP 200, 42 ms)",
                           "notes broken: External releaseNotesLink broken (DNS)"};
        QTest::newRow("notes broken without a message")
            << report(std::nullopt, std::nullopt, std::nullopt, check(false))
            << QStringList{"notes broken: External releaseNotesLink broken (error)"};
    }
    void cardLines() {
        QFETCH(EnclosureVerificationReport, report);
        QFETCH(QStringList, lines);
        // Rebuilds the card as text: ok or broken prefixes, a two-space indent for the length
        // line, and BOLD RED when lengths mismatch.
        const VerificationCard card = verificationCard(report);
        QStringList shown;
        if (card.enclosure) {
            shown << (card.enclosure->reachable ? "ok: " : "broken: ") + card.enclosure->status;
            if (card.enclosure->length)
                shown << (card.enclosure->length->mismatch ? "  BOLD RED: " : "  ") +
                             card.enclosure->length->text;
        }
        if (card.releaseNotes)
            shown << (card.releaseNotes->reachable ? "notes ok: " : "notes broken: ") +
                         card.releaseNotes->line;
        QCOMPARE(shown, lines);
    }

    void xmlTextFallsBackOnlyWhenTheItemTextIsAbsent() {
        SparkleRelease release;
        SparkleFeed feed = feedWith(release);
        feed.rawXML = "<rss>whole</rss>";
        // With no item text, both calls give the whole feed, whatever the flag.
        QCOMPARE(xmlText(feed, release, false), feed.rawXML);
        QCOMPARE(xmlText(feed, release, true), feed.rawXML);
        // An empty item text still counts as present, so an empty string comes back, not the feed.
        release.rawItemXML = "";
        QCOMPARE(xmlText(feed, release, false), std::string());
        release.rawItemXML = "<item/>";
        QCOMPARE(xmlText(feed, release, false), std::string("<item/>"));
        // The flag set to true returns the whole feed even when item text exists.
        QCOMPARE(xmlText(feed, release, true), feed.rawXML);
    }
};

QTEST_GUILESS_MAIN(InspectorModelTest)
#include "InspectorModelTest.moc"
