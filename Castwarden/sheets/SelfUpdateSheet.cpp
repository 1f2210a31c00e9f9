// The check of the application's own update feed: one page per check state, drawn from the model's
// presentation.
#include "Castwarden/sheets/SelfUpdateSheet.h"

#include "Castwarden/platform/BundleInfo.h"
#include "Castwarden/platform/Workspace.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/Spinner.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <stop_token>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using SelfUpdateModel::ButtonAction;
using SelfUpdateModel::Page;
using SelfUpdateModel::Presentation;
using UI::ColorRole;
using UI::PlainLabel;
using UI::Tint;

namespace {

// The sheet is fixed at 520 by 390, so every page is laid out inside this area and the sheet never
// grows or shrinks with the page it shows.
constexpr int sheetWidth = 520;
constexpr int sheetHeight = 390;
constexpr int rootSpacing = 14;

constexpr int checkingSpacing = 12;
constexpr int checkingSpinnerSize = 32;
constexpr double checkingFeedFontSize = 11;

constexpr int upToDateSpacing = 10;
constexpr int upToDateMargin = 24;
constexpr int upToDateSymbolSize = 40;
constexpr int upToDateButtonTopMargin = 6;

constexpr int updateSpacing = 12;
constexpr int updateMargin = 18;
constexpr int appIconSize = 52;
constexpr int headerSpacing = 12;
constexpr int headerTextSpacing = 3;
constexpr double notesHeadingFontSize = 12;
// The notes frame has a fixed height, and its one-pixel inner margins leave 218 pixels for the
// notes view, whatever the length of the notes.
constexpr int notesHeight = 220;
constexpr double notesCornerRadius = 6;
// The frame border is the primary text colour at 15 percent opacity, so it keeps to the current
// light or dark palette.
constexpr double notesStrokeOpacity = 0.15;

constexpr int failedSpacing = 10;
constexpr int failedMargin = 22;
constexpr int failedSymbolSize = 34;
constexpr int failedButtonsTopMargin = 4;

// The up-to-date and failed pages share this size for their feed line; the checking page uses its
// own, larger size.
constexpr double resultFeedFontSize = 10.5;
// A dynamic property that buildPage sets on each button from the model's flag and rebuild reads
// back to find the prominent button among the page's children.
constexpr const char* prominentProperty = "castwardenProminent";

// Sets the object name, font and, when a role is given, the tint; with no role the label keeps its
// default colour. A centred label also wraps, so a long text such as a feed address breaks into
// lines instead of widening the page.
PlainLabel* makeLabel(const QString& text, const QFont& font, std::optional<ColorRole> role, const char* name,
                      QWidget* parent, bool centred = false) {
    auto* label = new PlainLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    if (role)
        label->setTint(Tint::of(*role));
    if (centred) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    return label;
}

// Prefers the icon set on the application and falls back to UI::applicationIcon when that is null.
// The pixmap is drawn at the given device pixel ratio, so a 52-pixel icon on a ratio-2 screen is
// rendered from 104 pixels.
QPixmap applicationIcon(int size, qreal devicePixelRatio) {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = UI::applicationIcon();
    return icon.pixmap(QSize(size, size), devicePixelRatio);
}

// Stretch factor 0 with horizontal centring keeps the widget at its own width in the middle of the
// column instead of spanning it.
void addCentred(QVBoxLayout* layout, QWidget* widget) {
    layout->addWidget(widget, 0, Qt::AlignHCenter);
}

} // namespace

// The root layout has no margins because each page sets its own. rebuild() builds the page for the
// initial Checking state at once, so the sheet has content before it is shown; the check itself
// waits for showEvent.
SelfUpdateSheet::SelfUpdateSheet(QThreadPool& pool, QWidget* parent)
    : UI::KeyboardOrdered<QDialog>(parent), m_pool(pool) {
    setObjectName(QStringLiteral("SelfUpdateSheet"));
    setWindowTitle(QStringLiteral("Castwarden Update"));
    setFixedSize(sheetWidth, sheetHeight);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(rootSpacing);
    rebuild();
}

// Stops the token of any check in flight so its transfer aborts. The continuation in runCheck uses
// the sheet as its context object, so Qt drops it once the sheet is destroyed.
SelfUpdateSheet::~SelfUpdateSheet() {
    m_stop.request_stop();
}

// Each call reads the bundle information and settings again, so a settings change shows at the
// next rebuild; the two version getters below work the same way.
QString SelfUpdateSheet::feedURL() const {
    return SelfUpdateModel::bundleValues(BundleInfo::main(), SelfUpdateModel::Settings::fromSettings())
        .feedURL;
}

QString SelfUpdateSheet::currentShortVersion() const {
    return SelfUpdateModel::bundleValues(BundleInfo::main(), SelfUpdateModel::Settings::fromSettings())
        .currentShortVersion;
}

QString SelfUpdateSheet::currentBuildVersion() const {
    return SelfUpdateModel::bundleValues(BundleInfo::main(), SelfUpdateModel::Settings::fromSettings())
        .currentBuildVersion;
}

void SelfUpdateSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the application asks for, not one from the window system, and only the first
    // one, starts a check; later shows keep the current state, and Retry is the way to check
    // again.
    if (!event->spontaneous() && !m_hasAppeared) {
        m_hasAppeared = true;
        runCheck();
    }
}

void SelfUpdateSheet::runCheck() {
    // The Checking page goes up first. The bundle values are read here on the GUI thread and
    // captured by value, so the worker never reads settings or bundle information.
    setCheckState(SelfUpdateModel::Checking{});
    const SelfUpdateModel::BundleValues values =
        SelfUpdateModel::bundleValues(BundleInfo::main(), SelfUpdateModel::Settings::fromSettings());
    // For example, a Retry during check 3 raises the count to 4. Check 3's result then arrives
    // with 3, fails the comparison below and is dropped, even if the stop came too late to abort
    // its transfer.
    const std::uint64_t generation = ++m_checkGeneration;
    // A check again supersedes the one in flight.
    m_stop.request_stop();
    // A stop_source cannot be reset once stopped, so the new check needs a fresh one, or its token
    // would already report a stop.
    m_stop = std::stop_source();
    // The model's blocking check runs on the pool, and the state it returns becomes the future's
    // result; with the sheet as context, the continuation runs on the sheet's thread, where it may
    // touch widgets.
    QtConcurrent::run(&m_pool, [values, stop = m_stop.get_token()] {
        return SelfUpdateModel::runCheck(values, stop);
    }).then(this, [this, generation](CheckState state) {
        if (generation == m_checkGeneration)
            setCheckState(std::move(state));
    });
}

// The page is rebuilt before the signal, so anything listening already finds the new page in
// place.
void SelfUpdateSheet::setCheckState(CheckState state) {
    m_checkState = std::move(state);
    rebuild();
    emit checkStateChanged();
}

void SelfUpdateSheet::rebuild() {
    // The presentation is kept in a member because trigger later reads its download URL.
    m_presentation =
        SelfUpdateModel::present(m_checkState, feedURL(), SelfUpdateModel::Settings::fromSettings());
    if (m_page) {
        // A button of the old page may be the one that asked for this rebuild.
        m_page->hide();
        m_layout->removeWidget(m_page);
        // Taking the old page off the sheet at once removes it from the layout and from
        // findChildren below; deleteLater frees it only after control returns to the event loop.
        m_page->setParent(nullptr);
        m_page->deleteLater();
    }
    // The note belonged to the old page; buildPage sets it again only for the update page.
    m_downloadNote = nullptr;
    m_page = buildPage(m_presentation);
    // Stretch 1 lets the page take the whole height of the sheet.
    m_layout->addWidget(m_page, 1);
    // The keyboard starts at the page's default button: the prominent one, else the last, where a
    // sheet's default button stands. It answers Space, as any focused button does; Return stays unbound.
    QList<QPushButton*> buttons = m_page->findChildren<QPushButton*>();
    const auto prominent = std::find_if(buttons.begin(), buttons.end(), [](const QPushButton* button) {
        return button->property(prominentProperty).toBool();
    });
    // The checking page has no buttons, so nothing gets focus there. Otherwise the page is shown
    // before focus moves, because a widget that is not visible cannot take focus.
    if (QPushButton* chosen =
            prominent != buttons.end() ? *prominent : (buttons.isEmpty() ? nullptr : buttons.last())) {
        m_page->show();
        chosen->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* SelfUpdateSheet::buildPage(const Presentation& view) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    // A monospaced system font at the given size, used for every feed address line.
    const auto feedFont = [](double size) {
        return UI::Fonts::system(size, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced);
    };

    // This stays null only on the checking page, which returns before the button loop below would
    // use it.
    QHBoxLayout* buttonRow = nullptr;
    switch (view.page) {
    case Page::checking: {
        page->setObjectName(QStringLiteral("checkingPage"));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(checkingSpacing);
        // Equal stretches above and below centre the spinner, title and feed line vertically.
        layout->addStretch(1);
        addCentred(layout, new UI::Spinner(checkingSpinnerSize, page));
        addCentred(layout, makeLabel(view.title, UI::Fonts::headline(), std::nullopt, "title", page));
        // The feed line is added across the full width rather than through addCentred, so it wraps
        // at the page's width.
        auto* feed = makeLabel(view.feedLine, feedFont(checkingFeedFontSize), ColorRole::secondaryText,
                               "feedLine", page, true);
        layout->addWidget(feed);
        layout->addStretch(1);
        return page;
    }
    case Page::upToDate:
    case Page::failed: {
        // Up-to-date and failed pages share one frame and differ in margins, spacing, symbol,
        // fonts and the failed page's selectable address and hint.
        const bool upToDate = view.page == Page::upToDate;
        page->setObjectName(upToDate ? QStringLiteral("upToDatePage") : QStringLiteral("failedPage"));
        const int margin = upToDate ? upToDateMargin : failedMargin;
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->setSpacing(upToDate ? upToDateSpacing : failedSpacing);
        layout->addStretch(1);
        if (upToDate) {
            addCentred(layout, new UI::SymbolView("checkmark.circle.fill"_sym, upToDateSymbolSize,
                                                  Tint::of(ColorRole::green), page));
            addCentred(layout, makeLabel(view.title, UI::Fonts::system(15, UI::Fonts::Weight::bold),
                                         std::nullopt, "title", page));
            layout->addWidget(makeLabel(view.message, UI::Fonts::subheadline(), ColorRole::secondaryText,
                                        "message", page, true));
            layout->addWidget(makeLabel(view.feedLine, feedFont(resultFeedFontSize), ColorRole::tertiaryText,
                                        "feedLine", page, true));
            layout->addSpacing(upToDateButtonTopMargin);
        } else {
            addCentred(layout, new UI::SymbolView("network.slash"_sym, failedSymbolSize,
                                                  Tint::of(ColorRole::orange), page));
            addCentred(layout, makeLabel(view.title, UI::Fonts::headline(), std::nullopt, "title", page));
            layout->addWidget(makeLabel(view.message, UI::Fonts::caption(), ColorRole::secondaryText,
                                        "message", page, true));
            auto* feed = makeLabel(view.feedLine, feedFont(resultFeedFontSize), ColorRole::tertiaryText,
                                   "feedLine", page, true);
            // Selectable, so the address that failed can be copied.
            feed->setSelectable(true);
            layout->addWidget(feed);
            layout->addWidget(
                makeLabel(view.hint, UI::Fonts::caption2(), ColorRole::secondaryText, "hint", page, true));
            layout->addSpacing(failedButtonsTopMargin);
        }
        // Its leading stretch here and the trailing stretch added after the button loop centre the
        // buttons; the stretch below, together with the one at the top, centres the whole group
        // vertically.
        buttonRow = new QHBoxLayout;
        buttonRow->addStretch(1);
        layout->addLayout(buttonRow);
        layout->addStretch(1);
        break;
    }
    case Page::updateAvailable: {
        page->setObjectName(QStringLiteral("updateAvailablePage"));
        layout->setContentsMargins(updateMargin, updateMargin, updateMargin, updateMargin);
        layout->setSpacing(updateSpacing);

        // The icon sits at the left, and the title and message column takes the remaining width
        // through its stretch of 1.
        auto* header = new QHBoxLayout;
        header->setSpacing(headerSpacing);
        auto* icon = new QLabel(page);
        icon->setObjectName(QStringLiteral("applicationIcon"));
        icon->setFixedSize(appIconSize, appIconSize);
        icon->setPixmap(applicationIcon(appIconSize, devicePixelRatioF()));
        header->addWidget(icon);
        auto* headerText = new QVBoxLayout;
        headerText->setSpacing(headerTextSpacing);
        headerText->addWidget(makeLabel(view.title, UI::Fonts::headline(), std::nullopt, "title", page));
        auto* message =
            makeLabel(view.message, UI::Fonts::subheadline(), ColorRole::secondaryText, "message", page);
        // This label is not centred but still wraps, so a long version text stays within the
        // header column.
        message->setWordWrap(true);
        headerText->addWidget(message);
        header->addLayout(headerText, 1);
        layout->addLayout(header);

        layout->addWidget(makeLabel(QStringLiteral("Release Notes:"),
                                    UI::Fonts::system(notesHeadingFontSize, UI::Fonts::Weight::semibold),
                                    std::nullopt, "notesHeading", page));
        auto* notesFrame = new UI::RoundedBox(page);
        notesFrame->setObjectName(QStringLiteral("notesFrame"));
        // No fill, only the border, so the notes view's own background shows through.
        notesFrame->setFill(std::nullopt);
        notesFrame->setBorder(Tint::of(ColorRole::primaryText, notesStrokeOpacity));
        notesFrame->setCornerRadius(notesCornerRadius);
        notesFrame->setFixedHeight(notesHeight);
        auto* notesLayout = new QVBoxLayout(notesFrame);
        notesLayout->setContentsMargins(1, 1, 1, 1);
        auto* notes = new ReleaseNotesArea(notesFrame);
        // Without notes inputs the area is added empty.
        if (view.notes)
            notes->setInputs(*view.notes);
        notesLayout->addWidget(notes);
        layout->addWidget(notesFrame);

        buttonRow = new QHBoxLayout;
        // The note is created even without a size, hidden, because a refused download link is
        // later written into it.
        m_downloadNote = makeLabel(view.downloadSize.value_or(QString()), UI::Fonts::caption(),
                                   ColorRole::secondaryText, "downloadNote", page);
        m_downloadNote->setVisible(view.downloadSize.has_value());
        // The size line, or nothing, takes the row's free space ahead of the buttons.
        buttonRow->addWidget(m_downloadNote, 1);
        layout->addLayout(buttonRow);
        break;
    }
    }

    // Buttons are appended in the model's order; the prominent flag chooses the style, and the
    // action chooses the object name.
    for (const SelfUpdateModel::Button& button : view.buttons) {
        QPushButton* widget = UI::makeButton(
            button.title, button.prominent ? UI::ButtonStyle::prominent : UI::ButtonStyle::bordered, {},
            page);
        switch (button.action) {
        case ButtonAction::dismiss:
            widget->setObjectName(QStringLiteral("dismissButton"));
            break;
        case ButtonAction::retry:
            widget->setObjectName(QStringLiteral("retryButton"));
            break;
        case ButtonAction::download:
            widget->setObjectName(QStringLiteral("downloadButton"));
            break;
        }
        // No button of this sheet answers Return.
        widget->setAutoDefault(false);
        widget->setDefault(false);
        widget->setProperty(prominentProperty, button.prominent);
        // The action is captured by value, so each click calls trigger with this button's action
        // even after m_presentation changes.
        connect(widget, &QPushButton::clicked, this, [this, action = button.action] { trigger(action); });
        buttonRow->addWidget(widget);
    }
    // On the update page the note's stretch already pushes the buttons to the right edge, so no
    // trailing stretch is added there.
    if (view.page != Page::updateAvailable)
        buttonRow->addStretch(1);
    return page;
}

void SelfUpdateSheet::trigger(ButtonAction action) {
    switch (action) {
    case ButtonAction::dismiss:
        // Closes the sheet with an Accepted result.
        accept();
        return;
    case ButtonAction::retry:
        // Rebuilds to the Checking page and replaces the page whose button was clicked.
        runCheck();
        return;
    case ButtonAction::download:
        // Without a download URL, because there is no enclosure or its text does not parse,
        // Download does nothing.
        if (!m_presentation.downloadURL)
            return;
        // A link the allow-list refuses keeps the sheet open and says why, where the size was.
        if (!Workspace::openURL(*m_presentation.downloadURL, Workspace::LinkSource::application,
                                [this](const QString& refusal) {
                                    // The refusal replaces the size text in orange and is shown
                                    // even when the size line was hidden.
                                    m_downloadNote->setText(refusal);
                                    m_downloadNote->setTint(Tint::of(ColorRole::orange));
                                    m_downloadNote->show();
                                }) &&
            !Workspace::isOpenableURL(*m_presentation.downloadURL))
            return;
        accept();
        return;
    }
}

} // namespace Castwarden
