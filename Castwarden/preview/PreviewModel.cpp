// What the preview pane shows, as plain functions of the selection, the feed and the release.
#include "Castwarden/preview/PreviewModel.h"
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"

#include "Castwarden/shared/ReleaseNotesPage.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/state/WindowSelection.h"
#include "Castwarden/ui/AbbreviatedDateFormatter.h"
#include "CastwardenKit/support/ByteCount.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace Castwarden {

using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TimePoint;
using CastwardenKit::TrackedApp;
namespace Text = CastwardenKit::Text;

namespace {

// Fixed card widths and notes heights for the compact and standard window sizes. The expanded size
// has no width cap, and notesHeight derives its notes height from the stage's height.
constexpr int compactCardWidth = 540;
constexpr int standardCardWidth = 680;
constexpr int compactNotesHeight = 240;
constexpr int standardNotesHeight = 340;
// Floor for the expanded notes height. With 600 available, 600 − 310 = 290 falls below it, so the
// notes get 380.
constexpr int expandedNotesMinimumHeight = 380;
// What the rest of the card and the stage's margins take of the visible height.
constexpr double expandedNotesHeightReserve = 310;
// Opacity of the accent tint at the bottom-trailing end of a tile for an app that is not famous,
// so its gradient fades from the full accent.
constexpr double myAppsTileEndOpacity = 0.7;
// How many grapheme clusters tileInitials keeps. These are counted as graphemes, not UTF-16 units,
// so a letter with combining marks counts as one.
constexpr int tileInitialCount = 2;

const QString emDashSeparator = QStringLiteral(" \u2014 ");

// The build when it says more than the display version, as the feed has it.
std::optional<std::string> distinctBuildText(const SparkleRelease& release) {
    // An absent build and a build equal to the display version both give nullopt, so callers show
    // no build in either case.
    auto build = release.effectiveBuildVersion();
    if (!build || *build == release.displayVersion())
        return std::nullopt;
    return build;
}

QString abbreviatedDate(TimePoint date) {
    return AbbreviatedDateFormatter::inUserLocale(date);
}

// Position of `mode` in allCases<Mode>(), the same order the toolbar's pickers use for their
// segments. A mode missing from the list gives the list's size.
template <typename Mode> int caseIndex(Mode mode) {
    const auto& cases = allCases<Mode>();
    return int(std::find(cases.begin(), cases.end(), mode) - cases.begin());
}

} // namespace

// --- Pane and toolbar ---------------------------------------------------------------------------

PreviewContent PreviewModel::contentChoice(const WindowSelection& selection) {
    // The order of the checks matters. No app is tested first, and a failed load is caught before
    // the not-loaded test turns every other unfinished state into loading.
    if (!selection.selectedApp())
        return PreviewContent::noSelection;
    const FeedLoadState load = selection.currentLoadState();
    if (load.isFailed())
        return PreviewContent::error;
    if (!load.isLoaded())
        return PreviewContent::loading;
    // A loaded feed with a current release gets the stage. Without one, for example a feed of zero
    // items, it gets the empty-feed view.
    return selection.currentRelease() ? PreviewContent::stage : PreviewContent::emptyFeed;
}

bool PreviewModel::showsNotesSourcePicker(const SparkleRelease* release) {
    // The picker appears only when there is a real choice: inline notes and an external link are
    // both present. A null release hides it.
    return release && release->hasInlineNotes() && release->hasExternalNotesLink();
}

std::optional<QUrl> PreviewModel::notesPageURL(const SparkleRelease* release) {
    if (!release || !release->releaseNotesLink)
        return std::nullopt;
    // A null release or one without a notes link gives no URL, which the toolbar reads as hiding
    // its Open Notes Page button. Otherwise the builder's parse decides.
    return ReleaseNotesPageBuilder::parsedURL(*release->releaseNotesLink);
}

PreviewToolbarModel PreviewModel::toolbarModel(const WindowSelection& selection) {
    const SparkleRelease* release = selection.currentRelease();
    const WindowState& window = selection.window();
    PreviewToolbarModel model;
    model.windowSizeIndex = caseIndex(window.previewSize());
    model.appearanceIndex = caseIndex(window.previewAppearance());
    model.showsNotesSourcePicker = showsNotesSourcePicker(release);
    // Segment indices match notesSourceSegments in the toolbar: inlineHTML is 0 and externalLink
    // is 1. Automatic selects neither segment.
    switch (window.notesSourceMode()) {
    case NotesSourceMode::automatic:
        model.notesSourceIndex = -1;
        break;
    case NotesSourceMode::inlineHTML:
        model.notesSourceIndex = 0;
        break;
    case NotesSourceMode::externalLink:
        model.notesSourceIndex = 1;
        break;
    }
    // The live badge follows whether the selection watches a local file, not whether the feed's
    // URL is a local path.
    model.showsLiveBadge = selection.isWatchingLocalFile();
    model.notesPageURL = notesPageURL(release);
    return model;
}

// --- State views --------------------------------------------------------------------------------

QString PreviewModel::loadingTitle(const TrackedApp& app) {
    return QStringLiteral("Fetching Sparkle feed for ") + isolatedName(app.name) + QStringLiteral("\u2026");
}

QString PreviewModel::errorTitle(const TrackedApp& app) {
    return QStringLiteral("Could not load Sparkle feed for ") + isolatedName(app.name);
}

QString PreviewModel::emptyFeedTitle(const TrackedApp& app) {
    return QStringLiteral("No releases found in ") + isolatedName(app.name) + QStringLiteral("'s feed");
}

QString PreviewModel::emptyFeedCaption(const SparkleFeed& feed) {
    // The raw byte count is shown unformatted here, unlike the strip's file-style size; 1234 gives
    // "(1234 bytes)".
    return QStringLiteral("The XML parsed successfully (") + QString::number(feed.byteCount) +
           QStringLiteral(" bytes), but contains 0 <item> entries.");
}

// --- The window card ----------------------------------------------------------------------------

std::optional<int> PreviewModel::cardMaximumWidth(SparkleWindowSize size) {
    // Only compact and standard are capped. Expanded falls through to nullopt, which the stage
    // reads as no width limit.
    switch (size) {
    case SparkleWindowSize::compact:
        return compactCardWidth;
    case SparkleWindowSize::standard:
        return standardCardWidth;
    case SparkleWindowSize::expanded:
        break;
    }
    return std::nullopt;
}

int PreviewModel::notesHeight(SparkleWindowSize size, double availableHeight) {
    switch (size) {
    case SparkleWindowSize::compact:
        return compactNotesHeight;
    case SparkleWindowSize::standard:
        return standardNotesHeight;
    case SparkleWindowSize::expanded:
        break;
    }
    // Expanded takes the visible height less what the rest of the card takes, but never less than
    // 380; 900 available gives 590.
    return int(std::max(availableHeight - expandedNotesHeightReserve, double(expandedNotesMinimumHeight)));
}

QString PreviewModel::releaseCounter(int index, int count) {
    // `index` is zero-based, so index 0 of 5 items reads "1 / 5".
    return QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count);
}

QString PreviewModel::headline(const TrackedApp& app) {
    return QStringLiteral("A new version of ") + isolatedName(app.name) + QStringLiteral(" is available!");
}

// Each text of the feed and the app is isolated: a right-to-left name would otherwise turn the
// sentence around, and a version could be reordered with the words beside it.
QString PreviewModel::sparkleSubtitle(const TrackedApp& app, const SparkleRelease& release) {
    // For example, version 2.1 with build 210 and 2.0 installed gives "<name> 2.1 (build 210) is
    // available — you have 2.0 installed. Released <date>."
    QString text = isolatedName(app.name) + QLatin1Char(' ') + isolatedIdentifier(release.displayVersion());
    if (const auto build = distinctBuildText(release))
        text += QStringLiteral(" (build ") + isolatedIdentifier(*build) + QStringLiteral(") is available");
    else
        text += QStringLiteral(" is available");
    if (app.localShortVersion) {
        text += emDashSeparator + QStringLiteral("you have ") + isolatedIdentifier(*app.localShortVersion);
        // The local build is added only when it differs from the local short version, the same
        // rule as for the release's own build.
        if (app.localBuildVersion && *app.localBuildVersion != *app.localShortVersion)
            text +=
                QStringLiteral(" (build ") + isolatedIdentifier(*app.localBuildVersion) + QLatin1Char(')');
        text += QStringLiteral(" installed");
    }
    text += QLatin1Char('.');
    // A parsed date is formatted in the user's locale. Failing that, a non-empty raw date is shown
    // as the feed wrote it. With neither, there is no Released sentence.
    if (release.pubDate)
        text += QStringLiteral(" Released ") + abbreviatedDate(*release.pubDate) + QLatin1Char('.');
    else if (release.pubDateRaw && !release.pubDateRaw->empty())
        text += QStringLiteral(" Released ") + isolatedIdentifier(*release.pubDateRaw) + QLatin1Char('.');
    return text;
}

std::optional<QString> PreviewModel::nonRedundantItemTitle(const SparkleRelease& release) {
    // Trimming comes before the comparison, so " 2.1 " matches display version 2.1. A title of
    // "Version 2.1" in any letter case is also dropped.
    const std::string title = Text::trimmed(release.title);
    const std::string display = release.displayVersion();
    if (title.empty() || title == display ||
        Text::lowercased(title) == "version " + Text::lowercased(display))
        return std::nullopt;
    return shownName(title);
}

QString PreviewModel::tileInitials(const QString& name) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int end = 0;
    // Advances at most two grapheme boundaries. A one-grapheme name stops after the first, and an
    // empty name leaves `end` at 0 and gives an empty string.
    for (int count = 0; count < tileInitialCount; ++count) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = int(next);
    }
    return name.left(end).toUpper();
}

AppTileModel PreviewModel::appTile(const TrackedApp& app) {
    AppTileModel tile;
    tile.initials = tileInitials(toQString(app.name));
    // Famous apps get an indigo-to-purple gradient. Every other category gets the accent fading to
    // 0.7 opacity.
    if (app.category == CastwardenKit::FeedCategory::famous) {
        tile.topLeading = UI::Tint::of(UI::ColorRole::indigo);
        tile.bottomTrailing = UI::Tint::of(UI::ColorRole::purple);
    } else {
        tile.topLeading = UI::Tint::of(UI::ColorRole::accent);
        tile.bottomTrailing = UI::Tint::of(UI::ColorRole::accent, myAppsTileEndOpacity);
    }
    return tile;
}

std::optional<std::string> PreviewModel::baseURLString(const TrackedApp& app, const SparkleFeed& feed,
                                                       const SparkleRelease& release) {
    // Base for relative links in the notes: the release's notes link first, then the channel link,
    // then the feed URL string itself.
    if (release.releaseNotesLink)
        return release.releaseNotesLink;
    if (feed.channelLink)
        return feed.channelLink;
    return app.feedURL;
}

bool PreviewModel::isLocalDraft(const TrackedApp& app) {
    // A feed path starting with "/" or "~" counts as local without parsing. Otherwise only a
    // parsed file URL does, so an http feed is not a local draft.
    if (Text::startsWith(app.feedURL, "/") || Text::startsWith(app.feedURL, "~"))
        return true;
    const auto url = CastwardenKit::URL::parse(app.feedURL);
    return url && url->isFileURL();
}

std::optional<UI::Appearance> PreviewModel::colorScheme(PreviewAppearance appearance) {
    return previewScheme(appearance);
}

WindowCardModel PreviewModel::windowCardModel(const WindowSelection& selection, const TrackedApp& app,
                                              const SparkleFeed& feed, const SparkleRelease& release,
                                              double availableHeight) {
    WindowCardModel model;
    // The counter is the current index out of every item of the feed, not only the shown ones.
    model.counter = releaseCounter(selection.currentReleaseIndex(), int(feed.items.size()));
    model.headline = headline(app);
    model.subtitle = sparkleSubtitle(app, release);
    // Only the presence of the returned title is tested. The line is rebuilt from the trimmed
    // title through isolatedName rather than from the shownName value.
    if (nonRedundantItemTitle(release))
        model.itemTitleLine = QStringLiteral("\u2022 ") + isolatedName(Text::trimmed(release.title));
    // The capsule says what the notes view decides to load.
    const WindowState& window = selection.window();
    model.showsExternalCapsule =
        ReleaseNotesPageBuilder::showsExternalNotes(release, window.notesSourceMode());
    // Width, notes height and scheme all follow the window's preview settings. availableHeight
    // matters only for the expanded size.
    model.maximumWidth = cardMaximumWidth(window.previewSize());
    model.notesHeight = notesHeight(window.previewSize(), availableHeight);
    model.colorScheme = colorScheme(window.previewAppearance());
    model.tile = appTile(app);
    model.actions = actionRowModel(release);
    model.notes = notesInputs(app, feed, release, window.notesSourceMode(), window.previewAppearance());
    return model;
}

ReleaseNotesInputs PreviewModel::notesInputs(const TrackedApp& app, const SparkleFeed& feed,
                                             const SparkleRelease& release, NotesSourceMode mode,
                                             PreviewAppearance appearance) {
    ReleaseNotesInputs inputs;
    inputs.release = release;
    inputs.mode = mode;
    inputs.appearance = appearance;
    inputs.baseURLString = baseURLString(app, feed, release);
    // Only a feed given as a path or file URL lets the notes show local pages.
    inputs.allowsLocalPages = isLocalDraft(app);
    return inputs;
}

std::vector<ReleaseNotesInputs> PreviewModel::adjacentNotes(const WindowSelection& selection) {
    std::vector<ReleaseNotesInputs> adjacent;
    const std::optional<TrackedApp> app = selection.selectedApp();
    const FeedLoadState load = selection.currentLoadState();
    // Nothing to read ahead without a selected app or a loaded feed, so a loading or failed feed
    // yields an empty list.
    if (!app || !load.isLoaded())
        return adjacent;
    const PreviewAppearance appearance = selection.window().previewAppearance();
    const SparkleFeed& feed = *load.feed();
    const int index = selection.currentReleaseIndex();
    // The previous and the next item of the same feed, skipping indices outside it; at index 0 of
    // 3, only index 1 is added.
    for (const int step : {index - 1, index + 1})
        if (step >= 0 && step < int(feed.items.size()))
            adjacent.push_back(
                notesInputs(*app, feed, feed.items[size_t(step)], NotesSourceMode::automatic, appearance));

    // Null neighbours are skipped, as are neighbours whose feed is not prepared or has no items.
    for (const TrackedApp* neighbour : selection.selectionNeighbours()) {
        // A neighbour's feed read ahead counts as loaded here: it becomes so when it is selected.
        const std::shared_ptr<const SparkleFeed> items =
            neighbour ? selection.library().feedToPrepare(neighbour->id) : nullptr;
        if (!items || items->items.empty())
            continue;
        const int last = int(items->items.size()) - 1;
        // The neighbour's remembered index is clamped into its feed, so a stored 7 in a feed of 3
        // items gives item 2.
        const int stored = std::clamp(selection.window().storedReleaseIndex(neighbour->id), 0, last);
        adjacent.push_back(notesInputs(*neighbour, *items, items->items[size_t(stored)],
                                       NotesSourceMode::automatic, appearance));
    }
    return adjacent;
}

// --- Action row and release menu ----------------------------------------------------------------

std::optional<QString> PreviewModel::distinctBuild(const SparkleRelease& release) {
    // Same rule as the subtitle's build, but as shown text for the action row and the menu labels.
    if (const auto build = distinctBuildText(release))
        return shownIdentifier(*build);
    return std::nullopt;
}

ReleaseActionRowModel PreviewModel::actionRowModel(const SparkleRelease& release) {
    ReleaseActionRowModel model;
    model.versionText = QStringLiteral("v") + shownIdentifier(release.displayVersion());
    if (const auto build = distinctBuild(release))
        model.buildText = QLatin1Char('(') + *build + QLatin1Char(')');
    // An enclosure with an empty URL counts as no download, and both URL fields stay unset.
    if (release.enclosure && !release.enclosure->url.empty()) {
        model.downloadURL = toQString(release.enclosure->url);
        model.shownDownloadURL = shownIdentifier(release.enclosure->url);
    }
    return model;
}

QString PreviewModel::menuLabel(const SparkleRelease& release, int index) {
    // For example, item 0 with version 2.1, build 210 and channel beta gives "#1: v2.1 (210) —
    // <date> [beta]".
    QString label = QLatin1Char('#') + QString::number(index + 1) + QStringLiteral(": v") +
                    shownIdentifier(release.displayVersion());
    if (const auto build = distinctBuild(release))
        label += QStringLiteral(" (") + *build + QLatin1Char(')');
    if (release.pubDate)
        label += emDashSeparator + abbreviatedDate(*release.pubDate);
    if (release.channel)
        label += QStringLiteral(" [") + shownIdentifier(*release.channel) + QLatin1Char(']');
    return label;
}

std::vector<ReleaseMenuEntry> PreviewModel::menuEntries(const SparkleFeed& feed, int currentIndex) {
    std::vector<ReleaseMenuEntry> entries;
    entries.reserve(feed.items.size());
    // One entry per item, in feed order. Only the entry whose index equals currentIndex is
    // checked, so an out-of-range index checks none.
    for (std::size_t index = 0; index < feed.items.size(); ++index)
        entries.push_back({menuLabel(feed.items[index], int(index)), int(index) == currentIndex});
    return entries;
}

// --- Feed info strip ----------------------------------------------------------------------------

FeedInfoStripModel PreviewModel::feedInfoStripModel(const TrackedApp& app, const SparkleFeed& feed) {
    FeedInfoStripModel model;
    model.feedURL = toQString(app.feedURL);
    model.shownFeedURL = shownIdentifier(app.feedURL);
    // The response time appears only when measured. The size is formatted file-style, unlike the
    // raw count in the empty-feed caption.
    if (feed.responseTimeMs)
        model.responseTime = QString::number(*feed.responseTimeMs) + QStringLiteral(" ms");
    model.feedSize = toQString(CastwardenKit::ByteCount::fileStyle(feed.byteCount));
    // Empty notes are left unset rather than given as an empty string.
    if (!app.notes.empty())
        model.notes = toQString(app.notes);
    return model;
}

} // namespace Castwarden
