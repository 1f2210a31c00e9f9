// The release-notes area: the placeholder, the module's view once loaded, or the word that it is not.
#include "Castwarden/preview/ReleaseNotesArea.h"

#include "Castwarden/shared/ReleaseNotesModule.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/Widgets.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace Castwarden {

namespace {

constexpr int noticeMargin = 16;

} // namespace

// With a null module pointer, the shared module is looked up only when the view is attached.
ReleaseNotesArea::ReleaseNotesArea(QWidget* parent) : QWidget(parent), m_module(nullptr) {
    build();
}

ReleaseNotesArea::ReleaseNotesArea(const ReleaseNotesModule& module, QWidget* parent)
    : QWidget(parent), m_module(&module) {
    build();
}

ReleaseNotesArea::~ReleaseNotesArea() = default;

// Once the view exists, inputs go straight to it. Before that only the latest inputs are kept, and
// a load is requested.
void ReleaseNotesArea::setInputs(const Inputs& inputs) {
    if (m_view) {
        m_view->setInputs(inputs);
        return;
    }
    m_inputs = inputs;
    requestModule();
}

// Unlike setInputs, this only stores the list and does not request the module.
void ReleaseNotesArea::setAdjacentInputs(std::vector<Inputs> adjacent) {
    if (m_view) {
        m_view->setAdjacentInputs(std::move(adjacent));
        return;
    }
    m_adjacent = std::move(adjacent);
}

QWebEngineView* ReleaseNotesArea::webView() const {
    return m_view ? m_view->webView() : nullptr;
}

// Attaches the module right away, skipping the wait for the first frame, so a caller always gets
// an answer.
const ReleaseNotesController* ReleaseNotesArea::controller() {
    attachModule();
    return m_view ? m_view->controller() : nullptr;
}

QWidget* ReleaseNotesArea::engineView() const {
    return m_view ? m_view->widget() : nullptr;
}

void ReleaseNotesArea::build() {
    setObjectName(QStringLiteral("releaseNotesArea"));
    UI::setGround(this, UI::ColorRole::windowBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QString ReleaseNotesArea::unavailableMessage() const {
    return m_unavailable ? m_unavailable->text() : QString();
}

void ReleaseNotesArea::paintEvent(QPaintEvent*) {
    // The placeholder, until the module's view covers it.
    QPainter painter(this);
    painter.fillRect(rect(), UI::Theme::color(UI::ColorRole::windowBackground, this));
    m_hasPainted = true;
    // Every paint retries the request; the flags in requestModule make repeated calls do nothing.
    requestModule();
}

void ReleaseNotesArea::requestModule() {
    // The request goes ahead only with inputs stored, no load asked for or queued, and either this
    // area painted or its window exposed.
    if (m_moduleAsked || m_moduleQueued || !m_inputs || (!m_hasPainted && !windowShown()))
        return;
    // A turn later: the frame being drawn has reached the screen by then.
    m_moduleQueued = true;
    // m_moduleQueued stops repeated paints from stacking timers, and tying the timer to this
    // object drops it if the area is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_moduleQueued = false;
        attachModule();
    });
}

void ReleaseNotesArea::attachModule() {
    if (m_moduleAsked)
        return;
    // Set before createView so that a failed load is never tried again; the area keeps showing the
    // message.
    m_moduleAsked = true;
    const ReleaseNotesModule& module = m_module ? *m_module : ReleaseNotesModule::shared();
    ReleaseNotesEngineView::Callbacks callbacks;
    callbacks.linkRefused = [this](const QString& message) { emit linkRefused(message); };
    callbacks.engineStarted = [this] { emit engineStarted(); };
    m_view = module.createView(this, callbacks);
    if (!m_view) {
        // On failure the module's problem text is shown, centred and wrapped, where the notes
        // would be.
        m_unavailable = new UI::PlainLabel(module.problem(), this);
        m_unavailable->setObjectName(QStringLiteral("releaseNotesUnavailableMessage"));
        m_unavailable->setFont(UI::Fonts::callout());
        m_unavailable->setTint(UI::Tint::of(UI::ColorRole::secondaryText));
        m_unavailable->setWordWrap(true);
        m_unavailable->setAlignment(Qt::AlignCenter);
        m_unavailable->setContentsMargins(noticeMargin, noticeMargin, noticeMargin, noticeMargin);
        layout()->addWidget(m_unavailable);
        m_unavailable->show();
        return;
    }
    layout()->addWidget(m_view->widget());
    m_view->widget()->show();
    if (m_inputs)
        m_view->setInputs(*m_inputs);
    // After handing over, later inputs reach the view directly through setInputs.
    m_inputs.reset();
    if (!m_adjacent.empty())
        m_view->setAdjacentInputs(std::exchange(m_adjacent, {}));
}

// The window must be visible and its native window exposed; this lets a load start before the area
// itself has painted.
bool ReleaseNotesArea::windowShown() const {
    const QWidget* shownWindow = window();
    return shownWindow->isVisible() && shownWindow->windowHandle() &&
           shownWindow->windowHandle()->isExposed();
}

} // namespace Castwarden
