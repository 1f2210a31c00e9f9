// The tracked-app entity and its string query over the store file.
#include "CastwardenAutomation/TrackedAppEntity.h"

#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Text.h"

#include <algorithm>

namespace Castwarden::Automation {

using CastwardenKit::TrackedApp;
namespace Text = CastwardenKit::Text;

// There is no cache, so each call reads the file again and every query sees the store as it is
// now.
std::vector<TrackedApp> readStoredApps() {
    return CastwardenKit::FeedStore::read(CastwardenKit::FeedStore::defaultFileURL());
}

TrackedAppEntity TrackedAppEntity::from(const TrackedApp& app) {
    // Any category other than famous is folded into myApps, so the entity's category is always one
    // of those two raw values.
    return TrackedAppEntity{
        app.id,
        app.name,
        app.feedURL,
        app.company,
        std::string(CastwardenKit::rawValue(app.category == CastwardenKit::FeedCategory::famous
                                                ? CastwardenKit::FeedCategory::famous
                                                : CastwardenKit::FeedCategory::myApps)),
    };
}

DisplayRepresentation TrackedAppEntity::displayRepresentation() const {
    // The fallback applies only when the company is exactly empty; a company of spaces is shown as
    // it is.
    return DisplayRepresentation{name, company.empty() ? feedURL : company};
}

namespace TrackedAppEntityQuery {

std::vector<TrackedAppEntity> entities(const std::vector<CastwardenKit::UUID>& identifiers) {
    // Results follow stored order, not the order of the identifiers. Unknown ids are dropped, and
    // an id listed twice still yields one entity per stored app.
    std::vector<TrackedAppEntity> result;
    for (const TrackedApp& app : readStoredApps())
        if (std::find(identifiers.begin(), identifiers.end(), app.id) != identifiers.end())
            result.push_back(TrackedAppEntity::from(app));
    return result;
}

// The text is trimmed first and then lower-cased, so "  Acme " becomes "acme".
std::string normalizedQuery(std::string_view text) {
    return Text::lowercased(Text::trimmed(text));
}

// Only the field is lower-cased here, so the query must already be normalized; a query still
// holding capitals would never match.
bool occursIn(const std::string& query, const std::string& field) {
    return Text::lowercased(field).find(query) != std::string::npos;
}

std::vector<TrackedAppEntity> entitiesMatching(std::string_view text) {
    const std::string query = normalizedQuery(text);
    std::vector<TrackedAppEntity> result;
    for (const TrackedApp& app : readStoredApps())
        if (query.empty() || occursIn(query, app.name) || occursIn(query, app.company) ||
            occursIn(query, app.feedURL))
            result.push_back(TrackedAppEntity::from(app));
    return result;
}

// Every stored app, unfiltered, in stored order.
std::vector<TrackedAppEntity> suggestedEntities() {
    std::vector<TrackedAppEntity> result;
    for (const TrackedApp& app : readStoredApps())
        result.push_back(TrackedAppEntity::from(app));
    return result;
}

} // namespace TrackedAppEntityQuery

} // namespace Castwarden::Automation
