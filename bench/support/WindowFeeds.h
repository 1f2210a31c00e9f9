// The feeds the window benchmarks load: the repository's real-world appcasts, and long feeds of
// realistic releases.
#pragma once

#include "CastwardenKit/AppcastParser.h"
#include "support/AuditSamples.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenBench {

// The real-world appcasts of the repository, parsed once.
inline std::vector<std::shared_ptr<const CastwardenKit::SparkleFeed>> corpusFeeds() {
    std::vector<std::shared_ptr<const CastwardenKit::SparkleFeed>> feeds;
    const QDir folder(QStringLiteral(CASTWARDEN_CORPUS));
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        try {
            feeds.push_back(
                std::make_shared<const CastwardenKit::SparkleFeed>(CastwardenKit::AppcastParser::parse(
                    std::string_view(bytes.constData(), size_t(bytes.size())), name.toStdString(), 200, 10)));
        } catch (const std::exception&) {
        }
    }
    return feeds;
}

// A feed of `count` realistic releases: notes of their own, a signed download, a minimum OS, now and
// then a channel.
inline std::shared_ptr<const CastwardenKit::SparkleFeed> longFeed(int count) {
    CastwardenKit::SparkleFeed feed = CastwardenTest::healthyFeed();
    feed.items.clear();
    for (int build = count; build >= 1; --build) {
        auto release = CastwardenTest::healthyRelease(std::to_string(build));
        release.id = "release-" + std::to_string(build);
        release.shortVersionString = "1." + std::to_string(build);
        release.descriptionHTML = "<h2>1." + std::to_string(build) +
                                  "</h2><ul><li>Fixes a crash on launch</li><li>Faster sync</li></ul>";
        release.channel = build % 10 == 0 ? std::optional<std::string>("beta") : std::nullopt;
        feed.items.push_back(release);
    }
    return std::make_shared<const CastwardenKit::SparkleFeed>(std::move(feed));
}

} // namespace CastwardenBench
