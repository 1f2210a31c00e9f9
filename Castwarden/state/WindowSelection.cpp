// The read side of a window over the library: search filtering, the selection and its shown release.
#include "Castwarden/state/WindowSelection.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/support/Text.h"

#include <algorithm>
#include <numeric>

namespace Castwarden {

using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

const WindowSelection::SearchTexts& WindowSelection::searchTexts() const {
    // The texts belong to one library revision. Any change to the list rebuilds them all.
    const std::uint64_t revision = m_library.appsRevision();
    if (m_searchTexts.valid && m_searchTexts.revision == revision)
        return m_searchTexts;
    // Lower-casing and collation are the costly part of a search: done once per library, not per keystroke.
    const std::vector<TrackedApp>& apps = m_library.apps();
    m_searchTexts.fields.clear();
    m_searchTexts.fields.reserve(apps.size());
    // The sort keys are needed only to rank names, so they are not kept.
    std::vector<std::string> keys;
    keys.reserve(apps.size());
    for (const TrackedApp& app : apps) {
        m_searchTexts.fields.push_back(
            {CastwardenKit::Text::lowercased(app.name), CastwardenKit::Text::lowercased(app.company),
             CastwardenKit::Text::lowercased(app.feedURL),
             app.bundleIdentifier ? CastwardenKit::Text::lowercased(*app.bundleIdentifier) : std::string()});
        keys.push_back(CastwardenKit::Text::nameSortKey(app.name));
    }
    std::vector<std::size_t> order(apps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // stable_sort leaves apps with equal keys in stored order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    m_searchTexts.nameRank.assign(apps.size(), 0);
    std::size_t rank = 0;
    // Tied keys share the place of the first of them. Example: keys [b,a,a,c] sort to positions
    // 1,2,0,3, giving ranks 1→0, 2→0, 0→2, 3→3.
    for (std::size_t place = 0; place < order.size(); ++place) {
        if (place > 0 && keys[order[place - 1]] != keys[order[place]])
            rank = place;
        m_searchTexts.nameRank[order[place]] = rank;
    }
    m_searchTexts.revision = revision;
    m_searchTexts.valid = true;
    return m_searchTexts;
}

WindowSelection::AppPointers WindowSelection::computeFilteredApps(FeedCategory category) const {
    const std::vector<TrackedApp>& apps = m_library.apps();
    // The query is trimmed and lower-cased the same way as the fields, so matching ignores case
    // and surrounding spaces.
    const std::string query =
        CastwardenKit::Text::lowercased(CastwardenKit::Text::trimmed(toStdString(m_window.searchText())));
    AppPointers result;
    // With no query, the apps of the category come in stored order and the search texts are never
    // built.
    if (query.empty()) {
        for (const TrackedApp& app : apps)
            if (app.category == category)
                result.push_back(&app);
        return result;
    }

    // fields and nameRank are indexed by stored position. They come from the same library revision
    // as apps, so the positions line up.
    const SearchTexts& texts = searchTexts();
    struct Candidate {
        std::size_t position;
        bool namePrefix;
    };
    std::vector<Candidate> kept;
    for (std::size_t position = 0; position < apps.size(); ++position) {
        if (apps[position].category != category)
            continue;
        const auto& [name, company, feedURL, bundleIdentifier] = texts.fields[position];
        if (name.find(query) != std::string::npos || company.find(query) != std::string::npos ||
            feedURL.find(query) != std::string::npos ||
            (apps[position].bundleIdentifier && bundleIdentifier.find(query) != std::string::npos))
            kept.push_back({position, name.starts_with(query)});
    }
    // Names that start with the query first, each group in name order.
    std::stable_sort(kept.begin(), kept.end(), [&](const Candidate& x, const Candidate& y) {
        if (x.namePrefix != y.namePrefix)
            return x.namePrefix;
        // Equal ranks compare as not less, so stable_sort keeps stored order among equal names.
        return texts.nameRank[x.position] < texts.nameRank[y.position];
    });
    result.reserve(kept.size());
    for (const Candidate& candidate : kept)
        result.push_back(&apps[candidate.position]);
    return result;
}

const std::vector<const TrackedApp*>& WindowSelection::filteredApps(FeedCategory category) const {
    // Slot 0 holds My Apps and slot 1 holds every other category, so each list is cached on its
    // own.
    CachedList& cached = m_filtered[category == FeedCategory::myApps ? 0 : 1];
    // The filter plays no part here: the list is kept under one value of it.
    if (!cached.isFor(m_library.appsRevision(), m_window.searchText(), CategoryFilter::all)) {
        cached.apps = computeFilteredApps(category);
        cached.revision = m_library.appsRevision();
        cached.search = m_window.searchText();
        cached.valid = true;
    }
    return cached.apps;
}

const std::vector<const TrackedApp*>& WindowSelection::visibleApps() const {
    const CategoryFilter filter = m_window.categoryFilter();
    if (m_visible.isFor(m_library.appsRevision(), m_window.searchText(), filter))
        return m_visible.apps;
    switch (filter) {
    case CategoryFilter::myApps:
        // The pointer vector is copied, so this cache and the per-category one can change
        // independently.
        m_visible.apps = filteredApps(FeedCategory::myApps);
        break;
    case CategoryFilter::famous:
        m_visible.apps = filteredApps(FeedCategory::famous);
        break;
    case CategoryFilter::all: {
        // Both references point into distinct slots of m_filtered, so the second call cannot
        // disturb the first list.
        const AppPointers& mine = filteredApps(FeedCategory::myApps);
        const AppPointers& famous = filteredApps(FeedCategory::famous);
        m_visible.apps.clear();
        m_visible.apps.reserve(mine.size() + famous.size());
        m_visible.apps.insert(m_visible.apps.end(), mine.begin(), mine.end());
        m_visible.apps.insert(m_visible.apps.end(), famous.begin(), famous.end());
        break;
    }
    }
    m_visible.revision = m_library.appsRevision();
    m_visible.search = m_window.searchText();
    m_visible.filter = filter;
    m_visible.valid = true;
    return m_visible.apps;
}

std::vector<UUID> WindowSelection::visibleAppIDs() const {
    const AppPointers& visible = visibleApps();
    std::vector<UUID> ids;
    ids.reserve(visible.size());
    for (const TrackedApp* app : visible)
        ids.push_back(app->id);
    return ids;
}

std::array<const TrackedApp*, 2> WindowSelection::selectionNeighbours() const {
    const AppPointers& visible = visibleApps();
    const std::optional<UUID>& selected = selectedAppID();
    if (!selected)
        return {nullptr, nullptr};
    // The visible list has no index by id, so finding the selection is a linear scan.
    const auto shown = std::find_if(visible.begin(), visible.end(),
                                    [&](const TrackedApp* candidate) { return candidate->id == *selected; });
    if (shown == visible.end())
        return {nullptr, nullptr};
    // The first visible app has no neighbour above and the last has none below; those slots come
    // back null.
    return {shown == visible.begin() ? nullptr : *std::prev(shown),
            std::next(shown) == visible.end() ? nullptr : *std::next(shown)};
}

std::optional<TrackedApp> WindowSelection::selectedApp() const {
    if (!selectedAppID())
        return std::nullopt;
    // A copy is returned, so the caller keeps the app even after the library changes.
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
    // The stored index may lie outside the current feed, for example after a reload. A stored 7
    // with 3 items shows index 2, and a negative one shows 0.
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
    // Older releases sit at higher indexes. With 3 items, index 1 can go older and index 2 cannot.
    return state.isLoaded() &&
           static_cast<std::size_t>(currentReleaseIndex()) + 1 < state.feed()->items.size();
}

bool WindowSelection::canGoNewer() const {
    // Index 0 is the newest release. The index is also 0 when no feed is loaded, so this answers
    // false then.
    return currentReleaseIndex() >= 1;
}

std::optional<QString> WindowSelection::currentReleaseKey() const {
    const SparkleRelease* release = currentRelease();
    // A release key needs both the app id and the release id.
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
    // An app key that is present but empty counts as no key, so the pasted override is used.
    if (app && app->publicEDKey && !app->publicEDKey->empty())
        return toQString(*app->publicEDKey);
    return m_window.eddsaKeyOverride();
}

} // namespace Castwarden
