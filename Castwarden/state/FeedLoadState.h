// The load state of one tracked app's feed: idle, loading, loaded with the feed, or failed.
#pragma once

#include "CastwardenKit/FeedModel.h"

#include <QString>

#include <memory>
#include <utility>

namespace Castwarden {

// No equality on purpose: two loads of one document are different states. The loaded feed is
// shared, so copying a state (every read of the map) never copies the document.
class FeedLoadState {
public:
    enum class Kind { loaded, failed, idle, loading };

    FeedLoadState() = default; // idle
    static FeedLoadState idle() { return {}; }
    static FeedLoadState loading() { return FeedLoadState(Kind::loading); }
    static FeedLoadState loaded(CastwardenKit::SparkleFeed feed) {
        FeedLoadState state(Kind::loaded);
        state.m_feed = std::make_shared<const CastwardenKit::SparkleFeed>(std::move(feed));
        return state;
    }
    static FeedLoadState loaded(std::shared_ptr<const CastwardenKit::SparkleFeed> feed) {
        FeedLoadState state(Kind::loaded);
        state.m_feed = std::move(feed);
        return state;
    }
    static FeedLoadState failed(QString message) {
        FeedLoadState state(Kind::failed);
        state.m_message = std::move(message);
        return state;
    }

    Kind kind() const { return m_kind; }
    bool isIdle() const { return m_kind == Kind::idle; }
    bool isLoading() const { return m_kind == Kind::loading; }
    bool isLoaded() const { return m_kind == Kind::loaded; }
    bool isFailed() const { return m_kind == Kind::failed; }

    // The parsed feed while loaded; null in every other state.
    const CastwardenKit::SparkleFeed* feed() const { return m_feed.get(); }
    std::shared_ptr<const CastwardenKit::SparkleFeed> sharedFeed() const { return m_feed; }
    // The error's description while failed; empty in every other state.
    const QString& failureMessage() const { return m_message; }

private:
    explicit FeedLoadState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    std::shared_ptr<const CastwardenKit::SparkleFeed> m_feed;
    QString m_message;
};

} // namespace Castwarden
