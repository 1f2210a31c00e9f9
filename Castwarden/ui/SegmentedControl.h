// A row of exclusive segments that may show none selected.
#pragma once

#include "Castwarden/ui/Widgets.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace Castwarden::ui {

// A row of exclusive segments that may show no segment selected (index -1).
class SegmentedControl : public QWidget {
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
    // Whether Tab stops at the segments (the default); a picker with a menu command of its own
    // can leave the focus chain.
    void setTabStop(bool tabStop);
    QAbstractButton* button(int index) const;

signals:
    // Only for the user's own choice, never for setSelectedIndex.
    void activated(int index);

private:
    QHBoxLayout* m_layout;
    QButtonGroup* m_group;
    void applySegmentStyles(Appearance appearance);

    bool m_small = false;
    bool m_tabStop = true;
};

} // namespace Castwarden::ui
