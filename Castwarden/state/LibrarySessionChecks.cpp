// The library session's live checks: link checks and EdDSA verification, cached by release key.
#include "Castwarden/state/LibrarySession.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/EnclosureVerifier.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace Castwarden {

using CastwardenKit::EdDSAVerificationResult;
using CastwardenKit::EnclosureVerificationReport;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::UUID;

namespace {

// Seconds handed to each live link check on the pool, together with the session's stop token.
constexpr double linkCheckTimeoutSeconds = 15.0;
// The EdDSA check downloads the whole archive, so it gets a longer limit than a link check.
constexpr double archiveDownloadTimeoutSeconds = 120.0;

// This is a linear scan that returns the first item whose id matches, or null. The pointer points
// into `feed` and is only usable while that feed is alive and unchanged.
const SparkleRelease* findRelease(const SparkleFeed& feed, const std::string& releaseID) {
    const auto found = std::find_if(feed.items.begin(), feed.items.end(),
                                    [&](const SparkleRelease& item) { return item.id == releaseID; });
    return found == feed.items.end() ? nullptr : &*found;
}

// What the archive check hands back from the pool: a result, or the error that stopped it.
struct EdDSAOutcome {
    // This is empty when the download or verification threw. In that case `errorMessage` holds the
    // exception's text.
    std::optional<EdDSAVerificationResult> result;
    QString errorMessage;
};

} // namespace

// The key has the form "appUUID|releaseID". Readers split it at the first bar, so the app part
// must come first; a bar inside a release id stays in the release part.
QString LibrarySession::releaseKey(const UUID& appID, const std::string& releaseID) {
    return toQString(appID.uuidString()) + QLatin1Char('|') + toQString(releaseID);
}

// Returns null when no report is stored. The pointer stays usable until `dropStaleVerifications`
// erases that key.
const LibrarySession::LinkReport* LibrarySession::linkVerification(const QString& key) const {
    const auto found = m_linkReports.find(key);
    return found == m_linkReports.end() ? nullptr : &found->second;
}

const LibrarySession::EdDSAResult* LibrarySession::eddsaResult(const QString& key) const {
    const auto found = m_eddsaResults.find(key);
    return found == m_eddsaResults.end() ? nullptr : &found->second;
}

// These are the release fields a link check depends on. A release without an enclosure leaves the
// enclosure fields at their defaults, so such releases compare equal whenever their notes links
// do.
LibrarySession::CheckedInputs LibrarySession::linkCheckInputs(const SparkleRelease& release) {
    CheckedInputs inputs;
    if (release.enclosure) {
        inputs.enclosureURL = release.enclosure->url;
        inputs.enclosureLength = release.enclosure->length;
    }
    inputs.releaseNotesLink = release.releaseNotesLink;
    return inputs;
}

// An EdDSA result depends only on the archive URL and the signature, so a change to the notes link
// keeps it.
LibrarySession::CheckedInputs LibrarySession::eddsaCheckInputs(const SparkleRelease& release) {
    CheckedInputs inputs;
    if (release.enclosure) {
        inputs.enclosureURL = release.enclosure->url;
        inputs.edSignature = release.enclosure->edSignature;
    }
    return inputs;
}

// Returns false only when the release can be found in a loaded feed and its inputs now differ. A
// malformed key, an unparsable id, a feed that is not loaded, or a missing release all let the
// result be stored.
bool LibrarySession::checkedInputsStillCurrent(const QString& key, const CheckedInputs& checked,
                                               bool forLinks) const {
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return true;
    const std::optional<UUID> appID = UUID::fromString(toStdString(key.left(bar)));
    if (!appID)
        return true;
    const FeedLoadState state = feedLoadState(*appID);
    if (!state.isLoaded())
        return true; // a load under way compares when it is applied
    const SparkleRelease* release = findRelease(*state.feed(), toStdString(key.mid(bar + 1)));
    if (release == nullptr)
        return true;
    return (forLinks ? linkCheckInputs(*release) : eddsaCheckInputs(*release)) == checked;
}

// Only entries under this app's prefix whose release is still in `feed` can be dropped. Entries of
// other apps get a null release and stay. The signal fires at most once, after both maps are
// swept.
void LibrarySession::dropStaleVerifications(const UUID& appID, const SparkleFeed& feed) {
    const QString prefix = toQString(appID.uuidString()) + QLatin1Char('|');
    bool dropped = false;
    const auto drop = [&](std::map<QString, CheckedInputs>& inputsByKey, auto& results, bool forLinks) {
        for (auto entry = inputsByKey.begin(); entry != inputsByKey.end();) {
            // A release the new feed no longer serves cannot be shown, so its entry may stay.
            const SparkleRelease* release =
                entry->first.startsWith(prefix)
                    ? findRelease(feed, toStdString(entry->first.mid(prefix.size())))
                    : nullptr;
            if (release != nullptr &&
                (forLinks ? linkCheckInputs(*release) : eddsaCheckInputs(*release)) != entry->second) {
                // The result is erased first because `entry->first` is the key, and erasing
                // `entry` would invalidate it.
                results.erase(entry->first);
                entry = inputsByKey.erase(entry);
                dropped = true;
            } else {
                ++entry;
            }
        }
    };
    drop(m_linkInputsByKey, m_linkReports, true);
    drop(m_eddsaInputsByKey, m_eddsaResults, false);
    if (dropped)
        emit verificationsChanged();
}

// The running count is raised and announced before the work starts. The inputs are taken now, so
// the continuation can tell whether a reload changed them. The continuation runs on this object's
// thread through `then(this, ...)`.
void LibrarySession::verifyLinks(const UUID& appID, const SparkleRelease& release) {
    const QString key = releaseKey(appID, release.id);
    ++m_linkChecksRunning;
    emit verificationsChanged();
    const CheckedInputs checked = linkCheckInputs(release);
    const std::stop_token stop = m_stopSource.get_token();
    // `release` is captured by value, so the worker never reads the caller's feed.
    QtConcurrent::run(&m_pool, [release, stop] {
        return CastwardenKit::EnclosureVerifier::verifyLinks(release, linkCheckTimeoutSeconds, stop);
    }).then(this, [this, key, checked](EnclosureVerificationReport report) {
        // Stored under the key taken at the start, even if the user has moved on; but not when a reload
        // applied meanwhile changed what was checked.
        if (checkedInputsStillCurrent(key, checked, true)) {
            m_linkInputsByKey.insert_or_assign(key, checked);
            m_linkReports.insert_or_assign(key, report);
        }
        --m_linkChecksRunning;
        emit verificationsChanged();
        // A length mismatch is announced ahead of reachability. A reachable enclosure that reports
        // no status code is shown as HTTP 200 through `value_or(200)`.
        if (report.lengthMatches == false)
            emit notice(QStringLiteral("\u26A0\uFE0F Enclosure Content-Length mismatch detected!"));
        else if (report.enclosureCheck && report.enclosureCheck->reachable)
            emit notice(QStringLiteral("Live link check complete: HTTP ") +
                        QString::number(report.enclosureCheck->httpStatusCode.value_or(200)) +
                        QLatin1Char('.'));
        else
            emit notice(QStringLiteral("Live link check found unreachable URL."));
    });
}

void LibrarySession::verifyEdDSA(const UUID& appID, const SparkleRelease& release, std::string publicKey,
                                 bool keyIsNew) {
    // Without an enclosure signature, nothing is counted, stored or announced.
    if (!release.enclosure || !release.enclosure->edSignature)
        return;
    const QString key = releaseKey(appID, release.id);
    ++m_eddsaChecksRunning;
    emit verificationsChanged();
    const CheckedInputs checked = eddsaCheckInputs(release);
    // The URL and signature are copied out, so the pool lambda needs nothing from `release`.
    const std::string enclosureURL = release.enclosure->url;
    const std::string signature = *release.enclosure->edSignature;
    const std::stop_token stop = m_stopSource.get_token();
    QtConcurrent::run(&m_pool, [enclosureURL, signature, publicKey, stop] {
        EdDSAOutcome outcome;
        // Exceptions are caught inside the worker, so the continuation always receives an outcome,
        // and the running count is always lowered again.
        try {
            outcome.result = CastwardenKit::EnclosureVerifier::downloadAndVerifyEdDSA(
                enclosureURL, signature, publicKey, archiveDownloadTimeoutSeconds, stop);
        } catch (const std::exception& error) {
            outcome.errorMessage = QString::fromUtf8(error.what());
        } catch (...) {
            outcome.errorMessage = QStringLiteral("The archive could not be read.");
        }
        return outcome;
    }).then(this, [this, key, checked, appID, publicKey, keyIsNew](EdDSAOutcome outcome) {
        const bool current = checkedInputsStillCurrent(key, checked, false);
        if (current) {
            m_eddsaInputsByKey.insert_or_assign(key, checked);
            // A thrown error is stored as an unverified result. For example, an exception whose
            // text is "timeout" is stored as "Download failed: timeout".
            m_eddsaResults.insert_or_assign(
                key, outcome.result ? *outcome.result
                                    : EdDSAVerificationResult{
                                          false, 0, "Download failed: " + toStdString(outcome.errorMessage)});
        }
        --m_eddsaChecksRunning;
        emit verificationsChanged();
        // The notice reflects the outcome even when the result was not stored because the inputs
        // changed.
        if (outcome.result) {
            // A pasted key is kept only once it has proved itself, so a typo never replaces a working key.
            if (outcome.result->verified && keyIsNew)
                rememberPublicKey(appID, publicKey);
            emit notice(outcome.result->verified
                            ? QStringLiteral("\u2705 EdDSA signature cryptographically verified!")
                            : QStringLiteral("\u274C EdDSA signature verification FAILED."));
        } else {
            emit notice(QStringLiteral("Could not download archive for EdDSA verification."));
        }
    });
}

} // namespace Castwarden
