// The sidebar of tracked apps: search, category picker, the sectioned app list and the bottom bar.
#pragma once

#include <QWidget>

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QTimer;

namespace Castwarden {

class AppState;
class SidebarDelegate;
class SidebarListModel;
namespace ui {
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
    // Many changes in one turn of the event loop (a refresh-all marks every app) give one rebuild.
    void scheduleRebuild();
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
    QTimer* m_rebuildTimer = nullptr;
    ui::SpinnerClock* m_spinnerClock = nullptr;
};

} // namespace Castwarden
