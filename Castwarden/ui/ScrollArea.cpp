// The kit's scroll area and its interface.
#include "Castwarden/ui/ScrollArea.h"

#include <QAccessibleWidget>
#include <QScrollBar>

namespace Castwarden::UI {

namespace {

// The tree reads the area as a pane. Every query builds the list of parts again, so a count a
// reader took before a scroll bar was hidden meets the current list.
class ScrollAreaInterface final : public QAccessibleWidget {
public:
    explicit ScrollAreaInterface(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Pane) {}

    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList shown = parts();
        // An index outside the current parts, negative or past the end, gets no interface.
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index))
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A child whose object is not a widget among the current parts gives -1 from indexOf.
        return child ? int(parts().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point is in screen coordinates, so each part's rectangle is mapped to global from
        // its top left. The first visible part that holds the point wins, in list order, so the
        // viewport comes first.
        for (QWidget* part : parts())
            if (part->isVisible() && QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        return nullptr;
    }

private:
    // The viewport, then the containers of the scroll bars shown, then a corner widget shown.
    QWidgetList parts() const {
        QWidgetList list;
        auto* area = static_cast<QAbstractScrollArea*>(widget());
        if (!area)
            return list;
        if (QWidget* viewport = area->viewport())
            list.append(viewport);
        // A shown bar is listed by its parent widget, and only when that parent is not the area
        // itself. A bar whose parent is the area adds nothing.
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget() != area)
                list.append(bar->parentWidget());
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
            list.append(corner);
        return list;
    }
};

} // namespace

// The widget passed in is ignored; the interface always wraps this area.
QAccessibleInterface* ScrollArea::makeAccessibleInterface(QWidget*) {
    return new ScrollAreaInterface(this);
}

} // namespace Castwarden::UI
