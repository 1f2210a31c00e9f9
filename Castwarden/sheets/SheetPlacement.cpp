// Sheets centred on their window, on every native window they get.
#include "Castwarden/sheets/SheetPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace Castwarden {

SheetPlacement::SheetPlacement(QDialog& sheet) : QObject(&sheet), m_sheet(sheet) {
    sheet.installEventFilter(this);
}

bool SheetPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_sheet)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Sent before the native window is mapped: it comes up where it belongs.
        place();
        break;
    case QEvent::WinIdChange:
        // The new native window may not be shown yet; place it now and once it is.
        place();
        QTimer::singleShot(0, this, [this] {
            if (m_sheet.isVisible())
                place();
        });
        break;
    default:
        break;
    }
    return false;
}

void SheetPlacement::place() {
    QWidget* parent = m_sheet.parentWidget();
    QWindow* handle = m_sheet.windowHandle();
    if (!parent || !handle)
        return;
    QWidget* owner = parent->window();
    if (owner->windowHandle() && handle->transientParent() != owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
    QRect frame = m_sheet.frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    // Kept on the owner's screen, its top edge first.
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveLeft(qMax(available.left(), qMin(frame.left(), available.right() - frame.width() + 1)));
        frame.moveTop(qMax(available.top(), qMin(frame.top(), available.bottom() - frame.height() + 1)));
    }
    // On the native window itself: the widget may already believe it is there when a new native
    // window has come up elsewhere.
    handle->setFramePosition(frame.topLeft());
    if (m_sheet.pos() != frame.topLeft())
        m_sheet.move(frame.topLeft());
}

} // namespace Castwarden
