// Derived values, equality and hashing of the feed records.
#include "CastwardenKit/FeedModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CastwardenKit;

namespace {

// Builds an enclosure with a fixed URL and sets only the build version, short version and OS that
// the derived-value rows vary; every other field keeps its default.
SparkleEnclosure enclosure(std::optional<std::string> version = std::nullopt,
                           std::optional<std::string> shortVersion = std::nullopt,
                           std::optional<std::string> os = std::nullopt) {
    SparkleEnclosure value;
    value.url = "https://example.com/App.zip";
    value.sparkleVersion = std::move(version);
    value.sparkleShortVersionString = std::move(shortVersion);
    value.sparkleOS = std::move(os);
    return value;
}

// One row: how to fill the release, and the four derived values expected from it.
struct DerivedCase {
    const char* name;
    std::function<void(SparkleRelease&)> build;
    std::optional<std::string> effectiveBuildVersion;
    std::optional<std::string> effectiveShortVersion;
    std::string displayVersion;
    std::optional<std::string> effectiveOS;
};
// gtest prints a parameter through PrintTo when a case fails, so a failure names the row instead
// of dumping its bytes.
void PrintTo(const DerivedCase& c, std::ostream* os) {
    *os << c.name;
}
class DerivedValuesTest : public testing::TestWithParam<DerivedCase> {};

// Each row starts from a default release, so any field the row leaves alone is absent.
TEST_P(DerivedValuesTest, FollowsTheFallbacks) {
    SparkleRelease release;
    GetParam().build(release);
    EXPECT_EQ(release.effectiveBuildVersion(), GetParam().effectiveBuildVersion);
    EXPECT_EQ(release.effectiveShortVersion(), GetParam().effectiveShortVersion);
    EXPECT_EQ(release.displayVersion(), GetParam().displayVersion);
    EXPECT_EQ(release.effectiveOS(), GetParam().effectiveOS);
}

// The rows set the fallback rules. An empty item value counts as missing and falls back to the
// enclosure, but a single blank does not. displayVersion prefers a short version, then the build
// version, then the title, then Unknown. An enclosure's empty OS is returned as it is, and the
// item's OS beats the enclosure's.
INSTANTIATE_TEST_SUITE_P(
    Cases, DerivedValuesTest,
    testing::Values(DerivedCase{"emptyVersionFallsBackToEnclosure",
                                [](SparkleRelease& r) {
                                    // Empty version: effectiveBuildVersion falls back to the
                                    // enclosure's 123, and with no short version anywhere the
                                    // display shows 123 as well.
                                    r.version = "";
                                    r.enclosure = enclosure("123");
                                },
                                "123", std::nullopt, "123", std::nullopt},
                    DerivedCase{"spaceVersionCountsAsPresent",
                                [](SparkleRelease& r) {
                                    r.version = " ";
                                    r.enclosure = enclosure("123");
                                },
                                " ", std::nullopt, " ", std::nullopt},
                    DerivedCase{"nothingAtAllIsUnknown", [](SparkleRelease&) {}, std::nullopt, std::nullopt,
                                "Unknown", std::nullopt},
                    DerivedCase{"titleWhenNoVersion", [](SparkleRelease& r) { r.title = "Beta"; },
                                std::nullopt, std::nullopt, "Beta", std::nullopt},
                    DerivedCase{"enclosureShortVersionBeatsBuild",
                                [](SparkleRelease& r) {
                                    // Item build 210 and enclosure short version 2.1: the build
                                    // version stays 210 and the display takes 2.1.
                                    r.version = "210";
                                    r.enclosure = enclosure(std::nullopt, "2.1");
                                },
                                "210", "2.1", "2.1", std::nullopt},
                    DerivedCase{"emptyEnclosureVersionsAreMissing",
                                [](SparkleRelease& r) {
                                    r.title = "T";
                                    r.shortVersionString = "";
                                    // The item's empty short version and both empty enclosure
                                    // versions all count as missing, so the display falls through
                                    // to the title T.
                                    r.enclosure = enclosure("", "");
                                },
                                std::nullopt, std::nullopt, "T", std::nullopt},
                    DerivedCase{
                        "emptyEnclosureOSKeptAsIs",
                        [](SparkleRelease& r) { r.enclosure = enclosure(std::nullopt, std::nullopt, ""); },
                        std::nullopt, std::nullopt, "Unknown", ""},
                    DerivedCase{"emptyOSFallsBackToEnclosure",
                                [](SparkleRelease& r) {
                                    // The empty item OS counts as missing, so the enclosure's
                                    // macos is used; without an enclosure the result is absent
                                    // rather than empty.
                                    r.os = "";
                                    r.enclosure = enclosure(std::nullopt, std::nullopt, "macos");
                                },
                                std::nullopt, std::nullopt, "Unknown", "macos"},
                    DerivedCase{"emptyOSWithoutEnclosureIsAbsent", [](SparkleRelease& r) { r.os = ""; },
                                std::nullopt, std::nullopt, "Unknown", std::nullopt},
                    DerivedCase{"itemOSWins",
                                [](SparkleRelease& r) {
                                    r.os = "windows";
                                    r.enclosure = enclosure(std::nullopt, std::nullopt, "macos");
                                },
                                std::nullopt, std::nullopt, "Unknown", "windows"}),
    [](const testing::TestParamInfo<DerivedCase>& info) { return std::string(info.param.name); });

// Blank text, including the U+2028 line separator, counts as no notes, and fullReleaseNotesLink
// alone never sets hasExternalNotesLink.
TEST(FeedModelTest, NotesFlagsTrimAndIgnoreTheFullNotesLink) {
    struct Case {
        std::optional<std::string> description;
        std::optional<std::string> notesLink;
        std::optional<std::string> fullNotesLink;
        bool inline_;
        bool external;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt, false, false},
        {" \n\t\u2028", " \n ", std::nullopt, false, false},
        {std::nullopt, std::nullopt, "https://example.com/full", false, false},
        {"<p>x</p>", "https://example.com/n", std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SparkleRelease release;
        release.descriptionHTML = c.description;
        release.releaseNotesLink = c.notesLink;
        release.fullReleaseNotesLink = c.fullNotesLink;
        // The text streamed after each check names the failing row in the gtest message.
        EXPECT_EQ(release.hasInlineNotes(), c.inline_) << c.description.value_or("(none)");
        EXPECT_EQ(release.hasExternalNotesLink(), c.external) << c.notesLink.value_or("(none)");
    }
}

// With no enclosure both signatures are absent; once they are set on the enclosure they are
// returned unchanged.
TEST(FeedModelTest, SignaturesComeFromTheEnclosure) {
    SparkleRelease release;
    EXPECT_EQ(release.edSignature(), std::nullopt);
    EXPECT_EQ(release.dsaSignature(), std::nullopt);
    release.enclosure = enclosure();
    release.enclosure->edSignature = "ZWQ=";
    release.enclosure->dsaSignature = "ZHNh";
    EXPECT_EQ(release.edSignature(), "ZWQ=");
    EXPECT_EQ(release.dsaSignature(), "ZHNh");
}

// Only a positive length gets text: absent, zero and negative give none. One byte is singular, and
// 1,500,000 gives 1.5 MB, so sizes are counted in units of 1000. Enclosures and deltas format
// alike.
TEST(FeedModelTest, FormattedFileSizeOnlyForPositiveLengths) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt},
        {0, std::nullopt},
        {-5, std::nullopt},
        {1, "1 byte"},
        {1500000, "1.5 MB"}};
    for (const auto& [length, expected] : cases) {
        SparkleEnclosure value = enclosure();
        value.length = length;
        SparkleDelta delta{"1", "u", length, std::nullopt, std::nullopt};
        EXPECT_EQ(value.formattedFileSize(), expected) << length.value_or(-999);
        EXPECT_EQ(delta.formattedFileSize(), expected) << length.value_or(-999);
    }
}

// id joins the first two fields with a hyphen and leaves out the signatures, so two deltas that
// differ only in edSignature share an id yet compare unequal.
TEST(FeedModelTest, DeltaIdIgnoresSignaturesButEqualityDoesNot) {
    const SparkleDelta a{"100", "https://example.com/a.delta", 5, "c2ln", std::nullopt};
    SparkleDelta b = a;
    b.edSignature = "b3RoZXI=";
    EXPECT_EQ(a.id(), "100-https://example.com/a.delta");
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, SparkleDelta(a));
    // Equal deltas hash equally, as std::hash requires for use in unordered containers.
    EXPECT_EQ(std::hash<SparkleDelta>{}(a), std::hash<SparkleDelta>{}(SparkleDelta(a)));
}

// Each change alters one field of a copy of base, and both equality and the hash must notice it; a
// different hash is expected for each of these particular changes.
TEST(FeedModelTest, ReleaseEqualityAndHashCoverEveryField) {
    SparkleRelease base;
    base.id = "1-100";
    base.title = "One";
    base.enclosure = enclosure("100");
    base.deltas.push_back({"90", "d", std::nullopt, std::nullopt, std::nullopt});
    base.rawItemXML = "<item/>";

    // An empty string and an absent value are told apart for version and channel. Changes inside
    // the enclosure, to a signature or to its length, count too, and so does adding a delta.
    const std::vector<std::pair<const char*, std::function<void(SparkleRelease&)>>> changes{
        {"rawItemXML", [](SparkleRelease& r) { r.rawItemXML = "<item></item>"; }},
        {"rawItemXMLAbsent", [](SparkleRelease& r) { r.rawItemXML.reset(); }},
        {"emptyVersionVersusAbsent", [](SparkleRelease& r) { r.version = ""; }},
        {"descriptionFormat", [](SparkleRelease& r) { r.descriptionFormat = ReleaseNotesFormat::markdown; }},
        {"pubDate", [](SparkleRelease& r) { r.pubDate = TimePoint(std::chrono::seconds(1)); }},
        {"criticalFlag", [](SparkleRelease& r) { r.isCriticalUpdate = true; }},
        {"channel", [](SparkleRelease& r) { r.channel = "beta"; }},
        {"emptyChannelVersusAbsent", [](SparkleRelease& r) { r.channel = ""; }},
        {"phasedRollout", [](SparkleRelease& r) { r.phasedRolloutInterval = 3600; }},
        {"link", [](SparkleRelease& r) { r.link = "https://example.com"; }},
        {"enclosureDSASignature", [](SparkleRelease& r) { r.enclosure->dsaSignature = "ZHNh"; }},
        {"nestedEnclosure", [](SparkleRelease& r) { r.enclosure->length = 1; }},
        {"deltaOrder",
         [](SparkleRelease& r) {
             r.deltas.push_back({"80", "e", {}, {}, {}});
         }},
    };
    const std::size_t baseHash = std::hash<SparkleRelease>{}(base);
    // A plain copy compares equal and hashes the same, so the differences below come only from
    // each change.
    EXPECT_EQ(base, SparkleRelease(base));
    EXPECT_EQ(baseHash, std::hash<SparkleRelease>{}(SparkleRelease(base)));
    for (const auto& [name, change] : changes) {
        SparkleRelease changed = base;
        change(changed);
        EXPECT_NE(changed, base) << name;
        EXPECT_NE(std::hash<SparkleRelease>{}(changed), baseHash) << name;
    }
}

// channel, phasedRolloutInterval and link behave as optionals: absent by default, comparable with
// nullopt, value_or gives the fallback, and value() throws std::bad_optional_access.
TEST(FeedModelTest, RareFieldsReadCopyAndCompareAsOptionals) {
    SparkleRelease release;
    EXPECT_FALSE(release.channel);
    EXPECT_EQ(release.channel, std::nullopt);
    EXPECT_EQ(release.channel.value_or("default"), "default");
    EXPECT_THROW(release.channel.value(), std::bad_optional_access);

    release.channel = "beta";
    release.phasedRolloutInterval = 86400;
    // The copy is altered by writing through its dereferenced channel and by resetting its
    // interval; the checks below read release before they read copy.
    SparkleRelease copy = release;
    *copy.channel = "nightly";
    copy.phasedRolloutInterval.reset();
    // Copies own their values.
    EXPECT_EQ(release.channel, std::optional<std::string>("beta"));
    EXPECT_EQ(*release.phasedRolloutInterval, 86400);
    EXPECT_EQ(copy.channel, "nightly");
    EXPECT_EQ(copy.phasedRolloutInterval, std::nullopt);

    // They pass wherever a std::optional of their value, or of what it converts to, is taken.
    const std::optional<std::string> asOptional = release.channel;
    // Converting to std::optional<std::string> keeps the value, and an absent link converts to an
    // empty optional.
    EXPECT_EQ(asOptional, "beta");
    release.link = "https://example.com/";
    const std::optional<std::string> linkText = release.link;
    EXPECT_EQ(linkText, "https://example.com/");
    release.link = std::nullopt;
    EXPECT_FALSE(std::optional<std::string>(release.link));
}

// rawValue and releaseNotesFormatFromRawValue round-trip for each of the three formats, and
// hashing a format gives the same result as hashing its raw string.
TEST(FeedModelTest, ReleaseNotesFormatRawValues) {
    for (auto format :
         {ReleaseNotesFormat::html, ReleaseNotesFormat::markdown, ReleaseNotesFormat::plainText}) {
        EXPECT_EQ(releaseNotesFormatFromRawValue(rawValue(format)), format);
        EXPECT_EQ(std::hash<ReleaseNotesFormat>{}(format), std::hash<std::string_view>{}(rawValue(format)));
    }
    EXPECT_EQ(rawValue(ReleaseNotesFormat::plainText), "plainText");
    // Parsing is exact: other capitalisation, a leading blank, other spellings and the empty
    // string all give no format.
    for (const char* text : {"Markdown", "HTML", " html", "plaintext", "plain-text", ""})
        EXPECT_EQ(releaseNotesFormatFromRawValue(text), std::nullopt) << text;
}

} // namespace

// One rule for every place that judges a signature's form: strict Base64, exactly 64 bytes.
TEST(FeedModelTest, SignatureFormIsStrictBase64OfSixtyFourBytes) {
    // 86 characters plus two padding signs make 88, which decode to 88 / 4 * 3 = 66 bytes, less 2
    // for the padding: exactly 64.
    const std::string valid = std::string(86, 'A') + "==";
    struct Case {
        const char* name;
        std::string signature;
        std::optional<std::size_t> length;
        bool wellFormed;
    };
    // The lengths work out as follows. 64 A's decode to 48 bytes. 84 A's plus AAA= decode to 66
    // less 1 for padding, which is 65. The empty string decodes to 0. Rows with a blank, a line
    // break, a URL-safe sign or missing padding are not strict Base64, so they get no length at
    // all.
    const Case cases[] = {
        {"64 bytes", valid, 64, true},
        {"48 bytes", std::string(64, 'A'), 48, false},
        {"65 bytes", std::string(84, 'A') + "AAA=", 65, false},
        {"empty", "", 0, false},
        {"line break inside", valid.substr(0, 44) + "\n" + valid.substr(44), std::nullopt, false},
        {"trailing blank", valid + " ", std::nullopt, false},
        {"leading blank", " " + valid, std::nullopt, false},
        {"URL-safe alphabet", std::string(85, 'A') + "-==", std::nullopt, false},
        {"missing padding", std::string(86, 'A'), std::nullopt, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A decodable value is not enough: only one of exactly 64 bytes is well-formed, so the
        // empty string has a length of 0 yet is refused.
        EXPECT_EQ(decodedSignatureLength(each.signature), each.length);
        EXPECT_EQ(isWellFormedEdSignature(each.signature), each.wellFormed);
    }
}
