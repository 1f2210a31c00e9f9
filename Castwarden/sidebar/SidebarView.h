// The sidebar of tracked apps: search, category picker, the sectioned app list and the bottom bar.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/SpinnerClock.h"
#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"

#include <QWidget>

#include <vector>

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace Castwarden {

class CommandTable;
class SidebarDelegate;
class SidebarListModel;
class WindowSelection;
namespace UI {
class DeferredUpdate;
class SegmentedControl;
class SpinnerClock;
} // namespace UI

// Shows the selection's library, filter and search; what the user asks for goes out as its signals, and
// the buttons and the row menu run the table's commands.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    SidebarView(const WindowSelection& selection, CommandTable& commands, QWidget* parent = nullptr);

    const SidebarListModel& model() const { return *m_model; }
    QListView* list() const { return m_list; }
    // The context menu of the app row at `row` (nullptr for any other item): the table's row commands,
    // which act on that row's app as it was when the menu was made (or last shown).
    QMenu* makeRowMenu(int row, QWidget* parent);

signals:
    // A click on an app row, or Up, Down, Home or End in the list.
    void appActivated(const CastwardenKit::UUID& appID);
    // The search text as typed, or empty from a clear button or Escape.
    void searchEdited(const QString& text);
    void categoryChosen(CategoryFilter filter);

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
    // The list's current and selected row is the selected app's: what the accessibility tree reads.
    void syncListSelection();
    QWidget* makeEmptyMyAppsCard(int row);
    QWidget* makeNoMatchNotice(int row, const QString& text);

    const WindowSelection& m_selection;
    CommandTable& m_commands;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_clearSearchButton = nullptr;
    UI::SegmentedControl* m_picker = nullptr;
    QListView* m_list = nullptr;
    SidebarListModel* m_model = nullptr;
    SidebarDelegate* m_delegate = nullptr;
    UI::DeferredUpdate* m_updates = nullptr;
    std::vector<CastwardenKit::UUID> m_changedFeeds;
    UI::SpinnerClock* m_spinnerClock = nullptr;
};

} // namespace Castwarden
