// The parsed appcast: feed, release, enclosure and delta records.
#pragma once

#include "CastwardenKit/support/Hash.h"
#include "CastwardenKit/support/SharedText.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit {

using TimePoint = std::chrono::system_clock::time_point;

enum class ReleaseNotesFormat { html, markdown, plainText };

std::string_view rawValue(ReleaseNotesFormat format);
// Exactly "html", "markdown" or "plainText"; no value for anything else.
std::optional<ReleaseNotesFormat> releaseNotesFormatFromRawValue(std::string_view text);

// The longer texts of a release are SharedText: the parser hands out slices of the feed's one copy of the
// document wherever the text stands in it as written, so a release costs no allocation of its own for them.
struct SparkleEnclosure {
    SharedText url;
    std::optional<std::int64_t> length;
    std::optional<SharedText> mimeType;
    std::optional<SharedText> edSignature;
    std::optional<SharedText> dsaSignature;
    std::optional<std::string> sparkleVersion;
    std::optional<std::string> sparkleShortVersionString;
    std::optional<std::string> sparkleOS;

    // File-style size text; none when `length` is absent or not positive.
    std::optional<std::string> formattedFileSize() const;

    bool operator==(const SparkleEnclosure&) const = default;
};

struct SparkleDelta {
    std::string fromVersion;
    SharedText url;
    std::optional<std::int64_t> length;
    std::optional<SharedText> edSignature;
    std::optional<SharedText> dsaSignature;

    // fromVersion + "-" + url.
    std::string id() const;
    std::optional<std::string> formattedFileSize() const;

    bool operator==(const SparkleDelta&) const = default;
};

struct SparkleRelease {
    std::string id;
    std::string title;
    std::optional<std::string> version;
    std::optional<std::string> shortVersionString;
    std::optional<SharedText> pubDateRaw;
    std::optional<TimePoint> pubDate;
    std::optional<SharedText> descriptionHTML;
    ReleaseNotesFormat descriptionFormat = ReleaseNotesFormat::html;
    std::optional<SharedText> releaseNotesLink;
    std::optional<SharedText> fullReleaseNotesLink;
    std::optional<SharedText> link;
    std::optional<std::string> channel;
    std::optional<std::string> minimumSystemVersion;
    std::optional<std::string> maximumSystemVersion;
    std::optional<std::string> minimumAutoupdateVersion;
    std::optional<std::string> os;
    std::optional<std::int64_t> phasedRolloutInterval;
    bool isCriticalUpdate = false;
    std::optional<std::string> criticalUpdateBelowVersion;
    bool isInformationalUpdate = false;
    std::optional<SparkleEnclosure> enclosure;
    std::vector<SparkleDelta> deltas;
    // A slice of the feed's document: copies of a release share it rather than copy it.
    std::optional<SharedText> rawItemXML;

    // Derived values, computed on every call; the emptiness tests trim nothing.
    std::optional<std::string> effectiveBuildVersion() const;
    std::optional<std::string> effectiveShortVersion() const;
    std::string displayVersion() const;
    std::optional<std::string> effectiveOS() const;
    std::optional<std::string> edSignature() const;
    std::optional<std::string> dsaSignature() const;
    bool hasInlineNotes() const;
    bool hasExternalNotesLink() const;

    bool operator==(const SparkleRelease&) const = default;
};

// No equality or hashing: two fetches of one document are different feeds.
struct SparkleFeed {
    std::string channelTitle;
    std::optional<std::string> channelLink;
    std::optional<std::string> channelDescription;
    std::optional<std::string> language;
    std::vector<SparkleRelease> items;
    // The whole document, which the releases' raw item texts are slices of.
    SharedText rawXML;
    TimePoint fetchedAt;
    std::optional<std::int64_t> httpStatusCode;
    std::optional<std::int64_t> responseTimeMs;
    std::int64_t byteCount = 0;
    std::string sourceURL;
};

} // namespace CastwardenKit

template <> struct std::hash<CastwardenKit::ReleaseNotesFormat> {
    std::size_t operator()(CastwardenKit::ReleaseNotesFormat format) const noexcept {
        return std::hash<std::string_view>{}(CastwardenKit::rawValue(format));
    }
};

template <> struct std::hash<CastwardenKit::TimePoint> {
    std::size_t operator()(const CastwardenKit::TimePoint& time) const noexcept {
        return std::hash<std::int64_t>{}(time.time_since_epoch().count());
    }
};

template <> struct std::hash<CastwardenKit::SparkleEnclosure> {
    std::size_t operator()(const CastwardenKit::SparkleEnclosure& value) const noexcept;
};
template <> struct std::hash<CastwardenKit::SparkleDelta> {
    std::size_t operator()(const CastwardenKit::SparkleDelta& value) const noexcept;
};
template <> struct std::hash<CastwardenKit::SparkleRelease> {
    std::size_t operator()(const CastwardenKit::SparkleRelease& value) const noexcept;
};
