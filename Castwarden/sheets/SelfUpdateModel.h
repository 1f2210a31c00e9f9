// The check of the application's own update feed and what the update sheet shows for each outcome.
#pragma once

#include "Castwarden/platform/BundleInfo.h"
#include "Castwarden/shared/ReleaseNotesPage.h"
#include "CastwardenKit/FeedModel.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace Castwarden::SelfUpdateModel {

// The feed fetch's time-out, in seconds.
inline constexpr double feedFetchTimeoutSeconds = 20;

// The two settings of the update check (settings group "SelfUpdate"): the appcast used when the bundle
// information names none, and the product page the failed state points to.
struct Settings {
    QString defaultFeedURL;
    QString productPageURL;

    static Settings defaults();
    // Keys "defaultFeedURL" and "productPageURL"; a missing key gives its default.
    static Settings fromSettings();
};

// The running application's values, read once per check.
struct BundleValues {
    QString feedURL;
    QString currentShortVersion;
    QString currentBuildVersion;
};
// SUFeedURL (else the default feed setting), CFBundleShortVersionString (else "1.0.0") and
// CFBundleVersion (else "1"); a text is taken as stored, also when empty.
BundleValues bundleValues(const BundleInfo& info, const Settings& settings);

struct UpToDate {
    QString currentVersion;
    QString currentBuild;
    QString feedURL;
};
struct UpdateAvailable {
    QString currentVersion;
    CastwardenKit::SparkleRelease release;
    CastwardenKit::SparkleFeed feed;
};
struct Failed {
    QString feedURL;
    QString message;
};
struct Checking {};
using CheckState = std::variant<UpToDate, UpdateAvailable, Failed, Checking>;

// The outcome for a fetched feed: its first item's build (else its display version) against the
// running build; only an older running build is an update.
CheckState evaluate(const CastwardenKit::SparkleFeed& feed, const BundleValues& values);
// Fetches the feed and evaluates it; any failure of the fetch becomes `Failed`. Blocking; the stop
// token aborts the transfer.
CheckState runCheck(const BundleValues& values, std::stop_token stop = {});

// --- What the sheet shows -----------------------------------------------------------------------

enum class Page { checking, upToDate, updateAvailable, failed };
enum class ButtonAction { dismiss, retry, download };

struct Button {
    QString title;
    ButtonAction action;
    bool prominent = false;
    bool operator==(const Button&) const = default;
};

struct Presentation {
    Page page = Page::checking;
    QString title;
    // The sentence under the title: the version text, or the failure's message.
    QString message;
    // The feed address line.
    QString feedLine;
    // The failed state's advice.
    QString hint;
    std::optional<ReleaseNotesInputs> notes;
    std::optional<QString> downloadSize;
    std::optional<QUrl> downloadURL;
    std::vector<Button> buttons;
};

// `feedURL` is the address the checking page names (the sheet's current one).
Presentation present(const CheckState& state, const QString& feedURL, const Settings& settings);

// The notes' base address: the release's notes link, else the feed's channel link, else the feed URL.
QString notesBaseURL(const CastwardenKit::SparkleRelease& release, const CastwardenKit::SparkleFeed& feed,
                     const QString& feedURL);
// "Download size: " and the enclosure's size; none without an enclosure or a positive length.
std::optional<QString> downloadSizeLine(const CastwardenKit::SparkleRelease& release);
// The enclosure's URL when its text parses as one; none without an enclosure.
std::optional<QUrl> downloadURL(const CastwardenKit::SparkleRelease& release);
// The product page as host and path, without its scheme.
QString productPageDisplay(const QString& address);

} // namespace Castwarden::SelfUpdateModel
