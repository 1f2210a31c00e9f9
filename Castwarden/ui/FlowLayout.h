// A layout that keeps controls at their full widths and breaks into lines.
#pragma once

#include <QLayout>

#include <memory>
#include <vector>

namespace Castwarden::UI {

// A row of controls at their full widths: leading ones from the leading edge, trailing ones against
// the trailing edge, a flexible space between. A row too narrow for them all breaks into lines, the
// trailing group first, so no control is ever squeezed below its size hint. Leading controls with
// a maximum width grow towards it with the line's free width.
class FlowLayout final : public QLayout {
public:
    enum class Edge { leading, trailing };

    FlowLayout(QWidget* parent, int spacing, int lineSpacing);
    ~FlowLayout() override;

    void addWidget(QWidget* widget, Edge edge = Edge::leading);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The widest control on a line of its own.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        std::unique_ptr<QLayoutItem> item;
        Edge edge = Edge::leading;
    };
    // Lays the controls out in `rect` (only measuring unless `apply`); returns the height used.
    int arrange(const QRect& rect, bool apply) const;
    void applyLine(const std::vector<const Entry*>& line, const QRect& rect) const;

    std::vector<Entry> m_items;
    int m_spacing;
    int m_lineSpacing;
};

} // namespace Castwarden::UI
