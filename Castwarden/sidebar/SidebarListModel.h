// What the sidebar lists: section headers, app rows, the empty My Apps card and the no-match notice.
#pragma once

#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/state/FeedLoadState.h"
#include "Castwarden/ui/Symbols.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/TrackedApp.h"

#include <QAbstractListModel>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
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
// An app's row is worked out when it is asked for, from the app and what the session knows of it now,
// so a list of any size costs one pointer per row to make.
struct SidebarContent {
    // The library as it was when the content was made: the rows point into it, so that a list of any
    // size is shown without a copy of its apps.
    std::shared_ptr<const std::vector<CastwardenKit::TrackedApp>> library;
    // Where app rows read their load state, verdict and icon.
    const LibrarySession* session = nullptr;
    // The app whose rows are marked selected, and those rows in order.
    std::optional<CastwardenKit::UUID> selected;
    std::vector<int> selectedRows;
    // The picker's segment labels in case order (all, myApps, famous).
    std::array<QString, 3> filterLabels;
    // The rows in order: an app, or one of `fixedItems` (a section header, the card, the notice).
    struct Row {
        const CastwardenKit::TrackedApp* app = nullptr;
        int fixed = -1;
    };
    std::vector<Row> rows;
    std::vector<SidebarItem> fixedItems;

    SidebarItem::Kind kind(std::size_t row) const;
    SidebarItem item(std::size_t row) const;
    // Every row as `item` gives it.
    std::vector<SidebarItem> items() const;
};

// The picker's labels over the whole library, in case order: "All (3)", "Mine (1)", "Famous (2)".
std::array<QString, 3> filterLabels(const std::vector<CastwardenKit::TrackedApp>& apps);
SidebarContent sidebarContent(const WindowSelection& selection);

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
// that the data changed; anything else resets the model. The rows of a feed or of the selection are
// told when they change, found by app through an index made the first time one is looked for.
class SidebarListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KindRole = Qt::UserRole + 1 };

    explicit SidebarListModel(QObject* parent = nullptr);

    void setContent(SidebarContent content);
    // Moves the selection marks to `selected`, telling only the rows that change.
    void setSelection(const std::optional<CastwardenKit::UUID>& selected);
    // Tells the rows of these apps that their load states changed, in one notice for the batch.
    void updateFeedStates(const std::vector<CastwardenKit::UUID>& appIDs);
    const SidebarContent& content() const { return m_content; }
    SidebarItem item(int row) const { return m_content.item(static_cast<std::size_t>(row)); }
    SidebarItem::Kind kind(int row) const { return m_content.kind(static_cast<std::size_t>(row)); }
    // The app of an app row; null for the other rows.
    const CastwardenKit::TrackedApp* app(int row) const {
        return m_content.rows.at(static_cast<std::size_t>(row)).app;
    }
    // The row of the first item of that kind, or -1.
    int rowOf(SidebarItem::Kind kind) const;
    // The first row of that app, or -1; found by key, not by a search of the list.
    int rowOf(const CastwardenKit::UUID& appID) const;
    // The first row marked selected, or -1.
    int selectedRow() const { return m_content.selectedRows.empty() ? -1 : m_content.selectedRows.front(); }
    // Whether a row shows a feed loading now.
    bool hasLoadingRows() const;

    AppRowBadge badge(int row) const;
    static AppRowBadge badge(const SidebarItem& item);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The rows of each app, in order of id and row: one each, unless a hand-edited store gave two apps
    // the same id. A sorted list rather than a hash table, so that it is made in one allocation.
    using RowIndex = std::vector<std::pair<CastwardenKit::UUID, int>>;
    static bool sameLayout(const SidebarContent& a, const SidebarContent& b);
    // The rows of that app, in order.
    std::vector<int> rowsOf(const CastwardenKit::UUID& appID) const;

    SidebarContent m_content;
    // Made on first use for each content.
    mutable std::optional<RowIndex> m_rowsByApp;
};

} // namespace Castwarden
