// The centre pane: the simulated update window of the selected release.
#pragma once

#include "Castwarden/preview/FlowBadgesRow.h"
#include "Castwarden/preview/ReleaseNotesWebView.h"
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/TrackedApp.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;

namespace Castwarden {

class AppState;
class FeedInfoStrip;
class PreviewStage;
class PreviewStateView;
class PreviewToolbar;
class SparkleWindowCard;
namespace ui {
class DeferredUpdate;
}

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

struct ReleaseActionRowModel {
    bool olderEnabled = false;
    bool newerEnabled = false;
    // "v" and the display version; the build, when it says more, in its own smaller text.
    QString versionText;
    std::optional<QString> buildText;
    // The enclosure URL text when the release has a download.
    std::optional<QString> downloadURL;
    bool operator==(const ReleaseActionRowModel&) const = default;
};

// The header icon's stand-in when the app has no icon on disk.
struct AppTileModel {
    QString initials;
    ui::Tint topLeading;
    ui::Tint bottomTrailing;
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
    std::optional<ui::Appearance> colorScheme;
    AppTileModel tile;
    ReleaseActionRowModel actions;
    ReleaseNotesWebView::Inputs notes;
};

struct FeedInfoStripModel {
    QString feedURL;
    std::optional<QString> responseTime;
    QString feedSize;
    std::optional<QString> notes;
    bool operator==(const FeedInfoStripModel&) const = default;
};

class SparklePreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit SparklePreviewPane(AppState& state, QWidget* parent = nullptr);

    // --- What the pane shows, as plain functions of the state ---------------------------------

    static PreviewContent contentChoice(const AppState& state);
    static PreviewToolbarModel toolbarModel(const AppState& state);
    static bool showsNotesSourcePicker(const std::optional<CastwardenKit::SparkleRelease>& release);
    static std::optional<QUrl> notesPageURL(const std::optional<CastwardenKit::SparkleRelease>& release);

    static QString loadingTitle(const CastwardenKit::TrackedApp& app);
    static QString errorTitle(const CastwardenKit::TrackedApp& app);
    static QString emptyFeedTitle(const CastwardenKit::TrackedApp& app);
    static QString emptyFeedCaption(const CastwardenKit::SparkleFeed& feed);

    // The card for the current release, given the height the stage has.
    static WindowCardModel windowCardModel(const AppState& state, const CastwardenKit::TrackedApp& app,
                                           const CastwardenKit::SparkleFeed& feed,
                                           const CastwardenKit::SparkleRelease& release,
                                           double availableHeight);
    static std::optional<int> cardMaximumWidth(SparkleWindowSize size);
    static int notesHeight(SparkleWindowSize size, double availableHeight);
    static QString releaseCounter(int index, int count);
    static QString headline(const CastwardenKit::TrackedApp& app);
    static QString sparkleSubtitle(const CastwardenKit::TrackedApp& app,
                                   const CastwardenKit::SparkleRelease& release);
    static std::optional<QString> nonRedundantItemTitle(const CastwardenKit::SparkleRelease& release);
    static AppTileModel appTile(const CastwardenKit::TrackedApp& app);
    static QString tileInitials(const QString& name);
    static std::optional<std::string> baseURLString(const CastwardenKit::TrackedApp& app,
                                                    const CastwardenKit::SparkleFeed& feed,
                                                    const CastwardenKit::SparkleRelease& release);
    // The feed is a draft on this machine, so its own file pages may be shown.
    static bool isLocalDraft(const CastwardenKit::TrackedApp& app);
    static std::optional<ui::Appearance> colorScheme(PreviewAppearance appearance);

    // The action row and the release menu.
    static ReleaseActionRowModel actionRowModel(const AppState& state,
                                                const CastwardenKit::SparkleRelease& release);
    static std::optional<QString> distinctBuild(const CastwardenKit::SparkleRelease& release);
    static QString menuLabel(const CastwardenKit::SparkleRelease& release, int index);
    static std::vector<ReleaseMenuEntry> menuEntries(const CastwardenKit::SparkleFeed& feed,
                                                     int currentIndex);

    static FeedInfoStripModel feedInfoStripModel(const CastwardenKit::TrackedApp& app,
                                                 const CastwardenKit::SparkleFeed& feed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void bindState();
    void redraw();
    void redrawStage(const CastwardenKit::TrackedApp& app, const CastwardenKit::SparkleFeed& feed,
                     const CastwardenKit::SparkleRelease& release);

    AppState& m_state;
    ui::DeferredUpdate* m_updates = nullptr;
    PreviewToolbar* m_toolbar = nullptr;
    QStackedWidget* m_content = nullptr;
    PreviewStateView* m_noSelection = nullptr;
    PreviewStateView* m_loading = nullptr;
    PreviewStateView* m_error = nullptr;
    PreviewStateView* m_emptyFeed = nullptr;
    PreviewStage* m_stage = nullptr;
    SparkleWindowCard* m_card = nullptr;
    FeedInfoStrip* m_strip = nullptr;
};

} // namespace Castwarden
