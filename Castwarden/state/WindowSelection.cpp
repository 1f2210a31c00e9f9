// The read side of a window over the library: search filtering, the selection and its shown release.
#include "Castwarden/state/WindowSelection.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/support/Text.h"

#include <QCollator>

#include <algorithm>
#include <iterator>

namespace Castwarden {

using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

std::vector<TrackedApp> WindowSelection::filteredApps(FeedCategory category) const {
    std::vector<const TrackedApp*> inCategory;
    for (const TrackedApp& app : m_library.apps())
        if (app.category == category)
            inCategory.push_back(&app);

    const std::string query =
        CastwardenKit::Text::lowercased(CastwardenKit::Text::trimmed(toStdString(m_window.searchText())));
    if (!query.empty()) {
        struct Candidate {
            const TrackedApp* app;
            bool namePrefix;
            QString name;
        };
        std::vector<Candidate> kept;
        for (const TrackedApp* app : inCategory) {
            const std::string name = CastwardenKit::Text::lowercased(app->name);
            const bool matches =
                name.find(query) != std::string::npos ||
                CastwardenKit::Text::lowercased(app->company).find(query) != std::string::npos ||
                CastwardenKit::Text::lowercased(app->feedURL).find(query) != std::string::npos ||
                (app->bundleIdentifier &&
                 CastwardenKit::Text::lowercased(*app->bundleIdentifier).find(query) != std::string::npos);
            if (matches)
                kept.push_back({app, name.starts_with(query), toQString(app->name)});
        }
        const QCollator& collator = m_library.nameCollator();
        std::stable_sort(kept.begin(), kept.end(), [&](const Candidate& x, const Candidate& y) {
            if (x.namePrefix != y.namePrefix)
                return x.namePrefix;
            return collator.compare(x.name, y.name) < 0;
        });
        inCategory.clear();
        for (const Candidate& candidate : kept)
            inCategory.push_back(candidate.app);
    }

    std::vector<TrackedApp> result;
    result.reserve(inCategory.size());
    for (const TrackedApp* app : inCategory)
        result.push_back(*app);
    return result;
}

std::vector<TrackedApp> WindowSelection::visibleApps() const {
    switch (m_window.categoryFilter()) {
    case CategoryFilter::myApps:
        return filteredApps(FeedCategory::myApps);
    case CategoryFilter::famous:
        return filteredApps(FeedCategory::famous);
    case CategoryFilter::all:
        break;
    }
    std::vector<TrackedApp> visible = filteredApps(FeedCategory::myApps);
    std::vector<TrackedApp> famous = filteredApps(FeedCategory::famous);
    visible.insert(visible.end(), std::make_move_iterator(famous.begin()),
                   std::make_move_iterator(famous.end()));
    return visible;
}

std::vector<UUID> WindowSelection::visibleAppIDs() const {
    std::vector<UUID> ids;
    for (const TrackedApp& app : visibleApps())
        ids.push_back(app.id);
    return ids;
}

std::optional<TrackedApp> WindowSelection::selectedApp() const {
    if (!selectedAppID())
        return std::nullopt;
    const TrackedApp* app = m_library.app(*selectedAppID());
    return app ? std::optional<TrackedApp>(*app) : std::nullopt;
}

FeedLoadState WindowSelection::currentLoadState() const {
    if (!selectedAppID())
        return FeedLoadState::idle();
    return m_library.feedLoadState(*selectedAppID());
}

int WindowSelection::currentReleaseIndex() const {
    if (!selectedAppID())
        return 0;
    const FeedLoadState state = currentLoadState();
    if (!state.isLoaded() || state.feed()->items.empty())
        return 0;
    const int last = static_cast<int>(state.feed()->items.size()) - 1;
    return std::clamp(m_window.storedReleaseIndex(*selectedAppID()), 0, last);
}

const SparkleRelease* WindowSelection::currentRelease() const {
    const FeedLoadState state = currentLoadState();
    if (!state.isLoaded() || state.feed()->items.empty())
        return nullptr;
    // The feed stays alive in the library's map, which the copy above only shares.
    return &state.feed()->items[static_cast<std::size_t>(currentReleaseIndex())];
}

const CastwardenKit::FeedHealthSummary* WindowSelection::currentHealth() const {
    if (!selectedAppID())
        return nullptr;
    return m_library.health(*selectedAppID(), currentReleaseIndex());
}

bool WindowSelection::canGoOlder() const {
    const FeedLoadState state = currentLoadState();
    return state.isLoaded() &&
           static_cast<std::size_t>(currentReleaseIndex()) + 1 < state.feed()->items.size();
}

bool WindowSelection::canGoNewer() const {
    return currentReleaseIndex() >= 1;
}

std::optional<QString> WindowSelection::currentReleaseKey() const {
    const SparkleRelease* release = currentRelease();
    if (!selectedAppID() || !release)
        return std::nullopt;
    return LibrarySession::releaseKey(*selectedAppID(), release->id);
}

const LibrarySession::LinkReport* WindowSelection::currentLinkVerification() const {
    const std::optional<QString> key = currentReleaseKey();
    return key ? m_library.linkVerification(*key) : nullptr;
}

const LibrarySession::EdDSAResult* WindowSelection::currentEdDSAResult() const {
    const std::optional<QString> key = currentReleaseKey();
    return key ? m_library.eddsaResult(*key) : nullptr;
}

QString WindowSelection::eddsaVerificationKey() const {
    const std::optional<TrackedApp> app = selectedApp();
    if (app && app->publicEDKey && !app->publicEDKey->empty())
        return toQString(*app->publicEDKey);
    return m_window.eddsaKeyOverride();
}

} // namespace Castwarden
