// The parsed appcast: feed, release, enclosure and delta records.
#pragma once

#include "CastwardenKit/support/Hash.h"
#include "CastwardenKit/support/SharedText.h"

#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit {

// A point in time on the system clock, in milliseconds: every year a feed's date may name fits (the
// clock's own nanoseconds reach only from 1677 to 2262), and no date is read finer than that.
using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

enum class ReleaseNotesFormat { html, markdown, plainText };

// An optional value kept apart from the record that holds it: one pointer when absent, for the fields few
// feeds fill. Reads, compares and converts as std::optional<T> does; copies are deep.
template <typename T> class RareValue;
template <typename T> constexpr bool isOptionalKind = false;
template <typename T> constexpr bool isOptionalKind<std::optional<T>> = true;
template <typename T> constexpr bool isOptionalKind<RareValue<T>> = true;

template <typename T> class RareValue {
    template <typename U>
    static constexpr bool isOptional = isOptionalKind<U> || std::same_as<U, std::nullopt_t>;

public:
    RareValue() noexcept = default;
    RareValue(std::nullopt_t) noexcept {}
    template <typename U = T>
    requires std::constructible_from<T, U&&> RareValue(U&& value)
        : m_value(std::make_unique<T>(std::forward<U>(value))) {}
    template <typename U>
    requires std::constructible_from<T, const U&> RareValue(const std::optional<U>& value)
        : m_value(value ? std::make_unique<T>(*value) : nullptr) {}
    RareValue(const RareValue& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    RareValue(RareValue&&) noexcept = default;
    RareValue& operator=(const RareValue& other) {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    RareValue& operator=(RareValue&&) noexcept = default;
    RareValue& operator=(std::nullopt_t) noexcept {
        m_value.reset();
        return *this;
    }

    bool has_value() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& operator*() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    T* operator->() { return m_value.get(); }
    const T& value() const {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    template <typename U> T value_or(U&& fallback) const {
        return m_value ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() noexcept { m_value.reset(); }

    template <typename U>
    requires std::constructible_from<U, const T&>
    operator std::optional<U>() const {
        return m_value ? std::optional<U>(std::in_place, *m_value) : std::nullopt;
    }

    friend bool operator==(const RareValue& a, const RareValue& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const RareValue& a, std::nullopt_t) noexcept { return !a.has_value(); }
    template <typename U> friend bool operator==(const RareValue& a, const std::optional<U>& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    template <typename U>
    requires(!isOptional<std::remove_cvref_t<U>>) friend bool operator==(const RareValue& a, const U& b) {
        return a.has_value() && *a == b;
    }

private:
    std::unique_ptr<T> m_value;
};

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
    RareValue<SharedText> dsaSignature;
    std::optional<std::string> sparkleVersion;
    std::optional<std::string> sparkleShortVersionString;
    std::optional<std::string> sparkleOS;

    // File-style size text; none when `length` is absent or not positive.
    std::optional<std::string> formattedFileSize() const;

    bool operator==(const SparkleEnclosure&) const = default;
};

// The number of bytes a signature attribute decodes to by strict Base64, exactly as written (nothing
// trimmed: Sparkle rejects stray white space too); none when it does not decode.
std::optional<std::size_t> decodedSignatureLength(std::string_view signature);
// Strict Base64 of exactly the 64 bytes of an Ed25519 signature.
bool isWellFormedEdSignature(std::string_view signature);

struct SparkleDelta {
    std::string fromVersion;
    SharedText url;
    std::optional<std::int64_t> length;
    std::optional<SharedText> edSignature;
    RareValue<SharedText> dsaSignature;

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
    RareValue<SharedText> fullReleaseNotesLink;
    RareValue<SharedText> link;
    RareValue<std::string> channel;
    std::optional<std::string> minimumSystemVersion;
    RareValue<std::string> maximumSystemVersion;
    RareValue<std::string> minimumAutoupdateVersion;
    RareValue<std::string> os;
    RareValue<std::int64_t> phasedRolloutInterval;
    bool isCriticalUpdate = false;
    RareValue<std::string> criticalUpdateBelowVersion;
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
