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
        // Sent before the native window is mapped: it comes up where it belongs, as far as its frame
        // is known then.
        m_placements = 0;
        place();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // A sheet shown before it had a size is placed once it has one.
        if (m_placements == 0 && m_sheet.isVisible()) {
            place();
            break;
        }
        // A window manager frames the sheet once it is mapped, and may report it elsewhere than asked
        // meanwhile: until the framed sheet stands where it belongs, it is placed again (a few times
        // at most, so that a manager with a will of its own is not fought).
        if (m_placements > 0 && m_placements < maximumPlacements && m_sheet.isVisible() &&
            m_sheet.frameGeometry().size() != m_sheet.size())
            QTimer::singleShot(0, this, [this] {
                if (m_sheet.isVisible() && m_sheet.frameGeometry().topLeft() != wantedFrame().topLeft())
                    place();
                else
                    m_placements = maximumPlacements;
            });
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

QRect SheetPlacement::wantedFrame() const {
    QWidget* owner = m_sheet.parentWidget()->window();
    QRect frame = m_sheet.frameGeometry();
    // Until a window manager has framed the sheet, its frame is taken to be the owner's: the title bar
    // and borders it will get are those it gave the window.
    if (frame.size() == m_sheet.size()) {
        const QRect ownerFrame = owner->frameGeometry();
        const QRect ownerClient = owner->geometry();
        frame.adjust(ownerFrame.left() - ownerClient.left(), ownerFrame.top() - ownerClient.top(),
                     ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom());
    }
    frame.moveCenter(owner->frameGeometry().center());
    // Kept on the owner's screen, its top edge first.
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveLeft(qMax(available.left(), qMin(frame.left(), available.right() - frame.width() + 1)));
        frame.moveTop(qMax(available.top(), qMin(frame.top(), available.bottom() - frame.height() + 1)));
    }
    return frame;
}

void SheetPlacement::place() {
    QWidget* parent = m_sheet.parentWidget();
    QWindow* handle = m_sheet.windowHandle();
    // A sheet not laid out yet has no centre: its corner would go to the window's.
    if (!parent || !handle || m_sheet.size().isEmpty())
        return;
    ++m_placements;
    QWidget* owner = parent->window();
    if (owner->windowHandle() && handle->transientParent() != owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
    const QRect frame = wantedFrame();
    // On the native window itself: the widget may already believe it is there when a new native
    // window has come up elsewhere.
    handle->setFramePosition(frame.topLeft());
    if (m_sheet.pos() != frame.topLeft())
        m_sheet.move(frame.topLeft());
}

} // namespace Castwarden
