// What the preview pane shows, as plain functions of the selection, the feed and the release: no widgets
// and no state of their own.
#pragma once

#include "Castwarden/shared/ReleaseNotesPage.h"
#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/TrackedApp.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace Castwarden {

class WindowSelection;

// What the pane shows below its toolbar.
enum class PreviewContent { noSelection, loading, error, emptyFeed, stage };

struct PreviewToolbarModel {
    int windowSizeIndex = 0;
    int appearanceIndex = 0;
    bool showsNotesSourcePicker = false;
    // -1 while the source is automatic: neither segment is selected.
    int notesSourceIndex = -1;
    bool showsLiveBadge = false;
    std::optional<QUrl> notesPageURL;
    bool operator==(const PreviewToolbarModel&) const = default;
};

struct ReleaseMenuEntry {
    QString label;
    bool checked = false;
    bool operator==(const ReleaseMenuEntry&) const = default;
};

// Older and Newer are commands of the window; their enabled states are the commands' own.
struct ReleaseActionRowModel {
    // "v" and the display version; the build, when it says more, in its own smaller text.
    QString versionText;
    std::optional<QString> buildText;
    // The enclosure URL text when the release has a download: as the feed has it, for the copy and
    // the browser, and as the row shows it.
    std::optional<QString> downloadURL;
    std::optional<QString> shownDownloadURL;
    bool operator==(const ReleaseActionRowModel&) const = default;
};

// The header icon's stand-in when the app has no icon on disk.
struct AppTileModel {
    QString initials;
    UI::Tint topLeading;
    UI::Tint bottomTrailing;
    bool operator==(const AppTileModel&) const = default;
};

struct WindowCardModel {
    QString counter;
    QString headline;
    QString subtitle;
    // "• " and the item title, when the title says more than the version.
    std::optional<QString> itemTitleLine;
    bool showsExternalCapsule = false;
    std::optional<int> maximumWidth;
    int notesHeight = 0;
    // The scheme the card asks for; none follows the window.
    std::optional<UI::Appearance> colorScheme;
    AppTileModel tile;
    ReleaseActionRowModel actions;
    ReleaseNotesInputs notes;
};

struct FeedInfoStripModel {
    // As stored, for the copy; and as the strip shows it.
    QString feedURL;
    QString shownFeedURL;
    std::optional<QString> responseTime;
    QString feedSize;
    std::optional<QString> notes;
    bool operator==(const FeedInfoStripModel&) const = default;
};

namespace PreviewModel {

PreviewContent contentChoice(const WindowSelection& selection);
PreviewToolbarModel toolbarModel(const WindowSelection& selection);
bool showsNotesSourcePicker(const CastwardenKit::SparkleRelease* release);
std::optional<QUrl> notesPageURL(const CastwardenKit::SparkleRelease* release);

QString loadingTitle(const CastwardenKit::TrackedApp& app);
QString errorTitle(const CastwardenKit::TrackedApp& app);
QString emptyFeedTitle(const CastwardenKit::TrackedApp& app);
QString emptyFeedCaption(const CastwardenKit::SparkleFeed& feed);

// What the notes view is asked to show for a release of an app, with the window's notes choices.
ReleaseNotesInputs notesInputs(const CastwardenKit::TrackedApp& app, const CastwardenKit::SparkleFeed& feed,
                               const CastwardenKit::SparkleRelease& release, NotesSourceMode mode,
                               PreviewAppearance appearance);
// The notes a next step may show, as the card would ask for them then (every step starts in the
// automatic notes choice): the newer and the older release of the shown app, then the shown releases
// of the apps above and below it in the visible list, those whose feeds are loaded.
std::vector<ReleaseNotesInputs> adjacentNotes(const WindowSelection& selection);

// The card for the current release, given the height the stage has.
WindowCardModel windowCardModel(const WindowSelection& selection, const CastwardenKit::TrackedApp& app,
                                const CastwardenKit::SparkleFeed& feed,
                                const CastwardenKit::SparkleRelease& release, double availableHeight);
std::optional<int> cardMaximumWidth(SparkleWindowSize size);
int notesHeight(SparkleWindowSize size, double availableHeight);
QString releaseCounter(int index, int count);
QString headline(const CastwardenKit::TrackedApp& app);
QString sparkleSubtitle(const CastwardenKit::TrackedApp& app, const CastwardenKit::SparkleRelease& release);
// The trimmed item title as shown, when it says more than the version.
std::optional<QString> nonRedundantItemTitle(const CastwardenKit::SparkleRelease& release);
AppTileModel appTile(const CastwardenKit::TrackedApp& app);
QString tileInitials(const QString& name);
std::optional<std::string> baseURLString(const CastwardenKit::TrackedApp& app,
                                         const CastwardenKit::SparkleFeed& feed,
                                         const CastwardenKit::SparkleRelease& release);
// The feed is a draft on this machine, so its own file pages may be shown.
bool isLocalDraft(const CastwardenKit::TrackedApp& app);
std::optional<UI::Appearance> colorScheme(PreviewAppearance appearance);

// The action row and the release menu.
ReleaseActionRowModel actionRowModel(const CastwardenKit::SparkleRelease& release);
std::optional<QString> distinctBuild(const CastwardenKit::SparkleRelease& release);
QString menuLabel(const CastwardenKit::SparkleRelease& release, int index);
std::vector<ReleaseMenuEntry> menuEntries(const CastwardenKit::SparkleFeed& feed, int currentIndex);

FeedInfoStripModel feedInfoStripModel(const CastwardenKit::TrackedApp& app,
                                      const CastwardenKit::SparkleFeed& feed);

} // namespace PreviewModel

} // namespace Castwarden
