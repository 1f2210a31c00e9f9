// The widget kit's small pieces: plain-text labels, capsules, rounded boxes, a spinner, a segmented
// control, symbol images and the `&` escape for action titles.
#pragma once

#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/Theme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QMenu;
class QPainter;
class QRectF;
class QTimer;

namespace Castwarden::ui {

// The application's own icon (our SVG).
QIcon applicationIcon();

// Doubles every `&`, so a title from data never becomes a mnemonic in a QAction or button.
QString escapeMnemonic(const QString& text);

// `text` broken at word boundaries into lines no wider than `width` in `font`, at most `maximumLines`
// of them; only the last line is ever shortened, with an ellipsis, when the text needs more.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maximumLines);

// A colour taken from the theme at paint time (so it follows the pane's appearance), or a fixed one.
struct Tint {
    std::optional<ColorRole> role;
    QColor fixed;
    double opacity = 1.0;

    static Tint of(ColorRole role, double opacity = 1.0) { return Tint{role, {}, opacity}; }
    static Tint fixedColor(const QColor& color) { return Tint{std::nullopt, color, 1.0}; }
    QColor resolve(const QWidget* widget) const;
    bool operator==(const Tint& other) const {
        return role == other.role && fixed == other.fixed && opacity == other.opacity;
    }
};

// Calls `apply` with the appearance that holds for `widget` now, and again whenever that changes: a
// scope set on an ancestor, the application's appearance, or the widget moving under another pane
// (checked when it is shown or reparented, so a widget built apart and attached later follows too).
void followAppearance(QWidget* widget, std::function<void(Appearance)> apply);

// A symbol as the button's icon, tinted for the button's appearance and dimmed while it is disabled.
void setSymbolIcon(QAbstractButton* button, Symbol symbol, Tint tint = Tint::of(ColorRole::primaryText),
                   int size = 14);

// A label that only ever shows plain text: feed data never renders as markup. Optionally elides
// to one line (end, middle or start) instead of widening its parent.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setTint(Tint tint);
    // Qt::ElideNone (the default) wraps or grows as a QLabel does.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setSelectable(bool selectable);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The tint resolved for where the label is now: the scope of a pane it was attached to after it
    // was made counts.
    void applyTint();

    std::optional<Tint> m_tint;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    bool m_applyingTint = false;
};

// A symbol image, sized in points and tinted from the theme.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    explicit SymbolView(Symbol symbol = {}, int size = 16, Tint tint = Tint::of(ColorRole::secondaryText),
                        QWidget* parent = nullptr);
    void setSymbol(Symbol symbol);
    Symbol symbol() const { return m_symbol; }
    void setTint(Tint tint);
    void setSymbolSize(int size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    int m_size;
    Tint m_tint;
};

// A filled capsule (or rounded rectangle) holding an optional symbol and a one-line text. Its size
// policy is fixed; a layout that gives it less than its size hint gets the text elided, down to
// the minimum: the symbol and an ellipsis.
class Capsule : public QWidget {
    Q_OBJECT

public:
    struct Style {
        Tint text = Tint::of(ColorRole::primaryText);
        Tint fill = Tint::of(ColorRole::quaternaryText);
        std::optional<Tint> border;
        QFont font = Fonts::system(11, Fonts::Weight::semibold);
        int horizontalPadding = 8;
        int verticalPadding = 3;
        // Negative: a full capsule (half the height).
        double cornerRadius = -1;
        int symbolSpacing = 4;
        // The symbol's height in points; 0 draws it at 0.9 × the text's line height.
        double symbolSize = 0;
    };

    explicit Capsule(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setSymbol(Symbol symbol);
    void setStyle(const Style& style);
    const Style& style() const { return m_style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // True when the text is drawn shortened at the present width.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The width the symbol takes, before the spacing.
    int symbolSlot() const;
    // Everything but the text: padding, symbol and spacing.
    int chromeWidth() const;
    QString shownText() const;

    QString m_text;
    Symbol m_symbol;
    Style m_style;
};

// A rounded rectangle that holds other widgets: a filled box with an optional border.
class RoundedBox : public QFrame {
    Q_OBJECT

public:
    explicit RoundedBox(QWidget* parent = nullptr);
    void setFill(std::optional<Tint> fill);
    void setBorder(std::optional<Tint> border, double width = 1.0);
    void setCornerRadius(double radius);
    // Dash pattern for the border (empty: solid).
    void setDashPattern(const QVector<qreal>& pattern);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Tint> m_fill = Tint::of(ColorRole::controlBackground);
    std::optional<Tint> m_border;
    double m_borderWidth = 1.0;
    double m_cornerRadius = 8.0;
    QVector<qreal> m_dashPattern;
};

// An indeterminate progress spinner; `size` is its diameter (16 small, 32 large).
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_step = 0;
    QTimer* m_timer;
};

// A list whose delegate paints its rows and their focus ring: the ring comes and goes with the
// list's focus, and typed letters do not move the list (a search field does that).
class RowListView : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;
    void keyboardSearch(const QString&) override {}

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The keyboard focus ring around a row of a list that draws its rows itself: the accent, inside `rect`.
void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, const QWidget* widget);

// Paints one frame of the spinner into `rect`; `step` (0 to 11) is the frame. For views that draw
// spinners inside painted rows and advance the frame from their own timer.
void paintSpinner(QPainter& painter, const QRectF& rect, int step, const QColor& tint);
constexpr int spinnerFrameCount = 12;
constexpr int spinnerFrameIntervalMs = 80;

// The frame clock of spinners a view paints itself: it ticks only while running and tells each new frame.
class SpinnerClock : public QObject {
    Q_OBJECT

public:
    explicit SpinnerClock(QObject* parent = nullptr);
    void setRunning(bool running);
    bool isRunning() const;
    int step() const { return m_step; }

signals:
    void advanced(int step);

private:
    QTimer* m_timer;
    int m_step = 0;
};

// A row of exclusive segments that may show no segment selected (index -1).
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString title;
        Symbol symbol;
    };

    explicit SegmentedControl(QWidget* parent = nullptr);
    void setSegments(const std::vector<Segment>& segments);
    int count() const;
    // -1 selects nothing.
    void setSelectedIndex(int index);
    int selectedIndex() const;
    void setSmall(bool small);
    // Whether Tab stops at the segments (the default); a picker with a menu command of its own
    // can leave the focus chain.
    void setTabStop(bool tabStop);
    QAbstractButton* button(int index) const;

signals:
    // Only for the user's own choice, never for setSelectedIndex.
    void activated(int index);

private:
    QHBoxLayout* m_layout;
    QButtonGroup* m_group;
    void applySegmentStyles(Appearance appearance);

    bool m_small = false;
    bool m_tabStop = true;
};

// A row of controls at their full widths: leading ones from the leading edge, trailing ones against
// the trailing edge, a flexible space between. A row too narrow for them all breaks into lines, the
// trailing group first, so no control is ever squeezed below its size hint. Leading controls with
// a maximum width grow towards it with the line's free width.
class FlowLayout final : public QLayout {
public:
    enum class Edge { leading, trailing };

    FlowLayout(QWidget* parent, int spacing, int lineSpacing);
    ~FlowLayout() override;

    void addWidget(QWidget* widget, Edge edge = Edge::leading);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The widest control on a line of its own.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        std::unique_ptr<QLayoutItem> item;
        Edge edge = Edge::leading;
    };
    // Lays the controls out in `rect` (only measuring unless `apply`); returns the height used.
    int arrange(const QRect& rect, bool apply) const;
    void applyLine(const std::vector<const Entry*>& line, const QRect& rect) const;

    std::vector<Entry> m_items;
    int m_spacing;
    int m_lineSpacing;
};

// A push button in the kit's styles: bordered, prominent (accent filled) or borderless.
enum class ButtonStyle { bordered, prominent, borderless };
QPushButton* makeButton(const QString& title, ButtonStyle style = ButtonStyle::bordered, Symbol symbol = {},
                        QWidget* parent = nullptr, bool small = false);

// Fills the widget's background (its Window and Base roles) with a theme colour that follows the appearance.
void fillBackground(QWidget* widget, ColorRole role);

// A menu taller than the screen scrolls in one column, rather than spreading over columns whose
// last entries cannot be reached.
void makeScrollable(QMenu* menu);

// A horizontal or vertical one-pixel separator line.
QFrame* makeDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

} // namespace Castwarden::ui
