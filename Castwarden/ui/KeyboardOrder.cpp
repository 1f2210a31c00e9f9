// The window's Tab stops, worked out from its widgets at each key, and the focus kept in its pane.
#include "Castwarden/ui/KeyboardOrder.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

namespace Castwarden::UI {

namespace {

constexpr const char* paneProperty = "castwardenFocusPane";
constexpr const char* leadingProperty = "castwardenLeadingStops";
constexpr const char* keeperProperty = "castwardenFocusKeeper";

using LeadingStops = QList<QPointer<QWidget>>;

// One widget met on the walk, in layout order.
struct Entry {
    QWidget* widget;
    bool isStop;
};

// The window's widgets in layout order; `landmark`, a widget that is not shown or not enabled, keeps
// its place in the order through the outermost of its ancestors that the walk passes over.
struct Walk {
    const QWidget* landmark = nullptr;
    std::vector<Entry> entries;

    int indexOf(const QWidget* widget) const {
        for (const QWidget* at = widget; at; at = at->parentWidget())
            for (std::size_t index = 0; index < entries.size(); ++index)
                if (entries[index].widget == at)
                    return int(index);
        return -1;
    }
};

// The widgets `layout` places, in its order: row by row in a grid or a form.
void addLaidOut(const QLayout& layout, const QWidget& owner, QList<QWidget*>& out) {
    const auto* grid = qobject_cast<const QGridLayout*>(&layout);
    const auto* form = qobject_cast<const QFormLayout*>(&layout);
    std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> items;
    for (int index = 0; index < layout.count(); ++index) {
        std::pair<int, int> place{0, index};
        if (grid) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            place = {row, column};
        } else if (form) {
            int row = 0;
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(index, &row, &role);
            place = {row, int(role)};
        }
        items.emplace_back(place, layout.itemAt(index));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [place, item] : items) {
        if (QWidget* widget = item->widget()) {
            if (widget->parentWidget() == &owner && !out.contains(widget))
                out << widget;
        } else if (const QLayout* inner = item->layout()) {
            addLaidOut(*inner, owner, out);
        }
    }
}

// The children of `widget` in layout order: those its layout places, then the ones it places itself
// (overlays, a splitter's columns, a scroll area's parts), top to bottom and in reading direction.
QList<QWidget*> orderedChildren(const QWidget& widget) {
    QList<QWidget*> ordered;
    if (const QLayout* layout = widget.layout())
        addLaidOut(*layout, widget, ordered);
    QList<QWidget*> rest;
    for (QObject* child : widget.children())
        if (child->isWidgetType() && !ordered.contains(static_cast<QWidget*>(child)))
            rest << static_cast<QWidget*>(child);
    const bool rightToLeft = widget.isRightToLeft();
    std::stable_sort(rest.begin(), rest.end(), [rightToLeft](const QWidget* a, const QWidget* b) {
        if (a->y() != b->y())
            return a->y() < b->y();
        return rightToLeft ? a->geometry().right() > b->geometry().right() : a->x() < b->x();
    });
    return ordered + rest;
}

QWidget* focusTarget(QWidget* widget) {
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

// A widget that hands its focus to one inside it is one stop with everything in it.
bool isWhole(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.focusProxy() &&
           widget.isAncestorOf(widget.focusProxy());
}

void visit(QWidget& widget, Walk& walk) {
    for (QWidget* child : orderedChildren(widget)) {
        if (child->isWindow())
            continue;
        if (child->isHidden() || !child->isEnabled()) {
            if (walk.landmark && (child == walk.landmark || child->isAncestorOf(walk.landmark)))
                walk.entries.push_back({child, false});
            continue;
        }
        const std::size_t first = walk.entries.size();
        const bool whole = isWhole(*child);
        bool isStop = (child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !child->focusProxy();
        if (whole) {
            const QWidget* target = focusTarget(child);
            isStop = target->isEnabled() && target->isVisibleTo(child);
        }
        walk.entries.push_back({child, isStop});
        if (whole)
            continue;
        visit(*child, walk);
        const QVariant leading = child->property(leadingProperty);
        if (!leading.isValid())
            continue;
        // The declared stops first, each with what lies inside it; the rest keep their order.
        const LeadingStops declared = leading.value<LeadingStops>();
        const auto rank = [&declared](const Entry& entry) {
            for (qsizetype index = 0; index < declared.size(); ++index)
                if (declared[index] &&
                    (declared[index] == entry.widget || declared[index]->isAncestorOf(entry.widget)))
                    return index;
            return declared.size();
        };
        std::stable_sort(walk.entries.begin() + std::ptrdiff_t(first) + 1, walk.entries.end(),
                         [&rank](const Entry& a, const Entry& b) { return rank(a) < rank(b); });
    }
}

Walk walkOf(const QWidget& window, const QWidget* landmark = nullptr) {
    Walk walk;
    walk.landmark = landmark;
    visit(const_cast<QWidget&>(window), walk);
    return walk;
}

// Scroll areas around a widget the keyboard moved to bring it into view, as they do for a move
// within them.
void focusAndReveal(QWidget* widget, Qt::FocusReason reason) {
    widget->setFocus(reason);
    for (QWidget* at = widget->parentWidget(); at && !at->isWindow(); at = at->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(at))
            scroll->ensureWidgetVisible(widget);
}

// The object names from `widget` up to its window, for finding the same control in a view made anew.
QStringList namePath(const QWidget& widget, const QWidget& window) {
    QStringList path;
    if (widget.objectName().isEmpty())
        return path;
    for (const QWidget* at = &widget; at && at != &window; at = at->parentWidget())
        if (!at->objectName().isEmpty())
            path << at->objectName();
    return path;
}

// Keeps the focus in the pane of a control that went, and brings it back when the control returns.
class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QWidget& window) : QObject(&window), m_window(window) {
        connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
    }

    static FocusKeeper& of(QWidget& window) {
        if (auto* keeper = static_cast<FocusKeeper*>(window.property(keeperProperty).value<QObject*>()))
            return *keeper;
        auto* keeper = new FocusKeeper(window);
        window.setProperty(keeperProperty, QVariant::fromValue<QObject*>(keeper));
        return *keeper;
    }

    void displace(QWidget& gone) {
        // A control that goes from where the focus was put for another keeps that other's return.
        if (!m_pending || &gone != m_substitute) {
            m_home = &gone;
            m_homePath = namePath(gone, m_window);
        }
        if (!m_pending) {
            m_pending = true;
            qApp->installEventFilter(this);
        }
        moveTo(nearestTo(gone));
        // A view that remakes the control does so in this turn; the focus follows where it stands then.
        queueCheck();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::EnabledChange) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window)
            queueCheck();
        return false;
    }

private:
    // Once the change under way is done: a view shown anew lays out and enables its controls first.
    void queueCheck() {
        if (m_checkQueued)
            return;
        m_checkQueued = true;
        QMetaObject::invokeMethod(this, &FocusKeeper::checkReturn, Qt::QueuedConnection);
    }

    // The stop nearest to `gone` in its pane: the next one, else the one before; the pane itself
    // when it has none.
    QWidget* nearestTo(const QWidget& gone) const {
        const Walk walk = walkOf(m_window, &gone);
        const int place = walk.indexOf(&gone);
        QWidget* pane = &m_window;
        for (QWidget* at = gone.parentWidget(); at && at != &m_window; at = at->parentWidget())
            if (at->property(paneProperty).toBool() && at->isVisibleTo(&m_window) && at->isEnabled()) {
                pane = at;
                break;
            }
        const auto inPane = [pane, this](const Entry& entry) {
            return entry.isStop && (pane == &m_window || pane->isAncestorOf(entry.widget));
        };
        for (int index = place + 1; index < int(walk.entries.size()); ++index)
            if (inPane(walk.entries[std::size_t(index)]))
                return walk.entries[std::size_t(index)].widget;
        for (int index = place - 1; index >= 0; --index)
            if (inPane(walk.entries[std::size_t(index)]))
                return walk.entries[std::size_t(index)].widget;
        return pane;
    }

    void moveTo(QWidget* substitute) {
        m_substitute = substitute;
        m_moving = true;
        focusAndReveal(substitute, Qt::OtherFocusReason);
        m_moving = false;
    }

    void focusChanged(QWidget*, QWidget* now) {
        if (m_pending && !m_moving && now && now->window() == &m_window && now != m_substitute)
            forget();
    }

    // The control the focus goes back to, as it stands in the window now: itself, or the one a view
    // made in its place.
    QWidget* home() const {
        if (m_home && m_home->window() == &m_window)
            return m_home;
        if (m_homePath.isEmpty())
            return nullptr;
        QWidget* found = nullptr;
        for (QWidget* candidate : m_window.findChildren<QWidget*>(m_homePath.first())) {
            if (namePath(*candidate, m_window) != m_homePath)
                continue;
            // Not one control: none to go back to.
            if (found)
                return nullptr;
            found = candidate;
        }
        return found;
    }

    void checkReturn() {
        m_checkQueued = false;
        if (!m_pending)
            return;
        if (m_window.focusWidget() != m_substitute) {
            forget();
            return;
        }
        QWidget* back = home();
        if (!back) {
            // Gone for good, with nothing to find it again by.
            if (!m_home && m_homePath.isEmpty())
                forget();
            return;
        }
        if (back->isVisibleTo(&m_window) && back->isEnabled() && back->focusPolicy() != Qt::NoFocus) {
            forget();
            focusAndReveal(back, Qt::OtherFocusReason);
            return;
        }
        // Still away, maybe made anew elsewhere: the focus stays next to where it stands now.
        if (QWidget* nearest = nearestTo(*back); nearest != m_substitute)
            moveTo(nearest);
    }

    void forget() {
        m_pending = false;
        m_home = nullptr;
        m_homePath.clear();
        m_substitute = nullptr;
        qApp->removeEventFilter(this);
    }

    QWidget& m_window;
    QPointer<QWidget> m_home;
    QStringList m_homePath;
    QPointer<QWidget> m_substitute;
    bool m_pending = false;
    bool m_checkQueued = false;
    bool m_moving = false;
};

} // namespace

namespace KeyboardOrder {

QList<QWidget*> stops(const QWidget& window) {
    QList<QWidget*> found;
    for (const Entry& entry : walkOf(window).entries)
        if (entry.isStop)
            found << entry.widget;
    return found;
}

bool moveFocus(QWidget& window, bool next) {
    QWidget* focus = window.focusWidget();
    if (focus && focus != &window && (!focus->isVisibleTo(&window) || !focus->isEnabled())) {
        FocusKeeper::of(window).displace(*focus);
        return true;
    }
    const Walk walk = walkOf(window);
    std::vector<int> stopIndexes;
    for (std::size_t index = 0; index < walk.entries.size(); ++index)
        if (walk.entries[index].isStop)
            stopIndexes.push_back(int(index));
    if (stopIndexes.empty())
        return false;
    const int place = focus && focus != &window ? walk.indexOf(focus) : -1;
    int target = -1;
    if (place < 0) {
        target = next ? stopIndexes.front() : stopIndexes.back();
    } else if (next) {
        const auto after = std::upper_bound(stopIndexes.begin(), stopIndexes.end(), place);
        target = after == stopIndexes.end() ? stopIndexes.front() : *after;
    } else {
        const auto before = std::lower_bound(stopIndexes.begin(), stopIndexes.end(), place);
        target = before == stopIndexes.begin() ? stopIndexes.back() : *std::prev(before);
    }
    focusAndReveal(walk.entries[std::size_t(target)].widget,
                   next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void setPane(QWidget* pane) {
    pane->setProperty(paneProperty, true);
}

void setLeadingStops(QWidget* container, const QList<QWidget*>& leading) {
    LeadingStops declared;
    for (QWidget* widget : leading)
        declared << QPointer<QWidget>(widget);
    container->setProperty(leadingProperty, QVariant::fromValue(declared));
}

} // namespace KeyboardOrder

} // namespace Castwarden::UI
