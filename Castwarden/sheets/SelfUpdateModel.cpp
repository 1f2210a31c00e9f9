// The own-update check: fetch, build comparison, and the texts of its four states.
#include "Castwarden/sheets/SelfUpdateModel.h"

#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/FeedFetcher.h"
#include "CastwardenKit/support/URL.h"
#include "CastwardenKit/VersionComparator.h"

#include <QSettings>

namespace Castwarden::SelfUpdateModel {

using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;

namespace {

// A feed read from disk may show notes pages from disk; a downloaded one may not.
bool isLocalFeed(const QString& feedURL) {
    // Paths starting with "/" or "~" count as local without parsing. Anything else is local only
    // if it parses as a file URL, and unparsable text counts as remote.
    if (feedURL.startsWith(QLatin1Char('/')) || feedURL.startsWith(QLatin1Char('~')))
        return true;
    const std::optional<CastwardenKit::URL> url = CastwardenKit::URL::parse(toStdString(feedURL));
    return url && url->isFileURL();
}

QString text(const std::optional<std::string>& value, const QString& fallback) {
    return value ? toQString(*value) : fallback;
}

} // namespace

Settings Settings::defaults() {
    return {QStringLiteral("https://castwarden.app/appcast.xml"), QStringLiteral("https://castwarden.app")};
}

// Keys are read under the SelfUpdate group (for example "SelfUpdate/defaultFeedURL"); each missing
// key falls back to its default separately.
Settings Settings::fromSettings() {
    const Settings fallback = defaults();
    QSettings settings;
    settings.beginGroup(QStringLiteral("SelfUpdate"));
    return {settings.value(QStringLiteral("defaultFeedURL"), fallback.defaultFeedURL).toString(),
            settings.value(QStringLiteral("productPageURL"), fallback.productPageURL).toString()};
}

BundleValues bundleValues(const BundleInfo& info, const Settings& settings) {
    // Each missing bundle key has its own fallback: the feed URL from settings, version "1.0.0",
    // build "1".
    return {info.string(BundleInfo::feedURLKey).value_or(settings.defaultFeedURL),
            info.string(BundleInfo::shortVersionKey).value_or(QStringLiteral("1.0.0")),
            info.string(BundleInfo::buildVersionKey).value_or(QStringLiteral("1"))};
}

CheckState evaluate(const SparkleFeed& feed, const BundleValues& values) {
    const UpToDate upToDate{values.currentShortVersion, values.currentBuildVersion, values.feedURL};
    // An empty feed counts as up to date, not as a failure.
    if (feed.items.empty())
        return upToDate;
    // The first item is the latest by the feed's own order; the items are not compared.
    const SparkleRelease& latest = feed.items.front();
    // The remote build is the release's effective build version, else its display version.
    const std::string remoteBuild = latest.effectiveBuildVersion().value_or(latest.displayVersion());
    // An update is offered only when the current build sorts strictly before the remote one.
    // Current "41" against remote "42" is ascending, so an update is offered; "42" against "42",
    // or a newer local build, is up to date.
    if (CastwardenKit::VersionComparator::compare(toStdString(values.currentBuildVersion), remoteBuild) ==
        CastwardenKit::ComparisonResult::orderedAscending)
        return UpdateAvailable{values.currentShortVersion, latest, feed};
    return upToDate;
}

CheckState runCheck(const BundleValues& values, std::stop_token stop) {
    // Every exception becomes a Failed state carrying the feed URL; a std::exception supplies its
    // own message, and anything else gets a fixed one.
    try {
        return evaluate(CastwardenKit::FeedFetcher::fetch(toStdString(values.feedURL),
                                                          feedFetchTimeoutSeconds, std::move(stop)),
                        values);
    } catch (const std::exception& error) {
        return Failed{values.feedURL, QString::fromUtf8(error.what())};
    } catch (...) {
        return Failed{values.feedURL, QStringLiteral("The feed could not be loaded.")};
    }
}

QString notesBaseURL(const SparkleRelease& release, const SparkleFeed& feed, const QString& feedURL) {
    // The base for resolving notes links is the release's notes link, else the feed's channel
    // link, else the feed URL itself.
    if (release.releaseNotesLink)
        return toQString(*release.releaseNotesLink);
    return text(feed.channelLink, feedURL);
}

std::optional<QString> downloadSizeLine(const SparkleRelease& release) {
    if (!release.enclosure)
        return std::nullopt;
    const std::optional<std::string> size = release.enclosure->formattedFileSize();
    // With no enclosure, or a size that can't be formatted, the page shows no size line.
    if (!size)
        return std::nullopt;
    return QStringLiteral("Download size: ") + toQString(*size);
}

std::optional<QUrl> downloadURL(const SparkleRelease& release) {
    if (!release.enclosure)
        return std::nullopt;
    // The enclosure address is parsed, then handed to QUrl in its encoded form in strict mode. An
    // unparsable address gives no download URL, and so no download button.
    const std::optional<CastwardenKit::URL> url = CastwardenKit::URL::parse(release.enclosure->url);
    if (!url)
        return std::nullopt;
    return QUrl(toQString(url->encodedString()), QUrl::StrictMode);
}

QString productPageDisplay(const QString& address) {
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    return url.host() + url.path();
}

Presentation present(const CheckState& state, const QString& feedURL, const Settings& settings) {
    // Fields a branch doesn't set keep the Presentation's defaults; the checking page sets no
    // buttons.
    Presentation view;
    if (std::holds_alternative<Checking>(state)) {
        view.page = Page::checking;
        view.title = QStringLiteral("Checking Castwarden Update Feed\u2026");
        view.feedLine = feedURL;
    } else if (const auto* upToDate = std::get_if<UpToDate>(&state)) {
        view.page = Page::upToDate;
        view.title = QStringLiteral("You\u2019re up to date!");
        view.message = QStringLiteral("Castwarden ") + upToDate->currentVersion + QStringLiteral(" (build ") +
                       upToDate->currentBuild +
                       QStringLiteral(") is currently the newest version available.");
        view.feedLine = upToDate->feedURL;
        view.buttons = {{QStringLiteral("OK"), ButtonAction::dismiss, true}};
    } else if (const auto* update = std::get_if<UpdateAvailable>(&state)) {
        view.page = Page::updateAvailable;
        view.title = QStringLiteral("A new version of Castwarden is available!");
        view.message = QStringLiteral("Castwarden ") + toQString(update->release.displayVersion()) +
                       QStringLiteral(" is now available \u2014 you have ") + update->currentVersion +
                       QStringLiteral(".");
        // Notes are built from the feedURL argument, not the state's own feed URL; that argument
        // also decides whether notes may load pages from disk.
        view.notes = ReleaseNotesInputs{
            update->release, NotesSourceMode::automatic, PreviewAppearance::system,
            toStdString(notesBaseURL(update->release, update->feed, feedURL)), isLocalFeed(feedURL)};
        view.downloadSize = downloadSizeLine(update->release);
        view.downloadURL = downloadURL(update->release);
        view.buttons = {{QStringLiteral("Remind Me Later"), ButtonAction::dismiss, false}};
        // The download button is added only when the enclosure gave a usable URL; otherwise the
        // page offers only "Remind Me Later".
        if (view.downloadURL)
            view.buttons.push_back({QStringLiteral("Download Update"), ButtonAction::download, true});
    } else if (const auto* failed = std::get_if<Failed>(&state)) {
        view.page = Page::failed;
        view.title = QStringLiteral("Could Not Check for Updates");
        view.message = failed->message;
        // The failed page labels the configured feed URL and points to the product page in its
        // short host-and-path form.
        view.feedLine = QStringLiteral("Configured SUFeedURL: ") + failed->feedURL;
        view.hint = QStringLiteral("Check your internet connection, or visit ") +
                    productPageDisplay(settings.productPageURL) + QStringLiteral(" for the latest download.");
        view.buttons = {{QStringLiteral("Retry"), ButtonAction::retry, false},
                        {QStringLiteral("Close"), ButtonAction::dismiss, true}};
    }
    return view;
}

} // namespace Castwarden::SelfUpdateModel
