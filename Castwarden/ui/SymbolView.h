// A tinted symbol image as a widget.
#pragma once

#include "Castwarden/ui/Widgets.h"

#include <QWidget>

namespace Castwarden::UI {

// A symbol image, sized in points and tinted from the theme.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    explicit SymbolView(Symbol symbol = {}, int size = 16, Tint tint = Tint::of(ColorRole::secondaryText),
                        QWidget* parent = nullptr);
    void setSymbol(Symbol symbol);
    Symbol symbol() const { return m_symbol; }
    void setTint(Tint tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    int m_size;
    Tint m_tint;
};

} // namespace Castwarden::UI
