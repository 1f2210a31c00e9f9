// Live link checks (HEAD with a ranged-GET fallback) and Ed25519 verification of archives.
#include "CastwardenKit/EnclosureVerifier.h"

#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/support/Base64.h"
#include "CastwardenKit/support/HTTPClient.h"
#include "CastwardenKit/support/MappedFile.h"
#include "CastwardenKit/support/ScopedDescriptor.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace CastwardenKit::EnclosureVerifier {

namespace {

// Trims surrounding whitespace and then reads a byte count from a header value. Any text that
// Text::parseInt64 rejects gives none, so a missing or malformed length stays unknown instead of
// becoming zero.
std::optional<std::int64_t> parsedLength(std::string_view text) {
    std::int64_t value = 0;
    if (Text::parseInt64(Text::trimmedWhitespace(text), value))
        return value;
    return std::nullopt;
}

// Builds the result for a request that got no HTTP answer. The stored exception is rethrown only
// to read its message. The status code stays unset, and the time spent is still reported. Callers
// use it only when result.error is set.
LinkCheckResult transportFailure(std::string_view original, const HTTPClient::Result& result) {
    LinkCheckResult failure;
    failure.url = std::string(original);
    failure.reachable = false;
    try {
        std::rethrow_exception(result.error);
    } catch (const std::exception& error) {
        failure.errorMessage = error.what();
    }
    failure.responseTimeMs = result.elapsedMilliseconds();
    return failure;
}

// The fields every HTTP answer fills the same way; the caller sets the content length.
LinkCheckResult resultFromResponse(std::string_view original, const HTTPClient::Result& result) {
    // Needs a response to be present: rangeResult checks result.error first, and headResult is
    // reached only when HEAD had no error. Only 2xx counts as reachable; a 404, for example, gives
    // reachable false and the message "HTTP 404".
    const HTTPClient::Response& response = *result.response;
    LinkCheckResult checked;
    checked.url = std::string(original);
    checked.httpStatusCode = response.statusCode;
    checked.reachable = response.statusCode >= 200 && response.statusCode <= 299;
    if (!checked.reachable)
        checked.errorMessage = "HTTP " + std::to_string(response.statusCode);
    if (!response.finalURL.empty())
        checked.finalURL = response.finalURL;
    checked.contentType = response.header("Content-Type");
    checked.responseTimeMs = result.elapsedMilliseconds();
    return checked;
}

// Shared by the HEAD request and the ranged GET. With a time-out of 10 seconds and the factor of
// 2, each request ends after 20 seconds at the latest.
HTTPClient::Request linkRequest(const std::string& url, HTTPClient::Method method, double timeout) {
    HTTPClient::Request request;
    request.url = url;
    request.method = method;
    request.headers = {{"User-Agent", linkVerifierUserAgent}};
    request.timeout = timeout;
    request.deadline = linkCheckDeadlineFactor * timeout;
    return request;
}

// A server that refuses HEAD is asked for its first byte instead. Only the headers are read: a server
// that ignores Range would otherwise send the whole archive.
HTTPClient::Request rangeRequest(const std::string& url, double timeout) {
    HTTPClient::Request request = linkRequest(url, HTTPClient::Method::get, timeout);
    // The Range header goes ahead of the User-Agent header; both are sent.
    request.headers.insert(request.headers.begin(), {"Range", "bytes=0-0"});
    request.acceptCompressed = false; // a one-byte slice of a compressed body cannot be decoded
    request.stopAfterHeaders = true;
    return request;
}

// The Content-Length of a ranged answer is that of the one-byte slice, so the full size is taken
// from after the last slash of Content-Range: "bytes 0-0/52428800" gives 52428800. A server that
// ignores Range sends no Content-Range, and the length then stays unknown.
LinkCheckResult rangeResult(std::string_view original, const HTTPClient::Result& result) {
    if (result.error)
        return transportFailure(original, result);
    LinkCheckResult checked = resultFromResponse(original, result);
    if (const std::optional<std::string> range = result.response->header("Content-Range")) {
        const std::size_t slash = range->rfind('/');
        if (slash != std::string::npos)
            checked.contentLength = parsedLength(std::string_view(*range).substr(slash + 1));
    }
    return checked;
}

// Reached only when HEAD got an answer with a status other than 405 or 501. A Content-Length
// header that parses comes first. Otherwise the client's expected length is used, but only when it
// is at least 1, so zero or a negative value leaves the length unknown.
LinkCheckResult headResult(std::string_view original, const HTTPClient::Result& result) {
    LinkCheckResult checked = resultFromResponse(original, result);
    const HTTPClient::Response& response = *result.response;
    if (const std::optional<std::string> header = response.header("Content-Length"))
        checked.contentLength = parsedLength(*header);
    if (!checked.contentLength && response.expectedContentLength && *response.expectedContentLength >= 1)
        checked.contentLength = response.expectedContentLength;
    return checked;
}

// How a check's requests are sent: on the calling thread, or through a pool.
using Sender = std::function<void(HTTPClient::Request, TransferPool::Completion)>;

std::string otherHostMessage(const URL& url) {
    // The host text is empty when the URL names none.
    return "File URLs naming another host are not supported: " + url.host.value_or("");
}

// The check of one link, written once for both: `done` gets the result when it is known.
void checkLinkThrough(const Sender& send, std::string original, double timeout,
                      std::function<void(LinkCheckResult)> done) {
    // The trimmed text is what gets parsed and requested. Every result still reports the caller's
    // untrimmed original, so a result can be matched to the link it came from.
    const std::string text = Text::trimmed(original);
    const std::optional<URL> url = URL::parse(text);
    if (!url) {
        LinkCheckResult result;
        result.url = original;
        result.reachable = false;
        result.errorMessage = "Invalid URL";
        done(std::move(result));
        return;
    }

    if (url->isFileURL() && !url->isLocalFileURL()) {
        LinkCheckResult result;
        result.url = original;
        result.reachable = false;
        result.errorMessage = otherHostMessage(*url);
        done(std::move(result));
        return;
    }
    if (url->isFileURL()) {
        // No request is sent for a local file. stat follows symbolic links and succeeds for any
        // existing path, a directory included. The codes 200 and 404 follow HTTP, so callers read
        // file links and web links the same way.
        struct stat status {};
        const bool exists = ::stat(url->path().c_str(), &status) == 0;
        LinkCheckResult result;
        result.url = original;
        result.reachable = exists;
        result.httpStatusCode = exists ? 200 : 404;
        result.finalURL = url->absoluteString;
        if (exists)
            result.contentLength = static_cast<std::int64_t>(status.st_size);
        else
            result.errorMessage = "Local file not found";
        done(std::move(result));
        return;
    }

    // With the pool sender this completion runs later on a worker, after checkLinkThrough has
    // returned. That is why it holds copies of send, text, original and timeout instead of
    // references; send is needed again for the fallback. Only 405 and 501, the statuses for a
    // method that is not allowed or not implemented, lead to the ranged GET. Every other status is
    // final from the HEAD request.
    send(linkRequest(text, HTTPClient::Method::head, timeout),
         [send, text, original = std::move(original), timeout,
          done = std::move(done)](HTTPClient::Result head) {
             if (head.error) {
                 done(transportFailure(original, head));
             } else if (head.response->statusCode == 405 || head.response->statusCode == 501) {
                 send(rangeRequest(text, timeout),
                      [original, done](HTTPClient::Result ranged) { done(rangeResult(original, ranged)); });
             } else {
                 done(headResult(original, head));
             }
         });
}

EnclosureVerificationReport combinedReport(std::optional<std::int64_t> declaredLength,
                                           std::optional<LinkCheckResult> enclosureCheck,
                                           std::optional<LinkCheckResult> notesCheck) {
    EnclosureVerificationReport report;
    report.enclosureCheck = std::move(enclosureCheck);
    report.releaseNotesLinkCheck = std::move(notesCheck);
    report.declaredLength = declaredLength;
    // Sizes are compared only for a download that is actually there: an error page's size says
    // nothing about the archive.
    const std::optional<LinkCheckResult>& check = report.enclosureCheck;
    // Example: a declared length of 1048576 and a reachable check reporting 1048576 set
    // lengthMatches to true, while a reported 1000 sets it to false. An unreachable check, or a
    // length that is unknown or below 1 on either side, leaves lengthMatches unset.
    if (report.declaredLength && *report.declaredLength >= 1 && check && check->reachable &&
        check->contentLength && *check->contentLength >= 1)
        report.lengthMatches = *report.declaredLength == *check->contentLength;
    // The time is floored to whole milliseconds.
    report.checkedAt = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return report;
}

std::optional<std::int64_t> declaredLengthOf(const SparkleRelease& release) {
    // None when the release has no enclosure or the enclosure declares no length.
    return release.enclosure ? release.enclosure->length : std::nullopt;
}

// The SHA-512 digest of `data`, fed in slices so a mapped archive is paged in sequentially.
std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 64> digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Example: a 20 MiB archive is fed as slices of 8, 8 and 4 MiB.
    constexpr std::size_t slice = 8 * 1024 * 1024;
    unsigned int length = 0;
    // When the context cannot be set up, the zero-filled array is returned without hashing.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1)
        return digest;
    for (std::size_t offset = 0; offset < data.size(); offset += slice) {
        const std::size_t count = std::min(slice, data.size() - offset);
        EVP_DigestUpdate(context.get(), data.data() + offset, count);
    }
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    return digest;
}

bool ed25519Verifies(EVP_PKEY* key, std::span<const std::uint8_t> signature,
                     std::span<const std::uint8_t> message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes the message itself, so no digest type is named, and the whole message goes
    // through the one-shot EVP_DigestVerify.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    // An empty span may carry a null pointer, which OpenSSL refuses even for a zero length.
    static const std::uint8_t empty = 0;
    const std::uint8_t* bytes = message.empty() ? &empty : message.data();
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes, message.size()) == 1;
}

std::string readFailure(const std::string& path, const std::string& reason) {
    return "Could not read local file '" + path + "': " + reason;
}

// An unnamed temporary file: removed from the folder at once, so nothing is left behind.
int anonymousTemporaryFile() {
    // mkstemp fills in the XXXXXX of `pattern` in place, so the unlink below removes the name that
    // was actually created. The open descriptor keeps the file's data until it is closed.
    std::string pattern = (std::filesystem::temp_directory_path() / "castwarden-archive-XXXXXX").string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        throw FeedFetchError::networkError(
            std::string("Could not create a temporary file for the download: ") + std::strerror(errno));
    ::unlink(pattern.c_str());
    return descriptor;
}

void writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    // write may store fewer bytes than asked. The loop moves the span past what was written and
    // retries a call that a signal interrupted.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FeedFetchError::networkError(std::string("Could not save the download: ") +
                                               std::strerror(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

EdDSAVerificationResult verifyMappedArchive(ScopedDescriptor& file, std::uint64_t size,
                                            std::string_view signatureBase64,
                                            std::string_view publicKeyBase64) {
    try {
        // release() hands the descriptor to the mapping, so `file` no longer owns it. Mapping
        // errors are rethrown as networkError, so callers of the download see a single error type.
        const MappedFile archive = MappedFile::adopt(file.release(), size);
        return verifyEdDSASignature(archive.bytes(), signatureBase64, publicKeyBase64);
    } catch (const MappedFile::Error& error) {
        throw FeedFetchError::networkError(std::string("Could not read the download: ") + error.what());
    }
}

} // namespace

LinkCheckResult checkLink(std::string_view urlString, double timeout, std::stop_token stop) {
    std::optional<LinkCheckResult> checked;
    // This sender calls trySend inline, so every path of checkLinkThrough, the fallback included,
    // calls its `done` before returning. `checked` is therefore set when it is dereferenced below.
    checkLinkThrough([stop](HTTPClient::Request request,
                            TransferPool::Completion done) { done(HTTPClient::trySend(request, stop)); },
                     std::string(urlString), timeout,
                     [&checked](LinkCheckResult result) { checked = std::move(result); });
    return std::move(*checked);
}

void checkLink(TransferPool& pool, std::string urlString, double timeout, std::stop_token stop,
               std::function<void(LinkCheckResult)> done) {
    checkLinkThrough(
        [&pool, stop](HTTPClient::Request request, TransferPool::Completion next) {
            // The stop token goes with each request, so both the HEAD request and the fallback can
            // be cancelled.
            pool.send(std::move(request), stop, std::move(next));
        },
        std::move(urlString), timeout, std::move(done));
}

EnclosureVerificationReport verifyLinks(const SparkleRelease& release, double timeout, std::stop_token stop) {
    std::future<std::optional<LinkCheckResult>> enclosureTask;
    if (release.enclosure && !release.enclosure->url.empty()) {
        // The enclosure is checked on a thread of its own while the notes link is checked on this
        // one, so the pair takes about as long as the slower check. get() waits for that thread;
        // valid() is false when no enclosure check was started.
        enclosureTask = std::async(std::launch::async, [url = release.enclosure->url, timeout, stop] {
            return std::optional<LinkCheckResult>(checkLink(url, timeout, stop));
        });
    }
    std::optional<LinkCheckResult> notesCheck;
    if (release.releaseNotesLink && !release.releaseNotesLink->empty())
        notesCheck = checkLink(*release.releaseNotesLink, timeout, stop);
    std::optional<LinkCheckResult> enclosureCheck;
    if (enclosureTask.valid())
        enclosureCheck = enclosureTask.get();
    return combinedReport(declaredLengthOf(release), std::move(enclosureCheck), std::move(notesCheck));
}

void verifyLinks(TransferPool& pool, const SparkleRelease& release, double timeout, std::stop_token stop,
                 std::function<void(EnclosureVerificationReport)> done) {
    // The two checks run at once; whichever ends second hands on the report.
    struct Join {
        // Shared by both completions. The shared_ptr copies they capture keep it alive until the
        // last one has run.
        std::mutex mutex;
        int remaining = 0;
        std::optional<std::int64_t> declaredLength;
        std::optional<LinkCheckResult> enclosureCheck;
        std::optional<LinkCheckResult> notesCheck;
        std::function<void(EnclosureVerificationReport)> done;
    };
    auto join = std::make_shared<Join>();
    join->declaredLength = declaredLengthOf(release);
    join->done = std::move(done);
    const bool checksEnclosure = release.enclosure && !release.enclosure->url.empty();
    const bool checksNotes = release.releaseNotesLink && !release.releaseNotesLink->empty();
    // The count is set before any check starts, because a pool worker may finish the first check
    // before the second one is sent.
    join->remaining = int(checksEnclosure) + int(checksNotes);
    if (join->remaining == 0) {
        join->done(combinedReport(join->declaredLength, std::nullopt, std::nullopt));
        return;
    }
    // Makes the completion for one check. The pointer to member picks the field it fills, so one
    // body serves both links.
    const auto arrive = [join](std::optional<LinkCheckResult> Join::*field) {
        return [join, field](LinkCheckResult result) {
            {
                std::lock_guard lock(join->mutex);
                (*join).*field = std::move(result);
                // Only the arrival that brings the count to zero gets past here. With both links,
                // the first arrival leaves 1 and returns, and the second reaches 0. done runs
                // outside the lock. Moving the fields out is then fine, because no other
                // completion remains to touch them.
                if (--join->remaining > 0)
                    return;
            }
            join->done(combinedReport(join->declaredLength, std::move(join->enclosureCheck),
                                      std::move(join->notesCheck)));
        };
    };
    if (checksEnclosure)
        checkLink(pool, release.enclosure->url, timeout, stop, arrive(&Join::enclosureCheck));
    if (checksNotes)
        checkLink(pool, *release.releaseNotesLink, timeout, stop, arrive(&Join::notesCheck));
}

EdDSAVerificationResult verifyEdDSASignature(std::span<const std::uint8_t> archiveData,
                                             std::string_view signatureBase64,
                                             std::string_view publicKeyBase64) {
    EdDSAVerificationResult result;
    result.verified = false;
    // Set before any check, so every outcome reports the archive's size.
    result.downloadedBytes = static_cast<std::int64_t>(archiveData.size());

    const std::optional<std::vector<std::uint8_t>> signature =
        Base64::decodeStrict(Text::trimmed(signatureBase64));
    // Ed25519 signatures are 64 bytes and public keys 32 bytes. Any other decoded length is
    // rejected before OpenSSL sees it.
    if (!signature || signature->size() != 64) {
        result.detail = "sparkle:edSignature is not a valid 64-byte Base64 Ed25519 signature.";
        return result;
    }
    const std::optional<std::vector<std::uint8_t>> keyBytes =
        Base64::decodeStrict(Text::trimmed(publicKeyBase64));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(nullptr, &EVP_PKEY_free);
    if (keyBytes && keyBytes->size() == 32)
        key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, keyBytes->data(), keyBytes->size()));
    if (!key) {
        result.detail = "SUPublicEDKey is not a valid 32-byte Base64 Ed25519 public key.";
        return result;
    }

    // The SHA-512 digest form is tried first and the raw bytes second, so an archive signed either
    // way verifies. The raw form hands the whole archive over as one span, which the mapped file
    // provides without reading it into memory.
    const std::array<std::uint8_t, 64> digest = sha512(archiveData);
    if (ed25519Verifies(key.get(), *signature, digest)) {
        result.verified = true;
        result.detail =
            "Verified! Cryptographic Ed25519 signature matches SUPublicEDKey (Sparkle 2 SHA-512 digest).";
        return result;
    }
    if (ed25519Verifies(key.get(), *signature, archiveData)) {
        result.verified = true;
        result.detail = "Verified! Ed25519 signature matches raw archive bytes.";
        return result;
    }
    result.detail =
        "Signature MISMATCH! The archive bytes do not match sparkle:edSignature for this SUPublicEDKey.";
    return result;
}

EdDSAVerificationResult downloadAndVerifyEdDSA(std::string_view enclosureURL,
                                               std::string_view signatureBase64,
                                               std::string_view publicKeyBase64, double timeout,
                                               std::stop_token stop) {
    const std::optional<URL> url = URL::parse(enclosureURL);
    if (!url)
        throw FeedFetchError::invalidURL(std::string(enclosureURL));

    // Archives go to a private unnamed file that is then mapped, so one of gigabytes never sits in
    // memory. A local archive is copied there too: mapped in place, a build rewriting it meanwhile
    // would fault the whole program.
    if (url->isFileURL() && !url->isLocalFileURL())
        throw FeedFetchError::networkError(otherHostMessage(*url));
    // Created only after the URL checks have passed. For a file URL, the copy is bounded by
    // maximumArchiveBytes, and the number of bytes copied becomes the size of the mapping.
    ScopedDescriptor temporary(anonymousTemporaryFile());
    if (url->isFileURL()) {
        const std::string path = url->path();
        std::uint64_t copied = 0;
        try {
            copied = copyRegularFile(path, maximumArchiveBytes, temporary.get());
        } catch (const MappedFile::Error& error) {
            throw FeedFetchError::networkError(readFailure(path, error.what()));
        }
        return verifyMappedArchive(temporary, copied, signatureBase64, publicKeyBase64);
    }

    HTTPClient::Request request;
    request.url = std::string(enclosureURL);
    request.headers = {{"User-Agent", edDSAVerifierUserAgent}};
    request.timeout = timeout;
    request.deadline = archiveDownloadDeadlineFactor * timeout;
    request.maxBodyBytes = maximumArchiveBytes;
    // Each chunk is written to the temporary file as it arrives, so the body never collects in
    // memory.
    request.bodySink = [descriptor = temporary.get()](std::span<const std::uint8_t> bytes) {
        writeAll(descriptor, bytes);
    };
    HTTPClient::Response response;
    try {
        response = HTTPClient::send(request, stop);
    } catch (const HTTPClient::TransportError& error) {
        // Only a body over the limit becomes tooLarge, carrying that limit. Every other transport
        // failure becomes networkError with its message.
        if (error.kind() == HTTPClient::TransportError::Kind::bodyTooLarge)
            throw FeedFetchError::tooLarge(maximumArchiveBytes, std::string(enclosureURL));
        throw FeedFetchError::networkError(error.what());
    }
    // By this point the whole body has already been written to the unnamed file; a non-2xx status
    // throws before any of it is mapped.
    if (response.statusCode < 200 || response.statusCode > 299)
        throw FeedFetchError::httpError(response.statusCode, std::string(enclosureURL));

    // The count of bytes received sets how much of the file is mapped.
    return verifyMappedArchive(temporary, response.receivedBytes, signatureBase64, publicKeyBase64);
}

} // namespace CastwardenKit::EnclosureVerifier
