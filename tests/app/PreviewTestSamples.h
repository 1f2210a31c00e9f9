// What the preview tests share: apps, releases and feeds made in one line, and a draft watcher armed
// on a real file.
#pragma once

#include "Castwarden/AppState.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/URL.h"
#include "CastwardenKit/TrackedApp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace PreviewTestSamples {

using OptText = std::optional<std::string>;

// A feed text as a sentence of the card holds it: between FIRST STRONG ISOLATE and POP DIRECTIONAL
// ISOLATE.
inline QString isolated(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

// Arms the state's draft watcher on a real file of its own, as selecting a local draft does.
inline void watchADraft(Castwarden::AppState& state, const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("draft.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<rss/>");
    file.close();
    CastwardenKit::TrackedApp draft;
    draft.id = CastwardenKit::UUID::random();
    draft.feedURL = CastwardenKit::URL::fileURL(path.toStdString()).absoluteString;
    state.updateLocalFileWatcher(draft);
    QVERIFY(state.isWatchingLocalFile());
}

inline CastwardenKit::TrackedApp makeApp(std::string name, OptText shortVersion = std::nullopt,
                                         OptText build = std::nullopt) {
    CastwardenKit::TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = std::move(name);
    app.feedURL = "https://example.com/appcast.xml";
    app.category = CastwardenKit::FeedCategory::myApps;
    app.localShortVersion = std::move(shortVersion);
    app.localBuildVersion = std::move(build);
    return app;
}

inline CastwardenKit::SparkleRelease makeRelease(OptText shortVersion, OptText build,
                                                 std::string title = {}) {
    CastwardenKit::SparkleRelease release;
    release.id = "id-" + shortVersion.value_or("") + "-" + build.value_or("") + title;
    release.title = std::move(title);
    release.shortVersionString = std::move(shortVersion);
    release.version = std::move(build);
    return release;
}

inline CastwardenKit::SparkleFeed feedOf(std::vector<CastwardenKit::SparkleRelease> items) {
    CastwardenKit::SparkleFeed feed;
    feed.channelTitle = "Feed";
    feed.items = std::move(items);
    feed.byteCount = 2048;
    feed.responseTimeMs = 42;
    return feed;
}

} // namespace PreviewTestSamples
