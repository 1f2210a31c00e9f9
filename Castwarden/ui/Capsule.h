// A filled capsule with a symbol and a one-line text that elides down to its symbol.
#pragma once

#include "Castwarden/ui/Accessibility.h"
#include "Castwarden/ui/Widgets.h"

#include <QWidget>

#include <optional>

namespace Castwarden::UI {

// A filled capsule (or rounded rectangle) holding an optional symbol and a one-line text. Its size
// policy is fixed; a layout that gives it less than its size hint gets the text elided, down to
// the minimum: the symbol and an ellipsis. The tree reads the whole text, however much of it shows.
class Capsule : public QWidget, public PaintedText {
    Q_OBJECT

public:
    struct Style {
        Tint text = Tint::of(ColorRole::primaryText);
        Tint fill = Tint::of(ColorRole::quaternaryText);
        std::optional<Tint> border;
        QFont font = Fonts::system(11, Fonts::Weight::semibold);
        int horizontalPadding = 8;
        int verticalPadding = 3;
        // Negative: a full capsule (half the height).
        double cornerRadius = -1;
        int symbolSpacing = 4;
        // The symbol's height in points; 0 draws it at 0.9 × the text's line height.
        double symbolSize = 0;
        // What the capsule stands on. When set, the text and symbol are made to read on the fill as
        // it shows over it, a tinted fill included.
        std::optional<Tint> backdrop;
    };

    explicit Capsule(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setSymbol(Symbol symbol);
    void setStyle(const Style& style);
    const Style& style() const { return m_style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // True when the text is drawn shortened at the present width.
    bool isElided() const;
    // The colour the text and symbol are drawn in.
    QColor textColor() const;

    QString paintedText() const override { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The width the symbol takes, before the spacing.
    int symbolSlot() const;
    // Everything but the text: padding, symbol and spacing.
    int chromeWidth() const;
    QString shownText() const;

    QString m_text;
    Symbol m_symbol;
    Style m_style;
};

} // namespace Castwarden::UI
