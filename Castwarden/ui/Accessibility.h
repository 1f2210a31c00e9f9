// What the kit's self-painted widgets tell the accessibility tree: their text, role and states.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRect>
#include <QString>

#include <utility>

class QPoint;
class QWidget;

namespace Castwarden::UI {

// A widget whose accessibility interface it makes itself; the kit's factory asks it. The class needs
// Q_OBJECT: the factory meets a widget under its own class name, before Qt's falls back to QWidget's.
class AccessibleWidget {
public:
    virtual ~AccessibleWidget();
    virtual QAccessibleInterface* makeAccessibleInterface(QWidget* self) = 0;
};

// A widget that paints its own text: the tree reads that text as its name, as a QLabel's, and a text the
// user may select through the Text interface too, so a screen reader can read it line by line.
class PaintedText : public AccessibleWidget {
public:
    // All the text the widget shows, whole: the parts that elision or scrolling hide included.
    virtual QString paintedText() const = 0;
    virtual QAccessible::Role paintedTextRole() const { return QAccessible::StaticText; }
    virtual bool isSelectableText() const { return false; }
    // The selection as offsets into paintedText(); start equals end without one.
    virtual std::pair<int, int> textSelection() const { return {0, 0}; }
    virtual void setTextSelection(int start, int end);
    // Where the character at `offset` is drawn, in the widget's coordinates; empty where none is.
    virtual QRect characterRect(int offset) const;
    // The offset of the character at `point` (the widget's coordinates), or -1.
    virtual int offsetAt(const QPoint& point) const;
    // Brings the range into view; by default the widget, in the scroll area around it.
    virtual void revealText(int start, int end);

    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;

protected:
    // Tells the tree that the text changed, after a text of `removedLength` characters: the name of a
    // label, and the content of a selectable text.
    void announceTextChange(QWidget* self, int removedLength) const;
};

// The interface of a painted text: a label, or a read-only text with the Text interface.
class PaintedTextInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    PaintedTextInterface(QWidget* widget, PaintedText& painted);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    PaintedText& m_painted;
};

} // namespace Castwarden::UI
