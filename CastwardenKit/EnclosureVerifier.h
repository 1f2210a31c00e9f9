// Live checks of a release: enclosure and release-notes links, and the archive's EdDSA signature.
#pragma once

#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/support/TransferPool.h"
#include "CastwardenKit/VerificationResults.h"

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace CastwardenKit::EnclosureVerifier {

inline constexpr const char* linkVerifierUserAgent = "Castwarden/1.0 (Link Verifier)";
inline constexpr const char* edDSAVerifierUserAgent = "Castwarden/1.0 (EdDSA Verifier)";
// Archives are streamed to a temporary file and never read past this size.
inline constexpr std::uint64_t maximumArchiveBytes = 4ull * 1024 * 1024 * 1024;
// Overall limits, in multiples of the time-out: a link check reads headers only, while an archive of
// gigabytes may take a long time even at a steady pace.
inline constexpr double linkCheckDeadlineFactor = 2;
inline constexpr double archiveDownloadDeadlineFactor = 30;

// Checks the enclosure URL and the release-notes link at the same time. Blocking; never throws.
EnclosureVerificationReport verifyLinks(const SparkleRelease& release, double timeout,
                                        std::stop_token stop = {});
// The same checks through a pool; `done` runs on one of its workers (at once, on the calling thread,
// when the release has no link that needs a request).
void verifyLinks(TransferPool& pool, const SparkleRelease& release, double timeout, std::stop_token stop,
                 std::function<void(EnclosureVerificationReport)> done);

// HEAD, falling back to a one-byte ranged GET when HEAD is refused; file URLs are checked on disk.
// Each request ends after `linkCheckDeadlineFactor` times the time-out at the latest. Blocking; never
// throws.
LinkCheckResult checkLink(std::string_view urlString, double timeout, std::stop_token stop = {});
// The same check through a pool, with `done` called as for `verifyLinks`.
void checkLink(TransferPool& pool, std::string urlString, double timeout, std::stop_token stop,
               std::function<void(LinkCheckResult)> done);

// Ed25519 over the SHA-512 digest of the archive, then over its raw bytes. Never throws.
EdDSAVerificationResult verifyEdDSASignature(std::span<const std::uint8_t> archiveData,
                                             std::string_view signatureBase64,
                                             std::string_view publicKeyBase64);

// Downloads the archive (or maps a file URL) and verifies it; the download ends after
// `archiveDownloadDeadlineFactor` times the time-out at the latest. Blocking. Throws FeedFetchError:
// invalidURL for a text that does not parse, httpError for a status outside 200 to 299, tooLarge past
// `maximumArchiveBytes`, and networkError with the reason when a transfer or a file read fails.
EdDSAVerificationResult downloadAndVerifyEdDSA(std::string_view enclosureURL,
                                               std::string_view signatureBase64,
                                               std::string_view publicKeyBase64, double timeout,
                                               std::stop_token stop = {});

} // namespace CastwardenKit::EnclosureVerifier
