// The Applications scanner sheet's state: the scan, the filtered and selected lists, the company
// buckets, the clipboard export and the import, without any window.
#pragma once

#include "CastwardenKit/ApplicationsScanner.h"
#include "CastwardenKit/TrackedApp.h"

#include <QCollator>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

namespace Castwarden {

class LibrarySession;

// One company chip's data: a company name and how many discovered apps with a feed belong to it.
struct CompanyBucket {
    QString name;
    int count = 0;
    bool operator==(const CompanyBucket&) const = default;
};

// One chip of the filter bar: its label, whether it is active, and the filter it sets.
struct CompanyChip {
    QString label;
    bool active = false;
    QString filter;
    bool operator==(const CompanyChip&) const = default;
};

class ApplicationsScannerModel final : public QObject {
    Q_OBJECT

public:
    using Folders = std::vector<std::filesystem::path>;
    // The platform pieces the model calls, replaceable in tests.
    struct Services {
        // Blocking; called on a worker thread. Arguments as ApplicationsScanner::scan.
        std::function<std::vector<CastwardenKit::DiscoveredApp>(
            const Folders&, bool includeAppsWithoutFeedURL, bool readCodeSigning, std::stop_token)>
            scan;
        std::function<Folders()> defaultDirectories;
        // A modal chooser of one or more folders showing `message`; none when the user cancels.
        std::function<std::optional<Folders>(const QString& message)> chooseFolders;
        // Clears the clipboard and puts one plain string on it.
        std::function<void(const QString&)> setClipboardText;
    };
    // The kit's scanner and default folders and the system clipboard; no folder chooser.
    static Services standardServices();

    enum class ContentState { scanning, list, empty };

    // The library tells which feeds are tracked already; its pool runs the scans.
    ApplicationsScannerModel(const LibrarySession& library, Services services, QObject* parent = nullptr);
    // Stops a scan in flight; its result is dropped.
    ~ApplicationsScannerModel() override;

    // --- Fields --------------------------------------------------------------------------------

    const std::vector<CastwardenKit::DiscoveredApp>& discovered() const { return m_discovered; }
    bool isScanning() const { return m_isScanning; }
    const QString& filterText() const { return m_filterText; }
    void setFilterText(const QString& text);
    const std::set<std::string>& selectedPaths() const { return m_selectedPaths; }
    bool includeDynamicOnly() const { return m_includeDynamicOnly; }
    void setIncludeDynamicOnly(bool include);
    const Folders& customDirectories() const { return m_customDirectories; }
    void setImportCategory(CastwardenKit::FeedCategory category);
    // One message per added folder that the last finished scan could not read.
    const QStringList& folderProblems() const { return m_folderProblems; }

    // --- Operations ----------------------------------------------------------------------------

    void runScan();
    void pickExtraFolder();
    // The apps the list shows: feed or dynamic toggle on, and matching the filter.
    const std::vector<CastwardenKit::DiscoveredApp>& filteredApps() const;
    std::vector<CastwardenKit::DiscoveredApp> importableFilteredApps() const;
    std::vector<CastwardenKit::DiscoveredApp> selectedImportableApps() const;
    std::vector<CompanyBucket> companyBuckets() const;
    bool isAlreadyTracked(const CastwardenKit::DiscoveredApp& app) const;
    bool isSelected(const CastwardenKit::DiscoveredApp& app) const;
    void toggleSelection(const CastwardenKit::DiscoveredApp& app);
    void selectAllMatching();
    void clearSelection();
    void copyMatchingURLs();
    void performImport();

    bool canSelectAllMatching() const;
    bool canClearSelection() const;
    bool canCopyMatchingURLs() const;
    bool canImport() const;

    // --- What the view shows -------------------------------------------------------------------

    ContentState contentState() const;
    QString emptyStateText() const;
    bool showsClearFilterButton() const;    // under the empty-state text
    bool showsSearchClearButton() const;    // inside the search box
    std::vector<CompanyChip> chips() const; // empty when there are no buckets
    QString selectAllLabel() const;
    QString importLabel() const;

    // The company an app is shown and imported under: the signer when present (even empty), else
    // the inferred company.
    static std::string companyName(const CastwardenKit::DiscoveredApp& app);
    static QString importBannerText(int appendedCount, int builtCount, CastwardenKit::FeedCategory category);

signals:
    void discoveredChanged();
    void isScanningChanged();
    void filterTextChanged();
    void selectionChanged();
    void includeDynamicOnlyChanged();
    void folderProblemsChanged();
    // A tracked feed was added or removed, so "Tracked" marks may differ.
    void trackedAppsChanged();
    // Merge these apps into the library, at once (the banner counts what the library gained).
    void importRequested(const std::vector<CastwardenKit::TrackedApp>& apps);
    void bannerRequested(const QString& text);
    // The import is done; the sheet closes.
    void dismissRequested();

private:
    struct ScanOutcome {
        std::vector<CastwardenKit::DiscoveredApp> apps;
        QStringList folderProblems;
    };

    void invalidateFilter();
    void rebuildTrackedFeeds();

    const LibrarySession& m_library;
    Services m_services;

    std::vector<CastwardenKit::DiscoveredApp> m_discovered;
    bool m_isScanning = true;
    QString m_filterText;
    std::string m_filterQuery; // m_filterText in UTF-8
    std::set<std::string> m_selectedPaths;
    bool m_includeDynamicOnly = false;
    Folders m_customDirectories;
    CastwardenKit::FeedCategory m_importCategory = CastwardenKit::FeedCategory::myApps;
    QStringList m_folderProblems;

    // Lower-cased feed URLs of the tracked apps, rebuilt when the library changes.
    std::unordered_set<std::string> m_trackedFeeds;
    // The filtered list for the current discovered apps, filter and toggle; none when out of date.
    mutable std::optional<std::vector<CastwardenKit::DiscoveredApp>> m_filtered;
    QCollator m_collator;

    // Only the newest scan's result is applied; an older one is stopped when a new one starts.
    std::uint64_t m_scanGeneration = 0;
    std::stop_source m_scanStop;
};

} // namespace Castwarden
