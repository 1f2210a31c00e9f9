// Builds the release-notes page: external or inline, the inline fragment, the styled document and
// the key that tells the view when to reload.
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"

#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <cstdint>
#include <functional>

namespace Castwarden {

using CastwardenKit::ReleaseNotesFormat;
using CastwardenKit::SparkleRelease;
namespace Text = CastwardenKit::Text;

namespace {

// Opens the document and its style element; the palette block and baseStyleSheet are written
// inside this same element, and baseStyleSheet closes it.
constexpr std::string_view headOpening =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<style>\n";

// The light palette, without a trailing line feed because baseStyleSheet starts with one; it names
// the same custom properties as the other blocks, so the base sheet's var() references resolve
// whichever block is chosen.
constexpr std::string_view lightVariables = ":root {\n"
                                            "    color-scheme: light;\n"
                                            "    --bg: #ffffff;\n"
                                            "    --fg: #1d1d1f;\n"
                                            "    --muted: #6e6e73;\n"
                                            "    --border: #e5e5ea;\n"
                                            "    --code-bg: #f5f5f7;\n"
                                            "    --link: #0066cc;\n"
                                            "}";

constexpr std::string_view darkVariables = ":root {\n"
                                           "    color-scheme: dark;\n"
                                           "    --bg: #1e1e1e;\n"
                                           "    --fg: #ececee;\n"
                                           "    --muted: #98989d;\n"
                                           "    --border: #38383a;\n"
                                           "    --code-bg: #2c2c2e;\n"
                                           "    --link: #4da3ff;\n"
                                           "}";

// Light values apply by default and the dark ones replace them under prefers-color-scheme: dark,
// so the engine's own colour scheme picks the palette.
constexpr std::string_view systemVariables = ":root {\n"
                                             "    color-scheme: light dark;\n"
                                             "    --bg: #ffffff;\n"
                                             "    --fg: #1d1d1f;\n"
                                             "    --muted: #6e6e73;\n"
                                             "    --border: #e5e5ea;\n"
                                             "    --code-bg: #f5f5f7;\n"
                                             "    --link: #0066cc;\n"
                                             "}\n"
                                             "@media (prefers-color-scheme: dark) {\n"
                                             "    :root {\n"
                                             "        --bg: #1e1e1e;\n"
                                             "        --fg: #ececee;\n"
                                             "        --muted: #98989d;\n"
                                             "        --border: #38383a;\n"
                                             "        --code-bg: #2c2c2e;\n"
                                             "        --link: #4da3ff;\n"
                                             "    }\n"
                                             "}";

// Starts with the line feed that ends the variable block; ends by opening the body.
constexpr std::string_view baseStyleSheet = R"(
html, body {
    margin: 0;
    padding: 0;
    background-color: var(--bg);
    color: var(--fg);
    font-family: -apple-system, BlinkMacSystemFont, "SF Pro Text", "Helvetica Neue", sans-serif;
    font-size: 12.5px;
    line-height: 1.5;
    -webkit-font-smoothing: antialiased;
}
body {
    padding: 12px 16px;
    word-wrap: break-word;
    overflow-wrap: break-word;
}
h1 { font-size: 16px; font-weight: 600; margin: 0 0 8px 0; }
h2 { font-size: 14px; font-weight: 600; margin: 12px 0 6px 0; }
h3 { font-size: 13px; font-weight: 600; margin: 10px 0 4px 0; }
p { margin: 0 0 8px 0; }
ul, ol { margin: 4px 0 10px 0; padding-left: 20px; }
li { margin: 3px 0; }
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
code {
    font-family: ui-monospace, SFMono-Regular, Menlo, monospace;
    font-size: 11.5px;
    background: var(--code-bg);
    padding: 1px 4px;
    border-radius: 4px;
}
pre {
    background: var(--code-bg);
    padding: 8px 10px;
    border-radius: 6px;
    overflow-x: auto;
    font-family: ui-monospace, SFMono-Regular, Menlo, monospace;
    font-size: 11.5px;
}
pre.plain-notes {
    background: transparent;
    padding: 0;
    white-space: pre-wrap;
    font-family: -apple-system, BlinkMacSystemFont, sans-serif;
    font-size: 12.5px;
}
hr { border: none; border-top: 1px solid var(--border); margin: 12px 0; }
img { max-width: 100%; height: auto; border-radius: 4px; }
table { border-collapse: collapse; width: 100%; margin: 8px 0; }
th, td { border: 1px solid var(--border); padding: 4px 8px; text-align: left; }
.empty-msg { color: var(--muted); font-style: italic; }
</style>
</head>
<body>
)";

// Closes the body and html elements that headOpening and baseStyleSheet opened; the leading line
// feed keeps the notes' last line apart from the closing tags.
constexpr std::string_view documentTail = "\n</body>\n</html>";

// System, and any value the switch does not list, falls through to the block that follows the
// engine's scheme.
std::string_view variableBlock(PreviewAppearance appearance) {
    switch (appearance) {
    case PreviewAppearance::light:
        return lightVariables;
    case PreviewAppearance::dark:
        return darkVariables;
    case PreviewAppearance::system:
        break;
    }
    return systemVariables;
}

// Used only for notes that are already whole documents: it sets the root's scheme and colours, not
// the full palette, and for system only the scheme, so the document's own colours stand.
std::string_view injectedRootStyle(PreviewAppearance appearance) {
    switch (appearance) {
    case PreviewAppearance::light:
        return "color-scheme: light; background: #ffffff; color: #1d1d1f;";
    case PreviewAppearance::dark:
        return "color-scheme: dark; background: #1e1e1e; color: #e5e5e7;";
    case PreviewAppearance::system:
        break;
    }
    return "color-scheme: light dark;";
}

// Escapes the four characters that could end text or a double-quoted attribute value; single
// quotes pass unchanged, and every attribute built in this file is double-quoted. Other bytes are
// copied as they are, so UTF-8 sequences stay whole. Example: a<b & "c" becomes a&lt;b &amp;
// &quot;c&quot;.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
}

// Only the text is escaped; the opening and closing markup are written as given. Example:
// tagged("<h1>", "A&B", "</h1>") gives <h1>A&amp;B</h1>.
std::string tagged(std::string_view open, std::string_view text, std::string_view close) {
    std::string piece(open);
    appendEscaped(piece, text);
    piece += close;
    return piece;
}

} // namespace

// In automatic mode, inline notes win when a release has both, so a release with a link and inline
// notes shows inline. The return after the switch covers values outside the enum.
bool ReleaseNotesPageBuilder::showsExternalNotes(const SparkleRelease& release, NotesSourceMode mode) {
    switch (mode) {
    case NotesSourceMode::automatic:
        return release.hasExternalNotesLink() && !release.hasInlineNotes();
    case NotesSourceMode::inlineHTML:
        return false;
    case NotesSourceMode::externalLink:
        return release.hasExternalNotesLink();
    }
    return false;
}

// Joins the inputs that change the page with '|': id, external flag, the appearance's raw label,
// notes link, a hash of the inline notes or 0, and the base. Example: id 1.2 with no link, no
// inline notes and no base gives 1.2|false|, then the label, then ||0|.
std::string ReleaseNotesPageBuilder::renderKey(const SparkleRelease& release, bool showsExternal,
                                               PreviewAppearance appearance,
                                               const std::optional<std::string>& baseURLString) {
    std::string key = release.id;
    key += showsExternal ? "|true|" : "|false|";
    const QByteArray label = rawValue(appearance).toUtf8();
    key.append(label.constData(), std::size_t(label.size()));
    key += '|';
    key += release.releaseNotesLink.value_or(std::string());
    key += '|';
    if (release.descriptionHTML)
        key += std::to_string(std::int64_t(std::hash<std::string>{}(*release.descriptionHTML)));
    else
        key += '0';
    // The same notes resolve their relative links elsewhere after a feed URL edit, or in another app.
    key += '|';
    key += baseURLString.value_or(std::string());
    return key;
}

// The kit's parser decides first, so only text it accepts reaches QUrl, and it gets the parser's
// encoded form in tolerant mode; null when parsing fails.
std::optional<QUrl> ReleaseNotesPageBuilder::parsedURL(std::string_view text) {
    const auto parsed = CastwardenKit::URL::parse(text);
    if (!parsed)
        return std::nullopt;
    return QUrl::fromEncoded(QByteArray::fromStdString(parsed->encodedString()), QUrl::TolerantMode);
}

// HTTP addresses must name a host, and file addresses load only when allowed; any other scheme, or
// text that does not parse, is refused. Example: a file address with allowsLocalPages false
// returns false.
bool ReleaseNotesPageBuilder::isLoadableNotesURL(std::string_view url, bool allowsLocalPages) {
    const auto parsed = CastwardenKit::URL::parse(url);
    if (!parsed)
        return false;
    if (parsed->isHTTP())
        return parsed->host.has_value();
    return allowsLocalPages && parsed->isLocalFileURL();
}

// Unlike isLoadableNotesURL, this ignores whether local pages are allowed.
bool ReleaseNotesPageBuilder::isLocalFileURL(std::string_view url) {
    const auto parsed = CastwardenKit::URL::parse(url);
    return parsed && parsed->isLocalFileURL();
}

ReleaseNotesPage ReleaseNotesPageBuilder::notesPage(const SparkleRelease& release, NotesSourceMode mode,
                                                    PreviewAppearance appearance,
                                                    const std::optional<std::string>& baseURLString,
                                                    bool allowsLocalPages) {
    // An external page is chosen only when the mode asks for it, the link exists and it may load;
    // otherwise the inline page is built, which names the link as text when there are no inline
    // notes.
    if (showsExternalNotes(release, mode) && release.releaseNotesLink &&
        isLoadableNotesURL(*release.releaseNotesLink, allowsLocalPages))
        return ReleaseNotesPage::external(*release.releaseNotesLink);
    // A base string that does not parse is dropped; one that does is replaced by the parser's
    // absolute form.
    std::optional<std::string> baseURL;
    if (baseURLString)
        if (const auto parsed = CastwardenKit::URL::parse(*baseURLString))
            baseURL = parsed->absoluteString;
    return ReleaseNotesPage::inlinePage(wrapInSparkleHTML(inlineNotesBody(release), appearance),
                                        std::move(baseURL));
}

// HTML notes are returned unescaped, Markdown is converted and plain text is escaped inside a pre
// block. A format the switch does not list falls through to the messages below.
std::string ReleaseNotesPageBuilder::inlineNotesBody(const SparkleRelease& release) {
    if (release.hasInlineNotes()) {
        const std::string& notes = *release.descriptionHTML;
        switch (release.descriptionFormat) {
        case ReleaseNotesFormat::html:
            return notes;
        case ReleaseNotesFormat::markdown:
            return simpleMarkdownToHTML(notes);
        case ReleaseNotesFormat::plainText:
            return tagged("<pre class=\"plain-notes\">", notes, "</pre>");
        }
    }
    // The link is escaped in both the href and the text, and is shown even when it may not load as
    // a page.
    if (release.releaseNotesLink && !release.releaseNotesLink->empty()) {
        std::string body = "<p class=\"empty-msg\">Inline release notes are empty. External release notes "
                           "are available at:</p>\n<p><a href=\"";
        appendEscaped(body, *release.releaseNotesLink);
        body += "\">";
        appendEscaped(body, *release.releaseNotesLink);
        body += "</a></p>";
        return body;
    }
    return "<p class=\"empty-msg\">No release notes were included for this release in the Sparkle feed.</p>";
}

// The reserve adds an eighth for the longer entities; the string grows past it when needed.
std::string ReleaseNotesPageBuilder::escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendEscaped(out, text);
    return out;
}

// Each line is trimmed first. Lines starting with "- " or "* " become list items, "# " to "### "
// headings, and other non-empty lines paragraphs; blank lines only close an open list. Inline
// markup is not interpreted: all text is escaped. Pieces are joined by line feeds, with none
// before the first or after the last. Example: "- a", "- b", "# T" give <ul>, <li>a</li>,
// <li>b</li>, </ul>, <h1>T</h1>.
std::string ReleaseNotesPageBuilder::simpleMarkdownToHTML(std::string_view markdown) {
    const std::vector<std::string> lines = Text::splitLines(markdown);
    std::string out;
    out.reserve(markdown.size() + markdown.size() / 4);
    bool listOpen = false;
    bool anyPiece = false;
    const auto appendPiece = [&](const std::string& piece) {
        if (anyPiece)
            out += '\n';
        out += piece;
        anyPiece = true;
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string line = Text::trimmedWhitespace(lines[index]);
        const std::string_view t = line;
        if (Text::startsWith(t, "- ") || Text::startsWith(t, "* ")) {
            if (!listOpen)
                appendPiece("<ul>");
            appendPiece(tagged("<li>", t.substr(2), "</li>"));
            listOpen = true;
            // No later line would close a list that reaches the last line, so it is closed here.
            if (index + 1 == lines.size())
                appendPiece("</ul>");
            continue;
        }
        if (listOpen) {
            appendPiece("</ul>");
            listOpen = false;
        }
        // A marker needs its space: "#x" and "#### x" become paragraphs with the hashes kept.
        if (Text::startsWith(t, "### "))
            appendPiece(tagged("<h3>", t.substr(4), "</h3>"));
        else if (Text::startsWith(t, "## "))
            appendPiece(tagged("<h2>", t.substr(3), "</h2>"));
        else if (Text::startsWith(t, "# "))
            appendPiece(tagged("<h1>", t.substr(2), "</h1>"));
        else if (!t.empty())
            appendPiece(tagged("<p>", t, "</p>"));
    }
    return out;
}

// Text containing both "<html" and "<body", in any case, counts as a whole document: only a root
// style is added, before the first "</head>", or at the very start, ahead of any doctype, when
// there is none. Anything else is a fragment and gets the full template.
std::string ReleaseNotesPageBuilder::wrapInSparkleHTML(std::string_view body, PreviewAppearance appearance) {
    // ASCII lower-casing keeps byte offsets equal to the original's; no other character lower-cases
    // to a letter of the tags searched for.
    const std::string lower = Text::asciiLowercased(body);
    if (lower.find("<html") != std::string::npos && lower.find("<body") != std::string::npos) {
        std::string style = "<style>:root { ";
        style += injectedRootStyle(appearance);
        style += " }</style>";
        std::string document(body);
        const std::size_t headClose = lower.find("</head>");
        document.insert(headClose == std::string::npos ? 0 : headClose, style);
        return document;
    }
    const std::string_view variables = variableBlock(appearance);
    std::string document;
    // The reserve is the exact total of the five appended parts, so the document is built with one
    // allocation.
    document.reserve(headOpening.size() + variables.size() + baseStyleSheet.size() + body.size() +
                     documentTail.size());
    document += headOpening;
    document += variables;
    document += baseStyleSheet;
    document += body;
    document += documentTail;
    return document;
}

// Returns the document unchanged for an absent or empty base, or when it already has a base
// element. Otherwise the element goes right after the first head tag's '>', before "<head" if that
// tag never closes, or at the start when there is no head tag. Example: <html><head><title> with
// base B gives <html><head><base href="B"><title>.
std::string ReleaseNotesPageBuilder::withBaseElement(std::string_view document,
                                                     const std::optional<std::string>& baseURL) {
    if (!baseURL || baseURL->empty())
        return std::string(document);
    // ASCII lower-casing keeps byte offsets, as in wrapInSparkleHTML.
    const std::string lower = Text::asciiLowercased(document);
    // A match counts only when '>', '/' or whitespace follows it, so "<header" is not a head tag
    // and "<basefont" is not a base tag; a match at the very end of the text does not count. It
    // searches the lower-cased copy, whose offsets are the document's.
    const auto findTag = [&](std::string_view name) {
        for (std::size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
            const std::size_t after = at + name.size();
            if (after < lower.size() &&
                std::string_view(">/ \t\n\r\f").find(lower[after]) != std::string_view::npos)
                return at;
        }
        return std::string::npos;
    };
    // The notes' own base decides, as it would in a browser.
    if (findTag("<base") != std::string::npos)
        return std::string(document);
    std::string element = "<base href=\"";
    appendEscaped(element, *baseURL);
    element += "\">";
    std::size_t insertAt = 0;
    if (const std::size_t head = findTag("<head"); head != std::string::npos) {
        const std::size_t close = lower.find('>', head);
        insertAt = close == std::string::npos ? head : close + 1;
    }
    std::string out(document);
    out.insert(insertAt, element);
    return out;
}

} // namespace Castwarden
