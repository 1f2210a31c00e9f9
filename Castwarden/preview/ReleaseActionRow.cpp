// The action row draws its model; the release menu is filled only when it opens, so stepping
// through a long feed never rebuilds it.
#include "Castwarden/preview/ReleaseActionRow.h"

#include "Castwarden/ui/FocusRing.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

constexpr int rowSpacing = 8;
constexpr int navigationSpacing = 4;
constexpr int stepButtonSide = 22;
constexpr int menuHorizontalPadding = 6;
constexpr int menuVerticalPadding = 3;
constexpr double menuCornerRadius = 5;
// The fill's alpha over the primary text colour; paintEvent doubles it while the button is held
// down, 0.06 to 0.12.
constexpr double menuFillOpacity = 0.06;
constexpr int menuTitleSpacing = 4;
constexpr double versionTextSize = 11.5;
constexpr double buildTextSize = 10.5;
constexpr int menuCheckmarkSize = 14;

QFont versionFont() {
    return UI::Fonts::system(versionTextSize, UI::Fonts::Weight::medium, UI::Fonts::Design::monospaced);
}

QFont buildFont() {
    return UI::Fonts::system(buildTextSize, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced);
}

// An icon-only button fixed at 22 by 22; with no text, the accessible name is what screen readers
// announce.
QPushButton* makeStepButton(UI::Symbol symbol, const QString& name, QWidget* parent) {
    QPushButton* button = UI::makeButton({}, UI::ButtonStyle::bordered, symbol, parent, true);
    // No style sheet: it would pin the button's palette, and the card's appearance must reach it.
    button->setFixedSize(stepButtonSide, stepButtonSide);
    button->setAccessibleName(name);
    return button;
}

} // namespace

// --- ReleaseMenuButton ----------------------------------------------------------------------------

ReleaseMenuButton::ReleaseMenuButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("releaseMenuButton"));
    setCursor(Qt::PointingHandCursor);
    // Its full title when there is room, never more; less down to its minimum.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Uses the same corner radius as the painted fill, so the focus ring follows the drawn shape.
    UI::FocusRing::attach(this, menuCornerRadius);
}

// Returns early when neither text changed, so reapplying the same model costs no relayout or
// repaint; otherwise updateGeometry makes the layout ask for the new size hints.
void ReleaseMenuButton::setTexts(const QString& version, const std::optional<QString>& build) {
    const Title title{version, build};
    if (title == m_title)
        return;
    m_title = title;
    // Joins the two with a space, so version "2.1" and build "45" give "2.1 45"; with no build it
    // is the version alone.
    setAccessibleName(build ? version + QLatin1Char(' ') + *build : version);
    updateGeometry();
    update();
}

namespace {

// The drawn width: the version in its font, plus the spacing and the build in its own font when
// there is a build.
int titleWidth(const ReleaseMenuButton::Title& title) {
    int width = QFontMetrics(versionFont()).horizontalAdvance(title.version);
    if (title.build)
        width += menuTitleSpacing + QFontMetrics(buildFont()).horizontalAdvance(*title.build);
    return width;
}

// "v1…": what the version keeps at the least.
constexpr int versionMinimumCharacters = 2;
// The build at the least, as "(12…)".
constexpr int buildMinimumCharacters = 3;

// Keeps the text whole when it is at most one character longer than the cut, since an ellipsis
// would save nothing: with 2, "v1" and "v12" stay, and "v1.2" becomes "v1…".
QString shortest(const QString& text, int characters) {
    if (text.size() <= characters + 1)
        return text;
    return text.left(characters) + QChar(0x2026);
}

} // namespace

// The full title plus the horizontal padding on both sides; the height is the taller font in use
// plus the vertical padding.
QSize ReleaseMenuButton::sizeHint() const {
    int height = QFontMetrics(versionFont()).height();
    if (m_title.build)
        height = std::max(height, QFontMetrics(buildFont()).height());
    return {titleWidth(m_title) + 2 * menuHorizontalPadding, height + 2 * menuVerticalPadding};
}

// The least title is the version cut to 2 characters and the build to 3. It is capped at sizeHint
// because the ellipsis can make a short title's least form wider than the title itself.
QSize ReleaseMenuButton::minimumSizeHint() const {
    Title least{shortest(m_title.version, versionMinimumCharacters), std::nullopt};
    if (m_title.build)
        least.build = shortest(*m_title.build, buildMinimumCharacters);
    return {std::min(sizeHint().width(), titleWidth(least) + 2 * menuHorizontalPadding), sizeHint().height()};
}

ReleaseMenuButton::Title ReleaseMenuButton::fittedTitle(const Title& title, int width) {
    if (titleWidth(title) <= width)
        return title;
    const QFontMetrics version(versionFont());
    const QFontMetrics build(buildFont());
    Title fitted = title;
    // The build stays whole while it can; the version gets whatever width is left after it.
    const int buildWidth = title.build ? menuTitleSpacing + build.horizontalAdvance(*title.build) : 0;
    const QString leastVersion = shortest(title.version, versionMinimumCharacters);
    const int versionRoom = width - buildWidth;
    // First case: the version can at least show its shortest form beside the whole build, so only
    // the version is elided.
    if (versionRoom >= version.horizontalAdvance(leastVersion)) {
        fitted.version = version.elidedText(title.version, Qt::ElideMiddle, versionRoom);
        // Qt's middle elision may leave too few characters on the left; never fewer than the least.
        if (version.horizontalAdvance(fitted.version) < version.horizontalAdvance(leastVersion))
            fitted.version = leastVersion;
        return fitted;
    }
    // Second case: even the shortest version leaves too little room, so the version stays at its
    // least and the build is elided into what remains.
    fitted.version = leastVersion;
    if (title.build) {
        // This is negative when the least version alone overflows, hence the clamp to zero.
        const int buildRoom = width - version.horizontalAdvance(leastVersion) - menuTitleSpacing;
        fitted.build = build.elidedText(*title.build, Qt::ElideMiddle, std::max(0, buildRoom));
    }
    return fitted;
}

ReleaseMenuButton::Title ReleaseMenuButton::shownTitle() const {
    // The same inset that paintEvent's content rectangle uses, so the fitted title matches the
    // area it is drawn in.
    return fittedTitle(m_title, width() - 2 * menuHorizontalPadding);
}

void ReleaseMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double pressed = isDown() ? 2 : 1;
    const QColor fill =
        UI::withOpacity(UI::Theme::color(UI::ColorRole::primaryText, this), menuFillOpacity * pressed);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), menuCornerRadius, menuCornerRadius);
    // The texts read on the fill as it shows over the card.
    const QColor backdrop = UI::flattened(fill, UI::Theme::color(UI::ColorRole::windowBackground, this));

    // The version is drawn from the left edge of this rectangle; the build starts after the
    // measured version plus the spacing.
    const QRect content = rect().adjusted(menuHorizontalPadding, menuVerticalPadding, -menuHorizontalPadding,
                                          -menuVerticalPadding);
    const Title shown = shownTitle();
    painter.setFont(versionFont());
    painter.setPen(UI::Theme::legibleOver(UI::Theme::color(UI::ColorRole::primaryText, this), backdrop));
    // This measures the shown version, elided or not, so the build follows it directly.
    const int versionWidth = QFontMetrics(versionFont()).horizontalAdvance(shown.version);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown.version);
    if (shown.build) {
        painter.setFont(buildFont());
        painter.setPen(
            UI::Theme::legibleOver(UI::Theme::color(UI::ColorRole::secondaryText, this), backdrop));
        painter.drawText(content.adjusted(versionWidth + menuTitleSpacing, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *shown.build);
    }
}

// --- ReleaseActionRow -----------------------------------------------------------------------------

ReleaseActionRow::ReleaseActionRow(QWidget* parent) : QWidget(parent), m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("releaseActionRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);
    // A nested layout keeps Older, the menu and Newer together at 4 pixels apart, tighter than the
    // row's 8.
    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(navigationSpacing);
    m_older = makeStepButton("chevron.left"_sym, QStringLiteral("Older"), this);
    m_older->setObjectName(QStringLiteral("olderButton"));
    m_menuButton = new ReleaseMenuButton(this);
    m_newer = makeStepButton("chevron.right"_sym, QStringLiteral("Newer"), this);
    m_newer->setObjectName(QStringLiteral("newerButton"));
    navigation->addWidget(m_older);
    navigation->addWidget(m_menuButton);
    navigation->addWidget(m_newer);
    layout->addLayout(navigation);
    // The stretch pushes Copy Link and Install Update to the right edge.
    layout->addStretch(1);

    m_copyLink = UI::makeButton(QStringLiteral("Copy Link"), UI::ButtonStyle::bordered, {}, this);
    m_copyLink->setObjectName(QStringLiteral("copyLinkButton"));
    m_install = UI::makeButton(QStringLiteral("Install Update"), UI::ButtonStyle::prominent, {}, this);
    m_install->setObjectName(QStringLiteral("installUpdateButton"));
    layout->addWidget(m_copyLink);
    layout->addWidget(m_install);

    m_menu->setObjectName(QStringLiteral("releaseMenu"));
    UI::makeScrollable(m_menu);
    connect(m_menuButton, &QAbstractButton::clicked, this, &ReleaseActionRow::openMenu);
    // These lambdas read m_model when clicked, so they always use the current URL, and they emit
    // nothing without one.
    connect(m_copyLink, &QPushButton::clicked, this, [this] {
        if (m_model.downloadURL)
            emit copyLinkRequested(*m_model.downloadURL);
    });
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_model.downloadURL)
            emit installRequested(*m_model.downloadURL);
    });
    // Applies the default model so the widgets start in step with it; the download buttons stay
    // hidden until a URL arrives.
    setModel(m_model);
}

void ReleaseActionRow::setModel(const ReleaseActionRowModel& model) {
    m_model = model;
    m_menuButton->setTexts(model.versionText, model.buildText);
    m_copyLink->setVisible(model.downloadURL.has_value());
    m_install->setVisible(model.downloadURL.has_value());
    // The tooltip shows shownDownloadURL, while the signals carry downloadURL; it is cleared when
    // there is nothing to show.
    m_install->setToolTip(model.shownDownloadURL
                              ? QStringLiteral("Open the enclosure download URL in your browser: ") +
                                    *model.shownDownloadURL
                              : QString());
}

void ReleaseActionRow::openMenu() {
    // The menu is refilled from the provider on every opening.
    QMenu* menu = populatedMenu();
    // Opens at the button's bottom-left corner, mapped to screen coordinates.
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    // The bounds check covers -1, when no entry is checked, and an index past the end of the menu.
    if (m_shownEntry >= 0 && m_shownEntry < menu->actions().size())
        menu->setActiveAction(menu->actions().at(m_shownEntry));
}

void ReleaseActionRow::setMenuEntriesProvider(std::function<std::vector<ReleaseMenuEntry>()> provider) {
    m_entries = std::move(provider);
}

QMenu* ReleaseActionRow::populatedMenu() {
    // This clears the last filling's actions together with their connections before new ones are
    // added.
    m_menu->clear();
    m_shownEntry = -1;
    // The menu is a window of its own: it takes the appearance of the card it opens from.
    m_menu->setPalette(UI::Theme::palette(UI::Theme::appearanceOf(this)));
    // With no provider the menu opens empty.
    if (!m_entries)
        return m_menu;
    const std::vector<ReleaseMenuEntry> entries = m_entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        QAction* action = m_menu->addAction(UI::escapeMnemonic(entries[index].label));
        if (entries[index].checked) {
            action->setIcon(UI::Symbols::icon(
                "checkmark"_sym, UI::Theme::color(UI::ColorRole::primaryText, this), menuCheckmarkSize));
            // When several entries are checked, the first one becomes the active entry.
            if (m_shownEntry < 0)
                m_shownEntry = int(index);
        }
        // The index is captured by value and is the entry's position in the provider's list, so
        // the third entry emits 2.
        connect(action, &QAction::triggered, this, [this, index] { emit releaseChosen(int(index)); });
    }
    return m_menu;
}

} // namespace Castwarden
