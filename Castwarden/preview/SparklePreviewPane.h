// The centre pane: the simulated update window of the selected release, drawn from the preview model.
#pragma once

#include "Castwarden/preview/PreviewModel.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/TrackedApp.h"

#include <QWidget>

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

class SparklePreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit SparklePreviewPane(AppState& state, QWidget* parent = nullptr);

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
