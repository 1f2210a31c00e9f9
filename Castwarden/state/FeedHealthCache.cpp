// Audit verdicts keyed by app and release, valid while the app's feed object and app value stay the same.
#include "Castwarden/state/FeedHealthCache.h"

#include <algorithm>

namespace Castwarden {

using CastwardenKit::ValidationSeverity;

// For example, {2, 5} gives error, {0, 3} gives warning and {0, 0} gives pass.
ValidationSeverity FeedHealthCache::Counts::severity() const {
    if (errors >= 1)
        return ValidationSeverity::error;
    if (warnings > 0)
        return ValidationSeverity::warning;
    return ValidationSeverity::pass;
}

FeedHealthCache::Entry&
FeedHealthCache::entry(const CastwardenKit::TrackedApp& app,
                       const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed) {
    // operator[] creates an empty entry for an unseen app. Its expired weak pointer never equals a
    // live feed, so the first call always goes through the reset below.
    Entry& found = m_entries[app.id];
    // A new feed object or any changed app value discards every cached release verdict for that
    // app.
    if (found.feed.lock() != feed || found.app != app) {
        found.feed = feed;
        found.app = app;
        found.byRelease.clear();
    }
    return found;
}

const CastwardenKit::FeedHealthSummary&
FeedHealthCache::summary(const CastwardenKit::TrackedApp& app,
                         const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed, int releaseIndex) {
    Entry& cached = entry(app, feed);
    // For example, with 5 items, 9 clamps to 4 and -2 clamps to 0. An empty feed uses index 0 and
    // validates with a null release.
    const int last = static_cast<int>(feed->items.size()) - 1;
    const int index = last < 0 ? 0 : std::clamp(releaseIndex, 0, last);
    const auto found = cached.byRelease.find(index);
    if (found != cached.byRelease.end())
        return found->second;
    const CastwardenKit::SparkleRelease* release =
        feed->items.empty() ? nullptr : &feed->items[static_cast<std::size_t>(index)];
    // The counter grows only on a cache miss, which is what lets tests prove that repeated calls
    // reuse verdicts.
    ++m_auditsRun;
    return cached.byRelease.emplace(index, CastwardenKit::FeedValidator::validate(*feed, release, &app))
        .first->second;
}

FeedHealthCache::Counts
FeedHealthCache::counts(const CastwardenKit::TrackedApp& app,
                        const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed) {
    if (!feed)
        return {};
    const CastwardenKit::FeedHealthSummary& first = summary(app, feed, 0);
    return {first.errorCount(), first.warningCount()};
}

} // namespace Castwarden
