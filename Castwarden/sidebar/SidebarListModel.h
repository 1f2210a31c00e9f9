// What the sidebar lists: section headers, app rows, the empty My Apps card and the no-match notice.
#pragma once

#include "Castwarden/state/FeedLoadState.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/state/ViewModes.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/TrackedApp.h"

#include <QAbstractListModel>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <ranges>
#include <unordered_map>
#include <vector>

namespace Castwarden {

class LibrarySession;
class WindowSelection;

struct SidebarItem {
    enum class Kind { sectionHeader, appRow, emptyMyAppsCard, noMatchNotice };
    Kind kind = Kind::appRow;

    // Section header: the title as shown (upper case), its symbol, the count at its right end and the
    // extra space above it.
    QString title;
    UI::Symbol symbol;
    int count = 0;
    int extraTopPadding = 0;

    // App row: the app (in the content's snapshot of the library), the section it is listed in, and what
    // the row shows of the state.
    const CastwardenKit::TrackedApp* app = nullptr;
    CastwardenKit::FeedCategory section = CastwardenKit::FeedCategory::myApps;
    bool isSelected = false;
    FeedLoadState loadState;
    // The audit verdict of a loaded feed (from the library's one health cache).
    std::optional<CastwardenKit::ValidationSeverity> health;
    std::optional<QImage> icon;

    // No-match notice: the quoted search text.
    QString noticeText;
};

// Everything the sidebar shows for the library, the window's filter and search, and the selection.
struct SidebarContent {
    // The library as it was when the content was made: the rows point into it, so that a list of any
    // size is shown without a copy of its apps.
    std::shared_ptr<const std::vector<CastwardenKit::TrackedApp>> library;
    // The picker's segment labels in case order (all, myApps, famous).
    std::array<QString, 3> filterLabels;
    std::vector<SidebarItem> items;
};

// The picker label of one filter over the whole library: "All (3)", "Mine (1)", "Famous (2)".
QString filterLabel(CategoryFilter filter, const std::vector<CastwardenKit::TrackedApp>& apps);
SidebarContent sidebarContent(const WindowSelection& selection);
// An app row's load state and verdict as the library has them now.
void refreshFeedState(SidebarItem& item, const LibrarySession& library);

// The trailing badge of an app row.
struct AppRowBadge {
    enum class Kind { none, spinner, failed, loaded };
    Kind kind = Kind::none;
    // Loaded with at least one release: the first release's display version.
    QString version;
    // Loaded with a verdict: the health dot's severity.
    std::optional<CastwardenKit::ValidationSeverity> healthDot;
};
AppRowBadge statusBadge(const FeedLoadState& loadState,
                        std::optional<CastwardenKit::ValidationSeverity> severity);

// The sidebar list for a QListView. A new content with the same rows in the same places only tells
// that the data changed; anything else resets the model.
class SidebarListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KindRole = Qt::UserRole + 1 };

    explicit SidebarListModel(QObject* parent = nullptr);

    void setContent(SidebarContent content);
    // Moves the selection marks to `selected`, telling only the rows that change.
    void setSelection(const std::optional<CastwardenKit::UUID>& selected);
    // Reads the load states of these apps' rows again, telling only those rows.
    void updateFeedStates(const LibrarySession& library, const std::vector<CastwardenKit::UUID>& appIDs);
    const SidebarContent& content() const { return m_content; }
    const SidebarItem& item(int row) const { return m_content.items.at(static_cast<std::size_t>(row)); }
    // The row of the first item of that kind, or -1.
    int rowOf(SidebarItem::Kind kind) const;
    // The first row of that app, or -1; found by key, not by a search of the list.
    int rowOf(const CastwardenKit::UUID& appID) const;
    // The first row marked selected, or -1.
    int selectedRow() const { return m_selectedRow; }
    bool hasLoadingRows() const { return m_loadingRows > 0; }

    AppRowBadge badge(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The rows of each app: one, unless a hand-edited store gave two apps the same id.
    using RowIndex = std::unordered_multimap<CastwardenKit::UUID, int>;
    static bool sameLayout(const SidebarContent& a, const SidebarContent& b);
    // Indexes the rows of a new content by app, and counts what the rows show.
    void indexRows();
    std::ranges::subrange<RowIndex::const_iterator> rowsOf(const CastwardenKit::UUID& appID) const;

    SidebarContent m_content;
    RowIndex m_rowsByApp;
    int m_selectedRow = -1;
    int m_loadingRows = 0;
};

} // namespace Castwarden
