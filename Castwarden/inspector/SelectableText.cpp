// The shared selection actions of the inspector's texts.
#include "Castwarden/inspector/SelectableText.h"

#include "Castwarden/platform/Clipboard.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace Castwarden::Inspector {

void SelectableText::copySelection() const {
    if (hasSelection())
        Clipboard::setPlainText(selectedText());
}

// Returns true only for the Copy or Select All shortcut, so the caller skips its base-class key
// handling for those two; any other key is left to the caller.
bool SelectableText::handleSelectionKey(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    return false;
}

void SelectableText::showSelectionMenu(QWidget* owner, QContextMenuEvent* event) {
    QMenu menu(owner);
    QAction* copy = menu.addAction(QStringLiteral("Copy"), owner, [this] { copySelection(); });
    copy->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Select All"), owner, [this] { selectAll(); });
    // exec blocks until an item is chosen or the menu closes, so the stack-owned menu and its
    // lambdas outlive the chosen action.
    menu.exec(event->globalPos());
}

} // namespace Castwarden::Inspector
