// The kit's pop-up picker and its interface.
#include "Castwarden/ui/ComboBox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace Castwarden::UI {

namespace {

// Reports the box with the combo box role, answers Name, Value and state queries for it, and
// exposes its pop-up list as a single child.
class ComboBoxInterface final : public QAccessibleWidget {
public:
    explicit ComboBoxInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        // The widget's own rule for a name: its accessible name, else its label's text.
        if (t == QAccessible::Value)
            return box()->currentText();
        QString text = QAccessibleWidget::text(t);
        // A label's trailing colon is dropped from the name, so a buddy label "Source:" names the
        // box "Source".
        if (t == QAccessible::Name && text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Expanded follows the pop-up list's visibility, so it reads false whenever the box has no
        // view.
        state.expanded = box()->view() && box()->view()->isVisible();
        state.hasPopup = true;
        return state;
    }

    // The pop-up's list, as Qt's own interface has it.
    int childCount() const override { return box()->view() ? 1 : 0; }
    // Only index 0 answers, and only while a view exists, which matches the count above.
    QAccessibleInterface* child(int index) const override {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    // Both action names toggle the pop-up: they hide it while the list shows and open it
    // otherwise. Any other name goes to the base class.
    void doAction(const QString& actionName) override {
        if (actionName != showMenuAction() && actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    // No key bindings are reported for any action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

} // namespace

QAccessibleInterface* ComboBox::makeAccessibleInterface(QWidget*) {
    return new ComboBoxInterface(this);
}

void ComboBox::showPopup() {
    nameList();
    QComboBox::showPopup();
}

void ComboBox::showEvent(QShowEvent* event) {
    nameList();
    QComboBox::showEvent(event);
}

void ComboBox::nameList() {
    if (!view())
        return;
    // A throwaway interface on the stack computes the name by the same rule the reader hears. The
    // comparison skips setting a name that is already in place.
    const QString name = ComboBoxInterface(this).text(QAccessible::Name);
    if (view()->accessibleName() != name)
        view()->setAccessibleName(name);
}

} // namespace Castwarden::UI
