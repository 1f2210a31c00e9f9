// Gathers the change notifications of one turn of the event loop into one update at its end.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace Castwarden::ui {

// A view marks what changed as the signals arrive; `apply` runs once, after the signals of the turn,
// with every mark it got. Views update at most once per turn however many signals one action sends.
class DeferredUpdate final : public QObject {
public:
    using Apply = std::function<void(unsigned changes)>;

    DeferredUpdate(QObject* owner, Apply apply) : QObject(owner), m_apply(std::move(apply)) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &DeferredUpdate::flush);
    }

    void mark(unsigned changes = 1) {
        m_pending |= changes;
        if (!m_timer.isActive())
            m_timer.start();
    }
    // Applies what is pending now (a view about to be shown, a test).
    void flush() {
        m_timer.stop();
        if (m_pending == 0)
            return;
        const unsigned changes = m_pending;
        m_pending = 0;
        m_apply(changes);
    }

private:
    Apply m_apply;
    QTimer m_timer;
    unsigned m_pending = 0;
};

} // namespace Castwarden::ui
