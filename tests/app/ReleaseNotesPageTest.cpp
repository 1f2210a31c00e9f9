// The release-notes page builder: page choice, escaping, Markdown, wrapping, base element, render key.
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"

#include <QTest>

#include <string>

using Castwarden::NotesSourceMode;
using Castwarden::PreviewAppearance;
using Castwarden::ReleaseNotesPage;
namespace ReleaseNotesPageBuilder = Castwarden::ReleaseNotesPageBuilder;
using CastwardenKit::ReleaseNotesFormat;
using CastwardenKit::SparkleRelease;

// These declarations let the enums and the optional string serve as QTest data columns and be read
// back with QFETCH.
Q_DECLARE_METATYPE(NotesSourceMode)
Q_DECLARE_METATYPE(PreviewAppearance)
Q_DECLARE_METATYPE(ReleaseNotesFormat)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// This returns an empty optional of the exact column type, because streaming std::nullopt on its
// own into a row would not match a std::optional<std::string> column.
std::optional<std::string> none() {
    return std::nullopt;
}

// This builds a release with the fixed id "item-1", which is why every render key below starts
// with that id. The notes and the link are moved in, and the format defaults to HTML for the rows
// that don't care about it.
SparkleRelease release(std::optional<std::string> notes, std::optional<std::string> link,
                       ReleaseNotesFormat format = ReleaseNotesFormat::html) {
    SparkleRelease r;
    r.id = "item-1";
    r.title = "Version 2.0";
    r.descriptionHTML = std::move(notes);
    r.descriptionFormat = format;
    r.releaseNotesLink = std::move(link);
    return r;
}

// This converts results to QByteArray so that QCOMPARE compares and prints them as Qt byte arrays,
// next to the QByteArray expectations.
QByteArray bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// These are the fixed opening bytes of every wrapped page. Counted out, they are 16 + 7 + 7 + 23 +
// 69 + 8 = 130 bytes, which is the 130 used in the size checks of wrapsFragmentIntoStyledPage.
const std::string headOpening = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                "<style>\n";

} // namespace

// Each slot ending in _data fills a table of named rows, and QTest then runs the slot of the same
// name once per row, reading its columns back with QFETCH.
class ReleaseNotesPageTest : public QObject {
    Q_OBJECT

private slots:
    void escapesInOrder_data();
    void escapesInOrder();
    void convertsMarkdownLineByLine_data();
    void convertsMarkdownLineByLine();
    void buildsInlineBody_data();
    void buildsInlineBody();
    void choosesExternalOrInline_data();
    void choosesExternalOrInline();
    void parsesBaseURL();
    void wrapsFragmentIntoStyledPage_data();
    void wrapsFragmentIntoStyledPage();
    void injectsStyleIntoCompleteDocument_data();
    void injectsStyleIntoCompleteDocument();
    void keysOnlyWhatDecidesThePage();
    void addsTheBaseElement_data();
    void addsTheBaseElement();
};

// These rows show that ampersand, less-than, greater-than and double quote are escaped, while
// apostrophes and non-ASCII bytes pass through unchanged. Because the ampersand is replaced first,
// an existing entity such as "&lt;" becomes "&amp;lt;" rather than being kept.
void ReleaseNotesPageTest::escapesInOrder_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("markup") << QByteArray("<a href=\"x\">") << QByteArray("&lt;a href=&quot;x&quot;&gt;");
    QTest::newRow("entity escaped again") << QByteArray("&amp; &lt;") << QByteArray("&amp;amp; &amp;lt;");
    QTest::newRow("apostrophe stays") << QByteArray("it's") << QByteArray("it's");
    QTest::newRow("non-ASCII stays") << QByteArray("naïve — ✓") << QByteArray("naïve — ✓");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void ReleaseNotesPageTest::escapesInOrder() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(ReleaseNotesPageBuilder::escapeHTML(input.toStdString())), expected);
}

// Each input line becomes one block, and blocks are joined by a single line feed. A list item
// needs "- " or "* ", optionally after spaces or tabs. An empty line closes an open list, and so
// does a paragraph line. A list still open at the end of the input is closed as well. Only "# ",
// "## " and "### " make headings. Every other non-blank line becomes a trimmed, escaped paragraph,
// and blank lines produce nothing.
void ReleaseNotesPageTest::convertsMarkdownLineByLine_data() {
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty line splits lists")
        << QByteArray("- one\n- two\n\n- three")
        << QByteArray("<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n<ul>\n<li>three</li>\n</ul>");
    QTest::newRow("ends inside a list") << QByteArray("* a") << QByteArray("<ul>\n<li>a</li>\n</ul>");
    QTest::newRow("last line empty after a list")
        << QByteArray("- a\n") << QByteArray("<ul>\n<li>a</li>\n</ul>");
    // A carriage return and a line feed each end a line here, so the empty line between them
    // closes the first list. "- a\r\n- b" therefore yields two separate one-item lists.
    QTest::newRow("CR LF makes a list per item")
        << QByteArray("- a\r\n- b") << QByteArray("<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>");
    QTest::newRow("paragraph closes a list")
        << QByteArray("- a\nafter") << QByteArray("<ul>\n<li>a</li>\n</ul>\n<p>after</p>");
    // Once its trailing space is trimmed, "- " no longer has the marker's space, so it is a
    // paragraph holding just the hyphen.
    QTest::newRow("hyphen and space only") << QByteArray("- ") << QByteArray("<p>-</p>");
    QTest::newRow("number sign without space") << QByteArray("#Title") << QByteArray("<p>#Title</p>");
    QTest::newRow("headings") << QByteArray("# One\n## Two\n### Three")
                              << QByteArray("<h1>One</h1>\n<h2>Two</h2>\n<h3>Three</h3>");
    QTest::newRow("four number signs") << QByteArray("#### Four") << QByteArray("<p>#### Four</p>");
    QTest::newRow("indented marker") << QByteArray(" \t- item") << QByteArray("<ul>\n<li>item</li>\n</ul>");
    // Only the single space that belongs to the marker is consumed, so "-   wide" keeps two
    // leading spaces inside the item.
    QTest::newRow("spaces after marker stay")
        << QByteArray("-   wide") << QByteArray("<ul>\n<li>  wide</li>\n</ul>");
    QTest::newRow("escaped paragraph")
        << QByteArray("a < b & \"c\"") << QByteArray("<p>a &lt; b &amp; &quot;c&quot;</p>");
    QTest::newRow("no inline markup")
        << QByteArray("*em* `code` [l](u)") << QByteArray("<p>*em* `code` [l](u)</p>");
    QTest::newRow("unrecognised blocks")
        << QByteArray("1. one\n> quote") << QByteArray("<p>1. one</p>\n<p>&gt; quote</p>");
    // Each of the two multi-byte sequences between the letters ends a line just as a line feed
    // does, so the input yields three paragraphs.
    QTest::newRow("Unicode line breaks") << QByteArray("a\xe2\x80\xa8"
                                                       "b\xc2\x85"
                                                       "c")
                                         << QByteArray("<p>a</p>\n<p>b</p>\n<p>c</p>");
    QTest::newRow("paragraph trimmed of spaces") << QByteArray("  text \t") << QByteArray("<p>text</p>");
    QTest::newRow("empty input") << QByteArray() << QByteArray();
    // A line holding only spaces counts as empty, so an input made only of such lines yields an
    // empty string rather than empty paragraphs.
    QTest::newRow("blank lines only") << QByteArray("\n \n") << QByteArray();
}

void ReleaseNotesPageTest::convertsMarkdownLineByLine() {
    QFETCH(QByteArray, markdown);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(ReleaseNotesPageBuilder::simpleMarkdownToHTML(markdown.toStdString())), expected);
}

// HTML notes are returned untouched, Markdown notes go through simpleMarkdownToHTML, and plain
// text is escaped inside a pre element without trimming. Notes that are missing or only white
// space get a message instead. That message names the link if the link is non-empty, even when it
// is only spaces, and the generic no-notes text otherwise.
void ReleaseNotesPageTest::buildsInlineBody_data() {
    QTest::addColumn<std::optional<std::string>>("notes");
    QTest::addColumn<ReleaseNotesFormat>("format");
    QTest::addColumn<std::optional<std::string>>("link");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray noNotes("<p class=\"empty-msg\">No release notes were included for this release in the "
                             "Sparkle feed.</p>");
    QTest::newRow("HTML unescaped and untrimmed")
        << std::optional<std::string>("\n <b>New</b> & more\n") << ReleaseNotesFormat::html << none()
        << QByteArray("\n <b>New</b> & more\n");
    QTest::newRow("Markdown converted") << std::optional<std::string>("- a") << ReleaseNotesFormat::markdown
                                        << none() << QByteArray("<ul>\n<li>a</li>\n</ul>");
    QTest::newRow("plain text keeps its white space")
        << std::optional<std::string>("  x < y\n") << ReleaseNotesFormat::plainText << none()
        << QByteArray("<pre class=\"plain-notes\">  x &lt; y\n</pre>");
    // The link is escaped in both the href and the visible text, so the ampersand and the quotes
    // come out as entities in both places.
    QTest::newRow("blank notes with a link")
        << std::optional<std::string>(" \n\t") << ReleaseNotesFormat::html
        << std::optional<std::string>("https://e.com/?a=1&b=\"2\"")
        << QByteArray("<p class=\"empty-msg\">Inline release notes are empty. External release notes are "
                      "available at:</p>\n<p><a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\">"
                      "https://e.com/?a=1&amp;b=&quot;2&quot;</a></p>");
    QTest::newRow("link of spaces still gives the message")
        << none() << ReleaseNotesFormat::html << std::optional<std::string>("  ")
        << QByteArray("<p class=\"empty-msg\">Inline release notes are empty. External release notes are "
                      "available at:</p>\n<p><a href=\"  \">  </a></p>");
    QTest::newRow("blank notes without a link")
        << std::optional<std::string>("\n") << ReleaseNotesFormat::plainText << none() << noNotes;
    // An empty link string is treated like no link at all, so the generic message appears.
    QTest::newRow("empty link") << none() << ReleaseNotesFormat::html << std::optional<std::string>("")
                                << noNotes;
}

void ReleaseNotesPageTest::buildsInlineBody() {
    QFETCH(std::optional<std::string>, notes);
    QFETCH(ReleaseNotesFormat, format);
    QFETCH(std::optional<std::string>, link);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(ReleaseNotesPageBuilder::inlineNotesBody(release(notes, link, format))), expected);
}

// Two decisions are checked separately here. showsExternalNotes looks only at the mode and at
// whether a non-blank link exists. notesPage then also requires the link to parse and to use an
// accepted form: http or https with a host, or a file URL only when local pages are allowed and
// the host is empty or localhost. Otherwise it falls back to the inline page.
void ReleaseNotesPageTest::choosesExternalOrInline_data() {
    QTest::addColumn<std::optional<std::string>>("notes");
    QTest::addColumn<std::optional<std::string>>("link");
    QTest::addColumn<NotesSourceMode>("mode");
    QTest::addColumn<bool>("allowsLocalPages");
    QTest::addColumn<bool>("showsExternal");
    QTest::addColumn<bool>("external");
    const std::optional<std::string> notes("<p>Hi</p>");
    const std::optional<std::string> link("https://example.com/notes.html");
    // These are short aliases for the three source modes, used to keep the rows on one line.
    const auto A = NotesSourceMode::automatic, I = NotesSourceMode::inlineHTML,
               E = NotesSourceMode::externalLink;
    // In automatic mode the link is used only when there are no inline notes, so adding notes to
    // the same link keeps the page inline.
    QTest::newRow("auto, link only") << none() << link << A << false << true << true;
    QTest::newRow("auto, notes and link") << notes << link << A << false << false << false;
    QTest::newRow("auto, notes only") << notes << none() << A << false << false << false;
    QTest::newRow("inline never external") << none() << link << I << false << false << false;
    QTest::newRow("external with both") << notes << link << E << false << true << true;
    QTest::newRow("external without link") << notes << none() << E << false << false << false;
    // A link made only of spaces is treated as absent, so even the external mode does not choose
    // it.
    QTest::newRow("external, link of spaces")
        << notes << std::optional<std::string>("   ") << E << false << false << false;
    // The mode does choose the link here, but the space makes it unparsable, so the page falls
    // back to inline HTML. Hence showsExternal is true while external is false.
    QTest::newRow("external, unparsable link")
        << notes << std::optional<std::string>("https://e.com/a b") << E << false << true << false;
    QTest::newRow("external, untrimmed link does not parse")
        << notes << std::optional<std::string>(" https://e.com/") << E << false << true << false;
    // A link with a scheme outside the accepted ones, a relative path, or http without a host all
    // pass the first check but end as the inline page.
    QTest::newRow("script link shown inline")
        << none() << std::optional<std::string>("javascript:alert(1)") << A << false << true << false;
    QTest::newRow("relative link shown inline")
        << none() << std::optional<std::string>("notes/2.0.html") << A << false << true << false;
    QTest::newRow("http without host shown inline")
        << none() << std::optional<std::string>("http:notes.html") << A << false << true << false;
    QTest::newRow("file page of a remote feed")
        << none() << std::optional<std::string>("file:///drafts/notes.html") << A << false << true << false;
    QTest::newRow("file page of a local draft")
        << none() << std::optional<std::string>("file:///drafts/notes.html") << A << true << true << true;
    QTest::newRow("file page of localhost")
        << none() << std::optional<std::string>("file://localhost/drafts/notes.html") << A << true << true
        << true;
    // Not the local file of the same path, as the feed fetcher refuses it too.
    QTest::newRow("file page naming another host")
        << none() << std::optional<std::string>("file://127.0.0.2/drafts/notes.html") << A << true << true
        << false;
    // The scheme is matched without regard to case, and the accepted URL is kept exactly as
    // written, which the url comparison below confirms.
    QTest::newRow("upper-case scheme")
        << none() << std::optional<std::string>("HTTPS://E.COM/n") << A << false << true << true;
}

void ReleaseNotesPageTest::choosesExternalOrInline() {
    QFETCH(std::optional<std::string>, notes);
    QFETCH(std::optional<std::string>, link);
    QFETCH(NotesSourceMode, mode);
    QFETCH(bool, allowsLocalPages);
    QFETCH(bool, showsExternal);
    QFETCH(bool, external);
    const SparkleRelease r = release(notes, link);
    QCOMPARE(ReleaseNotesPageBuilder::showsExternalNotes(r, mode), showsExternal);
    const ReleaseNotesPage page =
        ReleaseNotesPageBuilder::notesPage(r, mode, PreviewAppearance::light, std::nullopt, allowsLocalPages);
    QCOMPARE(page.isExternal(), external);
    if (external) {
        // The external page carries the link text itself, not a normalised form of it. Every row
        // with external set has a link, so dereferencing it is sound here.
        QCOMPARE(bytes(page.url), bytes(*link));
    } else {
        // The inline fallback must equal the body wrapped for the same appearance, so the whole
        // fallback page is checked byte for byte.
        QCOMPARE(bytes(page.html),
                 bytes(ReleaseNotesPageBuilder::wrapInSparkleHTML(ReleaseNotesPageBuilder::inlineNotesBody(r),
                                                                  PreviewAppearance::light)));
    }
}

// The base address must parse as a URL to be kept. A valid one is returned verbatim, while an
// absent, empty or unparsable address all give no base.
void ReleaseNotesPageTest::parsesBaseURL() {
    const SparkleRelease r = release("<p>x</p>", std::nullopt);
    const auto base = [&](std::optional<std::string> text) {
        return ReleaseNotesPageBuilder::notesPage(r, NotesSourceMode::automatic, PreviewAppearance::system,
                                                  text)
            .baseURL;
    };
    QCOMPARE(base("https://example.com/app/"), std::optional<std::string>("https://example.com/app/"));
    QCOMPARE(base(std::nullopt), none());
    QCOMPARE(base(""), none());
    QCOMPARE(base("https://exa mple.com/"), none());
}

// variableBytes is the length of the colour-variable block that follows the head opening. It is
// the only part whose size depends on the appearance, and only the system appearance adds the dark
// media query.
void ReleaseNotesPageTest::wrapsFragmentIntoStyledPage_data() {
    QTest::addColumn<PreviewAppearance>("appearance");
    QTest::addColumn<int>("variableBytes");
    QTest::addColumn<QByteArray>("schemeLine");
    QTest::addColumn<bool>("hasDarkQuery");
    QTest::newRow("light") << PreviewAppearance::light << 162 << QByteArray("    color-scheme: light;\n")
                           << false;
    QTest::newRow("dark") << PreviewAppearance::dark << 161 << QByteArray("    color-scheme: dark;\n")
                          << false;
    QTest::newRow("system") << PreviewAppearance::system << 377
                            << QByteArray("    color-scheme: light dark;\n") << true;
}

void ReleaseNotesPageTest::wrapsFragmentIntoStyledPage() {
    QFETCH(PreviewAppearance, appearance);
    QFETCH(int, variableBytes);
    QFETCH(QByteArray, schemeLine);
    QFETCH(bool, hasDarkQuery);
    const QByteArray body("<p>Body</p>");
    const QByteArray page = bytes(ReleaseNotesPageBuilder::wrapInSparkleHTML(body.toStdString(), appearance));
    // The page is laid out as the 130-byte head opening, then the variable block, then 1663 fixed
    // bytes of style sheet through the opening of the body, then the body, then the 16-byte
    // "\n</body>\n</html>". For light this gives 130 + 162 + 1663 + 11 + 16 = 1982 bytes.
    QCOMPARE(page.size(), 130 + variableBytes + 1663 + body.size() + 16);
    QVERIFY(page.startsWith(bytes(headOpening) + ":root {\n" + schemeLine));
    QVERIFY(page.endsWith("\n</style>\n</head>\n<body>\n<p>Body</p>\n</body>\n</html>"));
    QCOMPARE(page.contains("@media (prefers-color-scheme: dark) {\n    :root {\n        --bg: #1e1e1e;\n"),
             hasDarkQuery);
    // The variable block ends without a line feed; the style sheet brings its own.
    const int sheetStart = 130 + variableBytes;
    // Starting one byte before the sheet captures the variable block's closing brace. The 15 bytes
    // are "}", a line feed, "html, body {" and another line feed.
    QCOMPARE(page.mid(sheetStart - 1, 15), QByteArray("}\nhtml, body {\n"));
    QVERIFY(page.contains(
        "    font-family: -apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"Helvetica Neue\", "
        "sans-serif;\n"));
    QVERIFY(page.contains("\n.empty-msg { color: var(--muted); font-style: italic; }\n</style>\n"));
}

// When the input already carries an html element, as every row here does, it is not wrapped again.
// Instead a short style element is inserted before the head's closing tag, matched without regard
// to case, or placed in front of everything if there is no such tag. The system appearance sets
// only the colour scheme, with no colours.
void ReleaseNotesPageTest::injectsStyleIntoCompleteDocument_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<PreviewAppearance>("appearance");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray dark(
        "<style>:root { color-scheme: dark; background: #1e1e1e; color: #e5e5e7; }</style>");
    QTest::newRow("before the head closing tag, any case")
        << QByteArray("<HTML><Head><title>t</title></HEAD><BODY>x</BODY></HTML>") << PreviewAppearance::dark
        << "<HTML><Head><title>t</title>" + dark + "</HEAD><BODY>x</BODY></HTML>";
    QTest::newRow("without a head, in front of everything")
        << QByteArray("<!DOCTYPE html><html><body>x</body></html>") << PreviewAppearance::light
        << QByteArray("<style>:root { color-scheme: light; background: #ffffff; color: #1d1d1f; }</style>"
                      "<!DOCTYPE html><html><body>x</body></html>");
    QTest::newRow("system") << QByteArray("<html><head></head><body></body></html>")
                            << PreviewAppearance::system
                            << QByteArray(
                                   "<html><head><style>:root { color-scheme: light dark; }</style></head>"
                                   "<body></body></html>");
}

void ReleaseNotesPageTest::injectsStyleIntoCompleteDocument() {
    QFETCH(QByteArray, body);
    QFETCH(PreviewAppearance, appearance);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(ReleaseNotesPageBuilder::wrapInSparkleHTML(body.toStdString(), appearance)), expected);
}

// The key joins these fields with "|": the release id, the external flag, the appearance name, the
// link, the signed 64-bit std::hash of the notes, and the base address. A missing link or base
// becomes an empty field, and missing notes become 0.
void ReleaseNotesPageTest::keysOnlyWhatDecidesThePage() {
    SparkleRelease r = release("<p>Notes</p>", "https://e.com/n");
    const std::string key =
        ReleaseNotesPageBuilder::renderKey(r, false, PreviewAppearance::dark, "https://e.com/appcast.xml");
    // The hash is recomputed with the same std::hash and the same cast, so the expectation matches
    // whatever value the library produces in this process.
    const std::string hash = std::to_string(std::int64_t(std::hash<std::string>{}("<p>Notes</p>")));
    QCOMPARE(bytes(key), bytes("item-1|false|Dark|https://e.com/n|" + hash + "|https://e.com/appcast.xml"));
    QCOMPARE(bytes(ReleaseNotesPageBuilder::renderKey(release(std::nullopt, std::nullopt), true,
                                                      PreviewAppearance::system, std::nullopt)),
             QByteArray("item-1|true|System||0|"));

    // auto and inline give the same outcome for a release with notes, so the same key.
    const auto keyFor = [](const SparkleRelease& rel, NotesSourceMode mode, PreviewAppearance appearance,
                           std::optional<std::string> base = std::nullopt) {
        // The mode is not part of the key. It matters only through the external flag that
        // showsExternalNotes derives from it, which is why automatic and inline agree below while
        // external does not.
        return ReleaseNotesPageBuilder::renderKey(rel, ReleaseNotesPageBuilder::showsExternalNotes(rel, mode),
                                                  appearance, base);
    };
    QCOMPARE(keyFor(r, NotesSourceMode::automatic, PreviewAppearance::light),
             keyFor(r, NotesSourceMode::inlineHTML, PreviewAppearance::light));
    QVERIFY(keyFor(r, NotesSourceMode::externalLink, PreviewAppearance::light) !=
            keyFor(r, NotesSourceMode::automatic, PreviewAppearance::light));
    QVERIFY(keyFor(r, NotesSourceMode::automatic, PreviewAppearance::light) !=
            keyFor(r, NotesSourceMode::automatic, PreviewAppearance::dark));
    // The notes format is not among the key's fields, so changing only the format leaves the key
    // unchanged.
    SparkleRelease otherFormat = r;
    otherFormat.descriptionFormat = ReleaseNotesFormat::markdown;
    QCOMPARE(keyFor(otherFormat, NotesSourceMode::automatic, PreviewAppearance::light),
             keyFor(r, NotesSourceMode::automatic, PreviewAppearance::light));
    SparkleRelease otherNotes = r;
    otherNotes.descriptionHTML = "<p>Other</p>";
    QVERIFY(keyFor(otherNotes, NotesSourceMode::automatic, PreviewAppearance::light) !=
            keyFor(r, NotesSourceMode::automatic, PreviewAppearance::light));
    // The same notes under another feed address resolve their relative links elsewhere.
    QVERIFY(
        keyFor(r, NotesSourceMode::automatic, PreviewAppearance::light, "https://a.example/appcast.xml") !=
        keyFor(r, NotesSourceMode::automatic, PreviewAppearance::light, "https://b.example/appcast.xml"));
}

// The base element is inserted as the first thing after the opening head tag, matched even with
// attributes and in any case, with its address escaped. Without a head tag it goes in front of the
// document. A document that already has its own base element, or a call with no base address, is
// returned unchanged.
void ReleaseNotesPageTest::addsTheBaseElement_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<std::optional<std::string>>("base");
    QTest::addColumn<QByteArray>("expected");
    const std::optional<std::string> base = "https://e.com/app/?a=1&b=\"2\"";
    const QByteArray element("<base href=\"https://e.com/app/?a=1&amp;b=&quot;2&quot;\">");
    QTest::newRow("first in the head, escaped")
        << QByteArray("<html><head><title>t</title></head><body></body></html>") << base
        << "<html><head>" + element + "<title>t</title></head><body></body></html>";
    QTest::newRow("head with attributes, any case")
        << QByteArray("<!DOCTYPE html><HTML><HEAD lang=\"en\"></HEAD>") << base
        << "<!DOCTYPE html><HTML><HEAD lang=\"en\">" + element + "</HEAD>";
    // The header element is not taken for a head tag, so the base element lands in front of the
    // fragment.
    QTest::newRow("no head: in front")
        << QByteArray("<p>x</p><header>h</header>") << base << element + "<p>x</p><header>h</header>";
    QTest::newRow("a base of its own decides")
        << QByteArray("<head><BASE href=\"https://own.example/\"></head>") << base
        << QByteArray("<head><BASE href=\"https://own.example/\"></head>");
    // The basefont tag only starts like a base element and does not count as one, so a base
    // element is still inserted before it.
    QTest::newRow("basefont is no base") << QByteArray("<head><basefont size=3></head>") << base
                                         << "<head>" + element + "<basefont size=3></head>";
    QTest::newRow("no base URL") << QByteArray("<head></head>") << std::optional<std::string>()
                                 << QByteArray("<head></head>");
}

void ReleaseNotesPageTest::addsTheBaseElement() {
    QFETCH(QByteArray, document);
    QFETCH(std::optional<std::string>, base);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(ReleaseNotesPageBuilder::withBaseElement(document.toStdString(), base)), expected);
}

// This runs the test class with a non-GUI Qt application object, since these checks need no
// widgets or windows.
QTEST_GUILESS_MAIN(ReleaseNotesPageTest)
#include "ReleaseNotesPageTest.moc"
