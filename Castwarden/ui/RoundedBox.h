// A rounded, filled and optionally bordered box that holds other widgets.
#pragma once

#include "Castwarden/ui/Widgets.h"

#include <QFrame>
#include <QVector>

#include <optional>

namespace Castwarden::UI {

// A rounded rectangle that holds other widgets: a filled box with an optional border.
class RoundedBox : public QFrame {
    Q_OBJECT

public:
    explicit RoundedBox(QWidget* parent = nullptr);
    void setFill(std::optional<Tint> fill);
    const std::optional<Tint>& fill() const { return m_fill; }
    void setBorder(std::optional<Tint> border, double width = 1.0);
    void setCornerRadius(double radius);
    // Dash pattern for the border (empty: solid).
    void setDashPattern(const QVector<qreal>& pattern);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Tint> m_fill = Tint::of(ColorRole::controlBackground);
    std::optional<Tint> m_border;
    double m_borderWidth = 1.0;
    double m_cornerRadius = 8.0;
    QVector<qreal> m_dashPattern;
};

} // namespace Castwarden::UI
