// The sidebar's list content and row badges, worked out from the library and the window.
#include "Castwarden/sidebar/SidebarListModel.h"

#include "Castwarden/sidebar/SidebarItemText.h"
#include "Castwarden/state/LibrarySession.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/state/WindowSelection.h"

#include <algorithm>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;

namespace {

// Extra space above the famous header when both sections are shown, setting it apart from the last
// My Apps row.
constexpr int famousHeaderTopPaddingUnderAll = 10;

SidebarItem sectionHeader(const QString& title, int count, UI::Symbol symbol, int extraTopPadding) {
    SidebarItem item;
    item.kind = SidebarItem::Kind::sectionHeader;
    // Titles are stored upper-cased, so the painted header and its spoken text both show them that
    // way.
    item.title = title.toUpper();
    item.count = count;
    item.symbol = symbol;
    item.extraTopPadding = extraTopPadding;
    return item;
}

// A fixed item is stored once in fixedItems, and its row refers to it by index with a null app
// pointer.
void appendFixed(SidebarContent& content, SidebarItem item) {
    content.rows.push_back({nullptr, int(content.fixedItems.size())});
    content.fixedItems.push_back(std::move(item));
}

// An app row stores only its app pointer, with fixed set to -1; the selected app's rows are
// recorded as they are appended, so later selection changes know which rows to repaint without
// building the id index.
void appendRows(SidebarContent& content, const std::vector<const TrackedApp*>& apps) {
    for (const TrackedApp* app : apps) {
        if (content.selected && app->id == *content.selected)
            content.selectedRows.push_back(int(content.rows.size()));
        content.rows.push_back({app, -1});
    }
}

} // namespace

// rows.at throws for a row out of range; an app row needs no fixed item.
SidebarItem::Kind SidebarContent::kind(std::size_t row) const {
    const Row& at = rows.at(row);
    return at.app ? SidebarItem::Kind::appRow : fixedItems[std::size_t(at.fixed)].kind;
}

// App items are built on each call from the row and the session, so they always carry the current
// load state, health and icon.
SidebarItem SidebarContent::item(std::size_t row) const {
    const Row& at = rows.at(row);
    if (!at.app)
        return fixedItems[std::size_t(at.fixed)];
    SidebarItem item;
    item.kind = SidebarItem::Kind::appRow;
    item.app = at.app;
    // Apps are listed under the section of their category.
    item.section = at.app->category;
    item.isSelected = selected && *selected == at.app->id;
    // Without a session, the load state, health and icon keep their default values.
    if (session) {
        item.loadState = session->feedLoadState(at.app->id);
        item.health = session->healthSeverity(at.app->id);
        item.icon = session->appIcon(*at.app);
    }
    return item;
}

std::vector<SidebarItem> SidebarContent::items() const {
    std::vector<SidebarItem> all;
    all.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        all.push_back(item(row));
    return all;
}

std::array<QString, 3> filterLabels(const std::vector<TrackedApp>& apps) {
    // One pass over the library, which may hold ten thousand apps: every app is in one of the two.
    const auto mine = std::size_t(std::count_if(
        apps.begin(), apps.end(), [](const TrackedApp& app) { return app.category == FeedCategory::myApps; }));
    // Famous is the total minus mine: 10 apps with 3 of them mine give All (10), Mine (3), Famous
    // (7).
    return {QStringLiteral("All (%1)").arg(apps.size()), QStringLiteral("Mine (%1)").arg(mine),
            QStringLiteral("Famous (%1)").arg(apps.size() - mine)};
}

SidebarContent sidebarContent(const WindowSelection& selection) {
    const WindowState& window = selection.window();
    SidebarContent content;
    // The content keeps the library's app snapshot, while the session pointer serves the live
    // per-app state read in item().
    content.library = selection.library().appsSnapshot();
    content.session = &selection.library();
    content.selected = selection.selectedAppID();
    content.filterLabels = filterLabels(selection.library().apps());

    const CategoryFilter filter = window.categoryFilter();
    // The all filter shows both sections; each single-category filter hides the other one.
    const bool showsMyApps = filter != CategoryFilter::famous;
    const bool showsFamous = filter != CategoryFilter::myApps;
    // Tested as stored: a search of spaces filters nothing but still hides the card.
    const bool searchIsEmpty = window.searchText().isEmpty();
    std::size_t visibleCount = 0;
    // Every row at once, so the list is never moved as it grows: two headers, the rows and a card or a
    // notice.
    content.rows.reserve(3 + (showsMyApps ? selection.filteredApps(FeedCategory::myApps).size() : 0) +
                         (showsFamous ? selection.filteredApps(FeedCategory::famous).size() : 0));

    if (showsMyApps) {
        const std::vector<const TrackedApp*>& mine = selection.filteredApps(FeedCategory::myApps);
        visibleCount += mine.size();
        appendFixed(content, sectionHeader(QStringLiteral("My Apps"), int(mine.size()), "star.fill"_sym, 0));
        // The card replaces the rows only when there is no search; a search with no matches among
        // my apps leaves a header with a count of 0 and no card.
        if (mine.empty() && searchIsEmpty) {
            SidebarItem card;
            card.kind = SidebarItem::Kind::emptyMyAppsCard;
            appendFixed(content, std::move(card));
        } else {
            appendRows(content, mine);
        }
    }
    if (showsFamous) {
        const std::vector<const TrackedApp*>& famous = selection.filteredApps(FeedCategory::famous);
        visibleCount += famous.size();
        appendFixed(content,
                    sectionHeader(QStringLiteral("Famous Sparkle Feeds"), int(famous.size()), "sparkles"_sym,
                                  filter == CategoryFilter::all ? famousHeaderTopPaddingUnderAll : 0));
        appendRows(content, famous);
    }
    // The notice appears only for a non-empty search that matches nothing in any of the shown
    // sections.
    if (visibleCount == 0 && !searchIsEmpty) {
        SidebarItem notice;
        notice.kind = SidebarItem::Kind::noMatchNotice;
        notice.noticeText =
            QStringLiteral("No apps matching \"") + window.searchText() + QStringLiteral("\"");
        appendFixed(content, std::move(notice));
    }
    return content;
}

AppRowBadge statusBadge(const FeedLoadState& loadState,
                        std::optional<CastwardenKit::ValidationSeverity> severity) {
    AppRowBadge badge;
    switch (loadState.kind()) {
    case FeedLoadState::Kind::idle:
        break;
    case FeedLoadState::Kind::loading:
        badge.kind = AppRowBadge::Kind::spinner;
        break;
    case FeedLoadState::Kind::failed:
        badge.kind = AppRowBadge::Kind::failed;
        break;
    case FeedLoadState::Kind::loaded:
        badge.kind = AppRowBadge::Kind::loaded;
        // The version shown is the first item's display version; with no items, the badge carries
        // at most the health dot.
        if (!loadState.feed()->items.empty())
            badge.version = shownIdentifier(loadState.feed()->items.front().displayVersion());
        badge.healthDot = severity;
        break;
    }
    return badge;
}

// --- SidebarListModel ---------------------------------------------------------------------------

SidebarListModel::SidebarListModel(QObject* parent) : QAbstractListModel(parent) {}

// Two contents share a layout when every row would keep its kind and its height, so setContent can
// send dataChanged instead of resetting the model.
bool SidebarListModel::sameLayout(const SidebarContent& a, const SidebarContent& b) {
    if (a.rows.size() != b.rows.size())
        return false;
    for (std::size_t index = 0; index < a.rows.size(); ++index) {
        const SidebarContent::Row& x = a.rows[index];
        const SidebarContent::Row& y = b.rows[index];
        if (bool(x.app) != bool(y.app))
            return false;
        // Same app in the same place with the same number of text lines keeps the row's height.
        if (x.app) {
            // Only whether the company is empty matters, because AppRadioRow::height reads nothing
            // else of the app.
            if (x.app->id != y.app->id || x.app->company.empty() != y.app->company.empty())
                return false;
            continue;
        }
        const SidebarItem& fixedX = a.fixedItems[std::size_t(x.fixed)];
        const SidebarItem& fixedY = b.fixedItems[std::size_t(y.fixed)];
        // A header's title or count may change without a reset; only its kind and top padding
        // affect its size.
        if (fixedX.kind != fixedY.kind || fixedX.extraTopPadding != fixedY.extraTopPadding)
            return false;
    }
    return true;
}

void SidebarListModel::setContent(SidebarContent content) {
    if (sameLayout(m_content, content)) {
        m_content = std::move(content);
        // The id index points into the old rows, so it is dropped in both branches; rowsOf builds
        // it again when it is next needed.
        m_rowsByApp.reset();
        // An empty list sends no dataChanged, since index(0) would be invalid.
        if (!m_content.rows.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
    } else {
        beginResetModel();
        m_content = std::move(content);
        m_rowsByApp.reset();
        endResetModel();
    }
}

void SidebarListModel::setSelection(const std::optional<CastwardenKit::UUID>& selected) {
    // An unchanged selection sends no signals.
    if (selected == m_content.selected)
        return;
    // Only the rows of the old and the new selection change.
    std::vector<int> touched = m_content.selectedRows;
    // This is looked up before the new id is stored: rowsOf answers the current selection from
    // selectedRows, so the new id goes through the index instead.
    std::vector<int> rows = selected ? rowsOf(*selected) : std::vector<int>();
    m_content.selected = selected;
    m_content.selectedRows = rows;
    touched.insert(touched.end(), rows.begin(), rows.end());
    // Sorted and de-duplicated so that each row is signalled once: old rows {2} and new rows {7}
    // give two single-row notices, for rows 2 and 7.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const int row : touched)
        emit dataChanged(index(row), index(row));
}

void SidebarListModel::updateFeedStates(const std::vector<CastwardenKit::UUID>& appIDs) {
    int first = -1;
    int last = -1;
    for (const CastwardenKit::UUID& appID : appIDs) {
        for (const int row : rowsOf(appID)) {
            // first and last span every row of every given app: rows 3 and 12 give one notice
            // covering 3 through 12, including the rows between them.
            first = first < 0 ? row : std::min(first, row);
            last = std::max(last, row);
        }
    }
    // One notice for the whole batch: a refresh-all repaints the list once.
    if (first >= 0)
        emit dataChanged(index(first), index(last));
}

bool SidebarListModel::hasLoadingRows() const {
    if (!m_content.session)
        return false;
    // True only when some app the session is loading has a row in the current content; apps that
    // are filtered out do not count.
    for (const CastwardenKit::UUID& appID : m_content.session->loadingAppIDs())
        if (!rowsOf(appID).empty())
            return true;
    return false;
}

std::vector<int> SidebarListModel::rowsOf(const CastwardenKit::UUID& appID) const {
    // The selected app's rows are known without the index: its load, the first a new list sees, asks
    // for nothing more.
    if (appID == m_content.selected)
        return m_content.selectedRows;
    // Built on the first lookup of an app that is not selected, as (id, row) pairs sorted by id
    // and then by row, and discarded whenever the content changes.
    if (!m_rowsByApp) {
        RowIndex& made = m_rowsByApp.emplace();
        made.reserve(m_content.rows.size());
        for (std::size_t row = 0; row < m_content.rows.size(); ++row)
            if (const TrackedApp* app = m_content.rows[row].app)
                made.emplace_back(app->id, int(row));
        std::sort(made.begin(), made.end());
    }
    // Rows are never negative, so lower_bound with row 0 finds the first pair for this id; the
    // loop then collects every row of that id in ascending order.
    const auto found = std::lower_bound(m_rowsByApp->begin(), m_rowsByApp->end(), std::pair(appID, 0));
    std::vector<int> rows;
    for (auto at = found; at != m_rowsByApp->end() && at->first == appID; ++at)
        rows.push_back(at->second);
    return rows;
}

int SidebarListModel::rowOf(const CastwardenKit::UUID& appID) const {
    const std::vector<int> rows = rowsOf(appID);
    // -1 when the app has no row, for example when a filter or search hides it.
    return rows.empty() ? -1 : rows.front();
}

// A linear scan for the first fixed item of that kind; -1 when there is none.
int SidebarListModel::rowOf(SidebarItem::Kind kind) const {
    for (std::size_t row = 0; row < m_content.rows.size(); ++row)
        if (!m_content.rows[row].app &&
            m_content.fixedItems[std::size_t(m_content.rows[row].fixed)].kind == kind)
            return int(row);
    return -1;
}

AppRowBadge SidebarListModel::badge(int row) const {
    return badge(item(row));
}

AppRowBadge SidebarListModel::badge(const SidebarItem& entry) {
    // Health is passed only while the feed is loaded.
    return statusBadge(entry.loadState, entry.loadState.isLoaded() ? entry.health : std::nullopt);
}

int SidebarListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_content.rows.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case KindRole:
        // The item's kind, as an int.
        return int(kind(row));
    case Qt::AccessibleTextRole: {
        const SidebarItem entry = item(row);
        return sidebarItemAccessibleText(entry, badge(entry));
    }
    case Qt::DisplayRole:
        // An app row's display text is its name, converted with toQString.
        if (const TrackedApp* listed = app(row))
            return toQString(listed->name);
        switch (kind(row)) {
        case SidebarItem::Kind::sectionHeader:
            return item(row).title;
        case SidebarItem::Kind::noMatchNotice:
            return item(row).noticeText;
        case SidebarItem::Kind::appRow:
        case SidebarItem::Kind::emptyMyAppsCard:
            return {};
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only app rows are enabled and selectable; headers, the card and the notice get no flags at
    // all.
    return app(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace Castwarden
