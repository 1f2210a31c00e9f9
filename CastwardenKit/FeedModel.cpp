// Derived values and hashing of the feed records.
#include "CastwardenKit/FeedModel.h"

#include "CastwardenKit/support/Base64.h"
#include "CastwardenKit/support/ByteCount.h"
#include "CastwardenKit/support/Text.h"

namespace CastwardenKit {

std::string_view rawValue(ReleaseNotesFormat format) {
    // This is the inverse of releaseNotesFormatFromRawValue: each enumerator maps to the one text
    // that function accepts for it.
    switch (format) {
    case ReleaseNotesFormat::html:
        return "html";
    case ReleaseNotesFormat::markdown:
        return "markdown";
    case ReleaseNotesFormat::plainText:
        return "plainText";
    }
    // This is reached only by a value outside the three enumerators, such as one made by a cast,
    // and it reads as "html".
    return "html";
}

std::optional<ReleaseNotesFormat> releaseNotesFormatFromRawValue(std::string_view text) {
    // Matching is exact and case-sensitive, so "HTML" or " html" gives none.
    if (text == "html")
        return ReleaseNotesFormat::html;
    if (text == "markdown")
        return ReleaseNotesFormat::markdown;
    if (text == "plainText")
        return ReleaseNotesFormat::plainText;
    return std::nullopt;
}

namespace {

std::optional<std::string> formattedSize(const std::optional<std::int64_t>& length) {
    // Lengths of zero or below count as unknown, so a stated length of 0 shows no size rather than
    // "0 bytes".
    if (!length || *length <= 0)
        return std::nullopt;
    return ByteCount::fileStyle(*length);
}

template <typename T> bool presentAndNotEmpty(const std::optional<T>& value) {
    // A value that is present but empty counts as absent. The overloads let std::optional and
    // RareValue fields be tested alike.
    return value && !value->empty();
}

template <typename T> bool presentAndNotEmpty(const RareValue<T>& value) {
    return value && !value->empty();
}

std::optional<std::string> copied(const std::optional<SharedText>& text) {
    if (!text)
        return std::nullopt;
    // This copies the slice of the shared document into a string of its own.
    return text->str();
}

} // namespace

std::optional<std::string> SparkleEnclosure::formattedFileSize() const {
    return formattedSize(length);
}

std::optional<std::size_t> decodedSignatureLength(std::string_view signature) {
    const auto decoded = Base64::decodeStrict(signature);
    if (!decoded)
        return std::nullopt;
    // This is the size of the decoded bytes, not the length of the text.
    return decoded->size();
}

bool isWellFormedEdSignature(std::string_view signature) {
    constexpr std::size_t ed25519SignatureBytes = 64;
    // Sixty-four bytes are written as 88 Base64 characters, the last two being '=' padding. Text
    // that decodes to 63 or 65 bytes is rejected, and so is text that does not decode; an empty
    // optional compares unequal to 64.
    return decodedSignatureLength(signature) == ed25519SignatureBytes;
}

std::string SparkleDelta::id() const {
    // For example, fromVersion "120" and url "a.delta" give "120-a.delta".
    return fromVersion + "-" + url;
}

std::optional<std::string> SparkleDelta::formattedFileSize() const {
    return formattedSize(length);
}

std::optional<std::string> SparkleRelease::effectiveBuildVersion() const {
    // The item's own version wins, and an empty one falls through to the enclosure's
    // sparkleVersion.
    if (presentAndNotEmpty(version))
        return version;
    if (enclosure && presentAndNotEmpty(enclosure->sparkleVersion))
        return enclosure->sparkleVersion;
    return std::nullopt;
}

std::optional<std::string> SparkleRelease::effectiveShortVersion() const {
    if (presentAndNotEmpty(shortVersionString))
        return shortVersionString;
    if (enclosure && presentAndNotEmpty(enclosure->sparkleShortVersionString))
        return enclosure->sparkleShortVersionString;
    return std::nullopt;
}

std::string SparkleRelease::displayVersion() const {
    // The fallbacks run short version, then build, then title, then "Unknown". With no short
    // version anywhere and a version of "1234", the result is "1234".
    if (auto shortVersion = effectiveShortVersion())
        return *shortVersion;
    if (auto build = effectiveBuildVersion())
        return *build;
    if (!title.empty())
        return title;
    return "Unknown";
}

std::optional<std::string> SparkleRelease::effectiveOS() const {
    if (presentAndNotEmpty(os))
        return os;
    // Unlike the version getters, this returns the enclosure's sparkleOS even when it is an empty
    // string or absent.
    if (enclosure)
        return enclosure->sparkleOS;
    return std::nullopt;
}

std::optional<std::string> SparkleRelease::edSignature() const {
    return enclosure ? copied(enclosure->edSignature) : std::nullopt;
}

std::optional<std::string> SparkleRelease::dsaSignature() const {
    return enclosure ? copied(enclosure->dsaSignature) : std::nullopt;
}

bool SparkleRelease::hasInlineNotes() const {
    // Notes are present only when the text exists and Text::isBlank does not accept it.
    return descriptionHTML && !Text::isBlank(*descriptionHTML);
}

bool SparkleRelease::hasExternalNotesLink() const {
    return releaseNotesLink && !Text::isBlank(*releaseNotesLink);
}

} // namespace CastwardenKit

namespace {

// Hashed as the std::optional it stands for.
template <typename T> std::optional<T> asOptional(const CastwardenKit::RareValue<T>& value) {
    // The conversion goes through RareValue's operator std::optional<U>, which copies the value
    // out on each hash.
    return value;
}

} // namespace

std::size_t std::hash<CastwardenKit::SparkleEnclosure>::operator()(
    const CastwardenKit::SparkleEnclosure& value) const noexcept {
    // Every member is combined in declaration order, and the defaulted == compares them all, so
    // enclosures that compare equal hash equal.
    CastwardenKit::Hasher hasher;
    hasher.combine(value.url);
    hasher.combine(value.length);
    hasher.combine(value.mimeType);
    hasher.combine(value.edSignature);
    hasher.combine(asOptional(value.dsaSignature));
    hasher.combine(value.sparkleVersion);
    hasher.combine(value.sparkleShortVersionString);
    hasher.combine(value.sparkleOS);
    return hasher.finalize();
}

std::size_t
std::hash<CastwardenKit::SparkleDelta>::operator()(const CastwardenKit::SparkleDelta& value) const noexcept {
    // All five members that the defaulted == compares are combined, in declaration order.
    CastwardenKit::Hasher hasher;
    hasher.combine(value.fromVersion);
    hasher.combine(value.url);
    hasher.combine(value.length);
    hasher.combine(value.edSignature);
    hasher.combine(asOptional(value.dsaSignature));
    return hasher.finalize();
}

std::size_t std::hash<CastwardenKit::SparkleRelease>::operator()(
    const CastwardenKit::SparkleRelease& value) const noexcept {
    // Each of the release's members is combined, including the nested enclosure and the deltas.
    // The hash stays consistent with the defaulted == only while it uses no value that == ignores.
    CastwardenKit::Hasher hasher;
    hasher.combine(value.id);
    hasher.combine(value.title);
    hasher.combine(value.version);
    hasher.combine(value.shortVersionString);
    hasher.combine(value.pubDateRaw);
    hasher.combine(value.pubDate);
    hasher.combine(value.descriptionHTML);
    hasher.combine(value.descriptionFormat);
    hasher.combine(value.releaseNotesLink);
    hasher.combine(asOptional(value.fullReleaseNotesLink));
    hasher.combine(asOptional(value.link));
    hasher.combine(asOptional(value.channel));
    hasher.combine(value.minimumSystemVersion);
    hasher.combine(asOptional(value.maximumSystemVersion));
    hasher.combine(asOptional(value.minimumAutoupdateVersion));
    hasher.combine(asOptional(value.os));
    hasher.combine(asOptional(value.phasedRolloutInterval));
    hasher.combine(value.isCriticalUpdate);
    hasher.combine(asOptional(value.criticalUpdateBelowVersion));
    hasher.combine(value.isInformationalUpdate);
    hasher.combine(value.enclosure);
    hasher.combine(value.deltas);
    hasher.combine(value.rawItemXML);
    return hasher.finalize();
}
