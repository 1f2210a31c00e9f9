// The sidebar of tracked apps: search, category picker, the sectioned app list and the bottom bar.
#pragma once

#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/SpinnerClock.h"
#include "CastwardenKit/TrackedApp.h"

#include <QWidget>

#include <vector>

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace Castwarden {

class AppState;
class SidebarDelegate;
class SidebarListModel;
namespace ui {
class DeferredUpdate;
class SegmentedControl;
class SpinnerClock;
} // namespace ui

class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(AppState& state, QWidget* parent = nullptr);

    const SidebarListModel& model() const { return *m_model; }
    QListView* list() const { return m_list; }
    // The context menu of the app row at `row` (nullptr for any other item). Its actions act on that
    // row's app as it was when the menu was made.
    QMenu* makeRowMenu(int row, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildList();
    void buildBottomBar();
    void bindState();
    // What changed in one turn of the event loop, applied once at its end.
    enum Change : unsigned { wholeList = 1, selectionMarks = 2, feedRows = 4 };
    void applyChanges(unsigned changes);
    void rebuild();
    void syncSearchField();
    void syncPicker();
    void placeItemWidgets();
    QWidget* makeEmptyMyAppsCard(int row);
    QWidget* makeNoMatchNotice(int row, const QString& text);

    AppState& m_state;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_clearSearchButton = nullptr;
    ui::SegmentedControl* m_picker = nullptr;
    QListView* m_list = nullptr;
    SidebarListModel* m_model = nullptr;
    SidebarDelegate* m_delegate = nullptr;
    ui::DeferredUpdate* m_updates = nullptr;
    std::vector<CastwardenKit::UUID> m_changedFeeds;
    ui::SpinnerClock* m_spinnerClock = nullptr;
};

} // namespace Castwarden
