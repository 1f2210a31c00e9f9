// Pages loaded ahead for the notes view: each under a controller of its own, over a surface that
// loads into the page and tells nobody anything.
#include "Castwarden/notes/ReleaseNotesPagePool.h"

#include "Castwarden/notes/ReleaseNotesScheme.h"
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"

#include <QEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <utility>

namespace Castwarden {

namespace {

// What a prepared page's controller does to it: loads our documents into it, and nothing it would
// report reaches the user.
class QuietSurface : public ReleaseNotesSurface {
public:
    QuietSurface(ReleaseNotesDocuments& documents, QWebEnginePage* page)
        : m_documents(documents), m_page(page) {}
    ~QuietSurface() override { withdraw(); }

    // The document goes with the page to whoever shows it.
    void handOver() { m_document.clear(); }
    void adopt(const QUrl& document) {
        withdraw();
        m_document = document;
    }

    void setAppearance(std::optional<UI::Appearance>) override {}
    QUrl publishDocument(const QByteArray& html) override {
        withdraw();
        m_document = m_documents.publish(html);
        return m_document;
    }
    void loadURL(const QUrl& url) override {
        if (url != m_document)
            withdraw();
        if (m_page)
            m_page->load(url);
    }
    void stopLoading() override {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    }
    void openExternally(const QUrl&) override {}
    void reportRefused(const QUrl&) override {}
    void reportRefusedLocalRedirect() override {}

private:
    void withdraw() {
        if (!m_document.isEmpty())
            m_documents.withdraw(m_document);
        m_document.clear();
    }

    ReleaseNotesDocuments& m_documents;
    QWebEnginePage* m_page;
    QUrl m_document;
};

} // namespace

// One page's preparation for one render key.
class ReleaseNotesPagePool::Preparation {
public:
    Preparation(ReleaseNotesDocuments& documents, QWebEnginePage* page, std::string renderKey,
                bool allowsLocalPages)
        : surface(documents, page), controller(surface), key(std::move(renderKey)),
          allowsLocalPages(allowsLocalPages) {
        controller.setOutOfSight(true);
    }

    QuietSurface surface;
    ReleaseNotesController controller;
    std::string key;
    bool allowsLocalPages = false;
    // A page that was shown, fully loaded, before it came back; its controller never loaded it.
    std::optional<QUrl> shownDocument;

    bool matches(const std::string& renderKey, bool local) const {
        return key == renderKey && allowsLocalPages == local;
    }
    bool usable() const {
        const ReleaseNotesController::Status status = controller.status();
        return status == ReleaseNotesController::Status::page ||
               status == ReleaseNotesController::Status::loading;
    }
    ReleaseNotesSurface::PreparedPage progress() const {
        if (shownDocument)
            return {*shownDocument, true, true, true};
        return {controller.currentPageURL(), controller.hasCommitted(), controller.hasBeenDrawn(),
                controller.hasLoadEnded()};
    }
};

namespace {

// Stands in for the surface of the gate that pages prepared for nothing answer to; it never loads.
class IdleSurface final : public ReleaseNotesSurface {
public:
    void setAppearance(std::optional<UI::Appearance>) override {}
    QUrl publishDocument(const QByteArray&) override { return {}; }
    void loadURL(const QUrl&) override {}
    void stopLoading() override {}
    void openExternally(const QUrl&) override {}
    void reportRefused(const QUrl&) override {}
    void reportRefusedLocalRedirect() override {}
};

} // namespace

ReleaseNotesPagePool::ReleaseNotesPagePool(QWidget& host, ReleaseNotesDocuments& documents, PageHooks hooks)
    : m_host(host), m_documents(documents), m_hooks(std::move(hooks)),
      m_idleSurface(std::make_unique<IdleSurface>()),
      m_idleGate(std::make_unique<ReleaseNotesController>(*m_idleSurface)) {
    // A page let go still holds its document, which may yet ask for images (on a resize, say).
    m_idleGate->setOutOfSight(true);
    m_host.installEventFilter(this);
}

ReleaseNotesPagePool::~ReleaseNotesPagePool() {
    m_host.removeEventFilter(this);
    // The pages call back into their controllers, so they go first.
    for (Slot& slot : m_slots) {
        delete slot.page;
        delete slot.carrier;
    }
    m_slots.clear();
    for (QWebEngineView* carrier : m_spareCarriers)
        delete carrier;
}

bool ReleaseNotesPagePool::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_host && event->type() == QEvent::Resize) {
        for (const Slot& slot : m_slots)
            slot.carrier->setGeometry(m_host.rect());
        for (QWebEngineView* carrier : m_spareCarriers)
            carrier->setGeometry(m_host.rect());
    }
    return false;
}

// A page out of sight still draws: the engine renders it at the shown view's size, and its frames
// are there the moment the page moves into the shown view. The carrier lies under that view, is
// disabled (no input, no Tab stop) and asks for no updates of the window.
namespace {
const QString preparedViewName = QStringLiteral("releaseNotesPreparedView");
} // namespace

bool ReleaseNotesPagePool::isPreparedView(const QWidget* widget) {
    return widget && widget->objectName() == preparedViewName;
}

QWebEngineView* ReleaseNotesPagePool::makeCarrier() {
    if (!m_spareCarriers.empty()) {
        QWebEngineView* carrier = m_spareCarriers.back();
        m_spareCarriers.pop_back();
        return carrier;
    }
    auto* carrier = new QWebEngineView(&m_host);
    putOutOfSight(carrier);
    carrier->show();
    return carrier;
}

void ReleaseNotesPagePool::putOutOfSight(QWebEngineView* carrier) {
    carrier->setObjectName(preparedViewName);
    carrier->setEnabled(false);
    carrier->setUpdatesEnabled(false);
    carrier->setGeometry(m_host.rect());
    carrier->lower();
}

void ReleaseNotesPagePool::park(QWebEngineView* carrier) {
    m_spareCarriers.push_back(carrier);
}

void ReleaseNotesPagePool::remove(std::vector<Slot>::iterator slot) {
    QWebEnginePage* page = slot->page;
    QWebEngineView* carrier = slot->carrier;
    if (slot->preparation)
        m_hooks.regate(page, *m_idleGate);
    m_slots.erase(slot);
    delete page;
    park(carrier);
}

void ReleaseNotesPagePool::prepare(const std::vector<ReleaseNotesInputs>& adjacent,
                                   const std::string& shownRenderKey, bool shownAllowsLocalPages) {
    struct Wanted {
        std::string key;
        const ReleaseNotesInputs* inputs;
    };
    std::vector<Wanted> wanted;
    for (const ReleaseNotesInputs& inputs : adjacent) {
        if (wanted.size() == capacity)
            break;
        const bool showsExternal = ReleaseNotesPageBuilder::showsExternalNotes(inputs.release, inputs.mode);
        if (showsExternal &&
            ReleaseNotesPageBuilder::notesPage(inputs.release, inputs.mode, inputs.appearance,
                                               inputs.baseURLString, inputs.allowsLocalPages)
                .isExternal())
            continue;
        std::string key = ReleaseNotesPageBuilder::renderKey(inputs.release, showsExternal, inputs.appearance,
                                                             inputs.baseURLString);
        if ((key == shownRenderKey && inputs.allowsLocalPages == shownAllowsLocalPages) ||
            std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& other) {
                return other.key == key && other.inputs->allowsLocalPages == inputs.allowsLocalPages;
            }))
            continue;
        wanted.push_back({std::move(key), &inputs});
    }
    const auto isWanted = [&](const Preparation& preparation) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& entry) {
            return preparation.matches(entry.key, entry.inputs->allowsLocalPages);
        });
    };
    // A wanted page whose load failed stays as it is, like a shown one: no retry until its key changes.
    for (Slot& slot : m_slots)
        if (slot.preparation && !isWanted(*slot.preparation))
            letGo(slot);
    for (const Wanted& entry : wanted) {
        if (find(entry.key, entry.inputs->allowsLocalPages))
            continue;
        auto spare =
            std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return !slot.preparation; });
        if (spare == m_slots.end()) {
            if (m_slots.size() >= capacity)
                break;
            QWebEnginePage* page = m_hooks.make(*m_idleGate);
            QWebEngineView* carrier = makeCarrier();
            carrier->setPage(page);
            m_slots.push_back({page, carrier, nullptr});
            spare = std::prev(m_slots.end());
        }
        spare->preparation = std::make_unique<Preparation>(m_documents, spare->page, entry.key,
                                                           entry.inputs->allowsLocalPages);
        m_hooks.regate(spare->page, spare->preparation->controller);
        spare->preparation->controller.update(*entry.inputs);
    }
    trim();
}

std::optional<ReleaseNotesPagePool::Taken> ReleaseNotesPagePool::take(const std::string& renderKey,
                                                                      bool allowsLocalPages) {
    const auto slot = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& candidate) {
        return candidate.preparation && candidate.preparation->matches(renderKey, allowsLocalPages);
    });
    if (slot == m_slots.end() || !slot->preparation->usable())
        return std::nullopt;
    // A page that has left its document (a refresh to about:blank, which the engine does not ask
    // about) is not that release's page any more.
    const ReleaseNotesSurface::PreparedPage progress = slot->preparation->progress();
    if (progress.committed && !ReleaseNotesDocuments::isSameDocument(slot->page->url(), progress.url)) {
        letGo(*slot);
        return std::nullopt;
    }
    // It lacks what it was refused: the shown view loads it, with all it asks for. Its slot is free
    // for the next page, and the page loaded on screen may come back here whole.
    if (slot->preparation->controller.hasWithheldRequests()) {
        letGo(*slot);
        return std::nullopt;
    }
    Taken taken{slot->page, slot->carrier, progress};
    slot->preparation->surface.handOver();
    // Until the caller gates it, which it does before the page can say anything.
    m_hooks.regate(slot->page, *m_idleGate);
    m_slots.erase(slot);
    return taken;
}

void ReleaseNotesPagePool::giveBack(QWebEnginePage* page, QWebEngineView* view,
                                    const std::optional<ReleaseNotesSurface::OutgoingPage>& shown) {
    putOutOfSight(view);
    // Any other page (an external one, one still loading, one that failed) goes: out of sight it
    // could still ask servers for what nobody sees.
    if (!page || !shown || find(shown->renderKey, shown->allowsLocalPages)) {
        if (shown)
            m_documents.withdraw(shown->url);
        if (page) {
            m_hooks.regate(page, *m_idleGate);
            delete page;
        }
        park(view);
        return;
    }
    Slot slot{page, view,
              std::make_unique<Preparation>(m_documents, page, shown->renderKey, shown->allowsLocalPages)};
    slot.preparation->surface.adopt(shown->url);
    slot.preparation->shownDocument = shown->url;
    m_hooks.regate(page, slot.preparation->controller);
    m_slots.push_back(std::move(slot));
    trim();
}

bool ReleaseNotesPagePool::isReady(const std::string& renderKey, bool allowsLocalPages) const {
    const Slot* slot = find(renderKey, allowsLocalPages);
    if (!slot || !slot->preparation->usable())
        return false;
    const ReleaseNotesSurface::PreparedPage progress = slot->preparation->progress();
    return progress.loaded && slot->preparation->controller.status() == ReleaseNotesController::Status::page;
}

ReleaseNotesPagePool::Slot* ReleaseNotesPagePool::find(const std::string& renderKey, bool allowsLocalPages) {
    for (Slot& slot : m_slots)
        if (slot.preparation && slot.preparation->matches(renderKey, allowsLocalPages))
            return &slot;
    return nullptr;
}

const ReleaseNotesPagePool::Slot* ReleaseNotesPagePool::find(const std::string& renderKey,
                                                             bool allowsLocalPages) const {
    for (const Slot& slot : m_slots)
        if (slot.preparation && slot.preparation->matches(renderKey, allowsLocalPages))
            return &slot;
    return nullptr;
}

void ReleaseNotesPagePool::letGo(Slot& slot) {
    m_hooks.regate(slot.page, *m_idleGate);
    slot.page->triggerAction(QWebEnginePage::Stop);
    slot.preparation.reset();
}

void ReleaseNotesPagePool::trim() {
    while (m_slots.size() > capacity) {
        const auto spare =
            std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return !slot.preparation; });
        remove(spare == m_slots.end() ? m_slots.begin() : spare);
    }
}

} // namespace Castwarden
