// The Applications scanner sheet's state and operations.
#include "Castwarden/sheets/ApplicationsScannerModel.h"

#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/state/LibrarySession.h"
#include "Castwarden/state/TextConversion.h"
#include "CastwardenKit/support/Text.h"

#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <map>

namespace Castwarden {

using CastwardenKit::DiscoveredApp;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;

namespace {

constexpr std::size_t maxCompanyBuckets = 12;

bool hasFeedURL(const DiscoveredApp& app) {
    return app.feedURL.has_value();
}

// Why an added folder gives nothing: missing, not a folder, or not listable by this user.
std::optional<QString> folderProblem(const std::filesystem::path& folder) {
    const QString shown = QString::fromStdString(folder.string());
    const auto problem = [&shown](const QString& reason) {
        return QStringLiteral("Could not read the folder %1: %2.").arg(shown, reason);
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return problem(QStringLiteral("it does not exist"));
    if (error)
        return problem(QString::fromStdString(error.message()));
    if (!std::filesystem::is_directory(status))
        return problem(QStringLiteral("it is not a folder"));
    std::filesystem::directory_iterator listing(folder, error);
    if (error)
        return problem(QString::fromStdString(error.message()));
    return std::nullopt;
}

} // namespace

ApplicationsScannerModel::Services ApplicationsScannerModel::standardServices() {
    Services services;
    services.scan = [](const Folders& folders, bool includeAppsWithoutFeedURL, bool readCodeSigning,
                       std::stop_token stop) {
        return CastwardenKit::ApplicationsScanner::scan(folders, includeAppsWithoutFeedURL, readCodeSigning,
                                                        std::move(stop));
    };
    services.defaultDirectories = [] { return CastwardenKit::ApplicationsScanner::defaultDirectories(); };
    services.setClipboardText = [](const QString& text) { Clipboard::setPlainText(text); };
    return services;
}

ApplicationsScannerModel::ApplicationsScannerModel(const LibrarySession& library, Services services,
                                                   QObject* parent)
    : QObject(parent), m_library(library), m_services(std::move(services)) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    rebuildTrackedFeeds();
    connect(&m_library, &LibrarySession::appsChanged, this, [this] {
        rebuildTrackedFeeds();
        emit trackedAppsChanged();
    });
}

ApplicationsScannerModel::~ApplicationsScannerModel() {
    m_scanStop.request_stop();
}

// --- Fields ------------------------------------------------------------------------------------

void ApplicationsScannerModel::setFilterText(const QString& text) {
    // Returning on equal text is what stops a loop: refreshChips pushes the model's text back into
    // the field, the field emits textChanged, and that call lands here and does nothing.
    if (text == m_filterText)
        return;
    m_filterText = text;
    // The UTF-8 copy is what DiscoveredApp::matches receives, so it is kept in step with
    // m_filterText on every change.
    m_filterQuery = toStdString(text);
    invalidateFilter();
    emit filterTextChanged();
}

void ApplicationsScannerModel::setIncludeDynamicOnly(bool include) {
    if (include == m_includeDynamicOnly)
        return;
    m_includeDynamicOnly = include;
    invalidateFilter();
    emit includeDynamicOnlyChanged();
}

// Emits nothing and leaves the cache alone: no list depends on the category, and performImport is
// the only reader.
void ApplicationsScannerModel::setImportCategory(FeedCategory category) {
    m_importCategory = category;
}

void ApplicationsScannerModel::invalidateFilter() {
    // Clearing the cache is enough: filteredApps rebuilds it on its next read, so several changes
    // in a row cost one rebuild.
    m_filtered.reset();
}

void ApplicationsScannerModel::rebuildTrackedFeeds() {
    // Feed URLs are stored lower-cased so isAlreadyTracked matches regardless of letter case.
    m_trackedFeeds.clear();
    for (const TrackedApp& app : m_library.apps())
        m_trackedFeeds.insert(CastwardenKit::Text::lowercased(app.feedURL));
}

// --- Scanning ----------------------------------------------------------------------------------

void ApplicationsScannerModel::runScan() {
    // m_isScanning starts true, so the first scan emits nothing here; only a rescan after a
    // finished scan flips it.
    if (!m_isScanning) {
        m_isScanning = true;
        emit isScanningChanged();
    }
    // Default folders come first, then the added ones; only the added ones are checked for
    // problems.
    Folders folders = m_services.defaultDirectories ? m_services.defaultDirectories() : Folders{};
    folders.insert(folders.end(), m_customDirectories.begin(), m_customDirectories.end());
    const Folders added = m_customDirectories;

    // A newer scan supersedes the one in flight: its folder list is the current one.
    m_scanStop.request_stop();
    // The old source keeps its stopped state for the old worker, and this fresh one gives the new
    // scan a token that is not yet stopped.
    m_scanStop = std::stop_source();
    // The continuation compares this number with m_scanGeneration, so only the latest scan's
    // result is ever applied.
    const std::uint64_t generation = ++m_scanGeneration;
    const std::stop_token stop = m_scanStop.get_token();
    // A copy of the function goes to the worker, so the worker never reads m_services.
    const auto scan = m_services.scan;

    // Everything is captured by value because the lambda runs on the library's pool while this
    // object keeps changing.
    QtConcurrent::run(&m_library.workPool(), [scan, folders, added, stop] {
        ScanOutcome outcome;
        // The same folder added twice gets one message, not two.
        std::set<std::filesystem::path> reported;
        for (const std::filesystem::path& folder : added) {
            if (!reported.insert(folder).second)
                continue;
            if (std::optional<QString> problem = folderProblem(folder))
                outcome.folderProblems << *problem;
        }
        // The flags are fixed here; the dynamic toggle filters afterward in filteredApps without a
        // rescan.
        if (scan)
            outcome.apps = scan(folders, false, true, stop);
        return outcome;
    }).then(this, [this, generation](ScanOutcome outcome) {
        // A superseded result is dropped and m_isScanning stays true, because the newer scan is
        // still running and will clear it.
        if (generation != m_scanGeneration)
            return;
        m_discovered = std::move(outcome.apps);
        invalidateFilter();
        m_isScanning = false;
        emit discoveredChanged();
        emit isScanningChanged();
        // The problems signal fires only when the list of messages really differs from the last
        // one.
        if (outcome.folderProblems != m_folderProblems) {
            m_folderProblems = std::move(outcome.folderProblems);
            emit folderProblemsChanged();
        }
    });
}

void ApplicationsScannerModel::pickExtraFolder() {
    // Without a chooser, or when the user cancels, nothing changes and no scan runs.
    if (!m_services.chooseFolders)
        return;
    const std::optional<Folders> chosen = m_services.chooseFolders(
        QStringLiteral("Choose an additional folder containing macOS .app bundles to scan"));
    if (!chosen)
        return;
    // Chosen folders are appended without a duplicate check; runScan's reported set keeps their
    // messages single.
    m_customDirectories.insert(m_customDirectories.end(), chosen->begin(), chosen->end());
    runScan();
}

// --- Derived lists -----------------------------------------------------------------------------

const std::vector<DiscoveredApp>& ApplicationsScannerModel::filteredApps() const {
    // The list is rebuilt lazily, only when a filter change, a toggle change or a new scan has
    // cleared the cache.
    if (!m_filtered) {
        std::vector<DiscoveredApp> shown;
        for (const DiscoveredApp& app : m_discovered) {
            // With the toggle on every discovered app may show; with it off an app needs a feed
            // URL. In both cases it must also match the filter.
            if ((m_includeDynamicOnly || hasFeedURL(app)) && app.matches(m_filterQuery))
                shown.push_back(app);
        }
        m_filtered = std::move(shown);
    }
    return *m_filtered;
}

std::vector<DiscoveredApp> ApplicationsScannerModel::importableFilteredApps() const {
    std::vector<DiscoveredApp> importable;
    for (const DiscoveredApp& app : filteredApps()) {
        if (hasFeedURL(app))
            importable.push_back(app);
    }
    return importable;
}

std::vector<DiscoveredApp> ApplicationsScannerModel::selectedImportableApps() const {
    // The selection is read from all discovered apps, not the filtered list, so ticked apps hidden
    // by the filter still import. Paths left over from a previous scan match nothing.
    std::vector<DiscoveredApp> selected;
    for (const DiscoveredApp& app : m_discovered) {
        if (hasFeedURL(app) && m_selectedPaths.count(app.bundlePath))
            selected.push_back(app);
    }
    return selected;
}

std::vector<CompanyBucket> ApplicationsScannerModel::companyBuckets() const {
    std::map<std::string, int> counts;
    // std::map counts per name and keeps names unique. Apps without a feed, and the empty or
    // "Unknown" company, are left out.
    for (const DiscoveredApp& app : m_discovered) {
        if (!hasFeedURL(app))
            continue;
        const std::string company = app.inferredCompany();
        if (company.empty() || company == "Unknown")
            continue;
        ++counts[company];
    }
    std::vector<CompanyBucket> buckets;
    buckets.reserve(counts.size());
    for (const auto& [name, count] : counts)
        buckets.push_back({toQString(name), count});
    // Higher counts come first, and equal counts go by case-insensitive name: C 5, A 3, b 3 gives
    // C, A, b.
    std::stable_sort(buckets.begin(), buckets.end(), [this](const CompanyBucket& a, const CompanyBucket& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return m_collator.compare(a.name, b.name) < 0;
    });
    if (buckets.size() > maxCompanyBuckets)
        buckets.resize(maxCompanyBuckets);
    return buckets;
}

bool ApplicationsScannerModel::isAlreadyTracked(const DiscoveredApp& app) const {
    // An app without a feed URL is never counted as tracked.
    return app.feedURL && m_trackedFeeds.count(CastwardenKit::Text::lowercased(*app.feedURL)) > 0;
}

bool ApplicationsScannerModel::isSelected(const DiscoveredApp& app) const {
    return m_selectedPaths.count(app.bundlePath) > 0;
}

// --- Selection ---------------------------------------------------------------------------------

void ApplicationsScannerModel::toggleSelection(const DiscoveredApp& app) {
    // Only apps with a feed can be ticked, so they are the only ones that can reach an import.
    if (!hasFeedURL(app))
        return;
    // When erase removes nothing, the path was not selected, so it is inserted: one call flips the
    // tick either way.
    if (!m_selectedPaths.erase(app.bundlePath))
        m_selectedPaths.insert(app.bundlePath);
    emit selectionChanged();
}

void ApplicationsScannerModel::selectAllMatching() {
    // The signal fires only if the set grew, so a second Select All with nothing new emits
    // nothing.
    const std::size_t before = m_selectedPaths.size();
    for (const DiscoveredApp& app : importableFilteredApps())
        m_selectedPaths.insert(app.bundlePath);
    if (m_selectedPaths.size() != before)
        emit selectionChanged();
}

void ApplicationsScannerModel::clearSelection() {
    if (m_selectedPaths.empty())
        return;
    m_selectedPaths.clear();
    emit selectionChanged();
}

bool ApplicationsScannerModel::canSelectAllMatching() const {
    return !importableFilteredApps().empty();
}

bool ApplicationsScannerModel::canClearSelection() const {
    return !m_selectedPaths.empty();
}

bool ApplicationsScannerModel::canCopyMatchingURLs() const {
    return canSelectAllMatching();
}

bool ApplicationsScannerModel::canImport() const {
    return !selectedImportableApps().empty();
}

// --- Clipboard and import ----------------------------------------------------------------------

void ApplicationsScannerModel::copyMatchingURLs() {
    // importableFilteredApps only holds apps with a feed URL, which is what makes the *feedURL
    // below valid.
    const std::vector<DiscoveredApp> apps = importableFilteredApps();
    QStringList lines;
    for (const DiscoveredApp& app : apps)
        lines << toQString(app.name) + QStringLiteral(" | ") + toQString(*app.feedURL);
    if (m_services.setClipboardText)
        m_services.setClipboardText(lines.join(QLatin1Char('\n')));
    // The banner counts lines, so copying two apps reads "Copied 2 feed URLs to clipboard."
    emit bannerRequested(QStringLiteral("Copied %1 feed URLs to clipboard.").arg(lines.size()));
}

QString ApplicationsScannerModel::importBannerText(int appendedCount, int builtCount, FeedCategory category) {
    // An import that appended 1 app into myApps reads "Imported 1 Sparkle app into My Apps.". If 0
    // were appended and 3 built, every pick was already tracked, and it reads "Updated local
    // metadata for 3 tracked apps."
    if (appendedCount >= 1) {
        return QStringLiteral("Imported %1 Sparkle %2 into %3.")
            .arg(appendedCount)
            .arg(appendedCount == 1 ? QStringLiteral("app") : QStringLiteral("apps"),
                 category == FeedCategory::famous ? QStringLiteral("Famous Feeds")
                                                  : QStringLiteral("My Apps"));
    }
    return QStringLiteral("Updated local metadata for %1 tracked %2.")
        .arg(builtCount)
        .arg(builtCount == 1 ? QStringLiteral("app") : QStringLiteral("apps"));
}

void ApplicationsScannerModel::performImport() {
    std::vector<TrackedApp> incoming;
    for (const DiscoveredApp& app : selectedImportableApps()) {
        TrackedApp tracked;
        // Each built entry gets a fresh random id; when the library merges it into an existing
        // feed, that entry is replaced.
        tracked.id = CastwardenKit::UUID::random();
        tracked.name = app.name;
        tracked.feedURL = *app.feedURL;
        tracked.category = m_importCategory;
        tracked.company = companyName(app);
        tracked.bundleIdentifier = app.bundleIdentifier;
        tracked.localAppPath = app.bundlePath;
        tracked.localShortVersion = app.shortVersion;
        tracked.localBuildVersion = app.buildVersion;
        tracked.publicEDKey = app.publicEDKey;
        incoming.push_back(std::move(tracked));
    }
    // One request, so the library is sorted and saved once however many apps are ticked. Merged
    // apps replace their entries; only new feeds lengthen the list.
    const auto before = m_library.apps().size();
    emit importRequested(incoming);
    // This count holds only if importRequested's receivers have updated the library before emit
    // returns, as with a direct connection. The clamp turns a list that shrank into 0.
    const int appended = std::max(0, int(m_library.apps().size()) - int(before));
    emit bannerRequested(importBannerText(appended, int(incoming.size()), m_importCategory));
    emit dismissRequested();
}

// --- View values -------------------------------------------------------------------------------

std::string ApplicationsScannerModel::companyName(const DiscoveredApp& app) {
    // A developerName that is present wins even when empty, so an empty string can become the
    // company.
    return app.developerName ? *app.developerName : app.inferredCompany();
}

ApplicationsScannerModel::ContentState ApplicationsScannerModel::contentState() const {
    // While scanning, the scanning page wins even over results a previous scan left behind.
    if (m_isScanning)
        return ContentState::scanning;
    return filteredApps().empty() ? ContentState::empty : ContentState::list;
}

QString ApplicationsScannerModel::emptyStateText() const {
    // With no apps found at all, the text ignores the filter; otherwise it quotes the filter text.
    if (m_discovered.empty())
        return QStringLiteral("No Sparkle-enabled apps found.");
    return QStringLiteral("No Sparkle apps match \"") + m_filterText + QStringLiteral("\".");
}

bool ApplicationsScannerModel::showsClearFilterButton() const {
    return !m_filterText.isEmpty();
}

bool ApplicationsScannerModel::showsSearchClearButton() const {
    return !m_filterText.isEmpty();
}

std::vector<CompanyChip> ApplicationsScannerModel::chips() const {
    const std::vector<CompanyBucket> buckets = companyBuckets();
    if (buckets.empty())
        return {};
    // "All" counts every discovered app with a feed, not just the filtered ones. Its empty filter
    // clears the search, and it is active exactly when the filter is empty.
    const auto withFeed = std::count_if(m_discovered.begin(), m_discovered.end(), hasFeedURL);
    std::vector<CompanyChip> chips;
    chips.push_back({QStringLiteral("All (%1)").arg(withFeed), m_filterText.isEmpty(), QString()});
    for (const CompanyBucket& bucket : buckets) {
        // Concatenated, not arg()-formatted: a company name may itself hold "%1". The label shows the
        // name without the controls that would force an order; the filter is the name itself.
        chips.push_back({shownName(toStdString(bucket.name)) + QStringLiteral(" (") +
                             QString::number(bucket.count) + QLatin1Char(')'),
                         m_filterText.compare(bucket.name, Qt::CaseInsensitive) == 0, bucket.name});
    }
    return chips;
}

QString ApplicationsScannerModel::selectAllLabel() const {
    return QStringLiteral("Select All Matching (%1)").arg(importableFilteredApps().size());
}

QString ApplicationsScannerModel::importLabel() const {
    const std::size_t count = selectedImportableApps().size();
    return QStringLiteral("Import %1 %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("App") : QStringLiteral("Apps"));
}

} // namespace Castwarden
