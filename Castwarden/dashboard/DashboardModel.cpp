// The dashboard's cells as plain values, worked out once per state change.
#include "Castwarden/dashboard/DashboardModel.h"

#include "Castwarden/dashboard/DashboardRowText.h"
#include "Castwarden/state/LibrarySession.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/state/WindowSelection.h"
#include "CastwardenKit/FeedModel.h"

#include <algorithm>
#include <chrono>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using CastwardenKit::SparkleRelease;
using UI::ColorRole;
using UI::Fonts::Design;
using UI::Fonts::Weight;

namespace {

// Turns each visible tracked app into a row of display-ready cells and keeps those rows in a flat
// list model. dashboardRows walks the selection's visible apps and calls dashboardRow, which reads
// the icon, the load state and the first release's audit counts from the library, then builds
// every cell from the feed's first release. DashboardModel stores the rows and keeps an index from
// app ID to row positions for rowOf and updateRows. After each change, noteRows refreshes the
// summary counts and the loading flag.
constexpr double cellPoints = 11;
constexpr double versionPoints = 11.5;
constexpr double labelPoints = 10.5;
const QString dash = QStringLiteral("\u2014");

// Plain text cell; callers that pass only a text and a colour get the regular 11-point standard
// design.
DashboardCell text(const QString& text, ColorRole color, double points = cellPoints,
                   Weight weight = Weight::regular, Design design = Design::standard) {
    DashboardCell cell;
    cell.text = text;
    cell.color = color;
    cell.points = points;
    cell.weight = weight;
    cell.design = design;
    return cell;
}

// A text cell with a symbol beside the title, always at the smaller label size.
DashboardCell label(const QString& title, UI::Symbol symbol, ColorRole color, Weight weight) {
    DashboardCell cell = text(title, color, labelPoints, weight);
    cell.symbol = symbol;
    return cell;
}

DashboardCell missing() {
    return text(dash, ColorRole::tertiaryText);
}

// The pointer leads into the feed that loadState holds, so it is only valid while that state
// lives; the loaded check comes first because feed() is dereferenced.
const SparkleRelease* firstRelease(const FeedLoadState& loadState) {
    if (!loadState.isLoaded() || loadState.feed()->items.empty())
        return nullptr;
    return &loadState.feed()->items.front();
}

} // namespace

// No release gives the dash. The EdDSA check comes before DSA, so an enclosure carrying both shows
// only its EdDSA verdict. An empty EdDSA string falls through to DSA or Unsigned, and an absent
// enclosure reads as Unsigned.
DashboardCell signatureCell(const FeedLoadState& loadState) {
    const SparkleRelease* release = firstRelease(loadState);
    if (!release)
        return missing();
    const auto& enclosure = release->enclosure;
    if (enclosure && enclosure->edSignature && !enclosure->edSignature->empty()) {
        // The form only: strict Base64 of exactly 64 bytes, nothing trimmed.
        if (CastwardenKit::isWellFormedEdSignature(*enclosure->edSignature))
            return label(QStringLiteral("EdDSA"), "lock.shield.fill"_sym, ColorRole::green, Weight::medium);
        return label(QStringLiteral("Bad EdDSA"), "exclamationmark.shield.fill"_sym, ColorRole::red,
                     Weight::medium);
    }
    if (enclosure && enclosure->dsaSignature)
        return label(QStringLiteral("DSA"), "lock.trianglebadge.exclamationmark"_sym, ColorRole::orange,
                     Weight::medium);
    return label(QStringLiteral("Unsigned"), "lock.open.fill"_sym, ColorRole::red, Weight::medium);
}

DashboardCell healthCell(const FeedLoadState& loadState, const FeedHealthCache::Counts& counts) {
    switch (loadState.kind()) {
    case FeedLoadState::Kind::idle:
        return text(QStringLiteral("Not checked"), ColorRole::tertiaryText, labelPoints);
    case FeedLoadState::Kind::loading:
        return text(QStringLiteral("Checking\u2026"), ColorRole::secondaryText, labelPoints);
    case FeedLoadState::Kind::failed:
        return label(QStringLiteral("Error"), "xmark.octagon.fill"_sym, ColorRole::red, Weight::semibold);
    case FeedLoadState::Kind::loaded:
        break;
    }
    // Counts come from the first release's audit. Example: 2 errors and 0 warnings show "2 err, 0
    // warn"; 0 errors and 1 warning show "1 warning". When no audit exists, the counts keep their
    // defaults.
    if (counts.errors >= 1)
        return label(QStringLiteral("%1 err, %2 warn").arg(counts.errors).arg(counts.warnings),
                     "xmark.octagon.fill"_sym, ColorRole::red, Weight::semibold);
    if (counts.warnings >= 1)
        return label(QStringLiteral("%1 %2")
                         .arg(counts.warnings)
                         .arg(counts.warnings == 1 ? QStringLiteral("warning") : QStringLiteral("warnings")),
                     "exclamationmark.triangle.fill"_sym, ColorRole::orange, Weight::semibold);
    return label(QStringLiteral("Healthy"), "checkmark.circle.fill"_sym, ColorRole::green, Weight::semibold);
}

DashboardCell liveVersionCell(const FeedLoadState& loadState) {
    switch (loadState.kind()) {
    case FeedLoadState::Kind::idle: {
        DashboardCell cell = text(QStringLiteral("Fetch"), ColorRole::accent);
        cell.control = DashboardCell::Control::fetchButton;
        return cell;
    }
    // The spinner cell carries no text; the view draws the control instead.
    case FeedLoadState::Kind::loading: {
        DashboardCell cell;
        cell.control = DashboardCell::Control::spinner;
        return cell;
    }
    case FeedLoadState::Kind::failed:
        return text(QStringLiteral("Failed"), ColorRole::red, cellPoints, Weight::medium);
    case FeedLoadState::Kind::loaded:
        break;
    }
    // A loaded feed with no items gets no version and shows "Empty".
    if (const SparkleRelease* release = firstRelease(loadState))
        return text(QStringLiteral("v") + shownIdentifier(release->displayVersion()), ColorRole::primaryText,
                    versionPoints, Weight::medium, Design::monospaced);
    return text(QStringLiteral("Empty"), ColorRole::secondaryText);
}

DashboardCell localVersionCell(const CastwardenKit::TrackedApp& app) {
    // Present counts, even when empty.
    return text(app.localShortVersion ? QStringLiteral("v") + shownIdentifier(*app.localShortVersion) : dash,
                ColorRole::secondaryText, versionPoints, Weight::regular, Design::monospaced);
}

DashboardCell publishedCell(const FeedLoadState& loadState, const AbbreviatedDateFormatter& dates) {
    const SparkleRelease* release = firstRelease(loadState);
    if (!release || !release->pubDate)
        return missing();
    return text(dates.format(*release->pubDate), ColorRole::secondaryText);
}

// The cells are worked out from the load state copied into the row, so every cell in one row
// agrees with the same snapshot. severity is set only when the library has audit counts for the
// first release.
DashboardRowData dashboardRow(const CastwardenKit::TrackedApp& app, const LibrarySession& library,
                              const AbbreviatedDateFormatter& dates) {
    DashboardRowData row;
    row.app = app;
    row.icon = library.appIcon(app);
    row.loadState = library.feedLoadState(app.id);
    FeedHealthCache::Counts counts;
    if (const std::optional<FeedHealthCache::Counts> audited = library.firstReleaseHealth(app.id)) {
        counts = *audited;
        row.severity = counts.severity();
    }
    row.local = localVersionCell(app);
    row.live = liveVersionCell(row.loadState);
    row.published = publishedCell(row.loadState, dates);
    row.signature = signatureCell(row.loadState);
    row.health = healthCell(row.loadState, counts);
    return row;
}

std::vector<DashboardRowData> dashboardRows(const WindowSelection& selection,
                                            const AbbreviatedDateFormatter& dates) {
    std::vector<DashboardRowData> rows;
    const std::vector<const CastwardenKit::TrackedApp*>& apps = selection.visibleApps();
    rows.reserve(apps.size());
    for (const CastwardenKit::TrackedApp* app : apps)
        rows.push_back(dashboardRow(*app, selection.library(), dates));
    return rows;
}

// The buckets overlap. A loaded row with error severity counts as both loaded and error. A failed
// load counts as an error even without an audit. A row without an audit adds to none of the
// severity counts.
DashboardCounts dashboardCounts(const std::vector<DashboardRowData>& rows) {
    DashboardCounts counts;
    for (const DashboardRowData& row : rows) {
        if (row.loadState.isLoaded())
            ++counts.loadedCount;
        if (row.severity == CastwardenKit::ValidationSeverity::pass)
            ++counts.healthyCount;
        if (row.severity == CastwardenKit::ValidationSeverity::warning)
            ++counts.warningCount;
        if (row.loadState.isFailed() || row.severity == CastwardenKit::ValidationSeverity::error)
            ++counts.errorCount;
    }
    return counts;
}

// --- DashboardModel -----------------------------------------------------------------------------

DashboardModel::DashboardModel(QObject* parent) : QAbstractListModel(parent) {}

// Called after every change to m_rows, so that the counts and the loading flag never describe
// stale rows.
void DashboardModel::noteRows() {
    m_counts = dashboardCounts(m_rows);
    m_hasLoadingRows = std::any_of(m_rows.begin(), m_rows.end(),
                                   [](const DashboardRowData& row) { return row.loadState.isLoading(); });
}

// Read through equal_range, the index can hold one app ID at several positions. It must be rebuilt
// whenever the row order or membership changes.
void DashboardModel::indexRows() {
    m_rowsByApp.clear();
    m_rowsByApp.reserve(m_rows.size());
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        m_rowsByApp.emplace(m_rows[index].app.id, int(index));
}

// Returns the lowest row that holds the app, or -1 when the app is absent.
int DashboardModel::rowOf(const CastwardenKit::UUID& appID) const {
    int first = -1;
    const auto [begin, end] = m_rowsByApp.equal_range(appID);
    for (auto entry = begin; entry != end; ++entry)
        if (first < 0 || entry->second < first)
            first = entry->second;
    return first;
}

// Each row is rebuilt from the app copy it already stores, not from a newer app value. The signal
// spans the lowest to the highest touched row. Example: matches at rows 2 and 7 give one
// dataChanged(2, 7), which also covers the rows between.
void DashboardModel::updateRows(const std::vector<CastwardenKit::UUID>& appIDs, const LibrarySession& library,
                                const AbbreviatedDateFormatter& dates) {
    int first = -1;
    int last = -1;
    for (const CastwardenKit::UUID& appID : appIDs) {
        const auto [begin, end] = m_rowsByApp.equal_range(appID);
        for (auto entry = begin; entry != end; ++entry) {
            DashboardRowData& row = m_rows[std::size_t(entry->second)];
            row = dashboardRow(row.app, library, dates);
            first = first < 0 ? entry->second : std::min(first, entry->second);
            last = std::max(last, entry->second);
        }
    }
    // When no ID matched a row, nothing changed, so the counts are left as they are and no signal
    // is sent.
    if (first < 0)
        return;
    noteRows();
    emit dataChanged(index(first), index(last));
}

// With four iterators, std::equal is false when the lengths differ. Example: old [A, B] and new
// [A, B] by ID keep the model and only refresh; new [B, A] or [A, B, C] take the reset path.
void DashboardModel::setRows(std::vector<DashboardRowData> rows) {
    const bool sameApps =
        std::equal(m_rows.begin(), m_rows.end(), rows.begin(), rows.end(),
                   [](const DashboardRowData& a, const DashboardRowData& b) { return a.app.id == b.app.id; });
    if (sameApps) {
        m_rows = std::move(rows);
        noteRows();
        // Two empty lists count as the same apps; this guard keeps index(-1) out of the signal.
        if (!m_rows.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    // The index is rebuilt only here, because the same-ID path leaves every app at its old
    // position.
    beginResetModel();
    m_rows = std::move(rows);
    indexRows();
    noteRows();
    endResetModel();
}

// A flat list: any valid parent has no children.
int DashboardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Only the accessible text and the app name are served; every other role gets an empty QVariant.
QVariant DashboardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::AccessibleTextRole)
        return dashboardRowAccessibleText(row(index.row()));
    if (role == Qt::DisplayRole)
        return toQString(row(index.row()).app.name);
    return {};
}

} // namespace Castwarden
