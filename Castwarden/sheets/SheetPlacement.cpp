// Sheets centred on their window, placed before each native window they get is mapped.
#include "Castwarden/sheets/SheetPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QWindow>

namespace Castwarden {

SheetPlacement::SheetPlacement(QDialog& sheet) : QObject(&sheet), m_sheet(sheet) {
    sheet.installEventFilter(this);
}

bool SheetPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_sheet)
        return false;
    // Show comes after Qt has sized and laid out the sheet and before it maps the native window;
    // WinIdChange comes when a native window is made, before it is mapped.
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
        place();
    return false;
}

QRect SheetPlacement::placedGeometry(const QWidget& owner, QSize size) {
    const QRect ownerArea = owner.geometry();
    const QRect ownerFrame = owner.frameGeometry();
    QMargins frame(ownerArea.left() - ownerFrame.left(), ownerArea.top() - ownerFrame.top(),
                   ownerFrame.right() - ownerArea.right(), ownerFrame.bottom() - ownerArea.bottom());
    // A frame not known yet, or read while a window manager was still building it, is none.
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        frame = QMargins();
    QRect area(QPoint(), size);
    area.moveCenter(ownerArea.center());
    if (const QScreen* screen = owner.screen()) {
        const QRect available = screen->availableGeometry();
        QRect framed = area.marginsAdded(frame);
        framed.moveLeft(qMax(available.left(), qMin(framed.left(), available.right() - framed.width() + 1)));
        framed.moveTop(qMax(available.top(), qMin(framed.top(), available.bottom() - framed.height() + 1)));
        area = framed.marginsRemoved(frame);
    }
    return area;
}

void SheetPlacement::place() {
    QWidget* parent = m_sheet.parentWidget();
    if (!parent)
        return;
    QWidget* owner = parent->window();
    // The size the sheet keeps: its layout has settled before the first map, not after it.
    if (QLayout* layout = m_sheet.layout())
        layout->activate();
    if (m_sheet.size().isEmpty())
        m_sheet.resize(m_sheet.sizeHint().expandedTo(m_sheet.minimumSize()));
    if (QWindow* handle = m_sheet.windowHandle(); handle && owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
    // The area inside the frame, which a window manager keeps where it is asked to put it.
    const QRect wanted = placedGeometry(*owner, m_sheet.size());
    if (m_sheet.geometry() != wanted)
        m_sheet.setGeometry(wanted);
}

} // namespace Castwarden
