// When the release-notes view loads, what it lets through, and what the notes area says meanwhile.
#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"

#include "Castwarden/notes/ReleaseNotesScheme.h"

namespace Castwarden {

ReleaseNotesController::ReleaseNotesController(ReleaseNotesSurface& surface, QObject* parent)
    : QObject(parent), m_surface(surface) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(externalPageTimeout);
    connect(&m_timeout, &QTimer::timeout, this, &ReleaseNotesController::externalPageTimedOut);
    m_loadingNotice.setSingleShot(true);
    m_loadingNotice.setInterval(loadingNoticeDelay);
    connect(&m_loadingNotice, &QTimer::timeout, this, &ReleaseNotesController::loadingNoticeDue);
}

void ReleaseNotesController::update(const ReleaseNotesInputs& inputs) {
    m_surface.setAppearance(previewScheme(inputs.appearance));
    const bool showsExternal = ReleaseNotesPageBuilder::showsExternalNotes(inputs.release, inputs.mode);
    std::string key = ReleaseNotesPageBuilder::renderKey(inputs.release, showsExternal, inputs.appearance,
                                                         inputs.baseURLString);
    // Whether a file page may load is part of what the page is, though no feed data changed.
    if (key == m_lastRenderKey && inputs.allowsLocalPages == m_lastAllowsLocalPages)
        return;
    // An inline page wholly on screen may be kept, should the next step come back to it.
    std::optional<ReleaseNotesSurface::OutgoingPage> outgoing;
    if (!m_showingExternal && m_committed && m_drawn && m_loadEnded && m_status == Status::page &&
        !m_pageURL.isEmpty())
        outgoing = ReleaseNotesSurface::OutgoingPage{m_lastRenderKey, m_lastAllowsLocalPages, m_pageURL};
    // Stored before the load: a failed page is not retried until the key changes.
    m_lastRenderKey = std::move(key);
    m_lastAllowsLocalPages = inputs.allowsLocalPages;
    m_allowsLocalPages = inputs.allowsLocalPages;

    const ReleaseNotesPage page = ReleaseNotesPageBuilder::notesPage(
        inputs.release, inputs.mode, inputs.appearance, inputs.baseURLString, inputs.allowsLocalPages);
    m_timeout.stop();
    m_withheldRequests = false;
    m_committed = false;
    m_drawn = false;
    m_loadEnded = false;
    m_retriedCancelledLoad = false;
    m_reloadedAfterLeaving = false;
    m_committedURL.clear();
    m_rendererEnd.reset();
    std::optional<ReleaseNotesSurface::PreparedPage> prepared;
    if (page.isExternal()) {
        m_showingExternal = true;
        m_pageURL = ReleaseNotesPageBuilder::parsedURL(page.url).value_or(QUrl());
        m_timeout.start();
        m_surface.loadURL(m_pageURL);
    } else {
        m_showingExternal = false;
        prepared = m_surface.showPrepared(m_lastRenderKey, m_allowsLocalPages, outgoing);
        if (prepared) {
            m_pageURL = prepared->url;
        } else {
            // Known before the load starts: the engine may ask about the navigation at once.
            m_pageURL = m_surface.publishDocument(
                QByteArray::fromStdString(ReleaseNotesPageBuilder::withBaseElement(page.html, page.baseURL)));
            m_surface.loadURL(m_pageURL);
        }
    }
    // A notice of the previous page gives way at once; the previous page itself shortly.
    if (m_status == Status::page)
        m_loadingNotice.start();
    else
        setStatus(Status::loading);
    // A page loaded ahead has come this far already, as if this load had.
    if (prepared && prepared->committed)
        loadCommitted(m_pageURL);
    if (prepared && prepared->drawn)
        pageDrawn(m_pageURL);
    if (prepared && prepared->loaded)
        loadFinished(m_pageURL, LoadEnd::succeeded);
}

ReleaseNotesController::Decision
ReleaseNotesController::decideNavigation(const QUrl& url, Navigation navigation, bool isMainFrame) {
    const Decision decision = decide(url, navigation, isMainFrame);
    emit navigationDecided(url, decision);
    return decision;
}

ReleaseNotesController::Decision ReleaseNotesController::decide(const QUrl& url, Navigation navigation,
                                                                bool isMainFrame) {
    switch (navigation) {
    case Navigation::linkClicked:
    case Navigation::formSubmitted:
        if (isMainFrame)
            reloadAfterDisplacement();
        if (url.isEmpty())
            return Decision::refuse;
        m_surface.openExternally(url);
        return Decision::openedOutside;
    case Navigation::backForward:
        // The history holds earlier releases' pages.
        return Decision::refuse;
    case Navigation::other:
        break;
    }
    if (m_showingExternal || !isMainFrame)
        return Decision::allow;
    // Third-party notes may carry a meta refresh; only our own load replaces the page.
    return ReleaseNotesDocuments::isSameDocument(url, m_pageURL) ? Decision::allow : Decision::refuse;
}

void ReleaseNotesController::linkClicked(const QUrl& url) {
    if (!url.isEmpty())
        m_surface.openExternally(url);
}

void ReleaseNotesController::navigationRefused(const QUrl& url) {
    if (url.isEmpty()) {
        reloadAfterDisplacement();
        return;
    }
    m_surface.reportRefused(url);
    if (m_showingExternal && !m_committed && !m_loadEnded && m_status != Status::timedOut &&
        m_status != Status::rendererEnded) {
        endLoadAsFailed();
        return;
    }
    reloadAfterDisplacement();
}

void ReleaseNotesController::redirectRefused(const QUrl& url) {
    if (!isCurrentPage(url) || m_status == Status::rendererEnded || m_status == Status::timedOut)
        return;
    m_surface.reportRefusedLocalRedirect();
    endLoadAsFailed();
}

bool ReleaseNotesController::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

bool ReleaseNotesController::allowsRequest(const QUrl& url) const {
    // Images written into the notes; they reach no other party.
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return true;
    if (ReleaseNotesDocuments::isNotesAddress(url))
        return ReleaseNotesDocuments::isSameDocument(url, m_pageURL);
    return !m_outOfSight && allowsOnScreen(url);
}

bool ReleaseNotesController::admitRequest(const QUrl& url) {
    if (allowsRequest(url))
        return true;
    if (m_outOfSight && allowsOnScreen(url))
        m_withheldRequests = true;
    return false;
}

bool ReleaseNotesController::allowsOnScreen(const QUrl& url) const {
    if (isWebAddress(url))
        return true;
    return m_allowsLocalPages && ReleaseNotesPageBuilder::isLocalFileURL(url.toEncoded().toStdString());
}

void ReleaseNotesController::loadCommitted(const QUrl& url) {
    if (!m_showingExternal && !ReleaseNotesDocuments::isSameDocument(url, m_pageURL)) {
        // Before its document was there, this is the page before or a load given up.
        if (m_committed)
            documentLeft();
        return;
    }
    m_committed = true;
    m_committedURL = url;
}

void ReleaseNotesController::pageDrawn(const QUrl& url) {
    // Drawn is committed, whichever report came first.
    if (!m_committed && isCurrentPage(url))
        loadCommitted(url);
    // An error page drawn after a failed load is no page to show.
    if (!m_committed || !isCurrentPage(url) || m_status == Status::rendererEnded ||
        m_status == Status::timedOut || m_status == Status::failed)
        return;
    m_drawn = true;
    m_loadingNotice.stop();
    setStatus(Status::page);
}

void ReleaseNotesController::documentLeft() {
    m_committed = false;
    m_drawn = false;
    m_loadEnded = false;
    m_committedURL.clear();
    m_loadingNotice.stop();
    if (m_status == Status::rendererEnded || m_status == Status::timedOut)
        return;
    if (m_reloadedAfterLeaving) {
        endLoadAsFailed();
        return;
    }
    m_reloadedAfterLeaving = true;
    setStatus(Status::loading);
    loadPageAgainLater();
}

void ReleaseNotesController::loadFinished(const QUrl& url, LoadEnd end) {
    // Navigations the page did not follow end too, and so do loads an update has replaced.
    if (!isCurrentPage(url) || m_status == Status::rendererEnded || m_status == Status::timedOut)
        return;
    if (end == LoadEnd::cancelled && !m_committed && !m_retriedCancelledLoad) {
        reloadAfterDisplacement();
        return;
    }
    if (end != LoadEnd::succeeded) {
        // A server's own error page is a page; a load that reached no server shows the engine's
        // error page, which draws nothing without scripts, so the area says so instead.
        endLoadAsFailed();
        return;
    }
    m_loadEnded = true;
    if (m_showingExternal)
        m_timeout.stop();
    // The page is shown once it is drawn, which a loaded page reports a frame later at most.
    if (m_drawn)
        setStatus(Status::page);
}

void ReleaseNotesController::endLoadAsFailed() {
    m_loadEnded = true;
    m_loadingNotice.stop();
    if (m_showingExternal)
        m_timeout.stop();
    setStatus(Status::failed);
}

void ReleaseNotesController::rendererEnded(RendererEnd end) {
    m_rendererEnd = end;
    m_timeout.stop();
    m_loadingNotice.stop();
    setStatus(Status::rendererEnded);
}

QString ReleaseNotesController::statusMessage() const {
    switch (m_status) {
    case Status::page:
        return {};
    case Status::loading:
        return QStringLiteral("Loading release notes\u2026");
    case Status::failed:
        return m_showingExternal ? QStringLiteral("The release notes page could not be loaded.")
                                 : QStringLiteral("These release notes cannot be shown.");
    case Status::timedOut:
        return QStringLiteral("The release notes page did not finish loading within %1 seconds.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(externalPageTimeout).count());
    case Status::rendererEnded:
        break;
    }
    switch (m_rendererEnd.value_or(RendererEnd::abnormal)) {
    case RendererEnd::crashed:
        return QStringLiteral("The release notes page stopped: its renderer crashed.");
    case RendererEnd::killed:
        return QStringLiteral(
            "The release notes page stopped: its renderer was ended, for example for using too much memory.");
    case RendererEnd::abnormal:
        break;
    }
    return QStringLiteral("The release notes page stopped: its renderer ended unexpectedly.");
}

std::optional<QUrl> ReleaseNotesController::pageToOpenInBrowser() const {
    if (!m_showingExternal ||
        (m_status != Status::rendererEnded && m_status != Status::timedOut && m_status != Status::failed))
        return std::nullopt;
    if (!isWebAddress(m_pageURL))
        return std::nullopt;
    return m_pageURL;
}

void ReleaseNotesController::externalPageTimedOut() {
    m_timeout.stop();
    if (!m_showingExternal)
        return;
    m_surface.stopLoading();
    m_loadingNotice.stop();
    setStatus(Status::timedOut);
}

void ReleaseNotesController::loadingNoticeDue() {
    m_loadingNotice.stop();
    if (!m_drawn && m_status == Status::page)
        setStatus(Status::loading);
}

void ReleaseNotesController::reloadAfterDisplacement() {
    // The engine runs one main-frame navigation at a time, so a link clicked in the old page just
    // before can end this load unseen. Asking once tells that apart from a page that never loads.
    if (m_committed || m_loadEnded || m_retriedCancelledLoad || m_pageURL.isEmpty() ||
        m_status == Status::rendererEnded || m_status == Status::timedOut)
        return;
    m_retriedCancelledLoad = true;
    loadPageAgainLater();
}

void ReleaseNotesController::loadPageAgainLater() {
    // Not from inside the engine's own call about the other navigation or document.
    QMetaObject::invokeMethod(
        this,
        [this, page = m_pageURL] {
            if (page == m_pageURL && !m_committed && !m_loadEnded)
                m_surface.loadURL(page);
        },
        Qt::QueuedConnection);
}

void ReleaseNotesController::setStatus(Status status) {
    if (status == m_status && status != Status::rendererEnded)
        return;
    m_status = status;
    emit statusChanged();
}

bool ReleaseNotesController::isCurrentPage(const QUrl& url) const {
    if (ReleaseNotesDocuments::isNotesAddress(url))
        return !m_showingExternal && ReleaseNotesDocuments::isSameDocument(url, m_pageURL);
    return m_showingExternal && (url == m_pageURL || (m_committed && url == m_committedURL));
}

} // namespace Castwarden
