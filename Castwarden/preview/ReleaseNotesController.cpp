// When the release-notes view loads, what it lets through, and the external page's time-out.
#include "Castwarden/preview/ReleaseNotesController.h"

#include "Castwarden/TextConversion.h"

namespace Castwarden {

std::optional<ui::Appearance> previewScheme(PreviewAppearance appearance) {
    switch (appearance) {
    case PreviewAppearance::light:
        return ui::Appearance::light;
    case PreviewAppearance::dark:
        return ui::Appearance::dark;
    case PreviewAppearance::system:
        break;
    }
    return std::nullopt;
}

ReleaseNotesController::ReleaseNotesController(ReleaseNotesSurface& surface, QObject* parent)
    : QObject(parent), m_surface(surface) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(externalPageTimeout);
    connect(&m_timeout, &QTimer::timeout, this, &ReleaseNotesController::externalPageTimedOut);
}

void ReleaseNotesController::update(const ReleaseNotesWebView::Inputs& inputs) {
    m_surface.setAppearance(previewScheme(inputs.appearance));
    const bool showsExternal = ReleaseNotesWebView::showsExternalNotes(inputs.release, inputs.mode);
    std::string key = ReleaseNotesWebView::renderKey(inputs.release, showsExternal, inputs.appearance,
                                                     inputs.baseURLString);
    // Whether a file page may load is part of what the page is, though no feed data changed.
    if (key == m_lastRenderKey && inputs.allowsLocalPages == m_lastAllowsLocalPages)
        return;
    // Stored before the load: a failed page is not retried until the key changes.
    m_lastRenderKey = std::move(key);
    m_lastAllowsLocalPages = inputs.allowsLocalPages;
    m_allowsLocalPages = inputs.allowsLocalPages;

    const ReleaseNotesPage page = ReleaseNotesWebView::notesPage(
        inputs.release, inputs.mode, inputs.appearance, inputs.baseURLString, inputs.allowsLocalPages);
    m_timeout.stop();
    if (page.isExternal()) {
        m_showingExternal = true;
        m_pendingInlineLoads = 0;
        m_timeout.start();
        m_surface.loadURL(ReleaseNotesWebView::parsedURL(page.url).value_or(QUrl()));
    } else {
        m_showingExternal = false;
        ++m_pendingInlineLoads;
        m_surface.loadHTML(toQString(page.html),
                           page.baseURL ? ReleaseNotesWebView::parsedURL(*page.baseURL).value_or(QUrl())
                                        : QUrl());
    }
}

ReleaseNotesController::Decision
ReleaseNotesController::decideNavigation(const QUrl& url, Navigation navigation, bool isMainFrame) {
    if (navigation == Navigation::linkClicked && !url.isEmpty()) {
        m_surface.openExternally(url);
        return Decision::openedOutside;
    }
    if (m_showingExternal || !isMainFrame)
        return Decision::allow;
    // Third-party notes may carry a meta refresh or a form; only our own loads replace the page.
    // They arrive as data URLs, which a page itself may not open in the main frame.
    if (m_pendingInlineLoads > 0 && url.scheme() == QStringLiteral("data")) {
        --m_pendingInlineLoads;
        return Decision::allow;
    }
    return Decision::refuse;
}

bool ReleaseNotesController::allowsRequest(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return true;
    // The inline document itself arrives as a data URL; it reaches no other party.
    if (scheme == QStringLiteral("data"))
        return true;
    return scheme == QStringLiteral("file") && m_allowsLocalPages;
}

void ReleaseNotesController::loadFinished() {
    m_timeout.stop();
}

void ReleaseNotesController::externalPageTimedOut() {
    m_timeout.stop();
    if (m_showingExternal)
        m_surface.stopLoading();
}

} // namespace Castwarden
