// The centre pane: the simulated update window of the selected release, drawn from the preview model.
#pragma once

#include "Castwarden/preview/PreviewModel.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/TrackedApp.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace Castwarden {

class CommandTable;
class FeedInfoStrip;
class WindowSelection;
class PreviewStage;
class PreviewStateView;
class PreviewToolbar;
class SparkleWindowCard;
namespace UI {
class DeferredUpdate;
}

// Shows what the selection holds; every choice goes out as a signal or runs a command of the table.
class SparklePreviewPane : public QWidget {
    Q_OBJECT

public:
    SparklePreviewPane(const WindowSelection& selection, CommandTable& commands, QWidget* parent = nullptr);

    // Where the header finds the installed app's icon; without a source the card shows the tile.
    using IconSource = std::function<std::optional<QImage>(const CastwardenKit::TrackedApp&)>;
    void setIconSource(IconSource source);

signals:
    void windowSizeChosen(SparkleWindowSize size);
    void appearanceChosen(PreviewAppearance appearance);
    void notesSourceChosen(NotesSourceMode mode);
    // An entry of the release menu, by its index in the feed.
    void releaseChosen(int index);
    void editFeedRequested(const CastwardenKit::TrackedApp& app);
    void bannerRequested(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void bindState();
    void redraw();
    void redrawStage(const CastwardenKit::TrackedApp& app, const CastwardenKit::SparkleFeed& feed,
                     const CastwardenKit::SparkleRelease& release);

    const WindowSelection& m_selection;
    CommandTable& m_commands;
    IconSource m_iconSource;
    UI::DeferredUpdate* m_updates = nullptr;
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
