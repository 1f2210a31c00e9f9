// The all-apps health dashboard: counters, bulk actions and one row per listed app.
#pragma once

#include "Castwarden/dashboard/DashboardModel.h"
#include "Castwarden/ui/SpinnerClock.h"

#include <QWidget>

#include <memory>
#include <vector>

class QListView;
class QStackedWidget;

namespace Castwarden {

class CommandTable;
class DashboardRow;
class DashboardStatBadge;
class WindowSelection;
namespace UI {
class DeferredUpdate;
class SpinnerClock;
} // namespace UI

// Shows the selection's visible apps; a row's open and fetch go out as signals, the bulk buttons run the
// table's commands.
class DashboardView : public QWidget {
    Q_OBJECT

public:
    DashboardView(const WindowSelection& selection, CommandTable& commands, QWidget* parent = nullptr);
    ~DashboardView() override;

    const DashboardModel& model() const { return *m_model; }
    QListView* list() const { return m_list; }

    // What a row click (or Return) and the row's "Fetch" button do: they tell their signals.
    void onOpen(int row);
    void onRefresh(int row);

signals:
    // The row's app is to be shown in the preview.
    void appOpened(const CastwardenKit::UUID& appID);
    // The row's feed is to be loaded now.
    void feedLoadRequested(const CastwardenKit::UUID& appID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeaderBar();
    void buildColumnHeader();
    void buildBody();
    void bindState();
    // Changes in one turn of the event loop give one update; none while the dashboard is hidden. A load
    // changes its own rows; anything else makes the rows anew.
    enum Change : unsigned { wholeList = 1, feedRows = 2 };
    void schedule(unsigned changes);
    void applyChanges(unsigned changes);
    void rebuild();
    void showCounts();

    const WindowSelection& m_selection;
    CommandTable& m_commands;
    DashboardModel* m_model = nullptr;
    DashboardRow* m_delegate = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_columnHeader = nullptr;
    QStackedWidget* m_body = nullptr;
    DashboardStatBadge* m_loadedBadge = nullptr;
    DashboardStatBadge* m_healthyBadge = nullptr;
    DashboardStatBadge* m_warningsBadge = nullptr;
    DashboardStatBadge* m_errorsBadge = nullptr;
    UI::DeferredUpdate* m_rebuild = nullptr;
    UI::SpinnerClock* m_spinnerClock = nullptr;
    unsigned m_pending = 0;
    std::vector<CastwardenKit::UUID> m_changedFeeds;
    AbbreviatedDateFormatter m_dates;
};

} // namespace Castwarden
