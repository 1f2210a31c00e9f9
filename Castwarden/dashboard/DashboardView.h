// The all-apps health dashboard: counters, bulk actions and one row per listed app.
#pragma once

#include "Castwarden/dashboard/DashboardModel.h"
#include "Castwarden/ui/SpinnerClock.h"

#include <QWidget>

#include <memory>

class QListView;
class QStackedWidget;

namespace Castwarden {

class AppState;
class DashboardRow;
class DashboardStatBadge;
namespace ui {
class DeferredUpdate;
class SpinnerClock;
} // namespace ui

class DashboardView : public QWidget {
    Q_OBJECT

public:
    explicit DashboardView(AppState& state, QWidget* parent = nullptr);
    ~DashboardView() override;

    const DashboardModel& model() const { return *m_model; }
    QListView* list() const { return m_list; }

    // What a row click and the row's "Fetch" button do.
    void onOpen(int row);
    void onRefresh(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeaderBar();
    void buildColumnHeader();
    void buildBody();
    void bindState();
    // Changes in one turn of the event loop give one rebuild; none while the dashboard is hidden.
    void scheduleRebuild();
    void rebuild();

    AppState& m_state;
    DashboardModel* m_model = nullptr;
    DashboardRow* m_delegate = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_columnHeader = nullptr;
    QStackedWidget* m_body = nullptr;
    DashboardStatBadge* m_loadedBadge = nullptr;
    DashboardStatBadge* m_healthyBadge = nullptr;
    DashboardStatBadge* m_warningsBadge = nullptr;
    DashboardStatBadge* m_errorsBadge = nullptr;
    ui::DeferredUpdate* m_rebuild = nullptr;
    ui::SpinnerClock* m_spinnerClock = nullptr;
    bool m_dirty = false;
    AbbreviatedDateFormatter m_dates;
};

} // namespace Castwarden
