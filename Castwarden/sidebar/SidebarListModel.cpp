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

constexpr int famousHeaderTopPaddingUnderAll = 10;

SidebarItem sectionHeader(const QString& title, int count, UI::Symbol symbol, int extraTopPadding) {
    SidebarItem item;
    item.kind = SidebarItem::Kind::sectionHeader;
    item.title = title.toUpper();
    item.count = count;
    item.symbol = symbol;
    item.extraTopPadding = extraTopPadding;
    return item;
}

void appendRows(std::vector<SidebarItem>& items, const WindowSelection& selection,
                const std::vector<const TrackedApp*>& apps, FeedCategory section) {
    const std::optional<CastwardenKit::UUID>& selected = selection.selectedAppID();
    for (const TrackedApp* listed : apps) {
        const TrackedApp& app = *listed;
        // Made in its place: a row is large, and a library may have many thousands of them.
        SidebarItem& item = items.emplace_back();
        item.kind = SidebarItem::Kind::appRow;
        item.app = &app;
        item.section = section;
        item.isSelected = selected && *selected == app.id;
        refreshFeedState(item, selection.library());
        item.icon = selection.library().appIcon(app);
    }
}

} // namespace

void refreshFeedState(SidebarItem& item, const LibrarySession& library) {
    item.loadState = library.feedLoadState(item.app->id);
    item.health = library.healthSeverity(item.app->id);
}

QString filterLabel(CategoryFilter filter, const std::vector<TrackedApp>& apps) {
    const auto countOf = [&](FeedCategory category) {
        return std::count_if(apps.begin(), apps.end(),
                             [&](const TrackedApp& app) { return app.category == category; });
    };
    switch (filter) {
    case CategoryFilter::all:
        return QStringLiteral("All (%1)").arg(apps.size());
    case CategoryFilter::myApps:
        return QStringLiteral("Mine (%1)").arg(countOf(FeedCategory::myApps));
    case CategoryFilter::famous:
        return QStringLiteral("Famous (%1)").arg(countOf(FeedCategory::famous));
    }
    return {};
}

SidebarContent sidebarContent(const WindowSelection& selection) {
    const WindowState& window = selection.window();
    SidebarContent content;
    content.library = selection.library().appsSnapshot();
    for (std::size_t index = 0; index < content.filterLabels.size(); ++index)
        content.filterLabels[index] =
            filterLabel(allCases<CategoryFilter>()[index], selection.library().apps());

    const CategoryFilter filter = window.categoryFilter();
    const bool showsMyApps = filter != CategoryFilter::famous;
    const bool showsFamous = filter != CategoryFilter::myApps;
    // Tested as stored: a search of spaces filters nothing but still hides the card.
    const bool searchIsEmpty = window.searchText().isEmpty();
    std::size_t visibleCount = 0;
    // Every row at once, so the list is never moved as it grows: two headers, the rows and a card or a
    // notice.
    content.items.reserve(3 + (showsMyApps ? selection.filteredApps(FeedCategory::myApps).size() : 0) +
                          (showsFamous ? selection.filteredApps(FeedCategory::famous).size() : 0));

    if (showsMyApps) {
        const std::vector<const TrackedApp*>& mine = selection.filteredApps(FeedCategory::myApps);
        visibleCount += mine.size();
        content.items.push_back(
            sectionHeader(QStringLiteral("My Apps"), int(mine.size()), "star.fill"_sym, 0));
        if (mine.empty() && searchIsEmpty) {
            SidebarItem card;
            card.kind = SidebarItem::Kind::emptyMyAppsCard;
            content.items.push_back(std::move(card));
        } else {
            appendRows(content.items, selection, mine, FeedCategory::myApps);
        }
    }
    if (showsFamous) {
        const std::vector<const TrackedApp*>& famous = selection.filteredApps(FeedCategory::famous);
        visibleCount += famous.size();
        content.items.push_back(
            sectionHeader(QStringLiteral("Famous Sparkle Feeds"), int(famous.size()), "sparkles"_sym,
                          filter == CategoryFilter::all ? famousHeaderTopPaddingUnderAll : 0));
        appendRows(content.items, selection, famous, FeedCategory::famous);
    }
    if (visibleCount == 0 && !searchIsEmpty) {
        SidebarItem notice;
        notice.kind = SidebarItem::Kind::noMatchNotice;
        notice.noticeText =
            QStringLiteral("No apps matching \"") + window.searchText() + QStringLiteral("\"");
        content.items.push_back(std::move(notice));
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
        if (!loadState.feed()->items.empty())
            badge.version = toQString(loadState.feed()->items.front().displayVersion());
        badge.healthDot = severity;
        break;
    }
    return badge;
}

// --- SidebarListModel ---------------------------------------------------------------------------

SidebarListModel::SidebarListModel(QObject* parent) : QAbstractListModel(parent) {}

bool SidebarListModel::sameLayout(const SidebarContent& a, const SidebarContent& b) {
    if (a.items.size() != b.items.size())
        return false;
    for (std::size_t index = 0; index < a.items.size(); ++index) {
        const SidebarItem& x = a.items[index];
        const SidebarItem& y = b.items[index];
        if (x.kind != y.kind || x.extraTopPadding != y.extraTopPadding)
            return false;
        // Same app in the same place with the same number of text lines keeps the row's height.
        if (x.kind == SidebarItem::Kind::appRow &&
            (x.app->id != y.app->id || x.app->company.empty() != y.app->company.empty()))
            return false;
    }
    return true;
}

void SidebarListModel::indexRows() {
    m_rowsByApp.clear();
    m_rowsByApp.reserve(m_content.items.size());
    m_loadingRows = 0;
    m_selectedRow = -1;
    for (std::size_t row = 0; row < m_content.items.size(); ++row) {
        const SidebarItem& entry = m_content.items[row];
        if (entry.kind != SidebarItem::Kind::appRow)
            continue;
        m_rowsByApp.emplace(entry.app->id, int(row));
        if (entry.loadState.isLoading())
            ++m_loadingRows;
        if (entry.isSelected && m_selectedRow < 0)
            m_selectedRow = int(row);
    }
}

void SidebarListModel::setContent(SidebarContent content) {
    if (sameLayout(m_content, content)) {
        m_content = std::move(content);
        indexRows();
        if (!m_content.items.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
    } else {
        beginResetModel();
        m_content = std::move(content);
        indexRows();
        endResetModel();
    }
}

void SidebarListModel::setSelection(const std::optional<CastwardenKit::UUID>& selected) {
    // Only the rows of the old and the new selection can change.
    std::vector<int> touched;
    if (m_selectedRow >= 0)
        for (const auto& [id, row] : rowsOf(m_content.items[std::size_t(m_selectedRow)].app->id))
            touched.push_back(row);
    if (selected)
        for (const auto& [id, row] : rowsOf(*selected))
            touched.push_back(row);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const int row : touched) {
        SidebarItem& entry = m_content.items[std::size_t(row)];
        const bool isSelected = selected && entry.app->id == *selected;
        if (entry.isSelected == isSelected)
            continue;
        entry.isSelected = isSelected;
        emit dataChanged(index(row), index(row));
    }
    m_selectedRow = -1;
    if (selected)
        for (const auto& [id, row] : rowsOf(*selected))
            if (m_selectedRow < 0 || row < m_selectedRow)
                m_selectedRow = row;
}

void SidebarListModel::updateFeedStates(const LibrarySession& library,
                                        const std::vector<CastwardenKit::UUID>& appIDs) {
    int first = -1;
    int last = -1;
    for (const CastwardenKit::UUID& appID : appIDs) {
        for (const auto& [id, row] : rowsOf(appID)) {
            SidebarItem& entry = m_content.items[std::size_t(row)];
            const bool wasLoading = entry.loadState.isLoading();
            refreshFeedState(entry, library);
            m_loadingRows += int(entry.loadState.isLoading()) - int(wasLoading);
            first = first < 0 ? row : std::min(first, row);
            last = std::max(last, row);
        }
    }
    // One notice for the whole batch: a refresh-all repaints the list once.
    if (first >= 0)
        emit dataChanged(index(first), index(last));
}

std::ranges::subrange<SidebarListModel::RowIndex::const_iterator>
SidebarListModel::rowsOf(const CastwardenKit::UUID& appID) const {
    const auto [begin, end] = m_rowsByApp.equal_range(appID);
    return {begin, end};
}

int SidebarListModel::rowOf(const CastwardenKit::UUID& appID) const {
    int first = -1;
    for (const auto& [id, row] : rowsOf(appID))
        if (first < 0 || row < first)
            first = row;
    return first;
}

int SidebarListModel::rowOf(SidebarItem::Kind kind) const {
    const auto found = std::find_if(m_content.items.begin(), m_content.items.end(),
                                    [kind](const SidebarItem& item) { return item.kind == kind; });
    return found == m_content.items.end() ? -1 : int(found - m_content.items.begin());
}

AppRowBadge SidebarListModel::badge(int row) const {
    const SidebarItem& entry = item(row);
    return statusBadge(entry.loadState, entry.loadState.isLoaded() ? entry.health : std::nullopt);
}

int SidebarListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_content.items.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SidebarItem& entry = item(index.row());
    switch (role) {
    case KindRole:
        return int(entry.kind);
    case Qt::AccessibleTextRole:
        return sidebarItemAccessibleText(entry, badge(index.row()));
    case Qt::DisplayRole:
        switch (entry.kind) {
        case SidebarItem::Kind::sectionHeader:
            return entry.title;
        case SidebarItem::Kind::appRow:
            return toQString(entry.app->name);
        case SidebarItem::Kind::noMatchNotice:
            return entry.noticeText;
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
    return item(index.row()).kind == SidebarItem::Kind::appRow ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                               : Qt::NoItemFlags;
}

} // namespace Castwarden
