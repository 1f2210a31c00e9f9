// The library session's feeds read ahead: the local feeds of the apps next to the selection, read
// out of sight so that stepping to one shows it at once.
#include "Castwarden/state/LibrarySession.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FeedFetcher.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace Castwarden {

namespace {} // namespace

// Skipped apps are those that are unknown, already loading or loaded, already being read, holding
// a kept read of the same URL, or whose feed URL is not a local file. `m_readingAhead` keeps a
// second call from starting a duplicate read.
void LibrarySession::readAheadLocalFeeds(const std::vector<UUID>& appIDs) {
    for (const UUID& appID : appIDs) {
        const TrackedApp* entry = app(appID);
        if (!entry || !feedLoadState(appID).isIdle() ||
            std::find(m_readingAhead.begin(), m_readingAhead.end(), appID) != m_readingAhead.end())
            continue;
        if (const auto kept = m_readAhead.find(appID);
            kept != m_readAhead.end() && kept->second.feedURL == entry->feedURL)
            continue;
        std::optional<std::string> path = CastwardenKit::FeedFetcher::localFilePath(entry->feedURL);
        if (!path)
            continue;
        m_readingAhead.push_back(appID);
        const std::string feedURL = entry->feedURL;
        const std::stop_token stop = m_stopSource.get_token();
        // The path is moved into the capture by value. The feed URL is also kept for the
        // continuation's comparison.
        QtConcurrent::run(&m_pool, [path = *path, feedURL, stop] {
            // Braced initialisation evaluates left to right, so the stamp is taken before
            // `fetchFeed` reads the file.
            ReadAhead read{feedURL, path, CastwardenKit::fileStampOf(path), fetchFeed(feedURL, stop)};
            // A file written while it was read may have been read half old, half new.
            if (CastwardenKit::fileStampOf(path) != read.stamp)
                read.path.clear();
            return read;
        }).then(this, [this, appID, feedURL](ReadAhead read) {
            // The app is unmarked first, even when the read is discarded, so a later call can try
            // again.
            std::erase(m_readingAhead, appID);
            const TrackedApp* current = app(appID);
            // Kept only while nothing else has loaded the app or changed its feed.
            if (read.path.empty() || !current || current->feedURL != feedURL ||
                !feedLoadState(appID).isIdle())
                return;
            // Dropping first means the app appears once in `m_readAheadOrder`, at its end.
            dropReadAhead(appID);
            m_readAhead.insert_or_assign(appID, std::move(read));
            m_readAheadOrder.push_back(appID);
            // The oldest reads are evicted from the front of the order until no more than
            // `readAheadCapacity` remain.
            while (m_readAheadOrder.size() > readAheadCapacity)
                dropReadAhead(m_readAheadOrder.front());
            emit feedsReadAhead({appID});
        });
    }
}

// A kept read is used once: it is removed whether or not it is returned. Nothing is returned when
// the URL differs or the file's stamp has changed since the read. A failed read comes back as a
// failed state.
std::optional<FeedLoadState> LibrarySession::takeReadAhead(const UUID& appID, const std::string& feedURL) {
    const auto found = m_readAhead.find(appID);
    if (found == m_readAhead.end())
        return std::nullopt;
    ReadAhead kept = std::move(found->second);
    dropReadAhead(appID);
    if (kept.feedURL != feedURL || CastwardenKit::fileStampOf(kept.path) != kept.stamp)
        return std::nullopt;
    if (kept.outcome.feed)
        return FeedLoadState::loaded(std::move(kept.outcome.feed));
    return FeedLoadState::failed(toQString(kept.outcome.errorDescription));
}

void LibrarySession::dropReadAhead(const UUID& appID) {
    m_readAhead.erase(appID);
    std::erase(m_readAheadOrder, appID);
}

// This only looks at the kept read, without consuming it or checking the file stamp. It returns
// null when the app is loading, unknown, or has moved to another URL, and also when the kept read
// failed.
std::shared_ptr<const CastwardenKit::SparkleFeed> LibrarySession::feedToPrepare(const UUID& appID) const {
    const FeedLoadState state = feedLoadState(appID);
    if (state.isLoaded())
        return state.sharedFeed();
    const auto found = m_readAhead.find(appID);
    const TrackedApp* entry = app(appID);
    if (!state.isIdle() || found == m_readAhead.end() || !entry || entry->feedURL != found->second.feedURL)
        return nullptr;
    return found->second.outcome.feed;
}

} // namespace Castwarden
