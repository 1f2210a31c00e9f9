// Small feeds built in code for the audit and report tests.
#include "support/AuditSamples.h"

#include "CastwardenKit/support/Base64.h"

#include <cstdint>
#include <vector>

namespace CastwardenTest {

using namespace CastwardenKit;

// The bytes follow i*7+3 truncated to 8 bits (3, 10, 17, …), so every call returns the same
// signature text and fixtures stay stable.
std::string validEdSignature() {
    std::vector<std::uint8_t> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return Base64::encode(bytes);
}

SparkleRelease healthyRelease(const std::string& build) {
    SparkleRelease release;
    release.id = build;
    release.title = "Version " + build;
    release.version = build;
    release.shortVersionString = "2.1";
    release.pubDateRaw = "Tue, 01 Dec 2026 12:00:00 +0000";
    // The same instant as pubDateRaw, 12:00 UTC, in seconds since 1970.
    release.pubDate = TimePoint(std::chrono::seconds(1796126400));
    release.descriptionHTML = "<p>Fixes</p>";
    release.minimumSystemVersion = "13.0";
    SparkleEnclosure enclosure;
    // The archive address embeds the build, so releases made with different builds never share an
    // enclosure.
    enclosure.url = "https://acme.com/App-" + build + ".zip";
    enclosure.length = 1234567;
    enclosure.edSignature = validEdSignature();
    release.enclosure = enclosure;
    return release;
}

SparkleFeed healthyFeed() {
    SparkleFeed feed;
    feed.channelTitle = "Acme App";
    feed.sourceURL = "https://acme.com/appcast.xml";
    // The list runs newest first. Both entries start identical apart from the build.
    feed.items = {healthyRelease("210"), healthyRelease("200")};
    // Gives the older release its own short version, so the two releases differ in both version
    // fields.
    feed.items[1].shortVersionString = "2.0";
    feed.httpStatusCode = 200;
    feed.responseTimeMs = 42;
    feed.byteCount = 2048;
    return feed;
}

} // namespace CastwardenTest
