// What the release-notes area is asked to show, and what it shows: an external page to load, or a
// complete page built from the inline notes.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedModel.h"

#include <optional>
#include <string>

namespace Castwarden {

// The appearance a preview choice gives a view of its own; none for "System" (follow the window).
// The window's own views use it too, without the notes module.
inline std::optional<UI::Appearance> previewScheme(PreviewAppearance appearance) {
    switch (appearance) {
    case PreviewAppearance::light:
        return UI::Appearance::light;
    case PreviewAppearance::dark:
        return UI::Appearance::dark;
    case PreviewAppearance::system:
        break;
    }
    return std::nullopt;
}

// What a notes view is asked to show; the view reloads only when the page these inputs make changes.
struct ReleaseNotesInputs {
    CastwardenKit::SparkleRelease release;
    NotesSourceMode mode = NotesSourceMode::automatic;
    PreviewAppearance appearance = PreviewAppearance::system;
    // The base address for relative links and images of inline notes.
    std::optional<std::string> baseURLString;
    // A file: notes page may load only when the feed itself is a local draft.
    bool allowsLocalPages = false;
};

struct ReleaseNotesPage {
    enum class Kind { external, inlineHTML };

    Kind kind = Kind::inlineHTML;
    // external: the parsed notes link, as written.
    std::string url;
    // inline: the complete document and the address its relative links resolve against.
    std::string html;
    std::optional<std::string> baseURL;

    static ReleaseNotesPage external(std::string url) { return {Kind::external, std::move(url), {}, {}}; }
    static ReleaseNotesPage inlinePage(std::string html, std::optional<std::string> baseURL) {
        return {Kind::inlineHTML, {}, std::move(html), std::move(baseURL)};
    }
    bool isExternal() const { return kind == Kind::external; }
    bool operator==(const ReleaseNotesPage&) const = default;
};

} // namespace Castwarden
