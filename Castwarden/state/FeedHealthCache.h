// The audit verdicts of loaded feeds, computed once per feed, app and release and shared by every view.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/TrackedApp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace Castwarden {

// Entries stay valid while the app's feed object and app value stay the same, so that repaints and
// rebuilds of a list never run the audit again for a feed they have seen.
class FeedHealthCache {
public:
    struct Counts {
        std::int64_t errors = 0;
        std::int64_t warnings = 0;
        // error with one error or more, else warning with one warning or more, else pass.
        CastwardenKit::ValidationSeverity severity() const;
        bool operator==(const Counts&) const = default;
    };

    // The audit at the feed's first release.
    Counts counts(const CastwardenKit::TrackedApp& app,
                  const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed);
    // The audit with the release at `releaseIndex` selected (clamped to the feed's items).
    const CastwardenKit::FeedHealthSummary&
    summary(const CastwardenKit::TrackedApp& app,
            const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed, int releaseIndex);
    void forget(const CastwardenKit::UUID& appID) { m_entries.erase(appID); }
    std::size_t size() const { return m_entries.size(); }
    // How many audits have been run, for tests.
    std::uint64_t auditsRun() const { return m_auditsRun; }

private:
    struct Entry {
        // Weak, so the cache never keeps a replaced feed alive; a live pointer that matches is the same
        // feed object.
        std::weak_ptr<const CastwardenKit::SparkleFeed> feed;
        CastwardenKit::TrackedApp app;
        std::map<int, CastwardenKit::FeedHealthSummary> byRelease;
    };
    Entry& entry(const CastwardenKit::TrackedApp& app,
                 const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed);

    std::unordered_map<CastwardenKit::UUID, Entry> m_entries;
    std::uint64_t m_auditsRun = 0;
};

} // namespace Castwarden
