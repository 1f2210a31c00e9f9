// The release-notes page builder: pure functions of the release and the view settings.
#pragma once

#include "Castwarden/shared/ReleaseNotesPage.h"
#include "Castwarden/shared/ViewModes.h"
#include "CastwardenKit/FeedModel.h"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace Castwarden::ReleaseNotesPageBuilder {

// Whether the release's external notes page is wanted rather than the inline page.
bool showsExternalNotes(const CastwardenKit::SparkleRelease& release, NotesSourceMode mode);
// Everything that decides the page's content, the address its relative links resolve against
// included; equal keys mean the shown page can stay.
std::string renderKey(const CastwardenKit::SparkleRelease& release, bool showsExternal,
                      PreviewAppearance appearance, const std::optional<std::string>& baseURLString);
// The external page when it is wanted and may be loaded (http or https, or a file of this machine
// with `allowsLocalPages`), else the inline page.
ReleaseNotesPage notesPage(const CastwardenKit::SparkleRelease& release, NotesSourceMode mode,
                           PreviewAppearance appearance, const std::optional<std::string>& baseURLString,
                           bool allowsLocalPages = false);
// The HTML fragment of the inline notes, or the message that stands in for missing notes.
std::string inlineNotesBody(const CastwardenKit::SparkleRelease& release);
std::string escapeHTML(std::string_view text);
// Line-based Markdown: lists, three heading levels and paragraphs; no inline markup.
std::string simpleMarkdownToHTML(std::string_view markdown);
// A complete document: a fragment gets the whole page around it, a complete document only
// the appearance's style element.
std::string wrapInSparkleHTML(std::string_view body, PreviewAppearance appearance);
// The document as the engine gets it: a base element for `baseURL` at the start of its head,
// unless the document names a base of its own.
std::string withBaseElement(std::string_view document, const std::optional<std::string>& baseURL);
// A link from the feed as Qt gets it: none unless the feed's own URL parser accepts the text.
std::optional<QUrl> parsedURL(std::string_view text);
// Whether a notes link may be shown as the page itself.
bool isLoadableNotesURL(std::string_view url, bool allowsLocalPages);
// A file URL of this machine: no host, or localhost. One naming another host is not read here as the
// local file of the same path, as the feed fetcher does not read it either.
bool isLocalFileURL(std::string_view url);

} // namespace Castwarden::ReleaseNotesPageBuilder
