// A pop-up picker as a screen reader reads it: named by its label, its value the chosen item.
#pragma once

#include "Castwarden/ui/Accessibility.h"

#include <QComboBox>

namespace Castwarden::UI {

// The kit's pop-up picker. Qt names a combo box on Linux by its current text, so a reader heard
// "My Apps, combo box" with nothing to say what it picks; here the name is the accessible name or
// the text of the label whose buddy it is, and the current text is its value.
class ComboBox : public QComboBox, public AccessibleWidget {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;
    void showPopup() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The pop-up's list is named as the picker is: a reader walking into it hears what it picks from.
    void nameList();
};

} // namespace Castwarden::UI
