// A widget's layouts done at once rather than through the posted requests.
#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace Castwarden::UI {

// Lays out `root` and everything in it now, innermost first: each layout takes its new measures, then
// the outer ones place it. Through the posted requests the layouts would run level by level over
// later turns, after a repaint already asked for, and move what it drew in a second one; running the
// queue from inside a posted call instead would let what is posted later in that turn overtake it.
inline void layOutNow(QWidget& root) {
    const QList<QWidget*> inside = root.findChildren<QWidget*>();
    for (auto widget = inside.crbegin(); widget != inside.crend(); ++widget)
        if (QLayout* own = (*widget)->layout(); own && !(*widget)->isHidden())
            own->activate();
    if (QLayout* own = root.layout())
        own->activate();
}

} // namespace Castwarden::UI
