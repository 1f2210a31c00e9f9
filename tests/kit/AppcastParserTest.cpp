// Appcast parsing: channel and item rules, namespaces, item source texts and hostile input.
#include "CastwardenKit/AppcastParser.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/support/Text.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

using namespace CastwardenKit;

namespace {

// Namespace URI that appcast() binds to the sparkle prefix; the East Asian encoding test writes
// its own declaration with it so its elements resolve the same way.
constexpr const char* sparkleNS = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// Passes a fixed source URL, HTTP status 200 and response time 12 for tests that do not look at
// caller values; ReadsChannelFieldsAndCallerValues calls the parser directly to check that those
// values land in the feed.
SparkleFeed parseText(std::string_view text) {
    return AppcastParser::parse(text, "https://example.com/appcast.xml", 200, 12);
}

// A channel with a title around the given items.
std::string appcast(std::string_view items) {
    // The channel title "Feed" gives the channel content of its own, so a call with no items still
    // yields a feed rather than the emptyFeed error, and tests can check that channelTitle stays
    // "Feed" after stray elements.
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<rss version=\"2.0\" xmlns:sparkle=\"") +
           sparkleNS + "\">\n<channel><title>Feed</title>\n" + std::string(items) + "\n</channel></rss>";
}

// Uses EXPECT_EQ rather than ASSERT_EQ because gtest's fatal assertions only work in functions
// returning void. On a miscount it returns the first item, or a default SparkleRelease when there
// is none, so the caller's own checks still run without reading past an empty vector.
SparkleRelease onlyItem(std::string_view itemBody) {
    const SparkleFeed feed = parseText(appcast("<item>" + std::string(itemBody) + "</item>"));
    EXPECT_EQ(feed.items.size(), 1u);
    return feed.items.empty() ? SparkleRelease{} : feed.items.front();
}

AppcastParserError parseError(std::string_view text) {
    try {
        // The returned feed is discarded; only the exception matters here.
        parseText(text);
    } catch (const AppcastParserError& error) {
        return error;
    }
    // Reached only when parsing succeeded. Returning the default emptyFeed error gives callers a
    // value to inspect, while ADD_FAILURE keeps the test failed even where the caller expects that
    // kind.
    ADD_FAILURE() << "parsed without an error";
    return AppcastParserError::emptyFeed();
}

std::int64_t unixSeconds(const TimePoint& time) {
    // duration_cast truncates to whole seconds. For the 10 Jun 2025 12:00:00 +0000 date used below
    // this gives 1749556800: 2025-01-01 (1735689600) plus 160 days and 12 hours.
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// ---- Corpus: every real-world appcast parses. ----

std::vector<std::string> corpusFiles() {
    // CASTWARDEN_CORPUS is a directory path supplied at build time; only its top level is read,
    // and anything that is not a regular file is skipped.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(CASTWARDEN_CORPUS))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no set order, so sorting keeps the test order and the
    // generated names the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

// Each instance gets one corpus file name as its parameter.
class CorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(CorpusTest, ParsesWithoutError) {
    // Binary mode keeps every byte as stored, so byteCount can be compared with the file size
    // below.
    std::ifstream in(std::filesystem::path(CASTWARDEN_CORPUS) / GetParam(), std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    // The file name is passed as the source URL, and both fetch values are nullopt.
    const SparkleFeed feed = AppcastParser::parse(data, GetParam(), std::nullopt, std::nullopt);
    EXPECT_EQ(feed.byteCount, static_cast<std::int64_t>(data.size()));
    // Either a channel title or at least one item must come through, since a file with neither
    // would have raised emptyFeed.
    EXPECT_FALSE(feed.channelTitle.empty() && feed.items.empty());
    for (const SparkleRelease& item : feed.items) {
        // Every item in a corpus file must carry its own source text that begins with an item
        // start tag, ends with a closing tag and appears verbatim in the feed's rawXML.
        ASSERT_TRUE(item.rawItemXML) << item.id;
        EXPECT_TRUE(item.rawItemXML->view().starts_with("<item")) << item.id;
        EXPECT_TRUE(item.rawItemXML->view().ends_with("</item>")) << item.id;
        EXPECT_NE(feed.rawXML.view().find(*item.rawItemXML), std::string::npos) << item.id;
    }
}

// Parameter names may only hold letters, digits and underscores, so every other character becomes
// '_', turning "my-app.xml" into "my_app_xml". The unsigned char cast avoids undefined behaviour
// in isalnum for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Every item field and enclosure attribute is set once, so each expectation below can be traced to
// one source element.
TEST(AppcastParserTest, ReadsEveryItemField) {
    const SparkleFeed feed = parseText(appcast(R"(
<item>
  <title> Version 2.0 </title>
  <link>https://example.com/app</link>
  <sparkle:version>200</sparkle:version>
  <sparkle:shortVersionString>2.0</sparkle:shortVersionString>
  <pubDate>Tue, 10 Jun 2025 12:00:00 +0000</pubDate>
  <description sparkle:format="plain-text"><![CDATA[ Fixed <b>things</b> & more ]]></description>
  <sparkle:releaseNotesLink>https://example.com/notes.html</sparkle:releaseNotesLink>
  <sparkle:fullReleaseNotesLink>https://example.com/all.html</sparkle:fullReleaseNotesLink>
  <sparkle:channel>beta</sparkle:channel>
  <sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>
  <sparkle:maximumSystemVersion>15.9</sparkle:maximumSystemVersion>
  <sparkle:minimumAutoupdateVersion>150</sparkle:minimumAutoupdateVersion>
  <sparkle:os>macos</sparkle:os>
  <sparkle:phasedRolloutInterval> 86400 </sparkle:phasedRolloutInterval>
  <sparkle:criticalUpdate sparkle:version="150"/>
  <sparkle:informationalUpdate/>
  <enclosure url="https://example.com/App-2.0.zip" length="1234" type="application/octet-stream"
             sparkle:edSignature="c2ln" sparkle:dsaSignature="ZHNh" sparkle:version="201"
             sparkle:shortVersionString="2.0.1" sparkle:os="macos"/>
  <sparkle:deltas>
    <enclosure url="https://example.com/d1.delta" sparkle:deltaFrom="190" length="10" sparkle:edSignature="ZDE="/>
  </sparkle:deltas>
</item>)"));
    ASSERT_EQ(feed.items.size(), 1u);
    const SparkleRelease& item = feed.items[0];
    // The id is the ordinal followed by the item's own sparkle:version; the element's 200 wins
    // over the enclosure's 201.
    EXPECT_EQ(item.id, "1-200");
    // Surrounding spaces are trimmed from the title.
    EXPECT_EQ(item.title, "Version 2.0");
    EXPECT_EQ(item.link, "https://example.com/app");
    EXPECT_EQ(item.version, "200");
    EXPECT_EQ(item.shortVersionString, "2.0");
    EXPECT_EQ(item.pubDateRaw, "Tue, 10 Jun 2025 12:00:00 +0000");
    ASSERT_TRUE(item.pubDate);
    // The RFC 822 date with a four-digit year and a +0000 offset is read as UTC, which gives
    // 1749556800.
    EXPECT_EQ(unixSeconds(*item.pubDate), 1749556800);
    // CDATA text comes through verbatim, markup and the bare ampersand included, with only the
    // outer spaces trimmed.
    EXPECT_EQ(item.descriptionHTML, "Fixed <b>things</b> & more");
    EXPECT_EQ(item.descriptionFormat, ReleaseNotesFormat::plainText);
    EXPECT_EQ(item.releaseNotesLink, "https://example.com/notes.html");
    EXPECT_EQ(item.fullReleaseNotesLink, "https://example.com/all.html");
    EXPECT_EQ(item.channel, "beta");
    EXPECT_EQ(item.minimumSystemVersion, "12.0");
    EXPECT_EQ(item.maximumSystemVersion, "15.9");
    EXPECT_EQ(item.minimumAutoupdateVersion, "150");
    EXPECT_EQ(item.os, "macos");
    // The value " 86400 " is trimmed before it is read as an integer.
    EXPECT_EQ(item.phasedRolloutInterval, 86400);
    EXPECT_TRUE(item.isCriticalUpdate);
    // The version attribute of criticalUpdate becomes the below-version bound, separate from the
    // item's own version.
    EXPECT_EQ(item.criticalUpdateBelowVersion, "150");
    EXPECT_TRUE(item.isInformationalUpdate);
    // Aggregate order: url, length, type, edSignature, dsaSignature, then the enclosure's version,
    // shortVersionString and os attributes. The signatures stay exactly as written.
    const SparkleEnclosure expectedEnclosure{"https://example.com/App-2.0.zip",
                                             1234,
                                             "application/octet-stream",
                                             "c2ln",
                                             "ZHNh",
                                             "201",
                                             "2.0.1",
                                             "macos"};
    EXPECT_EQ(item.enclosure, expectedEnclosure);
    // The delta keeps deltaFrom, url, length and edSignature from its attributes, and the
    // enclosure inside sparkle:deltas does not become the item's enclosure.
    const std::vector<SparkleDelta> expectedDeltas{
        {"190", "https://example.com/d1.delta", 10, "ZDE=", std::nullopt}};
    EXPECT_EQ(item.deltas, expectedDeltas);
}

TEST(AppcastParserTest, ReadsChannelFieldsAndCallerValues) {
    // The feed's time is to the millisecond.
    const auto before = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // The document has no declaration and no namespace. Its two descriptions and two languages
    // show which repeat is kept, and the image element carries its own title and link, which must
    // not reach the channel fields.
    const std::string text = R"(<rss><channel>
        <title>  My App  </title><link> https://example.com </link><description></description>
        <description>Updates</description><language>en</language><language>de</language>
        <image><title>Logo</title><link>https://example.com/logo</link></image>
        <item><title>A</title></item></channel></rss>)";
    const SparkleFeed feed = AppcastParser::parse(text, "file:///tmp/appcast.xml", std::nullopt, 7);
    EXPECT_EQ(feed.channelTitle, "My App");
    EXPECT_EQ(feed.channelLink, "https://example.com");
    EXPECT_EQ(feed.channelDescription, "Updates"); // the empty one does not count
    // At channel level the first language wins, unlike item elements, where the last repeat wins.
    EXPECT_EQ(feed.language, "en");
    // rawXML holds the input as given, and byteCount holds its length in bytes.
    EXPECT_EQ(feed.rawXML, text);
    EXPECT_EQ(feed.byteCount, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(feed.sourceURL, "file:///tmp/appcast.xml");
    EXPECT_EQ(feed.httpStatusCode, std::nullopt);
    EXPECT_EQ(feed.responseTimeMs, 7);
    EXPECT_GE(feed.fetchedAt, before);
    EXPECT_LE(feed.fetchedAt, std::chrono::system_clock::now());
}

TEST(AppcastParserTest, ChannelOrItemAloneIsEnoughButNeitherIsEmpty) {
    // A channel with a title but no items is a valid feed with an empty item list.
    EXPECT_TRUE(parseText("<rss><channel><title>T</title></channel></rss>").items.empty());
    // Items directly under rss, with no channel, still count, and an empty <item/> is an item too.
    const SparkleFeed itemsOnly = parseText("<rss><item><title>A</title></item><item/></rss>");
    EXPECT_EQ(itemsOnly.channelTitle, "");
    EXPECT_EQ(itemsOnly.items.size(), 2u);

    // A title of only spaces counts as no title, and an Atom feed has neither a channel nor items,
    // so both give emptyFeed with the fixed message.
    for (const char* text : {"<rss><channel><title> </title></channel></rss>",
                             "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom</title></feed>"}) {
        const AppcastParserError error = parseError(text);
        EXPECT_EQ(error.kind(), AppcastParserError::Kind::emptyFeed) << text;
        EXPECT_STREQ(error.what(), "The feed does not contain a valid RSS channel.");
    }
}

TEST(AppcastParserTest, MalformedXMLFailsWithTheParsersDescription) {
    // Empty input, plain text, an unclosed channel, a control character that XML 1.0 forbids and
    // an item left open each fail in the XML layer rather than as emptyFeed.
    for (const char* text : {"", "not xml at all", "<rss><channel><title>T</title></rss>", "<rss>\x01</rss>",
                             "<rss><channel><title>T</title><item></channel></rss>"}) {
        const AppcastParserError error = parseError(text);
        EXPECT_EQ(error.kind(), AppcastParserError::Kind::xmlParseError) << text;
        EXPECT_FALSE(error.parserDescription().empty());
        // what() is the fixed prefix followed by the parser's own description.
        EXPECT_EQ(std::string(error.what()), "XML parsing failed: " + error.parserDescription());
    }
    // The description carries the parser's message with the line and column in parentheses.
    EXPECT_EQ(parseError("<rss><a></b></rss>").parserDescription(), "mismatched tag (line 1, column 11)");
}

// ---- Ids ----

TEST(AppcastParserTest, IdsAreOrdinalAndBestVersion) {
    // After the ordinal, item 1 uses its enclosure's version (120) rather than the enclosure's
    // short version. Item 2, with only a short version, uses that, and the others fall back to
    // their titles. Item 4's empty title leaves nothing after the dash, and a version of only
    // spaces counts as absent, so item 5 uses its title.
    const SparkleFeed feed = parseText(appcast(R"(
        <item><enclosure url="u" sparkle:version="120" sparkle:shortVersionString="1.2"/></item>
        <item><sparkle:shortVersionString>1.1</sparkle:shortVersionString></item>
        <item><title>Beta</title></item>
        <item><title></title></item>
        <item><sparkle:version>  </sparkle:version><title>Blank version</title></item>)"));
    std::vector<std::string> ids;
    for (const auto& item : feed.items)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"1-120", "2-1.1", "3-Beta", "4-", "5-Blank version"}));
}

TEST(AppcastParserTest, OnlyItemStartTagsAdvanceTheCounterAndStrayElementsAreIgnored) {
    // A stray enclosure and a stray version sit in the channel outside any item, and a
    // sparkle:item is not an item. The first real item still gets ordinal 1 and no enclosure.
    const SparkleFeed feed = parseText(appcast(R"(
        <enclosure url="stray" sparkle:version="9"/><sparkle:version>9</sparkle:version>
        <sparkle:item><title>not an item</title></sparkle:item>
        <item><title>A</title></item><item><title>B</title></item>)"));
    ASSERT_EQ(feed.items.size(), 2u);
    EXPECT_EQ(feed.items[0].id, "1-A");
    EXPECT_EQ(feed.items[1].id, "2-B");
    EXPECT_FALSE(feed.items[0].enclosure);
    EXPECT_EQ(feed.channelTitle, "Feed");
}

// ---- Release-notes link by language ----

struct LinkCase {
    // name labels the generated test, links is a run of releaseNotesLink elements, and expected is
    // the link that must be chosen.
    const char* name;
    const char* links;
    const char* expected;
};
// gtest prints a parameter through a PrintTo found for its type, so failures show the case name
// instead of raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}
class ReleaseNotesLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(ReleaseNotesLinkTest, ChoosesByLanguage) {
    EXPECT_EQ(onlyItem(GetParam().links).releaseNotesLink, GetParam().expected);
}

// lang is pasted verbatim as the attribute text and is empty for an unlabelled link; adjacent
// string literals join into one fragment.
#define RNL(lang, url) "<sparkle:releaseNotesLink " lang ">" url "</sparkle:releaseNotesLink>"
// The cases fix the choice order. A link without a language beats any labelled one, and the last
// unlabelled link wins. English beats other languages whichever comes first, including a region
// after '-' or '_' and a bare lang attribute as well as xml:lang. "eng" is not English, and a link
// that is only spaces is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseNotesLinkTest,
    testing::Values(
        LinkCase{"englishBeatsGerman", RNL("xml:lang=\"de\"", "de") RNL("xml:lang=\"en\"", "en"), "en"},
        LinkCase{"englishBeatsGermanReversed", RNL("xml:lang=\"en\"", "en") RNL("xml:lang=\"de\"", "de"),
                 "en"},
        LinkCase{"unlabelledBeatsEnglish", RNL("xml:lang=\"en\"", "en") RNL("", "plain"), "plain"},
        LinkCase{"unlabelledBeatsEnglishReversed", RNL("", "plain") RNL("xml:lang=\"EN\"", "en"), "plain"},
        LinkCase{"lastUnlabelledWins", RNL("", "first") RNL("", "second"), "second"},
        LinkCase{"enGBIsEnglish", RNL("xml:lang=\"fr\"", "fr") RNL("xml:lang=\"en-GB\"", "gb"), "gb"},
        LinkCase{"enUnderscoreIsEnglish", RNL("lang=\"en_US\"", "us") RNL("lang=\"fr\"", "fr"), "us"},
        LinkCase{"englishLikeWordIsNot", RNL("xml:lang=\"eng\"", "eng") RNL("xml:lang=\"fr\"", "fr"), "fr"},
        LinkCase{"emptyLinkIgnored", RNL("xml:lang=\"de\"", "de") RNL("", "  "), "de"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });
#undef RNL

// ---- Namespaces ----

struct NamespaceCase {
    // version is the expected item version; it is nullopt where the element must not be taken as a
    // Sparkle one.
    const char* name;
    std::string document;
    std::optional<std::string> version;
};
void PrintTo(const NamespaceCase& c, std::ostream* os) {
    *os << c.name;
}
class NamespaceTest : public testing::TestWithParam<NamespaceCase> {};

TEST_P(NamespaceTest, RecognisesSparkleElements) {
    const SparkleFeed feed = parseText(GetParam().document);
    ASSERT_EQ(feed.items.size(), 1u);
    // Only the version is compared, so each case shows whether that one element was bound to the
    // Sparkle namespace.
    EXPECT_EQ(feed.items[0].version, GetParam().version);
}

// Any prefix bound to the legacy URI works, and the project-domain URI matches regardless of
// letter case. An undeclared sparkle prefix is still read while another undeclared prefix is not.
// A plain version element in no namespace is ignored. A default namespace declared on an element
// covers that element only, not a later sibling.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamespaceTest,
    testing::Values(
        NamespaceCase{"otherPrefixForLegacyURI",
                      "<rss xmlns:sp=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><item>"
                      "<sp:version>7</sp:version></item></rss>",
                      "7"},
        NamespaceCase{
            "projectDomainAnyCase",
            "<rss xmlns:s=\"HTTPS://Sparkle-Project.org/ns\"><item><s:version>8</s:version></item></rss>",
            "8"},
        NamespaceCase{"undeclaredSparklePrefix",
                      "<rss><item><sparkle:version>9</sparkle:version></item></rss>", "9"},
        NamespaceCase{"undeclaredOtherPrefix", "<rss><item><foo:version>9</foo:version></item></rss>",
                      std::nullopt},
        NamespaceCase{"noNamespaceVersionIgnored", appcast("<item><version>1</version></item>"),
                      std::nullopt},
        NamespaceCase{
            "defaultNamespaceOnElement",
            "<rss><item><version xmlns=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">5</version>"
            "</item></rss>",
            "5"},
        NamespaceCase{"defaultNamespaceEndsWithItsElement",
                      "<rss><item><x xmlns=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"/>"
                      "<version>5</version></item></rss>",
                      std::nullopt},
        NamespaceCase{
            "sparkleTitleIsNotTitle",
            "<rss><item><sparkle:title>x</sparkle:title><sparkle:version>2</sparkle:version></item></rss>",
            "2"}),
    [](const testing::TestParamInfo<NamespaceCase>& info) { return std::string(info.param.name); });

// Sparkle attributes are found by local name, with any prefix or none and in any letter case.
TEST(AppcastParserTest, AttributesMatchByLocalNameInAnyCase) {
    const SparkleRelease item = onlyItem(R"(<enclosure url="u" EDSIGNATURE="a" foo:dsaSignature="b"
        x:Version="3" shortversionstring="3.0" other:os="linux"/>)");
    ASSERT_TRUE(item.enclosure);
    EXPECT_EQ(item.enclosure->edSignature, "a");
    EXPECT_EQ(item.enclosure->dsaSignature, "b");
    EXPECT_EQ(item.enclosure->sparkleVersion, "3");
    EXPECT_EQ(item.enclosure->sparkleShortVersionString, "3.0");
    EXPECT_EQ(item.enclosure->sparkleOS, "linux");
    // url, length and type are exact, case-sensitive keys.
    const SparkleRelease upper = onlyItem(R"(<enclosure URL="u" Length="5" TYPE="t"/>)");
    // url is a plain string, so a missing one reads as empty, while length and type become
    // nullopt; the enclosure itself still exists.
    EXPECT_EQ(upper.enclosure->url, "");
    EXPECT_EQ(upper.enclosure->length, std::nullopt);
    EXPECT_EQ(upper.enclosure->mimeType, std::nullopt);
}

// ---- Enclosures and deltas ----

struct LengthCase {
    // attribute is pasted into the start tag, and it is empty for the missing case.
    const char* name;
    const char* attribute;
    std::optional<std::int64_t> length;
};
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}
class EnclosureLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(EnclosureLengthTest, ReadsDecimalLength) {
    const SparkleRelease item = onlyItem("<enclosure url=\"u\" " + std::string(GetParam().attribute) + "/>");
    ASSERT_TRUE(item.enclosure);
    EXPECT_EQ(item.enclosure->length, GetParam().length);
}

// Spaces and tabs (given here as &#9; references) around the number are trimmed, and a leading '+'
// or '-' is read. A newline (&#10;) is not trimmed, and any other character, an empty value or a
// bare sign gives none. A value past the int64 maximum 9223372036854775807 gives nullopt rather
// than wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnclosureLengthTest,
    testing::Values(
        LengthCase{"plain", "length=\"512\"", 512}, LengthCase{"spacesAround", "length=\" 512 \"", 512},
        LengthCase{"tabsAndSign", "length=\"&#9;+7&#9;\"", 7}, LengthCase{"negative", "length=\"-5\"", -5},
        LengthCase{"newlineNotTrimmed", "length=\"&#10;5\"", std::nullopt},
        LengthCase{"unit", "length=\"12MB\"", std::nullopt}, LengthCase{"empty", "length=\"\"", std::nullopt},
        LengthCase{"signOnly", "length=\"+\"", std::nullopt},
        LengthCase{"largest", "length=\"9223372036854775807\"", std::numeric_limits<std::int64_t>::max()},
        LengthCase{"overflow", "length=\"9223372036854775808\"", std::nullopt},
        LengthCase{"twentyDigits", "length=\"12345678901234567890\"", std::nullopt},
        LengthCase{"missing", "", std::nullopt}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(AppcastParserTest, DeltasAndRepeatedEnclosures) {
    // Two top-level enclosures surround a deltas block whose enclosures differ in which
    // source-version attributes they carry.
    const SparkleRelease item = onlyItem(R"(
        <enclosure url="first.zip" length="1"/>
        <sparkle:deltas>
          <enclosure url="a.delta" sparkle:deltaFrom="10" type="ignored"/>
          <enclosure url="b.delta" sparkle:deltaFromSparkleExecutableSize="4096"/>
          <enclosure url="c.delta"/>
          <enclosure/>
        </sparkle:deltas>
        <enclosure url="second.zip" length="2"/>)");
    ASSERT_TRUE(item.enclosure);
    // The later top-level enclosure replaces the earlier one, and the delta enclosures do not take
    // its place.
    EXPECT_EQ(item.enclosure->url, "second.zip");
    EXPECT_EQ(item.enclosure->length, 2);
    std::vector<std::string> ids;
    for (const auto& delta : item.deltas)
        ids.push_back(delta.id());
    // A delta id is the deltaFrom value, else deltaFromSparkleExecutableSize, else "?", followed
    // by '-' and the url. An enclosure with no attributes still becomes a delta, with id "?-".
    EXPECT_EQ(ids, (std::vector<std::string>{"10-a.delta", "4096-b.delta", "?-c.delta", "?-"}));
}

// ---- Item element rules ----

// A year of two digits is the year as written, and years far from now are held like any other.
TEST(AppcastParserTest, DatesOfAnyYearAreReadAndPassTheAudit) {
    // Each date runs through the parser and then through the validator.
    for (const char* date : {"Tue, 10 Jun 25 12:00:00 +0000", "Mon, 1 Jan 0001 00:00:00 +0000",
                             "Fri, 31 Dec 9999 23:59:59 +0000"}) {
        SCOPED_TRACE(date);
        const SparkleFeed feed =
            parseText(appcast(std::string("<item><pubDate>") + date + "</pubDate></item>"));
        ASSERT_EQ(feed.items.size(), 1u);
        EXPECT_TRUE(feed.items[0].pubDate);
        const FeedHealthSummary health = FeedValidator::validate(feed);
        // The lookup finds the issue whose id is "pubdate". ASSERT_NE stops the case before rule
        // is dereferenced when no such issue exists.
        const auto rule = std::find_if(health.issues.begin(), health.issues.end(),
                                       [](const ValidationIssue& issue) { return issue.id == "pubdate"; });
        ASSERT_NE(rule, health.issues.end());
        EXPECT_EQ(rule->title, "Valid publication date");
    }
}

TEST(AppcastParserTest, ItemElementRules) {
    // Each case pairs a body with its own check, so cases on different fields share one loop.
    struct Case {
        const char* name;
        const char* body;
        std::function<void(const SparkleRelease&)> check;
    };
    // For version, the last repeat takes effect. A blank link does not erase an earlier one, while
    // an empty title does. A later unparsable date replaces the raw text and clears the parsed
    // time. A description with child elements keeps only the text after the last child. Format
    // names match in any case, and "plaintext" and an unprefixed format attribute are accepted. A
    // blank description gives no notes and leaves the format at html. A rollout interval that is
    // not an integer keeps the earlier value.
    const std::vector<Case> cases{
        {"lastRepeatWins", "<sparkle:version>1</sparkle:version><sparkle:version>2</sparkle:version>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.version, "2"); }},
        {"emptyRepeatKeepsValue", "<link>a</link><link> </link>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.link, "a"); }},
        {"emptyTitleReplaces", "<title>A</title><title/>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.title, ""); }},
        {"unparsableDateAfterParsedOne", "<pubDate>2025-06-10</pubDate><pubDate>10/06/2025</pubDate>",
         [](const SparkleRelease& r) {
             EXPECT_EQ(r.pubDateRaw, "10/06/2025");
             EXPECT_EQ(r.pubDate, std::nullopt);
         }},
        {"descriptionKeepsTextAfterLastChild", "<description>Intro <b>bold</b> tail </description>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.descriptionHTML, "tail"); }},
        {"markdownAnyCase", "<description sparkle:format=\"MarkDown\"><![CDATA[# Hi]]></description>",
         [](const SparkleRelease& r) {
             EXPECT_EQ(r.descriptionFormat, ReleaseNotesFormat::markdown);
             EXPECT_EQ(r.descriptionHTML, "# Hi");
         }},
        {"plaintextSpelling", "<description format=\"plaintext\">x</description>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.descriptionFormat, ReleaseNotesFormat::plainText); }},
        {"htmlFormatStaysHtml", "<description sparkle:format=\"html\">x</description>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.descriptionFormat, ReleaseNotesFormat::html); }},
        {"emptyDescriptionIgnoresFormat", "<description sparkle:format=\"markdown\"> </description>",
         [](const SparkleRelease& r) {
             EXPECT_EQ(r.descriptionHTML, std::nullopt);
             EXPECT_EQ(r.descriptionFormat, ReleaseNotesFormat::html);
         }},
        {"badRolloutIntervalKeepsEarlier",
         "<sparkle:phasedRolloutInterval>60</sparkle:phasedRolloutInterval>"
         "<sparkle:phasedRolloutInterval>1h</sparkle:phasedRolloutInterval>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.phasedRolloutInterval, 60); }},
        {"criticalWithoutVersion", "<sparkle:criticalUpdate/>",
         [](const SparkleRelease& r) {
             EXPECT_TRUE(r.isCriticalUpdate);
             EXPECT_EQ(r.criticalUpdateBelowVersion, std::nullopt);
         }},
        {"entitiesDecoded", "<title>A &amp; B &#x263A;</title>",
         [](const SparkleRelease& r) { EXPECT_EQ(r.title, "A & B \u263A"); }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure raised inside the check.
        SCOPED_TRACE(c.name);
        c.check(onlyItem(c.body));
    }
}

// Texts with plain ASCII ends are trimmed in place and ASCII names compared without case mapping;
// anything else goes the Unicode way. Both must give what trimming and lower-casing the whole text give.
TEST(AppcastParserTest, QuickTrimAndNameFoldingMatchTheUnicodeRules) {
    // The pieces are ASCII white space, a carriage return given as a reference, several multi-byte
    // UTF-8 sequences, letters, a reference to U+2028, an ampersand reference and the empty
    // string. Random joins of them reach both the ASCII fast path and the Unicode path.
    const std::vector<std::string> pieces{
        " ", "\t",       "\n",       "&#13;", "\xC2\xA0", "\xE2\x80\x83", "\xC2\x85", "\xE3\x80\x80",
        "x", "\xC3\xA9", "&#x2028;", "&amp;", ""};
    // The fixed seed makes the 400 texts the same on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        std::string text;
        // Each text has zero to five pieces, so empty and single-piece texts occur too.
        for (int n = static_cast<int>(random() % 6); n > 0; --n)
            text += pieces[random() % pieces.size()];
        // The same text goes into title and link, which differ only in how an empty value is
        // stored.
        const std::string body = "<title>" + text + "</title><link>" + text + "</link>";
        const SparkleRelease item = onlyItem(body);
        // The parser sees the text with its references resolved.
        std::string decoded = text;
        // These are exactly the references among the pieces. A CR is written as &#13; because XML
        // turns a literal CR in text into a line feed, while a reference keeps it.
        for (const auto& [reference, replacement] :
             {std::pair<std::string, std::string>{"&#x2028;", "\xE2\x80\xA8"},
              {"&#13;", "\r"},
              {"&amp;", "&"}})
            for (std::size_t at; (at = decoded.find(reference)) != std::string::npos;)
                decoded.replace(at, reference.size(), replacement);
        // Text::trimmed gives the Unicode result that the parser's fast path must equal.
        const std::string expected = Text::trimmed(decoded);
        EXPECT_EQ(item.title, expected) << body;
        // An empty title is an empty string, while an empty link is no link at all.
        EXPECT_EQ(item.link, expected.empty() ? std::nullopt : std::optional(expected)) << body;
    }
    // The Kelvin sign lower-cases to an ASCII k.
    const SparkleRelease folded = onlyItem("<lin\xE2\x84\xAA>u</lin\xE2\x84\xAA><TITLE>T</TITLE>");
    EXPECT_EQ(folded.link, "u");
    EXPECT_EQ(folded.title, "T");
}

TEST(AppcastParserTest, SecondChannelTitleDoesNotReplaceTheFirst) {
    // Inside the channel, an image title comes before the item and a second channel title after
    // it.
    const SparkleFeed feed = parseText(
        "<rss><channel><title>Main</title><image><title>Logo</title></image><item><title>I</title></item>"
        "<title>Late</title></channel></rss>");
    // The first channel title stays: neither the image title nor the later title replaces it, and
    // the item keeps its own title.
    EXPECT_EQ(feed.channelTitle, "Main");
    EXPECT_EQ(feed.items[0].title, "I");
}

TEST(AppcastParserTest, ParsesConcurrently) {
    // One document is shared read-only by all threads.
    const std::string text = appcast("<item><pubDate>Tue, 10 Jun 2025 12:00:00 +0000</pubDate></item>");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                const SparkleFeed feed = parseText(text);
                if (feed.items.size() == 1 && feed.items[0].pubDate &&
                    unixSeconds(*feed.items[0].pubDate) == 1749556800)
                    ++good;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Four threads of 50 parses each reach 200 only when every result, parsed date included, is
    // right.
    EXPECT_EQ(good.load(), 200);
}

// ---- Each item's own source text ----

TEST(AppcastParserTest, ItemsKeepExactlyTheirOwnSourceText) {
    // raw lists the expected source text of each item, with nullopt where an item has none.
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::optional<std::string>> raw;
    };
    const std::string one = "<item><title>One</title></item>";
    const std::string two = "<item id=\"2\">\n  <title>Two</title>\n</item>";
    // An item inside a comment is not counted, and item tags inside CDATA stay in the enclosing
    // item's text. A self-closing item's text is that tag alone, and an upper-case ITEM counts. An
    // item produced by entity expansion has no source span and so no text. In a Latin-1 document,
    // each item's text is its bytes widened to UTF-8.
    const std::vector<Case> cases{
        {"plain", appcast(one + "\n" + two), {one, two}},
        {"commentHoldingItem", appcast("<!-- <item><title>old</title></item> -->" + one + two), {one, two}},
        {"cdataHoldingItemTags",
         appcast("<item><description><![CDATA[<item>x</item>]]></description></item>" + two),
         {"<item><description><![CDATA[<item>x</item>]]></description></item>", two}},
        {"emptyElement", appcast("<item/>" + one), {"<item/>", one}},
        {"upperCaseItem", "<rss><ITEM><title>U</title></ITEM></rss>", {"<ITEM><title>U</title></ITEM>"}},
        {"fromEntityHasNone",
         "<!DOCTYPE rss [<!ENTITY it \"<item><title>E</title></item>\">]><rss>&it;" + one + "</rss>",
         {std::nullopt, one}},
        // Each byte above 0x7F widens when read as Latin-1, before an item and inside one.
        {"latin1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>\xC5\xC5</title>"
         "<item><title>Caf\xE9</title></item>\xA0<item><title>\xFC</title></item></channel></rss>",
         {Text::latin1ToUTF8("<item><title>Caf\xE9</title></item>"),
          Text::latin1ToUTF8("<item><title>\xFC</title></item>")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SparkleFeed feed = parseText(c.document);
        // Sizes are checked first so the indexing below stays in range.
        ASSERT_EQ(feed.items.size(), c.raw.size());
        for (std::size_t i = 0; i < c.raw.size(); ++i)
            EXPECT_EQ(feed.items[i].rawItemXML, c.raw[i]) << i;
    }
}

TEST(AppcastParserTest, NestedItemStartDiscardsTheOpenItem) {
    // The inner start tag drops the open outer item, yet both starts advance the counter, so the
    // item kept is number 2.
    const SparkleFeed feed =
        parseText("<rss><item><title>Outer</title><item><title>Inner</title></item></item></rss>");
    ASSERT_EQ(feed.items.size(), 1u);
    EXPECT_EQ(feed.items[0].id, "2-Inner");
    EXPECT_EQ(feed.items[0].rawItemXML, "<item><title>Inner</title></item>");
}

TEST(AppcastParserTest, ItemTextsShareTheDocumentAndOutliveTheFeed) {
    const std::string one = "<item><title>One</title></item>";
    // The second item holds a multi-byte character and newlines, so offsets are counted in bytes,
    // not characters.
    const std::string two = "<item>\n<title>Two \xC3\xA9</title>\n</item>";
    const std::string document = appcast(one + "\n" + two);
    // One copy of the document is moved into the parser, and the other is passed as a string.
    std::vector<std::uint8_t> bytes(document.begin(), document.end());
    std::string callerCopy = document;

    std::vector<SparkleRelease> kept;
    {
        // The vector overload takes the bytes over.
        const SparkleFeed adopted = AppcastParser::parse(std::move(bytes), "a", 200, 1);
        const SparkleFeed copied = parseText(callerCopy);
        // The caller's buffer is not what the feed reads from.
        callerCopy.assign(callerCopy.size(), 'x');
        for (const SparkleFeed* feed : {&adopted, &copied}) {
            EXPECT_EQ(feed->rawXML, document);
            ASSERT_EQ(feed->items.size(), 2u);
            for (const SparkleRelease& item : feed->items) {
                ASSERT_TRUE(item.rawItemXML);
                // The pointer difference is the item's byte offset into rawXML, which is
                // meaningful because the storage() check below confirms that both point into one
                // buffer.
                const std::size_t offset =
                    static_cast<std::size_t>(item.rawItemXML->data() - feed->rawXML.data());
                EXPECT_EQ(document.substr(offset, item.rawItemXML->size()), *item.rawItemXML);
                EXPECT_EQ(item.rawItemXML->storage(), feed->rawXML.storage());
            }
        }
        // Items are copied out of both feeds, which are destroyed at the end of this block.
        kept = copied.items;
        kept.push_back(adopted.items[1]);
    }
    ASSERT_EQ(kept.size(), 3u);
    // With the feeds gone, the item texts must still read back, so each item keeps the document's
    // storage alive.
    EXPECT_EQ(kept[0].rawItemXML, one);
    EXPECT_EQ(kept[1].rawItemXML, two);
    EXPECT_EQ(kept[2].rawItemXML, two);
    // Items from two separately parsed feeds compare and hash equal, so equality and hashing go by
    // content, not by buffer.
    EXPECT_EQ(kept[1], kept[2]);
    EXPECT_EQ(std::hash<SparkleRelease>{}(kept[1]), std::hash<SparkleRelease>{}(kept[2]));
}

// A text shares the feed's document exactly when it is a run of the document's bytes.
bool isSliceOf(const SharedText& text, const SparkleFeed& feed) {
    // Storage identity is checked first because comparing pointers only has meaning within one
    // buffer; the range test then requires the whole text to lie inside rawXML.
    return text.storage() == feed.rawXML.storage() && text.data() >= feed.rawXML.data() &&
           text.data() + text.size() <= feed.rawXML.data() + feed.rawXML.size();
}

// A value shares the document when, after trimming, it is one run of bytes exactly as written,
// including lone CDATA content and single-quoted attributes. Any change, from entities, line-end
// normalisation, joining CDATA with text, or a tab in an attribute turned into a space by XML
// attribute normalisation, makes a new text.
TEST(AppcastParserTest, TextsShareTheDocumentOnlyWhereTheyStandInItAsWritten) {
    struct Case {
        const char* name;
        std::string body;
        std::function<std::optional<SharedText>(const SparkleRelease&)> field;
        std::string expected;
        bool shared;
    };
    // Each accessor returns its field as an optional SharedText, so one Case type serves every
    // field.
    const auto notes = [](const SparkleRelease& r) { return r.descriptionHTML; };
    const auto notesLink = [](const SparkleRelease& r) { return r.releaseNotesLink; };
    const auto url = [](const SparkleRelease& r) {
        return r.enclosure ? std::optional<SharedText>(r.enclosure->url) : std::nullopt;
    };
    const auto signature = [](const SparkleRelease& r) {
        return r.enclosure ? r.enclosure->edSignature : std::nullopt;
    };
    const std::vector<Case> cases{
        {"plain text", "<description>Fixed it.</description>", notes, "Fixed it.", true},
        {"trimmed", "<description>\n  Fixed it. \n</description>", notes, "Fixed it.", true},
        {"CDATA inside white space", "<description>\n  <![CDATA[<b>New</b>]]>\n</description>", notes,
         "<b>New</b>", true},
        {"entity", "<description>a &amp; b</description>", notes, "a & b", false},
        {"CDATA then text", "<description><![CDATA[<b>]]>tail</description>", notes, "<b>tail", false},
        {"text then CDATA", "<description>head<![CDATA[<b>]]></description>", notes, "head<b>", false},
        {"CR LF line end", "<description>one\r\ntwo</description>", notes, "one\ntwo", false},
        {"character reference",
         "<sparkle:releaseNotesLink>https://e.com/&#110;otes</sparkle:releaseNotesLink>", notesLink,
         "https://e.com/notes", false},
        {"link as written", "<sparkle:releaseNotesLink> https://e.com/n </sparkle:releaseNotesLink>",
         notesLink, "https://e.com/n", true},
        {"attribute as written", "<enclosure url=\"https://e.com/a.zip\" length=\"1\"/>", url,
         "https://e.com/a.zip", true},
        {"attribute with an entity", "<enclosure url=\"https://e.com/a?x=1&amp;y=2\"/>", url,
         "https://e.com/a?x=1&y=2", false},
        {"attribute with a tab", "<enclosure url=\"u\" sparkle:edSignature=\"ab\tcd\"/>", signature, "ab cd",
         false},
        {"attribute in single quotes", "<enclosure url='u' sparkle:edSignature='c2ln'/>", signature, "c2ln",
         true},
    };
    for (const Case& c : cases) {
        const SparkleFeed feed = parseText(appcast("<item>" + c.body + "</item>"));
        ASSERT_EQ(feed.items.size(), 1u) << c.name;
        const std::optional<SharedText> value = c.field(feed.items[0]);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(*value, c.expected) << c.name;
        // Both the value and whether it shares the document must match the case.
        EXPECT_EQ(isSliceOf(*value, feed), c.shared) << c.name;
    }
}

TEST(AppcastParserTest, DocumentsOfManyPartsReadAsOne) {
    // Items of every size straddle the parts expat is given; one description alone spans several.
    std::string items;
    std::vector<std::string> titles;
    // Title lengths vary by i % 97, so the 6000 items have many sizes and item boundaries fall at
    // many offsets within the parts handed to expat.
    for (int i = 0; i < 6000; ++i) {
        titles.push_back("Release " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'r'));
        items += "<item>\n<title>" + titles.back() + "</title>\n<enclosure url=\"https://e.com/" +
                 std::to_string(i) + ".zip\" length=\"" + std::to_string(i) + "\"/>\n</item>\n";
    }
    // The extra 17 bytes keep the CDATA's end off a round power-of-two size.
    const std::string longNotes(3 * 1024 * 1024 + 17, 'n');
    items += "<item><title>Long</title><description><![CDATA[" + longNotes + "]]></description></item>";
    const std::string document = appcast(items);
    // The guard confirms that the document is over 4 MB before the checks rely on its size.
    ASSERT_GT(document.size(), 4'000'000u);

    const SparkleFeed feed = parseText(document);
    ASSERT_EQ(feed.items.size(), titles.size() + 1);
    // ASSERT inside the loop stops at the first wrong item instead of reporting thousands.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const SparkleRelease& item = feed.items[i];
        ASSERT_EQ(item.title, titles[i]);
        ASSERT_EQ(item.enclosure->url, "https://e.com/" + std::to_string(i) + ".zip");
        ASSERT_EQ(item.enclosure->length, static_cast<std::int64_t>(i));
        ASSERT_TRUE(item.rawItemXML);
        ASSERT_TRUE(item.rawItemXML->view().starts_with("<item>\n<title>" + titles[i] + "</title>"));
        ASSERT_TRUE(item.rawItemXML->view().ends_with("</item>"));
    }
    EXPECT_EQ(feed.items.back().descriptionHTML, longNotes);
    // Even across parts, the long CDATA stays a slice of the document rather than a copy.
    EXPECT_TRUE(isSliceOf(*feed.items.back().descriptionHTML, feed));

    // An error far into the document names its own line and column.
    const std::size_t lines = static_cast<std::size_t>(std::count(document.begin(), document.end(), '\n'));
    std::string broken = document;
    broken.insert(broken.rfind("</channel>"), "\n  <a></b>");
    EXPECT_EQ(parseError(broken).parserDescription(),
              "mismatched tag (line " + std::to_string(lines + 2) + ", column 8)");
}

// ---- Encodings and hostile input ----

// The document is checked for UTF-8 a word at a time: a stray byte, or a sequence split between words, is
// seen wherever it falls.
TEST(AppcastParserTest, EveryByteCountsInTheUTF8TestWhereverItFalls) {
    // Sixteen shifts move every later byte through each offset inside a word of up to 16 bytes.
    for (std::size_t shift = 0; shift < 16; ++shift) {
        SCOPED_TRACE(shift);
        const std::string padding(shift, ' ');
        // Although the document declares ISO-8859-1, these bytes are valid UTF-8, and rawXML keeps
        // them unchanged.
        const std::string valid = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><item><title>" +
                                  padding + "Caf\xC3\xA9 \xE2\x82\xAC</title></item><item/></rss>";
        const SparkleFeed utf8 = parseText(valid);
        EXPECT_EQ(utf8.rawXML, valid);
        ASSERT_EQ(utf8.items.size(), 2u);
        EXPECT_EQ(utf8.items[1].rawItemXML, "<item/>");

        std::string stray = valid;
        // Replacing the continuation byte leaves a lone lead byte, so the document is no longer
        // valid UTF-8 and rawXML becomes the bytes read as Latin-1.
        stray[stray.find("\xA9")] = 'x';
        const SparkleFeed latin1 = parseText(stray);
        EXPECT_EQ(latin1.rawXML, Text::latin1ToUTF8(stray));
        ASSERT_EQ(latin1.items.size(), 2u);
        // The second item's text is still right after the widening, so item positions follow the
        // converted document.
        EXPECT_EQ(latin1.items[1].rawItemXML, "<item/>");
    }
}

TEST(AppcastParserTest, NonUTF8BytesDecodeThroughTheDeclaredEncoding) {
    struct Case {
        const char* name;
        // title is the expected decoded item title in UTF-8.
        std::string document;
        std::string title;
    };
    const std::vector<Case> cases{
        {"latin1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><item><title>Caf\xE9</title></item></rss>",
         "Caf\u00e9"},
        {"windows1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><item><title>\x80 "
         "\x93x\x94</title></item></rss>",
         "\u20ac \u201cx\u201d"},
        {"macRoman",
         "<?xml version=\"1.0\" encoding=\"macintosh\"?><rss><item><title>\x8E</title></item></rss>",
         "\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SparkleFeed feed = parseText(c.document);
        ASSERT_EQ(feed.items.size(), 1u);
        EXPECT_EQ(feed.items[0].title, c.title);
        // Not UTF-8, so the raw texts are the bytes read as Latin-1.
        EXPECT_EQ(feed.rawXML, Text::latin1ToUTF8(c.document));
        ASSERT_TRUE(feed.items[0].rawItemXML);
        // The item text is searched for in rawXML, so it must be widened the same way.
        EXPECT_NE(feed.rawXML.view().find(*feed.items[0].rawItemXML), std::string::npos);
    }
    // UTF-16 parses too; its items' bytes are not text of their own, so they carry none.
    const std::string ascii = "<rss><item><title>Wide</title></item></rss>";
    // This is ASCII text in UTF-16 little-endian: a byte-order mark, then each byte followed by a
    // zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : ascii)
        utf16 += std::string{c, '\0'};
    const SparkleFeed wide = parseText(utf16);
    ASSERT_EQ(wide.items.size(), 1u);
    EXPECT_EQ(wide.items[0].title, "Wide");
    EXPECT_EQ(wide.items[0].rawItemXML, std::nullopt);
    // Even here, rawXML is each byte widened as Latin-1, zero bytes included.
    EXPECT_EQ(wide.rawXML, Text::latin1ToUTF8(utf16));

    // An encoding name the parser cannot resolve is an XML error, not emptyFeed.
    EXPECT_EQ(parseError("<?xml version=\"1.0\" encoding=\"x-no-such-charset\"?><rss/>").kind(),
              AppcastParserError::Kind::xmlParseError);
}

// The text in the named encoding, through ICU; empty when a character has no form in it.
std::string encodedAs(const char* encoding, std::string_view utf8) {
    // ICU calls do nothing once status holds an error, so the single check at the end covers every
    // step.
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more code units than the UTF-8 text has bytes, so this buffer is large
    // enough.
    std::u16string wide(utf8.size(), u'\0');
    int32_t wideLength = 0;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding, &status), ucnv_close);
    // STOP turns an unmappable character into an error instead of a substitute, so the function
    // returns empty rather than a document with replacement bytes.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // The output buffer leaves room for four bytes per input byte.
    std::string bytes(utf8.size() * 4, '\0');
    const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                           wide.data(), wideLength, &status);
    if (U_FAILURE(status))
        return {};
    // On success, length is the number of bytes written.
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

TEST(AppcastParserTest, EastAsianEncodingsReadAsDeclared) {
    struct Case {
        // The name serves both as the ICU converter name and as the encoding declared in the
        // document.
        const char* encoding;
        // Letters only, as the text also names an element.
        std::string_view text;
    };
    // Characters whose second byte is a backslash in Shift_JIS (表, ソ) and Big5 (許, 功, 蓋); one of
    // three bytes in EUC-JP (丂); traditional characters GB2312 lacks and GBK has.
    const std::vector<Case> cases{
        {"Shift_JIS", "\u8868\u793a\u30bd\u30d5\u30c8"},
        {"EUC-JP", "\u65e5\u672c\u8a9e\u4e02"},
        {"GB2312", "\u7b80\u4f53\u4e2d\u6587"},
        {"GBK", "\u7e41\u9ad4\u4e2d\u6587"},
        {"Big5", "\u7e41\u9ad4\u8a31\u529f\u84cb"},
        {"EUC-KR", "\ud55c\uad6d\uc5b4\uc5c5\ub370\uc774\ud2b8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string text(c.text);
        // The text appears as the channel title, an element name, an attribute value, element
        // content, part of the item title, CDATA content and a short version, so every kind of
        // place is decoded.
        const std::string document =
            encodedAs(c.encoding, std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                      "\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"" + sparkleNS +
                                      "\"><channel><title>" + text + "</title><" + text + " note=\"" + text +
                                      "\">" + text + "</" + text + "><item><title>" + text +
                                      " 2.0</title><description><![CDATA[<p>" + text +
                                      "</p>]]></description><sparkle:shortVersionString>" + text +
                                      "</sparkle:shortVersionString></item></channel></rss>");
        // An empty result means ICU could not encode some character, which would leave nothing to
        // check.
        ASSERT_FALSE(document.empty());
        // The encoded document must not pass as UTF-8, or the declared encoding would never be
        // used.
        ASSERT_FALSE(Text::isValidUTF8(document));
        const SparkleFeed feed = parseText(document);
        EXPECT_EQ(feed.channelTitle, text);
        ASSERT_EQ(feed.items.size(), 1u);
        EXPECT_EQ(feed.items[0].title, text + " 2.0");
        ASSERT_TRUE(feed.items[0].descriptionHTML);
        EXPECT_EQ(*feed.items[0].descriptionHTML, "<p>" + text + "</p>");
        EXPECT_EQ(feed.items[0].shortVersionString, text);
        // The raw texts stay the bytes read as Latin-1, as for any document that is not UTF-8.
        EXPECT_EQ(feed.rawXML, Text::latin1ToUTF8(document));
        ASSERT_TRUE(feed.items[0].rawItemXML);
        EXPECT_NE(feed.rawXML.view().find(*feed.items[0].rawItemXML), std::string::npos);
    }
    // The bytes as written by hand, not by the converter the parser reads with.
    EXPECT_EQ(parseText("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><rss><item><title>\x95\x5C\x8E\xA6"
                        "</title></item></rss>")
                  .items.at(0)
                  .title,
              "\u8868\u793a");
    EXPECT_EQ(parseText("<?xml version=\"1.0\" encoding=\"EUC-JP\"?><rss><item><title>\xC6\xFC\x8F\xB0\xA1"
                        "</title></item></rss>")
                  .items.at(0)
                  .title,
              "\u65e5\u4e02");
    // A sequence cut short, or one of bytes no character has, is not well-formed.
    EXPECT_EQ(parseError(
                  "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><rss><item><title>\x95</title></item></rss>")
                  .kind(),
              AppcastParserError::Kind::xmlParseError);
    EXPECT_EQ(
        parseError(
            "<?xml version=\"1.0\" encoding=\"EUC-KR\"?><rss><item><title>\xFF\xFF</title></item></rss>")
            .kind(),
        AppcastParserError::Kind::xmlParseError);
    // An encoding that shifts between character sets is still refused.
    EXPECT_EQ(parseError("<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><rss/>").parserDescription(),
              "unknown encoding (line 1, column 31)");
}

TEST(AppcastParserTest, HostileDocumentsFailCleanlyOrParseBounded) {
    // Deep nesting stops at our depth bound instead of growing without limit.
    std::string deep = "<rss>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    EXPECT_EQ(parseError(deep).kind(), AppcastParserError::Kind::xmlParseError);

    // Entity expansion is stopped by expat's amplification limit.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY l0 \"lol\">";
    // Each entity l1 to l9 holds ten references to the one before, so &l9; would expand to 10^9
    // copies of "lol", three billion characters.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    laughs += "]><rss><channel><title>&l9;</title></channel></rss>";
    EXPECT_EQ(parseError(laughs).kind(), AppcastParserError::Kind::xmlParseError);

    // External entities and DTDs are never loaded.
    const SparkleFeed external = parseText(
        "<!DOCTYPE rss SYSTEM \"http://127.0.0.1:1/evil.dtd\" [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<rss><channel><title>T</title><item><title>[&x;]</title></item></channel></rss>");
    EXPECT_EQ(external.items.at(0).title, "[]");

    // A 16 MB attribute is just a long value.
    const std::string huge(16 * 1024 * 1024, 'A');
    const SparkleRelease item = onlyItem("<enclosure url=\"u\" sparkle:edSignature=\"" + huge + "\"/>");
    // The whole value arrives, without truncation.
    EXPECT_EQ(item.enclosure->edSignature->size(), huge.size());
}

TEST(AppcastParserTest, MutatedDocumentsGiveAFeedOrAParserError) {
    // The seed holds an entity, namespaced elements, CDATA, a comment, attributes and deltas, so
    // mutations hit many kinds of markup.
    const std::string seed = appcast(R"(<item><title>T &amp; U</title><sparkle:version>1</sparkle:version>
        <description><![CDATA[<p>notes</p>]]></description><!-- c -->
        <enclosure url="https://e/x.zip" length="5" sparkle:edSignature="c2ln"/>
        <sparkle:deltas><enclosure url="d" sparkle:deltaFrom="0"/></sparkle:deltas></item>)");
    // The fixed seed makes the 3000 rounds the same on every run.
    std::mt19937 random(1234);
    // The alphabet is mostly XML syntax characters, plus bytes above 0x7F that break UTF-8 and
    // move the document onto the Latin-1 path.
    const std::string alphabet = "<>/&;:=\"'![]-?x \n\x80\xff\xc3";
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        // Each round makes one to four edits, removing at most 32 bytes from a fresh copy of a
        // seed that is far longer, so text.size() is never zero at the modulo.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
            }
        }
        // Only AppcastParserError is expected; any other exception escapes and fails the test.
        try {
            const SparkleFeed feed = parseText(text);
            ++parsed;
            for (const auto& release : feed.items) {
                // Any item text that survives a mutation must still be a run of rawXML.
                if (release.rawItemXML) {
                    EXPECT_NE(feed.rawXML.view().find(*release.rawItemXML), std::string::npos);
                }
            }
        } catch (const AppcastParserError&) {
        }
    }
    // Some mutants must still parse, so the slice check above is actually exercised.
    EXPECT_GT(parsed, 0);
}

} // namespace
