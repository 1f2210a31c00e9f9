// A tinted symbol image as a widget.
#pragma once

#include "Castwarden/ui/Accessibility.h"
#include "Castwarden/ui/Widgets.h"

#include <QWidget>

namespace Castwarden::UI {

// A symbol image, sized in points and tinted from the theme. Given an accessible name (what the symbol
// says, as "Warning"), the tree reads it as an image of that name; without one it is decoration.
class SymbolView : public QWidget, public AccessibleWidget {
    Q_OBJECT

public:
    explicit SymbolView(Symbol symbol = {}, int size = 16, Tint tint = Tint::of(ColorRole::secondaryText),
                        QWidget* parent = nullptr);
    void setSymbol(Symbol symbol);
    Symbol symbol() const { return m_symbol; }
    void setTint(Tint tint);
    QSize sizeHint() const override;
    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    int m_size;
    Tint m_tint;
};

} // namespace Castwarden::UI
