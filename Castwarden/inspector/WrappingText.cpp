// The inspector's texts from feeds: a frameless plain-text view sized to its wrapped text.
#include "Castwarden/inspector/WrappingText.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace Castwarden::Inspector {

namespace {

// The height of `text` laid out in `width` with the wrapping the view uses.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    const QFontMetricsF metrics(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double height = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine textLine = layout.createLine(); textLine.isValid(); textLine = layout.createLine()) {
            textLine.setLineWidth(std::max(1, width));
            ++lines;
        }
        layout.endLayout();
        height += std::max(1, lines) * metrics.lineSpacing();
    }
    return int(std::ceil(height));
}

} // namespace

WrappingText::WrappingText(const QString& text, const QFont& font, ui::Tint tint, bool selectable,
                           Qt::Alignment alignment, QWidget* parent)
    : QPlainTextEdit(parent), m_text(text), m_tint(tint), m_alignment(alignment) {
    setReadOnly(true);
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    // Clicks select; the tab key does not stop at every value of the pane.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFont(font);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    setPlainText(text);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, this, &WrappingText::applyTint);
    applyTint();
}

void WrappingText::setTint(ui::Tint tint) {
    m_tint = tint;
    applyTint();
}

void WrappingText::applyTint() {
    QPalette p = palette();
    p.setColor(QPalette::Text, m_tint.resolve(this));
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void WrappingText::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        applyTint();
}

int WrappingText::naturalWidth() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The caret's column and the layout's rounding.
    return widest + 4;
}

int WrappingText::heightForWidth(int width) const {
    // The document lays out inside the viewport, a couple of pixels narrower than the widget.
    return wrappedHeight(m_text, font(), width - 4) + 2;
}

QSize WrappingText::sizeHint() const {
    const int width = naturalWidth();
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const {
    return {QFontMetrics(font()).averageCharWidth() * 4, QFontMetrics(font()).height()};
}

void WrappingText::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const int wanted = heightForWidth(width());
    if (wanted != height())
        updateGeometry();
}

} // namespace Castwarden::Inspector
