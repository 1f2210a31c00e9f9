// The release-notes view's decisions, apart from the engine: when to load what, which navigations
// and requests to let through, when an external page has taken too long.
#pragma once

#include "Castwarden/preview/ReleaseNotesWebView.h"
#include "Castwarden/ui/Theme.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <string>

namespace Castwarden {

// The appearance a preview choice gives a view of its own; none for "System" (follow the window).
std::optional<ui::Appearance> previewScheme(PreviewAppearance appearance);

// What the controller does to the page: implemented over the web engine, and by tests.
class ReleaseNotesSurface {
public:
    virtual ~ReleaseNotesSurface() = default;
    // None follows the window.
    virtual void setAppearance(std::optional<ui::Appearance> appearance) = 0;
    // A fresh request, the local cache not consulted.
    virtual void loadURL(const QUrl& url) = 0;
    virtual void loadHTML(const QString& html, const QUrl& baseURL) = 0;
    virtual void stopLoading() = 0;
    // Hands a clicked link to the user's program for it.
    virtual void openExternally(const QUrl& url) = 0;
};

class ReleaseNotesController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds externalPageTimeout{60'000};

    enum class Navigation { linkClicked, other };
    enum class Decision { allow, refuse, openedOutside };

    explicit ReleaseNotesController(ReleaseNotesSurface& surface, QObject* parent = nullptr);

    // Applies the appearance, then loads only when the page these inputs make differs from the
    // last one loaded.
    void update(const ReleaseNotesWebView::Inputs& inputs);

    // A navigation the page is about to start. Clicked links leave through the surface; on an
    // inline page nothing but the load this controller started may replace the main frame.
    Decision decideNavigation(const QUrl& url, Navigation navigation, bool isMainFrame);
    // A resource request of the page: only http and https (file as well for a local draft's page),
    // and the inline document itself.
    bool allowsRequest(const QUrl& url) const;
    // The page finished loading, whatever the outcome.
    void loadFinished();

    const std::string& lastRenderKey() const { return m_lastRenderKey; }
    bool isShowingExternalPage() const { return m_showingExternal; }
    bool isTimeoutArmed() const { return m_timeout.isActive(); }
    // What the time-out does when it fires; public so tests need not wait a minute.
    void externalPageTimedOut();

private:
    ReleaseNotesSurface& m_surface;
    std::string m_lastRenderKey;
    bool m_lastAllowsLocalPages = false;
    bool m_showingExternal = false;
    bool m_allowsLocalPages = false;
    // Inline loads started that have yet to pass the navigation check; a quick succession of
    // releases starts several before the first arrives.
    int m_pendingInlineLoads = 0;
    QTimer m_timeout;
};

} // namespace Castwarden
