// The release-notes view over Qt WebEngine: no scripts, no plugins, an off-the-record profile, and
// every clicked link handed to the desktop. The engine starts on the first page shown.
#include "Castwarden/preview/ReleaseNotesWebView.h"

#include "Castwarden/platform/Workspace.h"
#include "Castwarden/preview/ReleaseNotesController.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <functional>

namespace Castwarden {

namespace {

// Qt 6.4 has no per-page colour-scheme preference; the engine takes the window's appearance once,
// when it starts, for pages that ask the system (prefers-color-scheme).
void prepareEngineFlags() {
    if (ui::Theme::applicationAppearance() != ui::Appearance::dark)
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--force-dark-mode"))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--force-dark-mode";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// One profile for every release-notes view: nothing on disk, nothing cached, no lasting cookies.
QWebEngineProfile* notesProfile() {
    static QWebEngineProfile* profile = [] {
        prepareEngineFlags();
        auto* created = new QWebEngineProfile(QCoreApplication::instance());
        created->setHttpCacheType(QWebEngineProfile::NoCache);
        created->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        created->setSpellCheckEnabled(false);
        QWebEngineSettings* settings = created->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        return created;
    }();
    return profile;
}

class RequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(const ReleaseNotesController& controller, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_controller(controller) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!m_controller.allowsRequest(info.requestUrl()))
            info.block(true);
    }

private:
    const ReleaseNotesController& m_controller;
};

// Stands in for the window that a target="_blank" link or "Open link in new window" asks for: it
// hands the link's address to the desktop and shows nothing.
class NewWindowCatcher final : public QWebEnginePage {
public:
    NewWindowCatcher(std::function<void(const QUrl&)> open, QObject* parent)
        : QWebEnginePage(notesProfile(), parent), m_open(std::move(open)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && !m_done && !url.isEmpty() && url != QUrl(QStringLiteral("about:blank"))) {
            m_done = true;
            m_open(url);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void(const QUrl&)> m_open;
    bool m_done = false;
};

class NotesPage final : public QWebEnginePage {
public:
    NotesPage(ReleaseNotesController& controller, std::function<void(const QUrl&)> open, QObject* parent)
        : QWebEnginePage(notesProfile(), parent), m_controller(controller), m_open(std::move(open)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        const auto navigation = type == NavigationTypeLinkClicked
                                    ? ReleaseNotesController::Navigation::linkClicked
                                    : ReleaseNotesController::Navigation::other;
        return m_controller.decideNavigation(url, navigation, isMainFrame) ==
               ReleaseNotesController::Decision::allow;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return new NewWindowCatcher(m_open, this); }

private:
    ReleaseNotesController& m_controller;
    std::function<void(const QUrl&)> m_open;
};

} // namespace

// The surface over the engine; the web view and its page exist from the first use on.
class ReleaseNotesWebView::Engine final : public ReleaseNotesSurface {
public:
    explicit Engine(ReleaseNotesWebView& owner) : m_owner(owner), m_controller(*this) {}
    // The page calls back into the controller, so it goes first.
    ~Engine() override { delete m_view; }

    ReleaseNotesController& controller() { return m_controller; }
    QWebEngineView* view() const { return m_view; }

    void setAppearance(std::optional<ui::Appearance> appearance) override {
        ui::Theme::setAppearanceScope(&m_owner, appearance);
    }
    void loadURL(const QUrl& url) override { page()->load(url); }
    void loadHTML(const QString& html, const QUrl& baseURL) override { page()->setHtml(html, baseURL); }
    void stopLoading() override {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    }
    void openExternally(const QUrl& url) override {
        Workspace::openURL(url, Workspace::LinkSource::releaseNotes,
                           [this](const QString& text) { emit m_owner.linkRefused(text); });
    }

private:
    QWebEnginePage* page() {
        if (m_page)
            return m_page;
        m_view = new QWebEngineView(&m_owner);
        m_view->setObjectName(QStringLiteral("releaseNotesEngineView"));
        m_page = new NotesPage(
            m_controller, [this](const QUrl& url) { openExternally(url); }, m_view);
        m_page->setUrlRequestInterceptor(new RequestFilter(m_controller, m_page));
        m_page->setBackgroundColor(Qt::transparent);
        QObject::connect(m_page, &QWebEnginePage::loadFinished, &m_controller,
                         [this](bool) { m_controller.loadFinished(); });
        m_view->setPage(m_page);
        m_owner.layout()->addWidget(m_view);
        return m_page;
    }

    ReleaseNotesWebView& m_owner;
    ReleaseNotesController m_controller;
    QWebEngineView* m_view = nullptr;
    QWebEnginePage* m_page = nullptr;
};

ReleaseNotesWebView::ReleaseNotesWebView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReleaseNotesWebView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ReleaseNotesWebView::~ReleaseNotesWebView() = default;

void ReleaseNotesWebView::setInputs(const Inputs& inputs) {
    if (!m_engine)
        m_engine = std::make_unique<Engine>(*this);
    m_engine->controller().update(inputs);
}

QWebEngineView* ReleaseNotesWebView::webView() const {
    return m_engine ? m_engine->view() : nullptr;
}

const ReleaseNotesController* ReleaseNotesWebView::controller() const {
    return m_engine ? &m_engine->controller() : nullptr;
}

} // namespace Castwarden
