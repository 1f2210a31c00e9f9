// A tinted symbol image as a widget.
#include "Castwarden/ui/SymbolView.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace Castwarden::UI {

namespace {

class SymbolInterface final : public QAccessibleWidget {
public:
    explicit SymbolInterface(QWidget* widget) : QAccessibleWidget(widget) {}
    QAccessible::Role role() const override {
        // With no accessible name the symbol is reported as a plain client area, i.e. decoration;
        // with one, as a graphic of that name.
        return widget()->accessibleName().isEmpty() ? QAccessible::Client : QAccessible::Graphic;
    }
};

} // namespace

SymbolView::SymbolView(Symbol symbol, int size, Tint tint, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_tint(tint) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tint is resolved only at paint time, so a theme change needs a repaint to pick up new
    // colours.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void SymbolView::setSymbol(Symbol symbol) {
    // Repaints only on a real change, unlike setTint, which always repaints.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setTint(Tint tint) {
    m_tint = tint;
    update();
}

QAccessibleInterface* SymbolView::makeAccessibleInterface(QWidget* self) {
    return new SymbolInterface(self);
}

QSize SymbolView::sizeHint() const {
    return {m_size, m_size};
}

void SymbolView::paintEvent(QPaintEvent*) {
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    // Draws in the largest centred square: a 40×20 widget gives side 20 at (10, 0).
    const int side = std::min(width(), height());
    const QRectF area((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    Symbols::paint(painter, area, m_symbol, m_tint.resolve(this));
}

} // namespace Castwarden::UI
