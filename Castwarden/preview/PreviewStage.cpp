// The stage's column keeps the card and the strip centred by widening its side margins, and
// paints the card's shadow behind it.
#include "Castwarden/preview/PreviewStage.h"

#include "Castwarden/preview/SoftShadow.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Castwarden {

namespace {

constexpr int stageSpacing = 14;
constexpr int stageHorizontalPadding = 20;
constexpr int stageVerticalPadding = 18;

} // namespace

class StageColumn : public QWidget {
public:
    StageColumn(QWidget* card, QWidget* strip, QWidget* parent)
        : QWidget(parent), m_card(card), m_layout(new QVBoxLayout(this)) {
        setObjectName(QStringLiteral("stageColumn"));
        m_layout->setSpacing(stageSpacing);
        m_layout->addWidget(card);
        m_layout->addWidget(strip);
        m_layout->addStretch(1);
        applyMargins();
    }

    void setMaximumContentWidth(std::optional<int> width) {
        if (width == m_maximumWidth)
            return;
        m_maximumWidth = width;
        applyMargins();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        applyMargins();
    }

    void paintEvent(QPaintEvent*) override {
        if (!m_card->isVisible())
            return;
        QPainter painter(this);
        SoftShadow{}.paint(painter, QRectF(m_card->geometry()));
    }

private:
    void applyMargins() {
        int side = stageHorizontalPadding;
        if (m_maximumWidth)
            side = std::max(side, (width() - *m_maximumWidth) / 2);
        const QMargins margins(side, stageVerticalPadding, side, stageVerticalPadding);
        if (m_layout->contentsMargins() != margins)
            m_layout->setContentsMargins(margins);
    }

    QWidget* m_card;
    QVBoxLayout* m_layout;
    std::optional<int> m_maximumWidth;
};

PreviewStage::PreviewStage(QWidget* card, QWidget* strip, QWidget* parent)
    : QScrollArea(parent), m_column(new StageColumn(card, strip, this)) {
    setObjectName(QStringLiteral("sparkleStage"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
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
    const int before = viewport()->height();
    QScrollArea::resizeEvent(event);
    if (viewport()->height() != before)
        emit availableHeightChanged(availableHeight());
}

} // namespace Castwarden
