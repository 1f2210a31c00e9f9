// The window's one observable model: library, load states, selection, view modes, caches, banner.
#pragma once

#include "Castwarden/FeedLoadState.h"
#include "Castwarden/LocalFileWatcher.h"
#include "Castwarden/ViewModes.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"
#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"
#include "CastwardenKit/VerificationResults.h"

#include <QCollator>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

namespace Castwarden {

using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

// Lives on the GUI thread. A setter tells its signal only when the value differs; whole assignments
// of feedsByAppID and every in-place change of a map entry or of `apps` always tell. Slow kit calls
// run on the object's own thread pool and their results come back through `this` as context, so a
// late result never reaches a destroyed object.
class AppState final : public QObject {
    Q_OBJECT

public:
    using FeedStates = std::map<UUID, FeedLoadState>;
    using ReleaseIndexes = std::map<UUID, int>;
    using LinkReports = std::map<QString, CastwardenKit::EnclosureVerificationReport>;
    using EdDSAResults = std::map<QString, CastwardenKit::EdDSAVerificationResult>;

    // The in-memory library of the capture mode: never reads or writes the store.
    struct EphemeralApps {
        std::vector<TrackedApp> apps;
    };

    // The window's instance over the default store file.
    explicit AppState(QObject* parent = nullptr);
    // The same over the store file at `storePath` (a local path).
    explicit AppState(const QString& storePath, QObject* parent = nullptr);
    explicit AppState(EphemeralApps ephemeral, QObject* parent = nullptr);
    // Aborts transfers in flight and waits for the pool; saves nothing.
    ~AppState() override;

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // --- Stored properties -------------------------------------------------------------------

    const std::vector<TrackedApp>& apps() const { return m_apps; }
    void setApps(std::vector<TrackedApp> apps);
    // An in-place edit of the library (insert, remove, re-order, edit a field): always tells.
    void modifyApps(const std::function<void(std::vector<TrackedApp>&)>& edit);

    const std::optional<UUID>& selectedAppID() const { return m_selectedAppID; }
    // A plain assignment: no load, no watcher, no reset of the notes source.
    void setSelectedAppID(std::optional<UUID> id);

    const QString& searchText() const { return m_searchText; }
    // Tells only on a change, but runs the auto-jump on every assignment.
    void setSearchText(const QString& text);

    CategoryFilter categoryFilter() const { return m_categoryFilter; }
    void setCategoryFilter(CategoryFilter filter);

    const FeedStates& feedsByAppID() const { return m_feedsByAppID; }
    void setFeedsByAppID(FeedStates states);           // always tells
    FeedLoadState feedLoadState(const UUID& id) const; // idle without an entry
    void setFeedLoadState(const UUID& id, FeedLoadState state);
    void removeFeedLoadState(const UUID& id);

    const ReleaseIndexes& selectedReleaseIndexByAppID() const { return m_selectedReleaseIndexByAppID; }
    void setSelectedReleaseIndexByAppID(ReleaseIndexes indexes);
    int storedReleaseIndex(const UUID& id) const; // 0 without an entry
    void setSelectedReleaseIndex(const UUID& id, int index);
    void removeSelectedReleaseIndex(const UUID& id);

    WorkspaceMode workspaceMode() const { return m_workspaceMode; }
    void setWorkspaceMode(WorkspaceMode mode);
    PreviewAppearance previewAppearance() const { return m_previewAppearance; }
    void setPreviewAppearance(PreviewAppearance appearance);
    SparkleWindowSize previewSize() const { return m_previewSize; }
    void setPreviewSize(SparkleWindowSize size);
    bool showInspector() const { return m_showInspector; }
    void setShowInspector(bool show);
    InspectorTab inspectorTab() const { return m_inspectorTab; }
    void setInspectorTab(InspectorTab tab);
    NotesSourceMode notesSourceMode() const { return m_notesSourceMode; }
    void setNotesSourceMode(NotesSourceMode mode);

    const LinkReports& linkVerificationByKey() const { return m_linkVerificationByKey; }
    void setLinkVerificationByKey(LinkReports reports);
    void setLinkVerification(const QString& key, CastwardenKit::EnclosureVerificationReport report);
    void removeLinkVerification(const QString& key);
    bool isVerifyingLinks() const { return m_isVerifyingLinks; }
    void setIsVerifyingLinks(bool verifying);

    const EdDSAResults& eddsaResultByKey() const { return m_eddsaResultByKey; }
    void setEddsaResultByKey(EdDSAResults results);
    void setEdDSAResult(const QString& key, CastwardenKit::EdDSAVerificationResult result);
    void removeEdDSAResult(const QString& key);
    bool isVerifyingEdDSA() const { return m_isVerifyingEdDSA; }
    void setIsVerifyingEdDSA(bool verifying);

    bool isWatchingLocalFile() const { return m_isWatchingLocalFile; }
    void setIsWatchingLocalFile(bool watching);

    bool showingAddSheet() const { return m_showingAddSheet; }
    void setShowingAddSheet(bool showing);
    const std::optional<TrackedApp>& editingApp() const { return m_editingApp; }
    void setEditingApp(std::optional<TrackedApp> app);
    bool showingBulkImportSheet() const { return m_showingBulkImportSheet; }
    void setShowingBulkImportSheet(bool showing);
    bool showingScannerSheet() const { return m_showingScannerSheet; }
    void setShowingScannerSheet(bool showing);
    bool showingAgentSheet() const { return m_showingAgentSheet; }
    void setShowingAgentSheet(bool showing);
    bool showingUpdateSheet() const { return m_showingUpdateSheet; }
    void setShowingUpdateSheet(bool showing);

    int focusSearchTrigger() const { return m_focusSearchTrigger; }
    void setFocusSearchTrigger(int trigger);

    const std::optional<QString>& statusBanner() const { return m_statusBanner; }
    void setStatusBanner(std::optional<QString> banner);

    // --- Core --------------------------------------------------------------------------------

    // Saves `apps` to the store unless this instance is in-memory; a failed save is dropped.
    void persist();
    // Shows the text and clears it 3.5 s later if the banner still shows that text.
    void showTemporaryBanner(const QString& text);

    bool isEphemeral() const { return m_isEphemeral; }
    // The store file this instance reads and writes; empty for an in-memory instance.
    const QString& storePath() const { return m_storePath; }
    // Where the store read at construction was kept aside because it could not be decoded (the
    // built-in famous feeds stand in for it); none when it was read, missing or empty.
    const std::optional<QString>& keptAsideStorePath() const { return m_keptAsideStorePath; }
    // How many times persist() has written the store (failed writes included).
    int storeSaveCount() const { return m_storeSaveCount; }
    // The watcher of the selected app's local draft (not observed).
    const LocalFileWatcher& localFileWatcher() const { return m_localFileWatcher; }

    // --- Selection, search and release navigation --------------------------------------------

    void selectApp(const TrackedApp& app);
    // The apps of one category filtered and ordered by the search query.
    std::vector<TrackedApp> filteredApps(CastwardenKit::FeedCategory category) const;
    // The apps the sidebar lists for the current filter and search, My Apps before Famous.
    std::vector<TrackedApp> visibleApps() const;

    std::optional<TrackedApp> selectedApp() const;
    FeedLoadState currentLoadState() const;
    int currentReleaseIndex() const;
    std::optional<CastwardenKit::SparkleRelease> currentRelease() const;
    std::optional<CastwardenKit::FeedHealthSummary> currentHealth() const;
    bool canGoOlder() const;
    void goOlder();
    void goNewer();
    void selectRelease(int index);

    // Upper-case canonical UUID, "|", release id.
    static QString releaseKey(const UUID& appID, const std::string& releaseID);
    std::optional<QString> currentReleaseKey() const;
    std::optional<CastwardenKit::EnclosureVerificationReport> currentLinkVerification() const;
    std::optional<CastwardenKit::EdDSAVerificationResult> currentEdDSAResult() const;

    // Health of the app's loaded feed, audited at its first item; none unless loaded.
    std::optional<CastwardenKit::ValidationSeverity> healthSeverity(const UUID& appID) const;
    // The 64 × 64 icon of the app's local bundle, cached by path; none without a bundle on disk.
    std::optional<QImage> appIcon(const TrackedApp& app);

    // --- Loading, refresh and hot reload -----------------------------------------------------

    // Finishes once the outcome is stored (or at once when there is nothing to do); callers may
    // ignore the future.
    QFuture<void> loadFeed(const UUID& appID, bool force);
    void refreshSelected();
    void refreshAllVisible();
    void updateLocalFileWatcher(const std::optional<TrackedApp>& app);

    // --- Live verification -------------------------------------------------------------------

    void verifyCurrentReleaseLinks();
    void verifyCurrentReleaseEdDSA(const std::optional<QString>& publicKeyOverride = std::nullopt);

    // --- Library editing ---------------------------------------------------------------------

    // Merges by trimmed, lower-cased feed URL; returns how many entries were appended.
    int importApps(const std::vector<TrackedApp>& incoming);
    void addOrUpdateApp(const TrackedApp& app);
    void deleteApp(const TrackedApp& app);
    void moveApp(const TrackedApp& app, CastwardenKit::FeedCategory category);
    void restoreFamousDefaults();

    // --- Reports to the clipboard ------------------------------------------------------------

    void copyCurrentForAI(bool asJSON);
    void copyAllAppsReportForAI();

    // --- Local appcast drafts ----------------------------------------------------------------

    void openLocalAppcastPanel();
    void openLocalAppcastFile(const QUrl& url);

signals:
    void appsChanged();
    void selectedAppIDChanged();
    void searchTextChanged();
    void categoryFilterChanged();
    void feedsByAppIDChanged();
    void selectedReleaseIndexByAppIDChanged();
    void workspaceModeChanged();
    void previewAppearanceChanged();
    void previewSizeChanged();
    void showInspectorChanged();
    void inspectorTabChanged();
    void notesSourceModeChanged();
    void linkVerificationByKeyChanged();
    void isVerifyingLinksChanged();
    void eddsaResultByKeyChanged();
    void isVerifyingEdDSAChanged();
    void isWatchingLocalFileChanged();
    void showingAddSheetChanged();
    void editingAppChanged();
    void showingBulkImportSheetChanged();
    void showingScannerSheetChanged();
    void showingAgentSheetChanged();
    void showingUpdateSheetChanged();
    void focusSearchTriggerChanged();
    void statusBannerChanged();
    void iconCacheChanged();

private:
    struct FetchOutcome;

    void loadStore();
    void selectStartupApp();
    void autoJumpToFirstMatchIfNeeded();
    std::optional<TrackedApp> appWithID(const UUID& id) const;
    // A new generation for the app's next load; a result is applied only under the newest one.
    std::uint64_t beginLoad(const UUID& appID);
    // True when the result of that load may still be stored: newest load, app still there with
    // the feed URL the fetch used.
    bool isCurrentLoad(const UUID& appID, std::uint64_t generation, const std::string& feedURL) const;
    static FetchOutcome fetchFeed(const std::string& feedURL, std::stop_token stop);

    std::vector<TrackedApp> m_apps;
    std::optional<UUID> m_selectedAppID;
    QString m_searchText;
    CategoryFilter m_categoryFilter = CategoryFilter::all;
    FeedStates m_feedsByAppID;
    ReleaseIndexes m_selectedReleaseIndexByAppID;
    WorkspaceMode m_workspaceMode = WorkspaceMode::preview;
    PreviewAppearance m_previewAppearance = PreviewAppearance::system;
    SparkleWindowSize m_previewSize = SparkleWindowSize::compact;
    bool m_showInspector = true;
    InspectorTab m_inspectorTab = InspectorTab::details;
    NotesSourceMode m_notesSourceMode = NotesSourceMode::automatic;
    LinkReports m_linkVerificationByKey;
    bool m_isVerifyingLinks = false;
    EdDSAResults m_eddsaResultByKey;
    bool m_isVerifyingEdDSA = false;
    bool m_isWatchingLocalFile = false;
    bool m_showingAddSheet = false;
    std::optional<TrackedApp> m_editingApp;
    bool m_showingBulkImportSheet = false;
    bool m_showingScannerSheet = false;
    bool m_showingAgentSheet = false;
    bool m_showingUpdateSheet = false;
    int m_focusSearchTrigger = 0;
    std::optional<QString> m_statusBanner;
    std::optional<QString> m_keptAsideStorePath;
    std::map<QString, QImage> m_iconCache;
    LocalFileWatcher m_localFileWatcher;
    bool m_isEphemeral = false;

    QString m_storePath;
    int m_storeSaveCount = 0;
    std::map<UUID, std::uint64_t> m_loadGenerationByAppID;
    std::uint64_t m_lastLoadGeneration = 0;
    QCollator m_nameCollator;
    // Aborts transfers in flight when the object goes away.
    std::stop_source m_stopSource;
    // Declared last so it is destroyed (and waited for) first.
    QThreadPool m_pool;

    // --- Members of the library, verification, report and draft actions ----------------------

    // What a cached check looked at in its release. A later load that serves the same release id
    // with other inputs makes the cached result describe something that is no longer there.
    struct CheckedReleaseInputs {
        std::optional<std::string> enclosureURL;
        std::optional<std::int64_t> enclosureLength;
        std::optional<std::string> edSignature;
        std::optional<std::string> releaseNotesLink;
        bool operator==(const CheckedReleaseInputs&) const = default;
    };
    static CheckedReleaseInputs linkCheckInputs(const CastwardenKit::SparkleRelease& release);
    static CheckedReleaseInputs eddsaCheckInputs(const CastwardenKit::SparkleRelease& release);
    // True unless the app's loaded feed now holds the release with inputs other than `checked`.
    bool checkedInputsStillCurrent(const QString& key, const CheckedReleaseInputs& checked,
                                   bool forLinks) const;
    // Called wherever a successful load is applied: drops the app's cached link and EdDSA results
    // whose release the new feed serves with changed inputs.
    void dropStaleVerifications(const UUID& appID, const CastwardenKit::SparkleFeed& feed);
    // Stores a public key that verified on the app (when it differs) and saves the library.
    void rememberPublicKey(const UUID& appID, const std::string& publicKey);

    std::map<QString, CheckedReleaseInputs> m_linkCheckInputsByKey;
    std::map<QString, CheckedReleaseInputs> m_eddsaCheckInputsByKey;
};

} // namespace Castwarden
