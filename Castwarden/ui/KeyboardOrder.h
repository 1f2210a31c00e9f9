// The Tab stops of a window as one list in layout order, and the focus kept when its control goes.
#pragma once

#include <QList>
#include <QWidget>

namespace Castwarden::UI {

// Tab and Shift+Tab walk the window's stops as its widgets stand at the moment of the key: every
// shown, enabled widget that takes the focus by Tab, in the order of the layouts that place them (in
// reading order where a widget places its children itself). Qt's own chain follows the order widgets
// were made in, so a widget made later (the web engine's) would land at its end and pull the order
// out of place. A widget that hands its focus to a widget inside it (a web view) is one stop, and
// nothing inside it is another.
namespace KeyboardOrder {

// The stops of `window`, first to last.
QList<QWidget*> stops(const QWidget& window);

// What Tab (`next`) or Shift+Tab does in `window`: the focus goes to the stop after or before the
// focused widget, round to the first or the last. When the focused widget has just been disabled or
// hidden, the focus goes instead to its nearest stop in the same pane (the one after it, else the one
// before; the pane itself when none is left), and back to it once it is shown and enabled again,
// unless the user has moved the focus meanwhile. Qt asks for this through `focusNextPrevChild` of the
// focused widget, which each window of the program answers with this.
bool moveFocus(QWidget& window, bool next);

// A part of the window (a column, the inspector, a sheet's window) within which a control that goes
// leaves the focus. The window itself is the outermost pane.
void setPane(QWidget* pane);
// The stops inside `container` start with `leading`, in that order, and go on in layout order.
void setLeadingStops(QWidget* container, const QList<QWidget*>& leading);

} // namespace KeyboardOrder

// A window whose Tab and Shift+Tab walk its stops.
template <class Window> class KeyboardOrdered : public Window {
public:
    using Window::Window;

protected:
    bool focusNextPrevChild(bool next) override { return KeyboardOrder::moveFocus(*this, next); }
};

} // namespace Castwarden::UI
