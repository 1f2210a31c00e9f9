// A row of exclusive segments that may show none selected.
#pragma once

#include "Castwarden/ui/Accessibility.h"
#include "Castwarden/ui/Widgets.h"

#include <QToolButton>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QKeyEvent;

namespace Castwarden::UI {

class FocusRing;

// One segment: a checkable tool button that the tree reads as a radio button. It draws its own box:
// an edge on every side but the left, which only the first segment has, the outer corners of the
// row rounded, and the accent's fill while it is the chosen one.
class SegmentButton final : public QToolButton, public AccessibleWidget {
    Q_OBJECT

public:
    explicit SegmentButton(QWidget* parent);
    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;
    // Where the segment sits in its row, and whether the row is the small one.
    void setPlacement(bool first, bool last, bool small);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int horizontalPadding() const;
    int verticalPadding() const;

    bool m_first = false;
    bool m_last = false;
    bool m_small = false;
};

// A row of exclusive segments that may show no segment selected (index -1). The control is one
// Tab stop with a focus ring; Left and Right move the choice, Home and End go to the first and last
// segment, and Space chooses the current one, each as a click on that segment would. The tree reads it
// as a group of radio buttons, named as the control is.
class SegmentedControl : public QWidget, public AccessibleWidget {
    Q_OBJECT

public:
    struct Segment {
        QString title;
        Symbol symbol;
    };

    explicit SegmentedControl(QWidget* parent = nullptr);
    void setSegments(const std::vector<Segment>& segments);
    int count() const;
    // -1 selects nothing.
    void setSelectedIndex(int index);
    int selectedIndex() const;
    void setSmall(bool small);
    // Whether Tab stops at the control (the default); a picker with a menu command of its own can
    // leave the focus chain.
    void setTabStop(bool tabStop);
    QAbstractButton* button(int index) const;
    const FocusRing* focusRing() const { return m_focusRing; }

    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;

signals:
    // Only for the user's own choice, never for setSelectedIndex.
    void activated(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The user's choice of a segment, by click or key.
    void choose(int index);

    QHBoxLayout* m_layout;
    FocusRing* m_focusRing = nullptr;
    QButtonGroup* m_group;
    void placeSegments();

    bool m_small = false;
};

} // namespace Castwarden::UI
