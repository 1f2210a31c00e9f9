// A label that shows plain text only, optionally elided to one line.
#pragma once

#include "Castwarden/ui/Widgets.h"

#include <QLabel>

#include <array>
#include <optional>
#include <utility>

namespace Castwarden::UI {

// A label that only ever shows plain text: feed data never renders as markup. Optionally elides
// to one line (end, middle or start) instead of widening its parent.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(const QString& text = {}, QWidget* parent = nullptr);

    // A tint of a theme role is drawn at legible contrast over the ground the label stands on.
    void setTint(Tint tint);
    // Qt::ElideNone (the default) wraps or grows as a QLabel does.
    void setElideMode(Qt::TextElideMode mode);
    void setSelectable(bool selectable);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The tint resolved for where the label is now: the scope of a pane it was attached to after it
    // was made counts.
    void applyTint();

    // The last answers of heightForWidth and what they depended on: a layout asks again, at a few
    // widths, for every label each time it is redone, and each answer costs a layout of the text.
    struct HeightsForWidths {
        QString text;
        QFont font;
        bool wordWrap = false;
        int alignment = 0;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        // Width and height, the latest first.
        std::array<std::pair<int, int>, 4> answers;
        int count = 0;
    };
    mutable HeightsForWidths m_heightsForWidths;

    std::optional<Tint> m_tint;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    bool m_applyingTint = false;
};

} // namespace Castwarden::UI
