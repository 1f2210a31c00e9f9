// The stage's column keeps the card and the strip centred under their width limit, and paints the
// card's shadow behind it.
#include "Castwarden/preview/PreviewStage.h"

#include "Castwarden/preview/SoftShadow.h"
#include "Castwarden/ui/FocusRing.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Castwarden {

namespace {

constexpr int stageSpacing = 14;
constexpr int stageHorizontalPadding = 20;
constexpr int stageVerticalPadding = 18;
// The card's and the strip's share of the row's free width against the side spaces': all of it,
// until their width limit leaves the rest to the two sides alike.
constexpr int contentStretch = 1000;

// A row that centres `widget` between two flexible spaces.
QHBoxLayout* centred(QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(widget, contentStretch);
    row->addStretch(1);
    return row;
}

} // namespace

// The side margins are fixed; the width limit is the card's and the strip's own maximum width, so the
// column's minimum never depends on its present width.
class StageColumn : public QWidget {
public:
    StageColumn(QWidget* card, QWidget* strip, QWidget* parent)
        : QWidget(parent), m_card(card), m_strip(strip), m_layout(new QVBoxLayout(this)) {
        setObjectName(QStringLiteral("stageColumn"));
        m_layout->setContentsMargins(stageHorizontalPadding, stageVerticalPadding, stageHorizontalPadding,
                                     stageVerticalPadding);
        m_layout->setSpacing(stageSpacing);
        m_layout->addLayout(centred(card));
        m_layout->addLayout(centred(strip));
        m_layout->addStretch(1);
    }

    void setMaximumContentWidth(std::optional<int> width) {
        const int maximum = width.value_or(QWIDGETSIZE_MAX);
        m_card->setMaximumWidth(maximum);
        m_strip->setMaximumWidth(maximum);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_card->isVisible())
            return;
        QPainter painter(this);
        SoftShadow{}.paint(painter, QRectF(m_card->geometry()));
    }

private:
    QWidget* m_card;
    QWidget* m_strip;
    QVBoxLayout* m_layout;
};

PreviewStage::PreviewStage(QWidget* card, QWidget* strip, QWidget* parent)
    : UI::ScrollArea(parent), m_column(new StageColumn(card, strip, this)) {
    setObjectName(QStringLiteral("sparkleStage"));
    setAccessibleName(QStringLiteral("Sparkle Preview"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    // A Tab stop for scrolling by keyboard, so it shows when it has the focus.
    UI::FocusRing::attach(this, 0);
    // The pane's under-page colour shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
    setWidget(m_column);
}

void PreviewStage::setMaximumContentWidth(std::optional<int> width) {
    m_column->setMaximumContentWidth(width);
}

double PreviewStage::availableHeight() const {
    return viewport()->height();
}

void PreviewStage::resizeEvent(QResizeEvent* event) {
    UI::ScrollArea::resizeEvent(event);
    if (viewport()->height() == m_toldHeight)
        return;
    m_toldHeight = viewport()->height();
    emit availableHeightChanged(availableHeight());
}

} // namespace Castwarden
