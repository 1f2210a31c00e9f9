// The stage: a vertical scroll area with the update window card and the feed info strip, centred
// under a width limit.
#pragma once

#include "Castwarden/ui/ScrollArea.h"

#include <optional>

namespace Castwarden {

class StageColumn;

class PreviewStage : public UI::ScrollArea {
    Q_OBJECT

public:
    explicit PreviewStage(QWidget* card, QWidget* strip, QWidget* parent = nullptr);
    // None: the card and the strip take the whole width inside the margins.
    void setMaximumContentWidth(std::optional<int> width);
    // The height of the visible area, the "available height" of the card.
    double availableHeight() const;

signals:
    void availableHeightChanged(double height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StageColumn* m_column;
    // The height last told: the viewport is laid out before the resize event arrives, so it cannot
    // be compared with itself there.
    int m_toldHeight = -1;
};

} // namespace Castwarden
