// The update window card draws its model; the notes view decides for itself whether to reload.
#include "Castwarden/preview/SparkleWindowCard.h"

#include "Castwarden/preview/FlowBadgesRow.h"
#include "Castwarden/preview/ReleaseActionRow.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/preview/SoftShadow.h"
#include "Castwarden/preview/WrappingLabel.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/StretchedShape.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

// Corner radius and border strength of the card's rounded box, applied in the constructor through
// setCornerRadius and setBorder.
constexpr double cardCornerRadius = 12;
constexpr double cardBorderOpacity = 0.16;

constexpr int titleBarSpacing = 8;
constexpr int titleBarHorizontalPadding = 14;
constexpr int titleBarVerticalPadding = 9;
constexpr int windowButtonSide = 11;
constexpr int windowButtonSpacing = 6;
constexpr double windowButtonOpacity = 0.85;
constexpr double titleTextSize = 12;
constexpr double counterTextSize = 10.5;
constexpr int capsuleHorizontalPadding = 6;
constexpr int capsuleVerticalPadding = 2;
constexpr double capsuleFillOpacity = 0.06;

constexpr int bodySpacing = 12;
constexpr int bodyPadding = 16;
constexpr int headerSpacing = 14;
constexpr int textColumnSpacing = 4;
constexpr int badgesTopSpace = 3;
constexpr double headlineTextSize = 14;
constexpr double subtitleTextSize = 12;

constexpr int notesHeaderSpacing = 8;
constexpr double notesHeaderTextSize = 12;
constexpr double itemTitleTextSize = 11.5;
constexpr double externalCapsuleTextSize = 10.5;
constexpr double notesCornerRadius = 6;
constexpr double notesBorderOpacity = 0.16;
constexpr int actionRowTopSpace = 2;

constexpr int headerIconSide = 58;
constexpr double tileCornerRadius = 14;
constexpr double tileInitialsSize = 22;
// Shares tileCornerRadius with the rounded rect that AppHeaderIcon draws, so the shadow's outline
// follows the tile's corners.
const SoftShadow tileShadow{0.12, 4, QPointF(0, 2), tileCornerRadius};

// Both capsules use this style, the release counter and the External HTML marker; only the font
// passed in differs between them.
UI::Capsule::Style quietCapsuleStyle(const QFont& font) {
    UI::Capsule::Style style;
    style.text = UI::Tint::of(UI::ColorRole::secondaryText);
    style.fill = UI::Tint::of(UI::ColorRole::primaryText, capsuleFillOpacity);
    style.font = font;
    style.horizontalPadding = capsuleHorizontalPadding;
    style.verticalPadding = capsuleVerticalPadding;
    style.backdrop = UI::Tint::of(UI::ColorRole::windowBackground);
    return style;
}

// Creates an empty label; the caller sets its text, either once in the constructor or on each
// setModel.
UI::PlainLabel* makeLabel(const QFont& font, UI::Tint tint, QWidget* parent) {
    auto* label = new UI::PlainLabel({}, parent);
    label->setFont(font);
    label->setTint(tint);
    return label;
}

// The wrapping counterpart of makeLabel, used for the headline and subtitle, whose text may need
// more than one line.
WrappingLabel* makeWrappingLabel(const QFont& font, UI::Tint tint, QWidget* parent) {
    auto* label = new WrappingLabel(parent);
    label->setFont(font);
    label->setTint(tint);
    return label;
}

// The three window buttons; they stand for the real ones and do nothing.
class WindowButtons : public QWidget {
public:
    explicit WindowButtons(QWidget* parent) : QWidget(parent) {
        // Three buttons and the two gaps between them: 3 × 11 + 2 × 6 = 45 pixels wide and 11
        // high.
        setFixedSize(3 * windowButtonSide + 2 * windowButtonSpacing, windowButtonSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const UI::ColorRole roles[] = {UI::ColorRole::red, UI::ColorRole::yellow, UI::ColorRole::green};
        for (int index = 0; index < 3; ++index) {
            painter.setBrush(UI::withOpacity(UI::Theme::color(roles[index], this), windowButtonOpacity));
            // Each circle starts one button plus one gap after the one before it, at x = 0, 17 and
            // 34. The last ends at 45, exactly the fixed width.
            painter.drawEllipse(QRectF(index * (windowButtonSide + windowButtonSpacing), 0, windowButtonSide,
                                       windowButtonSide));
        }
    }
};

} // namespace

// The installed app's icon scaled to fit, or the initials tile; the tree reads the initials it shows.
class AppHeaderIcon : public QWidget, public UI::PaintedText {
    Q_OBJECT

public:
    explicit AppHeaderIcon(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("appHeaderIcon"));
        setFixedSize(headerIconSide, headerIconSide);
    }

    // Returns early when neither the tile nor the icon changed, so a repeated setModel costs no
    // repaint and no accessibility notice. The length of the old painted text is read before the
    // fields change. For example, when an icon arrives while initials "AB" are shown, removed is 2
    // and the new painted text is empty.
    void set(const AppTileModel& tile, const std::optional<QImage>& icon) {
        // Two empty optionals count as the same. Two images count as the same only when their
        // cacheKey values match.
        const bool sameIcon =
            icon.has_value() == m_icon.has_value() && (!icon || icon->cacheKey() == m_icon->cacheKey());
        if (tile == m_tile && sameIcon)
            return;
        const int removed = int(paintedText().size());
        m_tile = tile;
        m_icon = icon;
        update();
        announceTextChange(this, removed);
    }
    // True while there is no icon. CardBody reads this to decide whether to paint the tile's
    // shadow.
    bool showsTile() const { return !m_icon; }
    // Only the initials tile carries text. A real icon reports an empty string, which
    // accessibility reads as a graphic with no text.
    QString paintedText() const override { return showsTile() ? m_tile.initials : QString(); }
    QAccessible::Role paintedTextRole() const override { return QAccessible::Graphic; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_icon) {
            // Fits the image inside the square without distortion. A 128×64 icon in the 58×58
            // frame becomes 58×29, and the line below centres it at y = (58 − 29) / 2 = 14.
            const QSize fitted = m_icon->size().scaled(size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                               fitted);
            painter.drawImage(target, *m_icon);
            return;
        }
        // A diagonal gradient from the top-left corner to the bottom-right corner, between the
        // tile's two colours.
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, m_tile.topLeading.resolve(this));
        gradient.setColorAt(1, m_tile.bottomTrailing.resolve(this));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(rect()), tileCornerRadius, tileCornerRadius);
        // The initials are always white, whatever the tile's gradient colours.
        painter.setPen(Qt::white);
        painter.setFont(
            UI::Fonts::system(tileInitialsSize, UI::Fonts::Weight::bold, UI::Fonts::Design::rounded));
        painter.drawText(rect(), Qt::AlignCenter, m_tile.initials);
    }

private:
    AppTileModel m_tile;
    std::optional<QImage> m_icon;
};

namespace {

// Rounds the notes view's corners: covers what lies outside the rounded outline with the card's
// colour and draws the outline on top, as the engine's view cannot be clipped to a shape.
class RoundedCornerMask : public QWidget {
public:
    explicit RoundedCornerMask(QWidget* parent) : QWidget(parent) {
        // The mask lies over the notes view, so it must let every click and scroll pass through to
        // the view beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor outsideColor = UI::Theme::color(UI::ColorRole::windowBackground, this);
        const QColor lineColor =
            UI::withOpacity(UI::Theme::color(UI::ColorRole::primaryText, this), notesBorderOpacity);
        // It covers the whole notes view: drawn once small and stretched, only its corners and
        // edges cost anything on a repaint.
        const QString key = QStringLiteral("notesMask:%1:%2")
                                .arg(QString::number(outsideColor.rgba(), 16), QString::number(lineColor.rgba(), 16));
        // The corner margin is ceil(6) + 2 = 8 pixels. The cache key includes both colours, so a
        // theme change draws a new shape instead of reusing one with stale colours.
        UI::paintStretchedShape(painter, rect(), int(std::ceil(notesCornerRadius)) + 2, key,
                                [&](QPainter& onto, const QRectF& bounds) {
                                    onto.setRenderHint(QPainter::Antialiasing);
                                    // The half-pixel inset puts the centre of the 1-pixel outline
                                    // on pixel centres, so it stays sharp and inside the bounds.
                                    const QRectF outline = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
                                    QPainterPath inside;
                                    inside.addRoundedRect(outline, notesCornerRadius, notesCornerRadius);
                                    QPainterPath outside;
                                    outside.addRect(bounds);
                                    // Paints only the region between the square bounds and the
                                    // rounded outline, which is the four corners. The notes view
                                    // shows through everywhere else.
                                    onto.fillPath(outside.subtracted(inside), outsideColor);
                                    onto.setPen(QPen(lineColor, 1));
                                    onto.setBrush(Qt::NoBrush);
                                    onto.drawPath(inside);
                                });
    }
};

// A box whose mask stays over its content at its full size.
class NotesBox : public QWidget {
public:
    // The mask is created before the notes view is added, so later siblings would stack above it.
    // That is why both the constructor and resizeEvent raise it.
    explicit NotesBox(QWidget* parent) : QWidget(parent), mask(new RoundedCornerMask(this)) {}
    RoundedCornerMask* mask;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Keeps the mask exactly as large as the box, and on top of the notes view, after every
        // resize.
        mask->setGeometry(rect());
        mask->raise();
    }
};

// The card's body; it paints the tile's shadow, which falls outside the icon's own frame.
class CardBody : public QWidget {
public:
    CardBody(QWidget* parent) : QWidget(parent) {}
    AppHeaderIcon* icon = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        // There is no shadow when a real icon is shown, or before the icon pointer is set, since
        // the shadow belongs to the tile's shape.
        if (!icon || !icon->showsTile())
            return;
        QPainter painter(this);
        // The icon's top-left corner is mapped into the body's coordinates. This lets the shadow
        // extend past the icon's own frame, which the icon could not paint outside.
        tileShadow.paint(painter, QRectF(icon->mapTo(this, QPoint(0, 0)), icon->size()));
    }
};

} // namespace

// The card is one column: title bar, divider, then the body with the header, the notes header, the
// notes box and the action row. setModel fills in all the content afterwards.
SparkleWindowCard::SparkleWindowCard(QWidget* parent) : UI::RoundedBox(parent) {
    setObjectName(QStringLiteral("sparkleWindowCard"));
    setFill(UI::Tint::of(UI::ColorRole::windowBackground));
    setBorder(UI::Tint::of(UI::ColorRole::primaryText, cardBorderOpacity));
    setCornerRadius(cardCornerRadius);
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    // Title bar.
    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(titleBarHorizontalPadding, titleBarVerticalPadding,
                                 titleBarHorizontalPadding, titleBarVerticalPadding);
    titleBar->setSpacing(titleBarSpacing);
    titleBar->addWidget(new WindowButtons(this));
    // Equal stretches on both sides of the title keep it centred between the window buttons and
    // the counter.
    titleBar->addStretch(1);
    auto* title = makeLabel(UI::Fonts::system(titleTextSize, UI::Fonts::Weight::semibold),
                            UI::Tint::of(UI::ColorRole::secondaryText), this);
    title->setText(QStringLiteral("Software Update"));
    titleBar->addWidget(title);
    titleBar->addStretch(1);
    // The counter starts empty; setModel sets its text.
    m_counter = new UI::Capsule({}, this);
    m_counter->setObjectName(QStringLiteral("releaseCounter"));
    m_counter->setStyle(quietCapsuleStyle(
        UI::Fonts::system(counterTextSize, UI::Fonts::Weight::medium, UI::Fonts::Design::monospaced)));
    titleBar->addWidget(m_counter);
    card->addLayout(titleBar);
    card->addWidget(UI::makeDivider(Qt::Horizontal, this));

    // Body.
    auto* body = new CardBody(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(bodyPadding, bodyPadding, bodyPadding, bodyPadding);
    column->setSpacing(bodySpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(headerSpacing);
    m_icon = new AppHeaderIcon(body);
    // CardBody needs this pointer for its shadow. Its paintEvent returns early while the pointer
    // is null.
    body->icon = m_icon;
    // Aligned to the top, the icon stays level with the headline when the text column grows taller
    // with wrapped lines.
    header->addWidget(m_icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(textColumnSpacing);
    m_headline = makeWrappingLabel(UI::Fonts::system(headlineTextSize, UI::Fonts::Weight::bold),
                                   UI::Tint::of(UI::ColorRole::primaryText), body);
    m_headline->setObjectName(QStringLiteral("headlineLabel"));
    m_subtitle = makeWrappingLabel(UI::Fonts::system(subtitleTextSize),
                                   UI::Tint::of(UI::ColorRole::secondaryText), body);
    m_subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    m_badges = new FlowBadgesRow(body);
    text->addWidget(m_headline);
    text->addWidget(m_subtitle);
    text->addSpacing(badgesTopSpace);
    text->addWidget(m_badges);
    // Stretch 1 gives the text column all of the header's width left after the fixed 58-pixel icon
    // and the spacing.
    header->addLayout(text, 1);
    column->addLayout(header);

    auto* notesHeader = new QHBoxLayout;
    notesHeader->setSpacing(notesHeaderSpacing);
    auto* notesTitle = makeLabel(UI::Fonts::system(notesHeaderTextSize, UI::Fonts::Weight::semibold),
                                 UI::Tint::of(UI::ColorRole::primaryText), body);
    notesTitle->setText(QStringLiteral("Release Notes:"));
    notesHeader->addWidget(notesTitle);
    m_itemTitle =
        makeLabel(UI::Fonts::system(itemTitleTextSize), UI::Tint::of(UI::ColorRole::secondaryText), body);
    m_itemTitle->setObjectName(QStringLiteral("itemTitleLabel"));
    m_itemTitle->setElideMode(Qt::ElideRight);
    // Its full width when there is room, shortened with an ellipsis when there is not.
    m_itemTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    notesHeader->addWidget(m_itemTitle);
    notesHeader->addStretch(1);
    // Hidden or shown by setModel, according to the model's showsExternalCapsule flag.
    m_externalCapsule = new UI::Capsule(QStringLiteral("External HTML"), body);
    m_externalCapsule->setObjectName(QStringLiteral("externalHTMLCapsule"));
    m_externalCapsule->setSymbol("globe"_sym);
    m_externalCapsule->setStyle(
        quietCapsuleStyle(UI::Fonts::system(externalCapsuleTextSize, UI::Fonts::Weight::medium)));
    notesHeader->addWidget(m_externalCapsule);
    column->addLayout(notesHeader);

    auto* notesBox = new NotesBox(body);
    m_notesBox = notesBox;
    m_notesBox->setObjectName(QStringLiteral("releaseNotesBox"));
    auto* notesLayout = new QVBoxLayout(m_notesBox);
    // The 1-pixel margin keeps the notes view off the box's outermost pixels, where the mask draws
    // its outline.
    notesLayout->setContentsMargins(1, 1, 1, 1);
    m_notesView = new ReleaseNotesArea(m_notesBox);
    notesLayout->addWidget(m_notesView);
    // Raised after the notes view is added, so the mask covers the corners from the first paint
    // onward, before any resize.
    notesBox->mask->raise();
    column->addWidget(m_notesBox);

    column->addSpacing(actionRowTopSpace);
    m_actionRow = new ReleaseActionRow(body);
    column->addWidget(m_actionRow);
    card->addWidget(body);
}

void SparkleWindowCard::setModel(const WindowCardModel& model, const std::optional<QImage>& icon) {
    UI::Theme::setAppearanceScope(this, model.colorScheme);
    m_counter->setText(model.counter);
    m_icon->set(model.tile, icon);
    m_headline->setText(model.headline);
    m_subtitle->setText(model.subtitle);
    m_badges->setRelease(model.notes.release);
    // An absent item title leaves the label empty and hidden. The notes header then holds only
    // "Release Notes:", the stretch and the capsule.
    m_itemTitle->setText(model.itemTitleLine.value_or(QString()));
    m_itemTitle->setVisible(model.itemTitleLine.has_value());
    m_externalCapsule->setVisible(model.showsExternalCapsule);
    // The box's height comes from the model. Repeating the same value leaves the layout untouched,
    // as setNotesHeight shows.
    setNotesHeight(model.notesHeight);
    // The card hands the notes inputs over unchanged. Whether to reload is left to the notes view.
    m_notesView->setInputs(model.notes);
    m_actionRow->setModel(model.actions);
}

void SparkleWindowCard::setNotesHeight(int height) {
    // setFixedHeight sets both the minimum and the maximum, so the box counts as already fixed
    // only when both equal the height. For example, with minimum and maximum both 240, a call with
    // 240 does nothing, while a call with 260 fixes the box at 260.
    if (m_notesBox->minimumHeight() != height || m_notesBox->maximumHeight() != height)
        m_notesBox->setFixedHeight(height);
}

} // namespace Castwarden

#include "SparkleWindowCard.moc"
