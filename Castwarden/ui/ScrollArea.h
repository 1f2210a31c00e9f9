// A scroll area as a screen reader reads it: a named pane of what it shows.
#pragma once

#include "Castwarden/ui/Accessibility.h"

#include <QScrollArea>

namespace Castwarden::UI {

// The kit's scroll area. The tree reads it as a pane named by its accessible name, with its viewport
// and the scroll bars it shows as children. A reader asks for a child by an index it counted before:
// one the area no longer has (a scroll bar hidden since) is answered with none, where Qt's own
// interface for scroll areas reads past its list of children.
class ScrollArea : public QScrollArea, public AccessibleWidget {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;

    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;
};

} // namespace Castwarden::UI
