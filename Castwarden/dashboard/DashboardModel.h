// What the dashboard shows: its rows and cells, the four counters, and a list model of the rows.
#pragma once

#include "Castwarden/state/FeedHealthCache.h"
#include "Castwarden/state/FeedLoadState.h"
#include "Castwarden/ui/AbbreviatedDateFormatter.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/TrackedApp.h"

#include <QAbstractListModel>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Castwarden {

class LibrarySession;
class WindowSelection;

// One cell as drawn: text, an optional leading symbol, colour and font; or a control in its place.
struct DashboardCell {
    enum class Control { none, fetchButton, spinner };
    QString text;
    UI::Symbol symbol;
    UI::ColorRole color = UI::ColorRole::secondaryText;
    double points = 11;
    UI::Fonts::Weight weight = UI::Fonts::Weight::regular;
    UI::Fonts::Design design = UI::Fonts::Design::standard;
    Control control = Control::none;

    QFont font() const { return UI::Fonts::system(points, weight, design); }
};

// The signature kind of a loaded feed's first release (none of these without one).
DashboardCell signatureCell(const FeedLoadState& loadState);
// "Not checked", "Checking…", "Error", or the audit counts of a loaded feed.
DashboardCell healthCell(const FeedLoadState& loadState, const FeedHealthCache::Counts& counts);
// "Fetch", a spinner, "Failed", the first release's version, or "Empty".
DashboardCell liveVersionCell(const FeedLoadState& loadState);
// "v" and the installed short version, or "—".
DashboardCell localVersionCell(const CastwardenKit::TrackedApp& app);

// The first release's publication date, or "—".
DashboardCell publishedCell(const FeedLoadState& loadState, const AbbreviatedDateFormatter& dates);

struct DashboardRowData {
    CastwardenKit::TrackedApp app;
    std::optional<QImage> icon;
    FeedLoadState loadState;
    // The verdict of a loaded feed; none in every other state.
    std::optional<CastwardenKit::ValidationSeverity> severity;
    DashboardCell local;
    DashboardCell live;
    DashboardCell published;
    DashboardCell signature;
    DashboardCell health;
};

struct DashboardCounts {
    int loadedCount = 0;
    int healthyCount = 0;
    int warningCount = 0;
    int errorCount = 0;
    bool operator==(const DashboardCounts&) const = default;
};

// The listed apps (the sidebar's visible apps, in its order) with their cells. The audit of each loaded
// feed comes from the library's health cache, so an unchanged feed is not audited again.
std::vector<DashboardRowData> dashboardRows(const WindowSelection& selection,
                                            const AbbreviatedDateFormatter& dates);
// One app's row as the library has it now.
DashboardRowData dashboardRow(const CastwardenKit::TrackedApp& app, const LibrarySession& library,
                              const AbbreviatedDateFormatter& dates);
// A failed load counts as an error; idle and loading apps count nowhere.
DashboardCounts dashboardCounts(const std::vector<DashboardRowData>& rows);

// The rows for a QListView. The same apps in the same order only tell that the data changed, so the
// hovered row stays hovered through a refresh.
class DashboardModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit DashboardModel(QObject* parent = nullptr);

    void setRows(std::vector<DashboardRowData> rows);
    // Reads the rows of these apps again (their load states changed), telling only those rows, in one
    // notice for the whole batch.
    void updateRows(const std::vector<CastwardenKit::UUID>& appIDs, const LibrarySession& library,
                    const AbbreviatedDateFormatter& dates);
    const std::vector<DashboardRowData>& rows() const { return m_rows; }
    const DashboardRowData& row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    // The first row of that app, or -1; found by key, not by a search of the rows.
    int rowOf(const CastwardenKit::UUID& appID) const;
    const DashboardCounts& counts() const { return m_counts; }
    bool hasLoadingRows() const { return m_hasLoadingRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void noteRows();
    void indexRows();

    std::vector<DashboardRowData> m_rows;
    // The rows of each app: one, unless a hand-edited store gave two apps the same id.
    std::unordered_multimap<CastwardenKit::UUID, int> m_rowsByApp;
    DashboardCounts m_counts;
    bool m_hasLoadingRows = false;
};

} // namespace Castwarden
