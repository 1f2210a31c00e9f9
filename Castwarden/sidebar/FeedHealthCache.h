// The audit verdict of each app's loaded feed, computed once per feed and app value.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/TrackedApp.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Castwarden {

// The audit of a feed at its first item with its tracked app: the same verdict as
// AppState::healthSeverity, kept until the app's feed or the app itself changes, so that repaints and
// rebuilds of a list never run the audit again for a feed they have seen.
class FeedHealthCache {
public:
    struct Counts {
        std::int64_t errors = 0;
        std::int64_t warnings = 0;
        // error with one error or more, else warning with one warning or more, else pass.
        CastwardenKit::ValidationSeverity severity() const;
    };

    Counts counts(const CastwardenKit::TrackedApp& app,
                  const std::shared_ptr<const CastwardenKit::SparkleFeed>& feed);
    // Forgets the entries whose feed no longer exists.
    void dropReleased();
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        // Weak, so the cache never keeps a replaced feed alive; a live pointer that matches is the same
        // feed object.
        std::weak_ptr<const CastwardenKit::SparkleFeed> feed;
        CastwardenKit::TrackedApp app;
        Counts counts;
    };
    std::unordered_map<CastwardenKit::UUID, Entry> m_entries;
};

} // namespace Castwarden
