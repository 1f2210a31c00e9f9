// What every read-only text of the inspector does with a selection: copy it, select all, and offer both
// from the keyboard and a context menu. The texts keep their own selection and say what it holds.
#pragma once

#include <QString>

class QContextMenuEvent;
class QKeyEvent;
class QWidget;

namespace Castwarden::Inspector {

class SelectableText {
public:
    virtual ~SelectableText() = default;

    // The selected part exactly as stored; empty without a selection.
    virtual QString selectedText() const = 0;
    virtual bool hasSelection() const = 0;
    virtual void selectAll() = 0;
    // Puts the selection on the clipboard; nothing without one.
    void copySelection() const;

protected:
    // Copy and Select All from the keyboard; true when the key was one of them.
    bool handleSelectionKey(QKeyEvent* event);
    // The Copy and Select All menu where the event asks for it; Copy is off without a selection.
    void showSelectionMenu(QWidget* owner, QContextMenuEvent* event);
};

} // namespace Castwarden::Inspector
