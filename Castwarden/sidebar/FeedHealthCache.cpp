// Audit verdicts keyed by app, valid while the app's feed object and app value stay the same.
#include "Castwarden/sidebar/FeedHealthCache.h"

namespace Castwarden {

using CastwardenKit::ValidationSeverity;

ValidationSeverity FeedHealthCache::Counts::severity() const {
    // Errors outrank warnings: 2 errors and 5 warnings give error.
    if (errors >= 1)
        return ValidationSeverity::error;
    if (warnings > 0)
        return ValidationSeverity::warning;
    return ValidationSeverity::pass;
}

FeedHealthCache::Counts
FeedHealthCache::counts(const CastwardenKit::TrackedApp& app,
                        const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed) {
    // With no loaded feed the counts stay zero, which reads as pass, and nothing is cached.
    if (!feed)
        return {};
    const auto found = m_entries.find(app.id);
    // A hit needs the same live feed object and an equal app value; lock() on an expired entry
    // gives null, which never equals the non-null feed.
    if (found != m_entries.end() && found->second.feed.lock() == feed && found->second.app == app)
        return found->second.counts;
    // An empty feed is audited with no release.
    const CastwardenKit::SparkleRelease* first = feed->items.empty() ? nullptr : &feed->items.front();
    const CastwardenKit::FeedHealthSummary summary =
        CastwardenKit::FeedValidator::validate(*feed, first, &app);
    const Counts counts{summary.errorCount(), summary.warningCount()};
    // Replaces any older entry for the same app id.
    m_entries.insert_or_assign(app.id, Entry{feed, app, counts});
    return counts;
}

void FeedHealthCache::dropReleased() {
    std::erase_if(m_entries, [](const auto& entry) { return entry.second.feed.expired(); });
}

} // namespace Castwarden
