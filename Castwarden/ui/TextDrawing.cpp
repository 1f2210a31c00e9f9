// Text drawn as QPainter::drawText draws it into a rectangle, from a kept layout.
#include "Castwarden/ui/TextDrawing.h"

#include <QCache>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <vector>

namespace Castwarden::UI {
namespace {

// Layouts kept: a window's labels and buttons in both views several times over, a few megabytes.
constexpr int keptLayouts = 1000;

// The flags a kept layout reproduces; any other sends the text to QPainter.
constexpr int keptFlags = int(Qt::AlignHorizontal_Mask & ~Qt::AlignJustify) | int(Qt::AlignVertical_Mask) |
                          Qt::TextSingleLine | Qt::TextDontClip | Qt::TextWordWrap | Qt::TextExpandTabs |
                          Qt::TextShowMnemonic | Qt::TextHideMnemonic | Qt::TextForceLeftToRight |
                          Qt::TextForceRightToLeft;

struct Key {
    QString text;
    QFont font;
    int dpi;
    QSize size;
    int flags;
    Qt::LayoutDirection direction;

    bool operator==(const Key& other) const {
        return size == other.size && flags == other.flags && direction == other.direction &&
               dpi == other.dpi && text == other.text && font == other.font;
    }
};

size_t qHash(const Key& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.dpi, key.size.width(), key.size.height(), key.flags,
                      int(key.direction));
}

// A text laid out for a rectangle of one size, as drawText lays it out: its lines, where each starts
// across, how far down the block starts, and whether it must be clipped to the rectangle.
struct Laid {
    QTextLayout layout;
    std::vector<double> lineOffsets;
    double top = 0;
    bool clip = false;
};

// A cache of what holds fonts and their engines, which go with the application object: it is
// emptied before the application object goes.
template <typename CacheKey, typename Value> QCache<CacheKey, Value>& fontCache(qsizetype capacity) {
    static QCache<CacheKey, Value> cache(capacity);
    static const bool emptiedFirst = (qAddPostRoutine([] { cache.clear(); }), true);
    Q_UNUSED(emptiedFirst);
    return cache;
}

QCache<Key, Laid>& kept() {
    return fontCache<Key, Laid>(keptLayouts);
}

Qt::LayoutDirection directionOf(const QPainter& painter, int flags) {
    if (flags & Qt::TextForceLeftToRight)
        return Qt::LeftToRight;
    if (flags & Qt::TextForceRightToLeft)
        return Qt::RightToLeft;
    return painter.layoutDirection();
}

// Left and right as drawn: a right-to-left text swaps them unless the alignment is absolute.
int visualFlags(Qt::LayoutDirection direction, int flags) {
    if (!(flags & Qt::AlignHorizontal_Mask))
        flags |= Qt::AlignLeft;
    if (!(flags & Qt::AlignAbsolute) && (flags & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            flags ^= (Qt::AlignLeft | Qt::AlignRight);
        flags |= Qt::AlignAbsolute;
    }
    return flags;
}

std::unique_ptr<Laid> layOut(const Key& key, const QRect& rect) {
    const int flags = visualFlags(key.direction, key.flags);
    const bool wordWrap = flags & Qt::TextWordWrap;
    const bool singleLine = flags & Qt::TextSingleLine;
    const bool dontClip = flags & Qt::TextDontClip;
    QString text = key.text;
    for (QChar& character : text)
        if (character == u'\n')
            character = singleLine ? QChar(u' ') : QChar(QChar::LineSeparator);

    auto laid = std::make_unique<Laid>();
    QTextLayout& layout = laid->layout;
    layout.setText(text);
    layout.setFont(key.font);
    QTextOption option;
    option.setTextDirection(key.direction);
    option.setAlignment(Qt::AlignLeft);
    if (!wordWrap)
        option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    const QFontMetricsF metrics(key.font);
    const double lineWidth = wordWrap ? std::max(0, rect.width()) : double(0x01000000);
    const double leading = metrics.leading();
    double height = -leading;
    double width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        height += leading;
        // Lines start on whole pixels.
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (!dontClip && height >= rect.height())
            break;
    }
    layout.endLayout();

    double top = 0;
    double left = 0;
    if (flags & Qt::AlignBottom)
        top = rect.height() - height;
    else if (flags & Qt::AlignVCenter)
        top = (rect.height() - height) / 2;
    if (flags & Qt::AlignRight)
        left = rect.width() - width;
    else if (flags & Qt::AlignHCenter)
        left = (rect.width() - width) / 2;
    const QRectF bounds(left, top, width, height);
    laid->top = top;
    laid->clip = !dontClip && !QRectF(QPointF(0, 0), QSizeF(rect.size())).contains(bounds);
    for (int index = 0; index < layout.lineCount(); ++index) {
        const double advance = layout.lineAt(index).horizontalAdvance();
        double offset = 0;
        if (flags & Qt::AlignRight)
            offset = rect.width() - advance;
        else if (flags & Qt::AlignHCenter)
            offset = (rect.width() - advance) / 2;
        laid->lineOffsets.push_back(offset);
    }
    return laid;
}

// Measures kept: a window's labels, capsules and segments in every font they take.
constexpr int keptMeasures = 2000;

struct MeasureKey {
    QString text;
    QFont font;
    int flags; // -1: the advance
    // Metrics without a device are the primary screen's.
    int dpi;

    bool operator==(const MeasureKey& other) const {
        return flags == other.flags && dpi == other.dpi && text == other.text && font == other.font;
    }
};

size_t qHash(const MeasureKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.flags, key.dpi);
}

QCache<MeasureKey, QSizeF>& measures() {
    return fontCache<MeasureKey, QSizeF>(keptMeasures);
}

int screenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

template <typename Measure> QSizeF measured(MeasureKey key, Measure measure) {
    if (const QSizeF* kept = measures().object(key))
        return *kept;
    const QSizeF size = measure();
    measures().insert(key, new QSizeF(size));
    return size;
}

} // namespace

double keptAdvance(const QFont& font, const QString& text) {
    return measured({text, font, -1, screenDpi()},
                    [&] { return QSizeF(QFontMetricsF(font).horizontalAdvance(text), 0); })
        .width();
}

QSize keptSize(const QFont& font, int flags, const QString& text, const QPaintDevice* device) {
    return measured({text, font, flags, device ? device->logicalDpiY() : screenDpi()},
                    [&] {
                        return QSizeF(device ? QFontMetrics(font, device).size(flags, text)
                                             : QFontMetrics(font).size(flags, text));
                    })
        .toSize();
}

bool drawsFromKeptLayout(const QPainter& painter, int flags, const QString& text) {
    if (text.isEmpty() || (flags & ~keptFlags) || painter.transform().type() > QTransform::TxTranslate)
        return false;
    const QFont& font = painter.font();
    if (font.underline() || font.overline() || font.strikeOut())
        return false;
    for (const QChar character : text)
        if (character == u'&' || character == u'\t' || character == u'\r' || character == QChar(0x9c))
            return false;
    // A wrapped right-to-left line that ends in spaces is placed by the width of those spaces,
    // which a layout does not tell.
    if ((flags & Qt::TextWordWrap) && directionOf(painter, flags) == Qt::RightToLeft)
        return false;
    return true;
}

void drawText(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    if (!drawsFromKeptLayout(painter, flags, text)) {
        painter.drawText(rect, flags, text);
        return;
    }
    const QPaintDevice* device = painter.device();
    Key key{text,        painter.font(), device ? device->logicalDpiY() : 96,
            rect.size(), flags,          directionOf(painter, flags)};
    Laid* laid = kept().object(key);
    if (!laid) {
        std::unique_ptr<Laid> made = layOut(key, rect);
        laid = made.get();
        kept().insert(key, made.release());
    }
    if (laid->clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int index = 0; index < laid->layout.lineCount(); ++index)
        laid->layout.lineAt(index).draw(
            &painter, QPointF(rect.x() + laid->lineOffsets[size_t(index)], rect.y() + laid->top));
    if (laid->clip)
        painter.restore();
}

} // namespace Castwarden::UI
