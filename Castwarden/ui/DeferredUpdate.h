// Gathers the change notifications of one turn of the event loop into one update at its end.
#pragma once

#include "Castwarden/ui/LayOutNow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <functional>

namespace Castwarden::UI {

// A view marks what changed as the signals arrive; `apply` runs once, after the signals of the turn,
// with every mark it got. Views update at most once per turn however many signals one action sends.
// It runs as a posted call, ahead of the window's repaint that the input has already asked for (a
// repaint request waits behind posted calls), so that what the views change is drawn in that same
// frame rather than in one after it. The layouts the change invalidates are done right after it, for
// the same reason: their requests would otherwise wait behind that repaint, and move what it drew
// in a second one.
class DeferredUpdate final : public QObject {
public:
    using Apply = std::function<void(unsigned changes)>;

    DeferredUpdate(QObject* owner, Apply apply) : QObject(owner), m_apply(std::move(apply)) {}

    void mark(unsigned changes = 1) {
        m_pending |= changes;
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                flush();
            },
            Qt::QueuedConnection);
    }
    // Applies what is pending now (a view about to be shown, a test).
    void flush() {
        if (m_pending == 0)
            return;
        const unsigned changes = m_pending;
        m_pending = 0;
        m_apply(changes);
        // Widgets the change made or showed ask to be polished and first drawn through posted events,
        // which would come after the repaint the input has asked for and draw them in a second one.
        // They are handled now: the polish before the layouts, which it may change, the drawing after.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        settleLayouts();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    }

private:
    void settleLayouts() {
        if (auto* view = qobject_cast<QWidget*>(parent()); view && view->isVisible())
            layOutNow(*view);
    }

    Apply m_apply;
    unsigned m_pending = 0;
    bool m_queued = false;
};

} // namespace Castwarden::UI
