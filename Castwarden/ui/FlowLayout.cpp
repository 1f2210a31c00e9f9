// A layout that keeps controls at their full widths and breaks into lines.
#include "Castwarden/ui/FlowLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace Castwarden::UI {

namespace {

// A control's own width: its size hint, never past its maximum.
int naturalWidth(const QLayoutItem& item) {
    // A hint wider than the maximum is capped: a hint of 120 with a maximum of 100 gives 100.
    return std::min(item.sizeHint().width(), item.maximumSize().width());
}

// How wide a leading control may grow: to the maximum width its widget was given, else not at all.
int growthLimit(const QLayoutItem& item) {
    const QWidget* widget = item.widget();
    // A widget left at the unbounded maximum, and any non-widget item, stays at its natural width.
    // A widget with natural width 80 and maximum 200 may grow to 200.
    if (!widget || widget->maximumWidth() >= QWIDGETSIZE_MAX)
        return naturalWidth(item);
    return std::max(naturalWidth(item), widget->maximumWidth());
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent, int spacing, int lineSpacing)
    : QLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing) {}

FlowLayout::~FlowLayout() = default;

void FlowLayout::addWidget(QWidget* widget, Edge edge) {
    // The widget is reparented to the layout's widget. The entry's unique_ptr owns the QWidgetItem
    // wrapping it.
    addChildWidget(widget);
    m_items.push_back({std::make_unique<QWidgetItem>(widget), edge});
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    // Items added through the generic QLayout interface always count as leading and are owned from
    // here on.
    m_items.push_back({std::unique_ptr<QLayoutItem>(item), Edge::leading});
    invalidate();
}

int FlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[std::size_t(index)].item.get() : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    // Ownership passes to the caller before the erase, so the unique_ptr does not delete the item.
    QLayoutItem* item = m_items[std::size_t(index)].item.release();
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // This pass only measures. The height comes from wrapping the controls into the given width,
    // and nothing is moved.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (const Entry& entry : m_items) {
        if (entry.item->isEmpty())
            continue;
        width += naturalWidth(*entry.item);
        height = std::max(height, entry.item->sizeHint().height());
        ++shown;
    }
    // The gaps, the flexible space counted as one more.
    width += shown * m_spacing;
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize FlowLayout::minimumSize() const {
    int width = 0, height = 0;
    for (const Entry& entry : m_items) {
        if (entry.item->isEmpty())
            continue;
        width = std::max(width, naturalWidth(*entry.item));
        height = std::max(height, entry.item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // The base geometry is stored first. The same wrapping that heightForWidth measured is then
    // applied to the children.
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<std::vector<const Entry*>> lines;
    std::vector<int> lineWidths;
    const auto place = [&](const Entry& entry, bool newLine) {
        const int width = naturalWidth(*entry.item);
        // A control opens a line when told to, when there is none yet, or when the control plus a
        // gap would overflow. With an area of 300, a line of 250, spacing 8 and a control of 50,
        // 308 exceeds 300, so it wraps. A control wider than the area still takes a line alone.
        if (newLine || lines.empty() || lineWidths.back() + m_spacing + width > area.width()) {
            lines.emplace_back();
            lineWidths.push_back(width);
        } else {
            lineWidths.back() += m_spacing + width;
        }
        lines.back().push_back(&entry);
    };
    int trailingWidth = 0;
    std::vector<const Entry*> trailing;
    for (const Entry& entry : m_items) {
        if (entry.item->isEmpty())
            continue;
        // Trailing controls are held back and placed after all leading ones. Their run width
        // counts the gaps between them only.
        if (entry.edge == Edge::trailing) {
            trailingWidth += (trailing.empty() ? 0 : m_spacing) + naturalWidth(*entry.item);
            trailing.push_back(&entry);
        } else {
            place(entry, false);
        }
    }
    // The trailing group stays on the last line while the flexible space between keeps a gap.
    const bool sharesLine =
        !trailing.empty() && !lines.empty() && lineWidths.back() + m_spacing + trailingWidth <= area.width();
    // If the whole trailing run does not fit after the last line, its first control starts a fresh
    // line. With a last line of 200, spacing 8, a run of 80 and an area of 300, 288 fits, so the
    // run shares the line. The rest of the run wraps normally.
    for (std::size_t index = 0; index < trailing.size(); ++index)
        place(*trailing[index], index == 0 && !sharesLine);

    int y = area.top();
    // Each line is as tall as its tallest hint, and lines stack with the line spacing between
    // them.
    for (const std::vector<const Entry*>& line : lines) {
        int height = 0;
        for (const Entry* entry : line)
            height = std::max(height, entry->item->sizeHint().height());
        if (apply)
            applyLine(line, QRect(area.left(), y, area.width(), height));
        y += height + m_lineSpacing;
    }
    // The spacing added after the last line is taken back. With no lines the used height is zero,
    // leaving only the margins.
    const int used = lines.empty() ? 0 : y - m_lineSpacing - area.top();
    const QMargins margins = contentsMargins();
    return used + margins.top() + margins.bottom();
}

void FlowLayout::applyLine(const std::vector<const Entry*>& line, const QRect& rect) const {
    std::vector<int> widths;
    int used = 0;
    for (const Entry* entry : line) {
        widths.push_back(naturalWidth(*entry->item));
        used += widths.back();
    }
    // A line always holds at least one entry, so the gap count never goes negative.
    used += int(line.size() - 1) * m_spacing;
    int free = rect.width() - used;
    // When the line has no trailing control this equals the line's size, so every control in it
    // may grow.
    const std::size_t firstTrailing =
        std::size_t(std::find_if(line.begin(), line.end(),
                                 [](const Entry* entry) { return entry->edge == Edge::trailing; }) -
                    line.begin());
    // Even shares of the free width, again and again, for the leading controls with room left.
    for (bool grew = true; free > 0 && grew;) {
        grew = false;
        int growing = 0;
        for (std::size_t index = 0; index < firstTrailing; ++index)
            if (widths[index] < growthLimit(*line[index]->item))
                ++growing;
        if (growing == 0)
            break;
        // The share is at least 1, so leftover pixels are still handed out. With 10 free, 3
        // growers and rooms of 2, 50 and 50, round one gives 2, 3 and 3, and round two gives 1 and
        // 1.
        const int share = std::max(1, free / growing);
        for (std::size_t index = 0; index < firstTrailing && free > 0; ++index) {
            const int room = growthLimit(*line[index]->item) - widths[index];
            const int give = std::min({share, room, free});
            if (give > 0) {
                widths[index] += give;
                free -= give;
                grew = true;
            }
        }
    }
    int trailingRun = 0;
    for (std::size_t index = firstTrailing; index < line.size(); ++index)
        trailingRun += (index == firstTrailing ? 0 : m_spacing) + widths[index];
    int x = rect.left();
    for (std::size_t index = 0; index < line.size(); ++index) {
        if (index == firstTrailing)
            x = std::max(x, rect.right() + 1 - trailingRun);
        // Each control keeps its hinted height and is centred vertically in the line.
        const int height = line[index]->item->sizeHint().height();
        line[index]->item->setGeometry(
            QRect(x, rect.top() + (rect.height() - height) / 2, widths[index], height));
        x += widths[index] + m_spacing;
    }
}

} // namespace Castwarden::UI
