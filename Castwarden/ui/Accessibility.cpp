// The kit's accessibility factory, the interface of painted texts, and the application's root.
#include "Castwarden/ui/Accessibility.h"

#include <QAccessibleObject>
#include <QApplication>
#include <QPoint>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace Castwarden::UI {

AccessibleWidget::~AccessibleWidget() = default;

void PaintedText::setTextSelection(int, int) {}

QRect PaintedText::characterRect(int) const {
    return {};
}

int PaintedText::offsetAt(const QPoint&) const {
    return -1;
}

void PaintedText::revealText(int, int) {
    auto* self = dynamic_cast<QWidget*>(this);
    for (QWidget* parent = self ? self->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(self);
            return;
        }
}

QAccessibleInterface* PaintedText::makeAccessibleInterface(QWidget* self) {
    return new PaintedTextInterface(self, *this);
}

void PaintedText::announceTextChange(QWidget* self, int removedLength) const {
    if (!QAccessible::isActive())
        return;
    if (paintedTextRole() != QAccessible::EditableText && self->accessibleName().isEmpty()) {
        QAccessibleEvent renamed(self, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    if (isSelectableText()) {
        // The old text is gone; as Qt's own text views do, its length stands for it.
        QAccessibleTextUpdateEvent updated(self, 0, QString(removedLength, QLatin1Char(' ')), paintedText());
        QAccessible::updateAccessibility(&updated);
    }
}

// --- PaintedTextInterface -------------------------------------------------------------------------

PaintedTextInterface::PaintedTextInterface(QWidget* widget, PaintedText& painted)
    : QAccessibleWidget(widget, painted.paintedTextRole()), m_painted(painted) {}

QString PaintedTextInterface::text(QAccessible::Text t) const {
    // A text area is named by what it holds, not by its content; a label by its text.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty() &&
        m_painted.paintedTextRole() != QAccessible::EditableText)
        return m_painted.paintedText();
    return QAccessibleWidget::text(t);
}

QAccessible::State PaintedTextInterface::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    if (m_painted.isSelectableText())
        state.selectableText = true;
    if (m_painted.paintedTextRole() == QAccessible::EditableText)
        state.multiLine = true;
    return state;
}

void* PaintedTextInterface::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface && m_painted.isSelectableText())
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void PaintedTextInterface::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const auto [start, end] = m_painted.textSelection();
    if (selectionIndex != 0 || start == end) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = start;
    *endOffset = end;
}

int PaintedTextInterface::selectionCount() const {
    const auto [start, end] = m_painted.textSelection();
    return start == end ? 0 : 1;
}

void PaintedTextInterface::addSelection(int startOffset, int endOffset) {
    // One selection only, as the widget keeps one: a new one replaces it.
    setSelection(0, startOffset, endOffset);
}

void PaintedTextInterface::removeSelection(int selectionIndex) {
    if (selectionIndex != 0)
        return;
    const int cursor = cursorPosition();
    m_painted.setTextSelection(cursor, cursor);
}

void PaintedTextInterface::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    m_painted.setTextSelection(std::clamp(startOffset, 0, count), std::clamp(endOffset, 0, count));
}

int PaintedTextInterface::cursorPosition() const {
    return m_painted.textSelection().second;
}

void PaintedTextInterface::setCursorPosition(int position) {
    const int clamped = std::clamp(position, 0, characterCount());
    m_painted.setTextSelection(clamped, clamped);
}

QString PaintedTextInterface::text(int startOffset, int endOffset) const {
    const QString whole = m_painted.paintedText();
    const int start = std::clamp(startOffset, 0, int(whole.size()));
    const int end = endOffset < 0 ? int(whole.size()) : std::clamp(endOffset, start, int(whole.size()));
    return whole.mid(start, end - start);
}

int PaintedTextInterface::characterCount() const {
    return int(m_painted.paintedText().size());
}

QRect PaintedTextInterface::characterRect(int offset) const {
    const QRect local = m_painted.characterRect(offset);
    if (local.isEmpty())
        return {};
    return QRect(widget()->mapToGlobal(local.topLeft()), local.size());
}

int PaintedTextInterface::offsetAtPoint(const QPoint& point) const {
    return m_painted.offsetAt(widget()->mapFromGlobal(point));
}

void PaintedTextInterface::scrollToSubstring(int startIndex, int endIndex) {
    m_painted.revealText(startIndex, endIndex);
}

QString PaintedTextInterface::attributes(int offset, int* startOffset, int* endOffset) const {
    // One run without attributes of its own: the widget's font and colour hold for all of it.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

namespace {

// A window made to render a widget's Qt Quick content off screen (the release notes' web views keep
// one each): never shown, it is no window for a reader to go to.
bool isOffscreenRenderWindow(const QWindow* window) {
    return window->inherits("QQuickWindow") && !window->isVisible();
}

// The application's root: its top-level windows, as Qt's own, but for the off-screen render windows.
class ApplicationInterface final : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface* child(int index) const override {
        const QObjectList list = windows();
        if (index < 0 || index >= list.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(list.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(windows().indexOf(child->object())) : -1;
    }

private:
    static QObjectList windows() {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Popup || window->type() == Qt::Desktop ||
                isOffscreenRenderWindow(window))
                continue;
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object())
                list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface* kitInterface(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance() && qobject_cast<QApplication*>(object))
        return new ApplicationInterface;
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* accessible = dynamic_cast<AccessibleWidget*>(widget))
        return accessible->makeAccessibleInterface(widget);
    return nullptr;
}

} // namespace

} // namespace Castwarden::UI

// Installed with the application object, before the tree is first asked for anything; any program
// that shows a kit widget links this file.
static void installKitAccessibility() {
    QAccessible::installFactory(&Castwarden::UI::kitInterface);
}
Q_COREAPP_STARTUP_FUNCTION(installKitAccessibility)
