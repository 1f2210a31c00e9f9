// The kit's widgets. Colours are resolved at paint time so a pane's own appearance applies.
#include "Castwarden/ui/Widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

// Resources of a static library are registered by hand.
static void initApplicationResources() {
    Q_INIT_RESOURCE(resources);
}

namespace Castwarden::ui {

QIcon applicationIcon() {
    static const bool registered = (initApplicationResources(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/castwarden/castwarden.svg"));
}

QString escapeMnemonic(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maximumLines) {
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    // The break at the end of a line takes the space (or separator) there with it.
    const auto withoutBreak = [](QString line) {
        while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back().isSpace()))
            line.chop(1);
        return line;
    };
    QStringList lines;
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (int(lines.size()) == maximumLines - 1) {
            QString rest = withoutBreak(laidOut.mid(line.textStart()));
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << (metrics.horizontalAdvance(rest) <= width
                          ? rest
                          : metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines << withoutBreak(laidOut.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QColor Tint::resolve(const QWidget* widget) const {
    const QColor base = role ? Theme::color(*role, widget) : fixed;
    return withOpacity(base, opacity);
}

namespace {

// Watches one widget for the events after which its appearance may differ.
class AppearanceFollower final : public QObject {
public:
    AppearanceFollower(QWidget* widget, std::function<void(Appearance)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply)) {
        widget->installEventFilter(this);
        connect(&Theme::instance(), &Theme::appearanceChanged, this, &AppearanceFollower::check);
        check();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::ParentChange || type == QEvent::PaletteChange)
            check();
        return false;
    }

private:
    void check() {
        const Appearance appearance = Theme::appearanceOf(m_widget);
        if (m_applied == appearance)
            return;
        m_applied = appearance;
        m_apply(appearance);
    }

    QWidget* m_widget;
    std::function<void(Appearance)> m_apply;
    std::optional<Appearance> m_applied;
};

constexpr const char* symbolIconFollowerProperty = "castwardenSymbolIconFollower";

// A colour as a style sheet value.
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

void followAppearance(QWidget* widget, std::function<void(Appearance)> apply) {
    new AppearanceFollower(widget, std::move(apply));
}

void setSymbolIcon(QAbstractButton* button, Symbol symbol, Tint tint, int size) {
    // A new symbol replaces the follower of the old one.
    if (auto* old = button->property(symbolIconFollowerProperty).value<QObject*>())
        delete old;
    if (symbol.isEmpty()) {
        button->setIcon(QIcon());
        return;
    }
    auto* follower = new AppearanceFollower(button, [button, symbol, tint, size](Appearance) {
        button->setIcon(Symbols::icon(symbol, tint.resolve(button), size));
    });
    button->setProperty(symbolIconFollowerProperty, QVariant::fromValue<QObject*>(follower));
}

// --- PlainLabel ---------------------------------------------------------------------------------

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &PlainLabel::applyTint);
}

void PlainLabel::setTint(Tint tint) {
    m_tint = tint;
    applyTint();
}

void PlainLabel::applyTint() {
    if (!m_tint || m_applyingTint)
        return;
    const QColor color = m_tint->resolve(this);
    if (palette().color(QPalette::WindowText) == color && palette().color(QPalette::Text) == color &&
        palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    m_applyingTint = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
    m_applyingTint = false;
    update();
}

bool PlainLabel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::Show:
        applyTint();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void PlainLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    if (mode != Qt::ElideNone) {
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    updateGeometry();
    update();
}

void PlainLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    if (selectable)
        setCursor(Qt::IBeamCursor);
}

QSize PlainLabel::minimumSizeHint() const {
    if (m_elideMode == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    return {0, fontMetrics().height()};
}

QSize PlainLabel::sizeHint() const {
    if (m_elideMode == Qt::ElideNone)
        return QLabel::sizeHint();
    return {fontMetrics().horizontalAdvance(text()) + 1, fontMetrics().height()};
}

void PlainLabel::paintEvent(QPaintEvent* event) {
    if (m_elideMode == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}

// --- SymbolView ---------------------------------------------------------------------------------

SymbolView::SymbolView(Symbol symbol, int size, Tint tint, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_tint(tint) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void SymbolView::setSymbol(Symbol symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setTint(Tint tint) {
    m_tint = tint;
    update();
}

void SymbolView::setSymbolSize(int size) {
    m_size = size;
    updateGeometry();
    update();
}

QSize SymbolView::sizeHint() const {
    return {m_size, m_size};
}

void SymbolView::paintEvent(QPaintEvent*) {
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    const int side = std::min(width(), height());
    const QRectF area((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    Symbols::paint(painter, area, m_symbol, m_tint.resolve(this));
}

// --- Capsule ------------------------------------------------------------------------------------

Capsule::Capsule(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void Capsule::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void Capsule::setSymbol(Symbol symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void Capsule::setStyle(const Style& style) {
    m_style = style;
    updateGeometry();
    update();
}

QSize Capsule::sizeHint() const {
    const QFontMetricsF metrics(m_style.font);
    // Rounded up, so the text fits at the hinted width as it is painted.
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(m_text)));
    return {chromeWidth() + textWidth, int(std::ceil(metrics.height())) + 2 * m_style.verticalPadding};
}

int Capsule::symbolSlot() const {
    if (m_style.symbolSize > 0)
        return int(std::ceil(m_style.symbolSize));
    return QFontMetrics(m_style.font).height();
}

int Capsule::chromeWidth() const {
    int width = 2 * m_style.horizontalPadding;
    if (!m_symbol.isEmpty())
        width += symbolSlot() + (m_text.isEmpty() ? 0 : m_style.symbolSpacing);
    return width;
}

QSize Capsule::minimumSizeHint() const {
    // The symbol and an ellipsis: the text gives way before the capsule takes more room than that.
    const QSize hint = sizeHint();
    if (m_text.isEmpty())
        return hint;
    const int ellipsis = int(std::ceil(QFontMetricsF(m_style.font).horizontalAdvance(QChar(0x2026))));
    return {std::min(hint.width(), chromeWidth() + ellipsis), hint.height()};
}

QString Capsule::shownText() const {
    const double room = width() - chromeWidth();
    const QFontMetricsF metrics(m_style.font);
    if (metrics.horizontalAdvance(m_text) <= room)
        return m_text;
    return metrics.elidedText(m_text, Qt::ElideRight, std::max(0.0, room));
}

bool Capsule::isElided() const {
    return shownText() != m_text;
}

void Capsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_style.cornerRadius < 0 ? area.height() / 2 : m_style.cornerRadius;
    painter.setPen(m_style.border ? QPen(m_style.border->resolve(this), 1) : Qt::NoPen);
    painter.setBrush(m_style.fill.resolve(this));
    painter.drawRoundedRect(area, radius, radius);

    const QFontMetricsF metrics(m_style.font);
    const QColor textColor = m_style.text.resolve(this);
    double x = m_style.horizontalPadding;
    if (!m_symbol.isEmpty()) {
        const double side = m_style.symbolSize > 0 ? m_style.symbolSize : metrics.height() * 0.9;
        const int slot = symbolSlot();
        Symbols::paint(painter, QRectF(x + (slot - side) / 2, (height() - side) / 2, side, side), m_symbol,
                       textColor);
        x += slot + (m_text.isEmpty() ? 0 : m_style.symbolSpacing);
    }
    painter.setFont(m_style.font);
    painter.setPen(textColor);
    // One pixel of slack on the right, so rounding never clips the last glyph of a text that fits.
    const QRectF textArea(x, 0, width() - x - m_style.horizontalPadding + 1, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

// --- RoundedBox ---------------------------------------------------------------------------------

RoundedBox::RoundedBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void RoundedBox::setFill(std::optional<Tint> fill) {
    m_fill = fill;
    update();
}

void RoundedBox::setBorder(std::optional<Tint> border, double width) {
    m_border = border;
    m_borderWidth = width;
    update();
}

void RoundedBox::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

void RoundedBox::setDashPattern(const QVector<qreal>& pattern) {
    m_dashPattern = pattern;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = m_border ? m_borderWidth / 2 : 0;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill->resolve(this));
        painter.drawRoundedRect(area, m_cornerRadius, m_cornerRadius);
    }
    if (m_border) {
        QPen pen(m_border->resolve(this), m_borderWidth);
        if (!m_dashPattern.isEmpty()) {
            // Qt's dash lengths are in units of the pen width.
            QVector<qreal> pattern;
            for (qreal value : m_dashPattern)
                pattern << value / m_borderWidth;
            if (pattern.size() % 2)
                pattern << pattern.back();
            pen.setDashPattern(pattern);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area, m_cornerRadius, m_cornerRadius);
    }
}

// --- Spinner ------------------------------------------------------------------------------------

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setInterval(spinnerFrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spinnerFrameCount;
        update();
    });
}

QSize Spinner::sizeHint() const {
    return {m_size, m_size};
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void RowListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void RowListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, const QWidget* widget) {
    constexpr double ringWidth = 2;
    constexpr double ringOpacity = 0.75;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(Theme::color(ColorRole::accent, widget), ringOpacity), ringWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = ringWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    painter.restore();
}

void paintSpinner(QPainter& painter, const QRectF& rect, int step, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    painter.translate(rect.center());
    const double outer = side / 2, inner = side / 4.2, thickness = std::max(1.5, side / 10);
    for (int i = 0; i < spinnerFrameCount; ++i) {
        const int age = (step - i + spinnerFrameCount) % spinnerFrameCount;
        painter.setPen(QPen(withOpacity(tint, 1.0 - age / 13.0), thickness, Qt::SolidLine, Qt::RoundCap));
        const double angle = i * M_PI / 6;
        painter.drawLine(
            QPointF(std::sin(angle) * inner, -std::cos(angle) * inner),
            QPointF(std::sin(angle) * (outer - thickness / 2), -std::cos(angle) * (outer - thickness / 2)));
    }
    painter.restore();
}

SpinnerClock::SpinnerClock(QObject* parent) : QObject(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(spinnerFrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spinnerFrameCount;
        emit advanced(m_step);
    });
}

void SpinnerClock::setRunning(bool running) {
    if (running && !m_timer->isActive())
        m_timer->start();
    else if (!running)
        m_timer->stop();
}

bool SpinnerClock::isRunning() const {
    return m_timer->isActive();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSpinner(painter, QRectF(rect()), m_step, Theme::color(ColorRole::secondaryText, this));
}

// --- SegmentedControl ---------------------------------------------------------------------------

namespace {
constexpr int segmentSymbolSize = 14;
}

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(false); // exclusivity by hand, so nothing need be selected
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        setSelectedIndex(index);
        emit activated(index);
    });
    followAppearance(this, [this](Appearance appearance) { applySegmentStyles(appearance); });
}

void SegmentedControl::setSegments(const std::vector<Segment>& segments) {
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    const int n = int(segments.size());
    for (int i = 0; i < n; ++i) {
        auto* button = new QToolButton(this);
        button->setText(escapeMnemonic(segments[size_t(i)].title));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setToolButtonStyle(segments[size_t(i)].symbol.isEmpty() ? Qt::ToolButtonTextOnly
                                                                        : Qt::ToolButtonTextBesideIcon);
        if (const Symbol symbol = segments[size_t(i)].symbol; !symbol.isEmpty()) {
            // Tinted for the appearance that applies here, white on the chosen segment's fill.
            followAppearance(button, [button, symbol](Appearance appearance) {
                QIcon icon = Symbols::icon(symbol, Theme::color(ColorRole::primaryText, appearance),
                                           segmentSymbolSize);
                for (const double ratio : {1.0, 2.0})
                    icon.addPixmap(Symbols::pixmap(symbol, segmentSymbolSize, Qt::white, ratio),
                                   QIcon::Normal, QIcon::On);
                button->setIcon(icon);
            });
        }
        button->setFocusPolicy(m_tabStop ? Qt::TabFocus : Qt::NoFocus);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    applySegmentStyles(Theme::appearanceOf(this));
}

void SegmentedControl::setTabStop(bool tabStop) {
    m_tabStop = tabStop;
    for (QAbstractButton* b : m_group->buttons())
        b->setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

void SegmentedControl::applySegmentStyles(Appearance appearance) {
    // Colours are written into the sheet as values: a style sheet pins the buttons' palettes, so
    // palette() references would keep the appearance the sheet was first set in.
    const auto css = cssColor;
    const QPalette palette = Theme::palette(appearance);
    const QString border = css(palette.color(QPalette::Mid));
    const QString fill = css(palette.color(QPalette::Button));
    const QString text = css(palette.color(QPalette::ButtonText));
    const QString accent = css(Theme::accentFill());
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const QString left = i == 0 ? QStringLiteral("6px") : QStringLiteral("0px");
        const QString right = i == n - 1 ? QStringLiteral("6px") : QStringLiteral("0px");
        m_group->button(i)->setStyleSheet(
            QStringLiteral(
                "QToolButton { border: 1px solid %6; border-left-width: %3; padding: %4px %5px;"
                " border-top-left-radius: %1; border-bottom-left-radius: %1; border-top-right-radius: %2;"
                " border-bottom-right-radius: %2; background: %7; color: %8; }"
                "QToolButton:checked { background: %9; color: white; border-color: %9; }")
                .arg(left, right, i == 0 ? QStringLiteral("1px") : QStringLiteral("0px"))
                .arg(m_small ? 2 : 4)
                .arg(m_small ? 6 : 10)
                .arg(border, fill, text, accent));
    }
}

int SegmentedControl::count() const {
    return int(m_group->buttons().size());
}

void SegmentedControl::setSelectedIndex(int index) {
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(m_group->id(b) == index);
}

int SegmentedControl::selectedIndex() const {
    for (QAbstractButton* b : m_group->buttons())
        if (b->isChecked())
            return m_group->id(b);
    return -1;
}

void SegmentedControl::setSmall(bool small) {
    m_small = small;
    for (QAbstractButton* b : m_group->buttons())
        b->setFont(small ? Fonts::system(11) : Fonts::body());
    applySegmentStyles(Theme::appearanceOf(this));
}

QAbstractButton* SegmentedControl::button(int index) const {
    return m_group->button(index);
}

// --- FlowLayout ---------------------------------------------------------------------------------

namespace {

// A control's own width: its size hint, never past its maximum.
int naturalWidth(const QLayoutItem& item) {
    return std::min(item.sizeHint().width(), item.maximumSize().width());
}

// How wide a leading control may grow: to the maximum width its widget was given, else not at all.
int growthLimit(const QLayoutItem& item) {
    const QWidget* widget = item.widget();
    if (!widget || widget->maximumWidth() >= QWIDGETSIZE_MAX)
        return naturalWidth(item);
    return std::max(naturalWidth(item), widget->maximumWidth());
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent, int spacing, int lineSpacing)
    : QLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing) {}

FlowLayout::~FlowLayout() = default;

void FlowLayout::addWidget(QWidget* widget, Edge edge) {
    addChildWidget(widget);
    m_items.push_back({std::make_unique<QWidgetItem>(widget), edge});
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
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
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<std::vector<const Entry*>> lines;
    std::vector<int> lineWidths;
    const auto place = [&](const Entry& entry, bool newLine) {
        const int width = naturalWidth(*entry.item);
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
    for (std::size_t index = 0; index < trailing.size(); ++index)
        place(*trailing[index], index == 0 && !sharesLine);

    int y = area.top();
    for (const std::vector<const Entry*>& line : lines) {
        int height = 0;
        for (const Entry* entry : line)
            height = std::max(height, entry->item->sizeHint().height());
        if (apply)
            applyLine(line, QRect(area.left(), y, area.width(), height));
        y += height + m_lineSpacing;
    }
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
    used += int(line.size() - 1) * m_spacing;
    int free = rect.width() - used;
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
        const int height = line[index]->item->sizeHint().height();
        line[index]->item->setGeometry(
            QRect(x, rect.top() + (rect.height() - height) / 2, widths[index], height));
        x += widths[index] + m_spacing;
    }
}

// --- Buttons and dividers -----------------------------------------------------------------------

QPushButton* makeButton(const QString& title, ButtonStyle style, Symbol symbol, QWidget* parent, bool small) {
    auto* button = new QPushButton(escapeMnemonic(title), parent);
    button->setFont(small ? Fonts::system(11) : Fonts::body());
    button->setCursor(Qt::PointingHandCursor);
    Tint iconTint = Tint::of(ColorRole::primaryText);
    // Style sheets pin a button's palette, so theirs are written with the colours of the appearance
    // the button is in, and written again when that changes.
    switch (style) {
    case ButtonStyle::bordered:
        break;
    case ButtonStyle::prominent:
        iconTint = Tint::fixedColor(Qt::white);
        followAppearance(button, [button, small](Appearance appearance) {
            const QColor fill = Theme::accentFill();
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                               " padding: %2px 12px; }"
                               "QPushButton:pressed { background: %3; }"
                               "QPushButton:disabled { background: %4; color: %5; }")
                    .arg(cssColor(fill))
                    .arg(small ? 2 : 4)
                    .arg(cssColor(fill.darker(120)),
                         cssColor(Theme::palette(appearance).color(QPalette::Disabled, QPalette::Button)),
                         cssColor(
                             Theme::palette(appearance).color(QPalette::Disabled, QPalette::ButtonText))));
        });
        break;
    case ButtonStyle::borderless:
        button->setFlat(true);
        followAppearance(button, [button](Appearance appearance) {
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; color: %1; }")
                                      .arg(cssColor(Theme::palette(appearance).color(QPalette::WindowText))));
        });
        break;
    }
    setSymbolIcon(button, symbol, iconTint, small ? 12 : 14);
    return button;
}

void fillBackground(QWidget* widget, ColorRole role) {
    widget->setAutoFillBackground(true);
    const auto apply = [widget, role] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Theme::color(role, widget));
        palette.setColor(QPalette::Base, Theme::color(role, widget));
        widget->setPalette(palette);
    };
    apply();
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, widget, apply);
}

namespace {

class ScrollingMenuStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void makeScrollable(QMenu* menu) {
    // The application's style underneath; the menu owns the proxy, the proxy its base.
    auto* style = new ScrollingMenuStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(menu);
    menu->setStyle(style);
}

QFrame* makeDivider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("divider"));
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, Theme::color(ColorRole::separator, Appearance::light));
    line->setStyleSheet(QStringLiteral("QFrame#divider { color: palette(midlight); }"));
    return line;
}

} // namespace Castwarden::ui
