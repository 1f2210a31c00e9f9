// A plain-text label that wraps at word boundaries, or inside a word that is longer than a line.
#pragma once

#include "Castwarden/ui/PlainLabel.h"

#include <memory>

namespace Castwarden {

// A feed's names and versions can be one long word. This label breaks such a word where the line
// ends, asks its layout for the height of every line it draws, and so never cuts a line off at its
// top, bottom or right edge, nor asks for more width than it is given.
class WrappingLabel : public UI::PlainLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How many lines the text takes at `width`.
    int lineCount(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out at a width, kept: measuring, the layouts' questions and every paint ask
    // for the same one again.
    struct Laid;
    const Laid& laidOut(int width) const;
    mutable std::shared_ptr<Laid> m_laid;
};

} // namespace Castwarden
