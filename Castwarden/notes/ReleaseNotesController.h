// The release-notes view's decisions, apart from the engine: when to load what, which navigations
// and requests to let through, what the notes area says while a page is missing.
#pragma once

#include "Castwarden/shared/ReleaseNotesPage.h"
#include "Castwarden/ui/Theme.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <string>

namespace Castwarden {

// What the controller does to the page: implemented over the web engine, and by tests.
class ReleaseNotesSurface {
public:
    virtual ~ReleaseNotesSurface() = default;
    // None follows the window.
    virtual void setAppearance(std::optional<UI::Appearance> appearance) = 0;
    // A complete HTML document (UTF-8, of any size) under an address of its own, for loadURL; the
    // previous one is withdrawn.
    virtual QUrl publishDocument(const QByteArray& html) = 0;
    // A fresh request, the local cache not consulted.
    virtual void loadURL(const QUrl& url) = 0;
    virtual void stopLoading() = 0;
    // Hands a link to the user's program for it, through the desktop's allow-list.
    virtual void openExternally(const QUrl& url) = 0;
    // Says that a navigation of the page was not followed because of its scheme.
    virtual void reportRefused(const QUrl& url) = 0;
    // Says that the page's load was not followed to the local address (file: and the like) it
    // redirected to, which the engine does not name.
    virtual void reportRefusedLocalRedirect() = 0;

    // An inline page loaded ahead, out of sight: its document's address and how far its load got.
    struct PreparedPage {
        QUrl url;
        bool committed = false;
        bool drawn = false;
        bool loaded = false;
    };
    // The inline page shown until now, fully loaded, which may be kept to be shown again.
    struct OutgoingPage {
        std::string renderKey;
        bool allowsLocalPages = false;
        QUrl url;
    };
    // Puts the page prepared for this render key in place of the shown one, when there is one; the
    // surface then owns its document. None means: publish and load as usual.
    virtual std::optional<PreparedPage> showPrepared(const std::string& /*renderKey*/,
                                                     bool /*allowsLocalPages*/,
                                                     const std::optional<OutgoingPage>& /*outgoing*/) {
        return std::nullopt;
    }
};

class ReleaseNotesController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds externalPageTimeout{60'000};
    // A page that takes longer than this to be drawn in place of the previous one is covered
    // meanwhile, so the previous release's notes never stand under the new release's header.
    static constexpr std::chrono::milliseconds loadingNoticeDelay{150};

    enum class Navigation { linkClicked, formSubmitted, backForward, other };
    enum class Decision { allow, refuse, openedOutside };
    Q_ENUM(Decision)
    // What the notes area shows: the page, or a notice in its place.
    enum class Status { page, loading, failed, rendererEnded, timedOut };
    enum class RendererEnd { crashed, killed, abnormal };

    explicit ReleaseNotesController(ReleaseNotesSurface& surface, QObject* parent = nullptr);

    // An http or https address: the only pages the notes area loads or offers to the browser.
    static bool isWebAddress(const QUrl& url);

    // Applies the appearance, then loads only when the page these inputs make differs from the
    // last one loaded.
    void update(const ReleaseNotesInputs& inputs);

    // A navigation the page is about to start. Clicked links and submitted forms leave through the
    // surface, from any frame; on an inline page nothing but the load this controller started may
    // replace the main frame, and no page goes back to an earlier one.
    Decision decideNavigation(const QUrl& url, Navigation navigation, bool isMainFrame);
    // A link the user activated, in any frame, that is not a web link: the page stopped it at that
    // click, so the engine makes no attempt of its own at it; it leaves through the surface.
    void linkClicked(const QUrl& url);
    // A main-frame navigation the engine gave up because it does not know the scheme: no click's,
    // since the page stops those. While the external page is still on its way it is where that page
    // redirected to, and the page's load ends there.
    void navigationRefused(const QUrl& url);
    // The load of `url` ended at a redirect to a local address.
    void redirectRefused(const QUrl& url);
    // A resource request of the page: only http and https (file as well for a local draft's page),
    // data, and the inline document itself; out of sight, only data and the inline document.
    bool allowsRequest(const QUrl& url) const;
    // Decides a request as allowsRequest does, and remembers one refused only for being out of sight.
    bool admitRequest(const QUrl& url);

    // A page loaded ahead, for a release nobody has opened yet, asks no server for anything: what it
    // would have fetched on screen it is refused, and the page is loaded afresh when it is shown.
    void setOutOfSight(bool outOfSight) { m_outOfSight = outOfSight; }
    // Since the current load began, a request was refused that the page on screen would have made.
    bool hasWithheldRequests() const { return m_withheldRequests; }

    // The page's main frame now shows `url`. An inline page's frame that shows anything but its
    // document (a refresh to about:blank, which the engine does not ask about) has left it: the
    // document is loaded again, once; a page that leaves it again cannot be shown.
    void loadCommitted(const QUrl& url);
    // The main frame's document at `url` has been drawn: the page, not the one before, is on screen.
    void pageDrawn(const QUrl& url);
    enum class LoadEnd { succeeded, failed, cancelled };
    // A main-frame load of `url` ended.
    void loadFinished(const QUrl& url, LoadEnd end);
    void rendererEnded(RendererEnd end);

    const std::string& lastRenderKey() const { return m_lastRenderKey; }
    bool lastAllowedLocalPages() const { return m_lastAllowsLocalPages; }
    bool isShowingExternalPage() const { return m_showingExternal; }
    bool isTimeoutArmed() const { return m_timeout.isActive(); }
    // The address of the current load: the external page, or the inline document.
    const QUrl& currentPageURL() const { return m_pageURL; }

    Status status() const { return m_status; }
    // The current page's main frame shows it; it has been drawn; its load has ended (either way).
    bool hasCommitted() const { return m_committed; }
    bool hasBeenDrawn() const { return m_drawn; }
    bool hasLoadEnded() const { return m_loadEnded; }
    // The loading notice is due shortly unless the page is drawn first.
    bool isLoadingNoticePending() const { return m_loadingNotice.isActive(); }
    // The notice for every status but `page`.
    QString statusMessage() const;
    // The external page, for a notice that offers to open it in the browser.
    std::optional<QUrl> pageToOpenInBrowser() const;

    // What the timers do when they fire; public so tests need not wait.
    void externalPageTimedOut();
    void loadingNoticeDue();

signals:
    void statusChanged();
    // Each answer decideNavigation gives the engine.
    void navigationDecided(const QUrl& url, ReleaseNotesController::Decision decision);

private:
    void setStatus(Status status);
    // The current page's load ended without a page.
    void endLoadAsFailed();
    // A main-frame navigation of the old page (a click just then) took the place of the load still
    // pending; asks for the load again, once per page.
    void reloadAfterDisplacement();
    // Loads the current page again once the engine's call in progress has returned, unless the page
    // changed or its load has ended meanwhile.
    void loadPageAgainLater();
    // The inline page's main frame no longer shows its document.
    void documentLeft();
    Decision decide(const QUrl& url, Navigation navigation, bool isMainFrame);
    bool isCurrentPage(const QUrl& url) const;
    bool allowsOnScreen(const QUrl& url) const;

    ReleaseNotesSurface& m_surface;
    std::string m_lastRenderKey;
    bool m_lastAllowsLocalPages = false;
    bool m_showingExternal = false;
    bool m_allowsLocalPages = false;
    bool m_outOfSight = false;
    bool m_withheldRequests = false;
    QUrl m_pageURL;
    QUrl m_committedURL;
    bool m_committed = false;
    bool m_drawn = false;
    bool m_loadEnded = false;
    bool m_retriedCancelledLoad = false;
    bool m_reloadedAfterLeaving = false;
    std::optional<RendererEnd> m_rendererEnd;
    Status m_status = Status::page;
    QTimer m_timeout;
    QTimer m_loadingNotice;
};

} // namespace Castwarden
