// The release-notes view over Qt WebEngine: no scripts, no plugins, an off-the-record profile, and
// every link or form that would leave the page handed to the desktop. The engine starts after the
// window's first frame.
#include "Castwarden/notes/ReleaseNotesWebView.h"

#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/notes/ReleaseNotesPagePool.h"
#include "Castwarden/notes/ReleaseNotesScheme.h"
#include "Castwarden/platform/Workspace.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/Widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QHash>
#include <QHideEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace Castwarden {

namespace {

constexpr int noticeMargin = 16;
constexpr int noticeSpacing = 10;
constexpr double notesRingCornerRadius = 6;
const QString notesStopName = QStringLiteral("Release notes");
// The pages a next step may show are loaded this long after a step, so that the engine draws the
// page just shown first: loading them at once delayed its frames by a frame or two.
constexpr std::chrono::milliseconds adjacentPagesDelay{100};
// The engine's code for a navigation that something else ended before it finished.
constexpr int abortedError = -3;
// The engine's code for a redirect to a local scheme (file: and the like), which it never follows.
constexpr int unsafeRedirectError = -311;

// What each document of a notes page tells us, from a script in a world of its own that runs even
// with the page's scripts off, in a console message starting with one of these markers:
// - a form that leaves for another program's scheme, which the engine hands to nobody (and from a
//   frame inside the page reports nothing at all): the script stops it and names its address;
// - a link the user activated that is not a web link: the engine would not follow it, or would follow
//   it without asking (about:blank empties the page), or try it later than the click; the script stops
//   it and names it, so that the link under the click is the one handled, at that click;
// - the main frame's document, as it starts: it will say when it is drawn;
// - the main frame's document drawn: its first content on screen, or once loaded, a frame after that
//   (a page with nothing to draw). Until then the view may still show the page before.
const QString refusedFormMarker = QStringLiteral("castwarden:refused-form ");
const QString activatedLinkMarker = QStringLiteral("castwarden:activated-link ");
const QString reportingMarker = QStringLiteral("castwarden:reporting ");
const QString drawnMarker = QStringLiteral("castwarden:drawn ");
QWebEngineScript pageReportsScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("castwarden-page-reports"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral(
            "(function () {"
            "  var web = /^https?:/i;"
            "  document.addEventListener('submit', function (event) {"
            "    var button = event.submitter;"
            "    var action = button && button.hasAttribute('formaction') ? "
            "button.formAction : event.target.action;"
            "    if (web.test(action)) return;"
            "    event.preventDefault();"
            "    console.log('%1' + action);"
            "  }, true);"
            "  document.addEventListener('click', function (event) {"
            "    var link = event.target instanceof Element ? event.target.closest('a, area') : null;"
            "    var href = link ? link.href : '';"
            "    if (href && typeof href === 'object') href = href.baseVal;"
            "    if (!href) return;"
            "    try { href = new URL(href, document.baseURI).href; } catch (error) { return; }"
            "    if (web.test(href)) return;"
            "    event.preventDefault();"
            "    console.log('%2' + href);"
            "  }, true);"
            "  if (window !== window.top) return;"
            "  console.log('%3' + location.href);"
            "  var told = false;"
            "  function drawn() { if (!told) { told = true; console.log('%4' + location.href); } }"
            "  try {"
            "    new PerformanceObserver(function (list) {"
            "      if (list.getEntriesByName('first-contentful-paint').length) drawn();"
            "    }).observe({type: 'paint', buffered: true});"
            "  } catch (error) {}"
            "  window.addEventListener('load', function () {"
            "    requestAnimationFrame(function () { requestAnimationFrame(drawn); });"
            "  });"
            "})();")
            .arg(refusedFormMarker, activatedLinkMarker, reportingMarker, drawnMarker));
    return script;
}

// What the engine reads from the environment once, when it starts.
void prepareEngineEnvironment() {
    // On Linux the engine gives its pages to the accessibility tree only with this set; with it, it
    // does so once Qt's accessibility is active (a screen reader asks, now or later) and costs
    // nothing until then. A value of the user's own stands.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // Qt 6.4 has no per-page colour-scheme preference; the engine takes the window's appearance once,
    // for pages that ask the system (prefers-color-scheme).
    if (UI::Theme::applicationAppearance() != UI::Appearance::dark)
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--force-dark-mode"))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--force-dark-mode";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The inline pages of every view; it needs no engine of its own, so views publish before it starts.
ReleaseNotesDocuments& notesDocuments() {
    static ReleaseNotesDocuments* documents = new ReleaseNotesDocuments(QCoreApplication::instance());
    return *documents;
}

// One profile for every release-notes view: nothing on disk, nothing cached, no lasting cookies, and
// no address of another program ever followed by the engine itself.
QWebEngineProfile* notesProfile() {
    static QWebEngineProfile* profile = [] {
        prepareEngineEnvironment();
        // Before the engine's first object; also registers the notes scheme for a program that did
        // not prepare the engine early.
        finishReleaseNotesEnginePreparation();
        auto* created = new QWebEngineProfile(QCoreApplication::instance());
        created->setHttpCacheType(QWebEngineProfile::NoCache);
        created->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        created->setSpellCheckEnabled(false);
        created->installUrlSchemeHandler(ReleaseNotesDocuments::scheme, &notesDocuments());
        QWebEngineSettings* settings = created->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        return created;
    }();
    return profile;
}

// Schemes the engine loads itself; a main-frame navigation to any other one was refused by it.
bool isEngineScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
           scheme == QStringLiteral("file") || scheme == QStringLiteral("data") ||
           scheme == QStringLiteral("about") || ReleaseNotesDocuments::isNotesAddress(url);
}

// One per page, asking the controller the page answers to: the shown page's requests are decided by
// the shown view's controller alone, a prepared page's by its own.
class RequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(ReleaseNotesController& controller, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_controller(&controller) {}

    void setController(ReleaseNotesController& controller) { m_controller = &controller; }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!m_controller->admitRequest(info.requestUrl()))
            info.block(true);
    }

private:
    ReleaseNotesController* m_controller;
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

// A page's load, as the controller is told of it.
void reportLoading(ReleaseNotesController& controller, const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        controller.loadFinished(info.url(), ReleaseNotesController::LoadEnd::succeeded);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (!isEngineScheme(info.url()))
            controller.navigationRefused(info.url());
        else if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ||
                 info.errorCode() == abortedError)
            controller.loadFinished(info.url(), ReleaseNotesController::LoadEnd::cancelled);
        else if (info.errorCode() == unsafeRedirectError)
            controller.redirectRefused(info.url());
        else
            controller.loadFinished(info.url(), ReleaseNotesController::LoadEnd::failed);
        return;
    }
}

void reportRendererEnd(ReleaseNotesController& controller,
                       QWebEnginePage::RenderProcessTerminationStatus status) {
    using End = ReleaseNotesController::RendererEnd;
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return;
    case QWebEnginePage::CrashedTerminationStatus:
        controller.rendererEnded(End::crashed);
        return;
    case QWebEnginePage::KilledTerminationStatus:
        controller.rendererEnded(End::killed);
        return;
    case QWebEnginePage::AbnormalTerminationStatus:
        break;
    }
    controller.rendererEnded(End::abnormal);
}

// A notes page answers to one controller at a time: the shown view's, or while it is prepared out of
// sight, one of its own whose reports reach nobody.
class NotesPage final : public QWebEnginePage {
public:
    using Report = std::function<void(const QUrl&)>;

    NotesPage(ReleaseNotesController& controller, Report open, Report refuse, QObject* parent)
        : QWebEnginePage(notesProfile(), parent), m_controller(&controller),
          m_filter(new RequestFilter(controller, this)) {
        scripts().insert(pageReportsScript());
        setUrlRequestInterceptor(m_filter);
        setGate(controller, std::move(open), std::move(refuse));
    }

    // Its decisions, its load and renderer reports, the links it would open and the refusals it
    // would report go to these from now on.
    void setGate(ReleaseNotesController& controller, Report open, Report refuse) {
        for (const QMetaObject::Connection& connection : m_reports)
            QObject::disconnect(connection);
        m_controller = &controller;
        m_filter->setController(controller);
        m_open = std::move(open);
        m_refuse = std::move(refuse);
        ReleaseNotesController* gate = &controller;
        m_reports = {
            QObject::connect(this, &QWebEnginePage::urlChanged, gate,
                             [gate](const QUrl& url) { gate->loadCommitted(url); }),
            QObject::connect(this, &QWebEnginePage::loadingChanged, gate,
                             [this, gate](const QWebEngineLoadingInfo& info) {
                                 reportLoading(*gate, info);
                                 // A document our script does not run in (a page its server sandboxes)
                                 // never says it is drawn: loaded is the nearest sign of it.
                                 if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
                                     !isReporting(info.url()))
                                     gate->pageDrawn(info.url());
                             }),
            QObject::connect(
                this, &QWebEnginePage::renderProcessTerminated, gate,
                [gate](RenderProcessTerminationStatus status, int) { reportRendererEnd(*gate, status); }),
        };
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        using Navigation = ReleaseNotesController::Navigation;
        Navigation navigation = Navigation::other;
        if (type == NavigationTypeLinkClicked)
            navigation = Navigation::linkClicked;
        else if (type == NavigationTypeFormSubmitted)
            navigation = Navigation::formSubmitted;
        else if (type == NavigationTypeBackForward)
            navigation = Navigation::backForward;
        return m_controller->decideNavigation(url, navigation, isMainFrame) ==
               ReleaseNotesController::Decision::allow;
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        return new NewWindowCatcher(m_open ? m_open : Report([](const QUrl&) {}), this);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        // The page's own scripts never run, so only the reports script above writes here.
        if (message.startsWith(refusedFormMarker)) {
            if (m_refuse)
                m_refuse(QUrl(message.mid(refusedFormMarker.size())));
        } else if (message.startsWith(activatedLinkMarker)) {
            m_controller->linkClicked(QUrl(message.mid(activatedLinkMarker.size())));
        } else if (message.startsWith(reportingMarker)) {
            m_reportingDocument = QUrl(message.mid(reportingMarker.size()));
        } else if (message.startsWith(drawnMarker)) {
            m_controller->pageDrawn(QUrl(message.mid(drawnMarker.size())));
        }
    }

private:
    bool isReporting(const QUrl& document) const {
        if (ReleaseNotesDocuments::isNotesAddress(document))
            return ReleaseNotesDocuments::isSameDocument(document, m_reportingDocument);
        return document.adjusted(QUrl::RemoveFragment) == m_reportingDocument.adjusted(QUrl::RemoveFragment);
    }

    ReleaseNotesController* m_controller;
    RequestFilter* m_filter;
    Report m_open;
    Report m_refuse;
    std::vector<QMetaObject::Connection> m_reports;
    // The main-frame document that said it will tell when it is drawn.
    QUrl m_reportingDocument;
};

// What the notes area says in place of a page, with the offer to open an external page elsewhere.
class NotesNotice final : public QWidget {
public:
    explicit NotesNotice(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("releaseNotesNotice"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(noticeMargin, noticeMargin, noticeMargin, noticeMargin);
        layout->setSpacing(noticeSpacing);
        layout->addStretch(1);
        m_message = new UI::PlainLabel({}, this);
        m_message->setObjectName(QStringLiteral("releaseNotesNoticeMessage"));
        m_message->setFont(UI::Fonts::callout());
        m_message->setTint(UI::Tint::of(UI::ColorRole::secondaryText));
        m_message->setWordWrap(true);
        m_message->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_message);
        m_open = UI::makeButton(QStringLiteral("Open in Browser"), UI::ButtonStyle::bordered, {}, this);
        m_open->setObjectName(QStringLiteral("openNotesInBrowserButton"));
        m_open->setAutoDefault(false);
        layout->addWidget(m_open, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        hide();
    }

    QPushButton* openButton() const { return m_open; }

    void present(const QString& message, bool offersBrowser) {
        m_message->setText(message);
        m_open->setVisible(offersBrowser);
        raise();
        setVisible(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), UI::Theme::color(UI::ColorRole::windowBackground, this));
    }

private:
    UI::PlainLabel* m_message;
    QPushButton* m_open;
};

// Whether the widget is the engine's view or inside it (its drawing widget, which takes the keyboard).
bool isEngineWidget(const QWidget* widget, const QWidget* notes) {
    for (const QWidget* at = widget; at && at != notes; at = at->parentWidget())
        if (qobject_cast<const QWebEngineView*>(at))
            return true;
    return false;
}

// The notes page would keep Tab for its own links, and with no page drawn it keeps it for good: the
// notes are one Tab stop of their window, and Tab and Shift+Tab leave them for the window's next and
// previous stops as from any other control, whatever keys the page took before (the engine's drawing
// widget takes the keyboard itself once it handles one). The window works out where that is.
class NotesTabGuard : public QObject {
public:
    NotesTabGuard(QWidget* notes, std::function<void(bool)> moveOn, QObject* parent)
        : QObject(parent), m_notes(notes), m_moveOn(std::move(moveOn)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || !widget ||
            !isEngineWidget(widget, m_notes))
            return false;
        m_moveOn(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }

private:
    QWidget* m_notes;
    std::function<void(bool)> m_moveOn;
};

// When the window hides the pane the notes lie in (the dashboard in front of the preview), the
// engine is not told. Told, the view drops what it has drawn: showing the pane again then waits for
// the engine's drawing widget to render anew, a paint of the notes after the window's own, and for a
// fresh frame from the page's renderer. Told nothing, the pane comes back with the notes as they were,
// in the window's one paint. Only a hide that comes from above the notes is kept from the engine,
// and the one show that ends it; the notes' own hides and shows (a view given back to the pool, a
// release without notes), and the window's being minimised, reach the engine as ever.
class CoverKeeper : public QObject {
public:
    CoverKeeper(QWidget* notes, QObject* parent) : QObject(parent), m_notes(notes) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Hide && type != QEvent::Show && type != QEvent::HideToParent)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (type == QEvent::HideToParent) {
            // The notes, or a view of theirs, hidden while covered: what was kept from the engine is
            // its own hide now, and it is told, so that the show that ends it reaches it too.
            if (widget && !m_covered.isEmpty() && (widget == m_notes || m_notes->isAncestorOf(widget)))
                uncover(widget);
            return false;
        }
        if (!widget || !isEngineWidgetHere(widget))
            return false;
        if (type == QEvent::Show)
            return forget(widget);
        if (event->spontaneous() || !hiddenFromAbove(widget) || m_covered.contains(widget))
            return false;
        m_covered.insert(widget, connect(widget, &QObject::destroyed, this, [this, widget] { forget(widget); }));
        return true;
    }

private:
    bool forget(const QObject* widget) {
        const auto covered = m_covered.constFind(widget);
        if (covered == m_covered.cend())
            return false;
        disconnect(covered.value());
        m_covered.erase(covered);
        return true;
    }

    void uncover(const QWidget* hidden) {
        for (const QObject* object : m_covered.keys()) {
            auto* widget = const_cast<QWidget*>(static_cast<const QWidget*>(object));
            if (widget != hidden && !hidden->isAncestorOf(widget))
                continue;
            forget(widget);
            QHideEvent hide;
            QCoreApplication::sendEvent(widget, &hide);
        }
    }

    // An engine view under these notes, or a widget of one.
    bool isEngineWidgetHere(const QWidget* widget) const {
        bool engine = false;
        for (const QWidget* at = widget; at; at = at->parentWidget()) {
            if (at == m_notes)
                return engine;
            engine = engine || qobject_cast<const QWebEngineView*>(at);
        }
        return false;
    }

    // Hidden because a widget above the notes was, while nothing from the widget up to the notes was.
    bool hiddenFromAbove(const QWidget* widget) const {
        for (const QWidget* at = widget; at; at = at->parentWidget()) {
            if (at->isHidden())
                return false;
            if (at == m_notes)
                break;
        }
        for (const QWidget* at = m_notes->parentWidget(); at; at = at->parentWidget())
            if (at->isHidden())
                return true;
        return false;
    }

    QWidget* m_notes;
    // The widgets whose hide was kept from the engine, each with its watch for its end.
    QHash<const QObject*, QMetaObject::Connection> m_covered;
};

} // namespace

// The surface over the engine. Loads asked for before the engine runs wait for it; the engine
// starts on the first turn after the view's window has drawn a frame.
class ReleaseNotesWebView::Engine final : public QObject, public ReleaseNotesSurface {
public:
    explicit Engine(ReleaseNotesWebView& owner)
        : m_owner(owner), m_controller(*this), m_notice(new NotesNotice(&owner)) {
        QObject::connect(&m_controller, &ReleaseNotesController::statusChanged, this,
                         [this] { showStatus(); });
        m_prepareTimer.setSingleShot(true);
        m_prepareTimer.setInterval(adjacentPagesDelay);
        QObject::connect(&m_prepareTimer, &QTimer::timeout, this, [this] { prepareNow(); });
        QObject::connect(m_notice->openButton(), &QPushButton::clicked, this, [this] {
            if (const std::optional<QUrl> page = m_controller.pageToOpenInBrowser())
                Workspace::openURL(*page, Workspace::LinkSource::application,
                                   [this](const QString& text) { emit m_owner.linkRefused(text); });
        });
    }
    // The pages call back into the controllers, so they go first.
    ~Engine() override {
        delete m_view;
        delete m_page;
        m_pool.reset();
        withdrawDocument();
    }

    ReleaseNotesController& controller() { return m_controller; }
    QWebEngineView* view() const { return m_view; }
    const ReleaseNotesPagePool* pool() const { return m_pool.get(); }
    QWidget* notice() const { return m_notice; }

    void painted() {
        m_hasPainted = true;
        requestStart();
    }

    void applyBackground() {
        // Opaque, in the colour behind the notes area: a translucent page makes the engine stack its
        // view above the window's other content, and Qt composes such a view (on X, with GL) only
        // after it has been hidden and shown again, so the notes stayed blank until then.
        if (m_page)
            m_page->setBackgroundColor(UI::Theme::color(UI::ColorRole::windowBackground, &m_owner));
    }

    // --- ReleaseNotesSurface ----------------------------------------------------------------------

    void setAppearance(std::optional<UI::Appearance> appearance) override {
        UI::Theme::setAppearanceScope(&m_owner, appearance);
    }
    QUrl publishDocument(const QByteArray& html) override {
        withdrawDocument();
        m_document = notesDocuments().publish(html);
        return m_document;
    }
    void loadURL(const QUrl& url) override {
        if (url != m_document)
            withdrawDocument();
        if (!m_page) {
            m_pending = url;
            requestStart();
            return;
        }
        m_page->load(url);
    }
    void stopLoading() override {
        m_pending.reset();
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    }
    void openExternally(const QUrl& url) override {
        Workspace::openURL(url, Workspace::LinkSource::releaseNotes,
                           [this](const QString& text) { emit m_owner.linkRefused(text); });
    }
    void reportRefused(const QUrl& url) override {
        emit m_owner.linkRefused(Workspace::refusedLinkMessage(url));
    }
    void reportRefusedLocalRedirect() override {
        emit m_owner.linkRefused(QStringLiteral("Not opened: the release notes page redirects to a local "
                                                "address; only http and https links open."));
    }
    std::optional<PreparedPage> showPrepared(const std::string& renderKey, bool allowsLocalPages,
                                             const std::optional<OutgoingPage>& outgoing) override {
        if (!m_view || !m_pool)
            return std::nullopt;
        std::optional<ReleaseNotesPagePool::Taken> taken = m_pool->take(renderKey, allowsLocalPages);
        if (!taken)
            return std::nullopt;
        QWebEnginePage* previous = m_page;
        QWebEngineView* previousView = m_view;
        m_page = taken->page;
        gate(m_page);
        // The view the page was drawn in takes the shown one's place, as it is, in the same turn: its
        // frame is drawn with the window's next paint.
        const bool hadFocus = previousView->hasFocus();
        previousView->removeEventFilter(this);
        m_owner.layout()->removeWidget(previousView);
        m_view = taken->view;
        present(*m_view);
        if (hadFocus)
            m_view->setFocus(Qt::OtherFocusReason);
        applyBackground();
        // The previous page keeps its document when it may be shown again.
        const bool keepsDocument = outgoing && outgoing->url == m_document;
        if (keepsDocument)
            m_document.clear();
        else
            withdrawDocument();
        m_pool->giveBack(previous, previousView, keepsDocument ? outgoing : std::nullopt);
        // A reader holds the notes area's children: the shown view is another one now.
        if (QAccessible::isActive()) {
            QAccessibleEvent reorder(&m_owner, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&reorder);
        }
        m_document = taken->progress.url;
        return taken->progress;
    }

    // Pages for the releases a next step may show, prepared once the shown page has had its turn.
    // Each step puts the preparation off again.
    void prepareAdjacent(std::vector<ReleaseNotesInputs> adjacent) {
        m_adjacent = std::move(adjacent);
        if (m_view)
            m_prepareTimer.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_owner.window()) {
            // Active at any time before the old native window goes: it had the keyboard, or was about
            // to get it.
            if (event->type() == QEvent::ActivationChange && m_owner.window()->isActiveWindow())
                m_windowWasActive = true;
            // Told once when the old native window goes, once when the new one is there.
            QWindow* handle = m_owner.window()->windowHandle();
            if (event->type() != QEvent::WinIdChange || !handle)
                return false;
            m_owner.window()->removeEventFilter(this);
            if (m_windowWasActive)
                handle->requestActivate();
            return false;
        }
        // The engine puts its drawing widget into the view once a page has a renderer, and a new one
        // after a renderer ended; the widget that holds the focus names the stop, for a screen reader.
        if (watched == m_view && event->type() == QEvent::ChildAdded)
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->setAccessibleName(notesStopName);
        return false;
    }

private:
    void withdrawDocument() {
        if (!m_document.isEmpty())
            notesDocuments().withdraw(m_document);
        m_document.clear();
    }

    bool windowShown() const {
        const QWidget* window = m_owner.window();
        return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    }

    void requestStart() {
        if (m_view || m_startQueued || !m_pending || (!m_hasPainted && !windowShown()))
            return;
        // A turn later: the frame being drawn has reached the screen by then.
        m_startQueued = true;
        QTimer::singleShot(0, this, [this] { start(); });
    }

    QWebEnginePage* makePage(ReleaseNotesController& gate) {
        auto* page = new NotesPage(gate, {}, {}, nullptr);
        page->setBackgroundColor(UI::Theme::color(UI::ColorRole::windowBackground, &m_owner));
        return page;
    }

    // The shown page answers to this view's controller and reports to its owner.
    void gate(QWebEnginePage* page) {
        static_cast<NotesPage*>(page)->setGate(
            m_controller, [this](const QUrl& url) { openExternally(url); },
            [this](const QUrl& url) { reportRefused(url); });
    }

    void prepareNow() {
        if (m_pool)
            m_pool->prepare(m_adjacent, m_controller.lastRenderKey(), m_controller.lastAllowedLocalPages());
    }

    // Makes `view` the shown one: in the layout, over the pages prepared under it, taking input.
    void present(QWebEngineView& view) {
        view.setObjectName(QStringLiteral("releaseNotesEngineView"));
        // One Tab stop with the drawing widget inside it, its focus proxy, whichever widget the engine
        // puts there; a stop takes a focus policy of its own.
        view.setFocusPolicy(Qt::StrongFocus);
        view.setAccessibleName(notesStopName);
        // A view that carried a page out of sight has its drawing widget already, made unnamed.
        for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setAccessibleName(notesStopName);
        view.setEnabled(true);
        view.setUpdatesEnabled(true);
        view.installEventFilter(this);
        m_owner.layout()->addWidget(&view);
        view.raise();
        m_notice->raise();
        if (m_focusRing)
            m_focusRing->setFocused(&view);
    }

    void start() {
        m_startQueued = false;
        if (m_view)
            return;
        m_view = new QWebEngineView(&m_owner);
        m_view->installEventFilter(this);
        // Not the view's child: the view deletes a page of its own when another takes its place.
        m_page = makePage(m_controller);
        gate(m_page);
        m_pool = std::make_unique<ReleaseNotesPagePool>(
            m_owner, notesDocuments(),
            ReleaseNotesPagePool::PageHooks{[this](ReleaseNotesController& gate) { return makePage(gate); },
                                            [](QWebEnginePage* page, ReleaseNotesController& gate) {
                                                static_cast<NotesPage*>(page)->setGate(gate, {}, {});
                                            }});
        m_view->setPage(m_page);
        // The first engine view makes Qt replace the window's native window, on its next frame, with
        // one it can compose GL content into; the keyboard focus goes with the old one.
        m_windowWasActive = m_owner.window()->isActiveWindow();
        m_owner.window()->installEventFilter(this);
        present(*m_view);
        // Over the notice too: the view keeps its Tab stop while the notice covers it.
        m_focusRing = UI::FocusRing::attach(&m_owner, notesRingCornerRadius, m_view);
        if (m_pending) {
            const QUrl pending = *m_pending;
            m_pending.reset();
            m_page->load(pending);
        }
        if (!m_adjacent.empty())
            prepareAdjacent(std::move(m_adjacent));
        emit m_owner.engineStarted();
    }

    void showStatus() {
        if (m_controller.status() == ReleaseNotesController::Status::page) {
            m_notice->hide();
            return;
        }
        m_notice->setGeometry(m_owner.rect());
        m_notice->present(m_controller.statusMessage(), m_controller.pageToOpenInBrowser().has_value());
    }

    ReleaseNotesWebView& m_owner;
    ReleaseNotesController m_controller;
    NotesNotice* m_notice;
    QWebEngineView* m_view = nullptr;
    QWebEnginePage* m_page = nullptr;
    UI::FocusRing* m_focusRing = nullptr;
    std::unique_ptr<ReleaseNotesPagePool> m_pool;
    std::vector<ReleaseNotesInputs> m_adjacent;
    QTimer m_prepareTimer;
    std::optional<QUrl> m_pending;
    QUrl m_document;
    bool m_hasPainted = false;
    bool m_startQueued = false;
    bool m_windowWasActive = false;
};

ReleaseNotesWebView::ReleaseNotesWebView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReleaseNotesWebView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_engine = std::make_unique<Engine>(*this);
    new NotesTabGuard(
        this, [this](bool next) { focusNextPrevChild(next); }, this);
    new CoverKeeper(this, this);
}

ReleaseNotesWebView::~ReleaseNotesWebView() = default;

void ReleaseNotesWebView::setInputs(const Inputs& inputs) {
    m_engine->controller().update(inputs);
}

void ReleaseNotesWebView::setAdjacentInputs(std::vector<Inputs> adjacent) {
    m_engine->prepareAdjacent(std::move(adjacent));
}

const ReleaseNotesPagePool* ReleaseNotesWebView::pagePool() const {
    return m_engine->pool();
}

namespace {

// The view's children as Qt's own interface gives them, less the prepared pages' views.
class NotesViewInterface final : public QAccessibleWidget {
public:
    explicit NotesViewInterface(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shownChildren();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QList<QWidget*> shownChildren() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children())
            if (auto* child = qobject_cast<QWidget*>(object);
                child && !child->isWindow() && !ReleaseNotesPagePool::isPreparedView(child))
                children.append(child);
        return children;
    }
};

} // namespace

QAccessibleInterface* ReleaseNotesWebView::makeAccessibleInterface(QWidget* self) {
    return new NotesViewInterface(self);
}

QWebEngineView* ReleaseNotesWebView::webView() const {
    return m_engine->view();
}

const ReleaseNotesController* ReleaseNotesWebView::controller() const {
    return &m_engine->controller();
}

void ReleaseNotesWebView::paintEvent(QPaintEvent*) {
    // The placeholder, until the engine's page covers it.
    QPainter painter(this);
    painter.fillRect(rect(), UI::Theme::color(UI::ColorRole::windowBackground, this));
    m_engine->painted();
}

void ReleaseNotesWebView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_engine->notice()->setGeometry(rect());
}

void ReleaseNotesWebView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_engine->applyBackground();
}

} // namespace Castwarden
