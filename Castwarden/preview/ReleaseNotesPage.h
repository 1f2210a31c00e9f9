// What the release-notes area shows: an external page to load, or a complete page built from the
// inline notes.
#pragma once

#include <optional>
#include <string>

namespace Castwarden {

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
