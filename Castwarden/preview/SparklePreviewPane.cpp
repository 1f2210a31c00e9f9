// The centre pane: toolbar, divider and one of the prompt, progress, error, empty-feed and stage views.
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/shared/ReleaseNotesPageBuilder.h"

#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/platform/Workspace.h"
#include "Castwarden/preview/FeedInfoStrip.h"
#include "Castwarden/preview/PreviewStage.h"
#include "Castwarden/preview/PreviewStateView.h"
#include "Castwarden/preview/PreviewToolbar.h"
#include "Castwarden/preview/ReleaseActionRow.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/preview/SparkleWindowCard.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/state/WindowSelection.h"
#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/PlainLabel.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

// What a deferred update redraws: everything shown (the default mark), or only the notes made ready
// for the next step.
constexpr unsigned neighbourFeeds = 2;

// Spacing, padding and symbol sizes of the state views, followed by the text sizes of the
// monospaced feed address and the error message.
constexpr int stateViewSpacing = 12;
constexpr int emptyFeedSpacing = 10;
constexpr int errorViewPadding = 24;
constexpr int noSelectionSymbolSize = 40;
constexpr int errorSymbolSize = 36;
constexpr int emptyFeedSymbolSize = 34;
constexpr int largeSpinnerSize = 32;
constexpr double loadingURLTextSize = 11.5;
constexpr double errorMessageTextSize = 12;
constexpr int errorMessageMaximumWidth = 440;
constexpr double errorURLTextSize = 11;
constexpr int errorButtonSpacing = 10;

// The feed address in the loading and error views is shown in this font.
QFont monospaced(double size) {
    return UI::Fonts::system(size, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced);
}

} // namespace

// Builds the five pages of m_content and binds the buttons to commands. It then sets up the
// deferred update, connects the state signals in bindState and draws once, so the pane shows the
// current state before any change signal arrives.
SparklePreviewPane::SparklePreviewPane(const WindowSelection& selection, CommandTable& commands,
                                       QWidget* parent)
    : QWidget(parent), m_selection(selection), m_commands(commands) {
    setObjectName(QStringLiteral("SparklePreviewPane"));
    UI::setGround(this, UI::ColorRole::underPageBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new PreviewToolbar(this);
    layout->addWidget(m_toolbar);
    layout->addWidget(UI::makeDivider(Qt::Horizontal, this));
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("previewContent"));
    layout->addWidget(m_content, 1);

    // The second constructor argument is 0 for every state view except the error view, which
    // passes errorViewPadding.
    m_noSelection = new PreviewStateView(stateViewSpacing, 0, m_content);
    m_noSelection->setObjectName(QStringLiteral("noSelectionView"));
    m_noSelection->addSymbol("sparkles"_sym, noSelectionSymbolSize,
                             UI::Tint::of(UI::ColorRole::secondaryText));
    m_noSelection->addLabel(UI::Fonts::headline(), UI::Tint::of(UI::ColorRole::primaryText))
        ->setText(QStringLiteral("Select an app from the sidebar"));
    m_noSelection->addLabel(UI::Fonts::subheadline(), UI::Tint::of(UI::ColorRole::secondaryText))
        ->setText(QStringLiteral(
            "Or scan your /Applications folder to discover your Sparkle feeds automatically."));
    QPushButton* scan =
        UI::makeButton(QStringLiteral("Scan /Applications\u2026"), UI::ButtonStyle::prominent);
    scan->setObjectName(QStringLiteral("scanApplicationsButton"));
    m_noSelection->addButtonRow(0)->addWidget(scan);

    m_loading = new PreviewStateView(stateViewSpacing, 0, m_content);
    m_loading->setObjectName(QStringLiteral("loadingView"));
    m_loading->addSpinner(largeSpinnerSize);
    // Labels whose text changes get object names instead of text. redraw finds them with findChild
    // by exactly these names and calls setText on the result, so a name changed here leaves redraw
    // dereferencing a null pointer.
    m_loading->addLabel(UI::Fonts::headline(), UI::Tint::of(UI::ColorRole::primaryText))
        ->setObjectName(QStringLiteral("loadingTitle"));
    m_loading->addLabel(monospaced(loadingURLTextSize), UI::Tint::of(UI::ColorRole::secondaryText))
        ->setObjectName(QStringLiteral("loadingFeedURL"));

    m_error = new PreviewStateView(stateViewSpacing, errorViewPadding, m_content);
    m_error->setObjectName(QStringLiteral("errorView"));
    m_error->addSymbol("exclamationmark.triangle.fill"_sym, errorSymbolSize,
                       UI::Tint::of(UI::ColorRole::orange));
    m_error->addLabel(UI::Fonts::headline(), UI::Tint::of(UI::ColorRole::primaryText))
        ->setObjectName(QStringLiteral("errorTitle"));
    m_error
        ->addLabel(UI::Fonts::system(errorMessageTextSize), UI::Tint::of(UI::ColorRole::secondaryText),
                   errorMessageMaximumWidth)
        ->setObjectName(QStringLiteral("errorMessage"));
    UI::PlainLabel* errorURL =
        m_error->addLabel(monospaced(errorURLTextSize), UI::Tint::of(UI::ColorRole::tertiaryText));
    errorURL->setObjectName(QStringLiteral("errorFeedURL"));
    // The feed address in the error view can be selected, so it can be copied from the error page.
    errorURL->setSelectable(true);
    QHBoxLayout* errorButtons = m_error->addButtonRow(errorButtonSpacing);
    QPushButton* retry = UI::makeButton(QStringLiteral("Retry"), UI::ButtonStyle::prominent);
    retry->setObjectName(QStringLiteral("retryButton"));
    QPushButton* edit = UI::makeButton(QStringLiteral("Edit Feed URL\u2026"), UI::ButtonStyle::bordered);
    edit->setObjectName(QStringLiteral("editFeedURLButton"));
    errorButtons->addWidget(retry);
    errorButtons->addWidget(edit);

    m_emptyFeed = new PreviewStateView(emptyFeedSpacing, 0, m_content);
    m_emptyFeed->setObjectName(QStringLiteral("emptyFeedView"));
    m_emptyFeed->addSymbol("doc.text.magnifyingglass"_sym, emptyFeedSymbolSize,
                           UI::Tint::of(UI::ColorRole::secondaryText));
    m_emptyFeed->addLabel(UI::Fonts::headline(), UI::Tint::of(UI::ColorRole::primaryText))
        ->setObjectName(QStringLiteral("emptyFeedTitle"));
    m_emptyFeed->addLabel(UI::Fonts::caption(), UI::Tint::of(UI::ColorRole::secondaryText))
        ->setObjectName(QStringLiteral("emptyFeedCaption"));

    // The card and the strip are created without a parent and handed to the stage, which is itself
    // a child of m_content.
    m_card = new SparkleWindowCard;
    m_strip = new FeedInfoStrip;
    m_stage = new PreviewStage(m_card, m_strip, m_content);

    // The stack shows its first page, the no-selection view, until the redraw at the end of the
    // constructor. After that, redraw chooses pages by pointer, not by index.
    for (QWidget* view :
         {static_cast<QWidget*>(m_noSelection), static_cast<QWidget*>(m_loading),
          static_cast<QWidget*>(m_error), static_cast<QWidget*>(m_emptyFeed), static_cast<QWidget*>(m_stage)})
        m_content->addWidget(view);

    // Scan and Retry run through the command table, not through slots of their own.
    m_commands.bind(scan, Command::scan);
    m_commands.bind(retry, Command::refresh);
    ReleaseActionRow* row = m_card->actionRow();
    m_commands.bind(row->olderButton(), Command::olderRelease,
                    QStringLiteral("Previous (older) release in feed"));
    m_commands.bind(row->newerButton(), Command::newerRelease,
                    QStringLiteral("Next (newer) release in feed"));
    // Edit does nothing when no app is selected. Otherwise it emits a copy of the selected app.
    connect(edit, &QPushButton::clicked, this, [this] {
        if (const std::optional<CastwardenKit::TrackedApp> app = m_selection.selectedApp())
            emit editFeedRequested(*app);
    });
    // The callback receives the marks made since the last update, combined with OR. Any bit
    // besides neighbourFeeds triggers a full redraw. Changes of exactly neighbourFeeds (2 & ~2 ==
    // 0) only refresh the adjacent notes, and only while the stage is shown, since no other page
    // has notes.
    m_updates = new UI::DeferredUpdate(this, [this](unsigned changes) {
        if (changes & ~neighbourFeeds)
            redraw();
        else if (m_content->currentWidget() == m_stage)
            m_card->notesView()->setAdjacentInputs(PreviewModel::adjacentNotes(m_selection));
    });
    // Signals are connected before the first redraw, so a change arriving after that redraw still
    // schedules another one.
    bindState();
    redraw();
}

// A new icon source is not drawn at once. It marks a full redraw, which passes the icon to the
// card.
void SparklePreviewPane::setIconSource(IconSource source) {
    m_iconSource = std::move(source);
    m_updates->mark();
}

// Every state signal here ends in a mark on m_updates rather than a direct redraw, so a burst of
// signals becomes one deferred update.
void SparklePreviewPane::bindState() {
    const LibrarySession& library = m_selection.library();
    const WindowState& window = m_selection.window();
    const auto changed = [this] { m_updates->mark(); };
    // Only the selected app's feed and release matter here; a refresh-all of other apps redraws nothing.
    const auto changedForSelected = [this](const std::vector<CastwardenKit::UUID>& appIDs) {
        // Nothing is marked when no app is selected or when the batch does not name the selected
        // app.
        if (const std::optional<CastwardenKit::UUID>& selected = m_selection.selectedAppID();
            selected && std::find(appIDs.begin(), appIDs.end(), *selected) != appIDs.end())
            m_updates->mark();
    };
    // feedStatesChanged is connected twice: here for the selected app, and below for its
    // neighbours. A batch naming both makes both marks, and the full redraw then covers the
    // neighbours too, because redrawStage also sets the adjacent notes.
    connect(&library, &LibrarySession::feedStatesChanged, this, changedForSelected);
    // A neighbour's feed only changes the notes made ready for the next step, never what is shown.
    const auto changedNextToSelected = [this](const std::vector<CastwardenKit::UUID>& appIDs) {
        // Neighbour entries can be null. The first neighbour found in the batch marks once and
        // stops the search.
        for (const CastwardenKit::TrackedApp* neighbour : m_selection.selectionNeighbours())
            if (neighbour && std::find(appIDs.begin(), appIDs.end(), neighbour->id) != appIDs.end()) {
                m_updates->mark(neighbourFeeds);
                return;
            }
    };
    connect(&library, &LibrarySession::feedStatesChanged, this, changedNextToSelected);
    // Feeds read ahead reach only the neighbour handler, so they never redraw what is shown.
    connect(&library, &LibrarySession::feedsReadAhead, this, changedNextToSelected);
    connect(&library, &LibrarySession::appsChanged, this, changed);
    connect(&library, &LibrarySession::iconsChanged, this, changed);
    connect(&window, &WindowState::selectionChanged, this, changed);
    // Release index changes count only when they name the selected app, just as feed states do.
    connect(&window, &WindowState::releaseIndexesChanged, this, changedForSelected);
    connect(&window, &WindowState::previewAppearanceChanged, this, changed);
    connect(&window, &WindowState::previewSizeChanged, this, changed);
    connect(&window, &WindowState::notesSourceModeChanged, this, changed);
    connect(&window, &WindowState::watchingLocalFileChanged, this, changed);

    // Shared by every handler that may have a link refused. The refusal text goes out as a banner.
    const auto banner = [this](const QString& text) { emit bannerRequested(text); };
    // Toolbar choices are re-emitted unchanged as the pane's own signals; the pane itself changes
    // no state here.
    connect(m_toolbar, &PreviewToolbar::windowSizeChosen, this, &SparklePreviewPane::windowSizeChosen);
    connect(m_toolbar, &PreviewToolbar::appearanceChosen, this, &SparklePreviewPane::appearanceChosen);
    connect(m_toolbar, &PreviewToolbar::notesSourceChosen, this, &SparklePreviewPane::notesSourceChosen);
    connect(m_toolbar, &PreviewToolbar::openNotesPageRequested, this, [banner](const QUrl& url) {
        Workspace::openURL(url, Workspace::LinkSource::application, banner);
    });

    ReleaseActionRow* row = m_card->actionRow();
    connect(row, &ReleaseActionRow::releaseChosen, this, &SparklePreviewPane::releaseChosen);
    connect(row, &ReleaseActionRow::copyLinkRequested, this, [this](const QString& url) {
        Clipboard::setPlainText(url);
        emit bannerRequested(QStringLiteral("Copied enclosure download URL."));
    });
    connect(row, &ReleaseActionRow::installRequested, this, [banner](const QString& url) {
        // A URL text that does not parse does nothing.
        if (const auto parsed = ReleaseNotesPageBuilder::parsedURL(toStdString(url)))
            Workspace::openURL(*parsed, Workspace::LinkSource::application, banner);
    });
    // Entries are rebuilt from the current selection on each call, and the list is empty while the
    // feed is not loaded.
    row->setMenuEntriesProvider([this] {
        const FeedLoadState load = m_selection.currentLoadState();
        if (!load.isLoaded())
            return std::vector<ReleaseMenuEntry>();
        return PreviewModel::menuEntries(*load.feed(), m_selection.currentReleaseIndex());
    });
    connect(m_strip, &FeedInfoStrip::copyFeedURLRequested, this, [this](const QString& url) {
        Clipboard::setPlainText(url);
        emit bannerRequested(QStringLiteral("Copied feed URL."));
    });
    connect(m_card->notesView(), &ReleaseNotesArea::linkRefused, this, banner);
    // The notes height depends on both the chosen preview size and the height the stage has free.
    // It is recomputed each time the latter changes.
    connect(m_stage, &PreviewStage::availableHeightChanged, this, [this](double height) {
        m_card->setNotesHeight(PreviewModel::notesHeight(m_selection.window().previewSize(), height));
    });
}

// The toolbar is updated on every redraw, then contentChoice picks one page. The loading, error
// and empty-feed cases dereference the selected app without a check. Empty-feed and stage also
// dereference the loaded feed, and stage the current release, so contentChoice must return those
// cases only when these values exist.
void SparklePreviewPane::redraw() {
    m_toolbar->setModel(PreviewModel::toolbarModel(m_selection));
    const std::optional<CastwardenKit::TrackedApp> app = m_selection.selectedApp();
    const FeedLoadState load = m_selection.currentLoadState();
    switch (PreviewModel::contentChoice(m_selection)) {
    case PreviewContent::noSelection:
        m_content->setCurrentWidget(m_noSelection);
        break;
    case PreviewContent::loading:
        // These labels are the ones named in the constructor, looked up again on each redraw.
        m_loading->findChild<UI::PlainLabel*>(QStringLiteral("loadingTitle"))
            ->setText(PreviewModel::loadingTitle(*app));
        m_loading->findChild<UI::PlainLabel*>(QStringLiteral("loadingFeedURL"))
            ->setText(shownIdentifier(app->feedURL));
        m_content->setCurrentWidget(m_loading);
        break;
    case PreviewContent::error:
        m_error->findChild<UI::PlainLabel*>(QStringLiteral("errorTitle"))
            ->setText(PreviewModel::errorTitle(*app));
        // The error page's message comes straight from the failed load state.
        m_error->findChild<UI::PlainLabel*>(QStringLiteral("errorMessage"))->setText(load.failureMessage());
        m_error->findChild<UI::PlainLabel*>(QStringLiteral("errorFeedURL"))
            ->setText(shownIdentifier(app->feedURL));
        m_content->setCurrentWidget(m_error);
        break;
    case PreviewContent::emptyFeed:
        m_emptyFeed->findChild<UI::PlainLabel*>(QStringLiteral("emptyFeedTitle"))
            ->setText(PreviewModel::emptyFeedTitle(*app));
        m_emptyFeed->findChild<UI::PlainLabel*>(QStringLiteral("emptyFeedCaption"))
            ->setText(PreviewModel::emptyFeedCaption(*load.feed()));
        m_content->setCurrentWidget(m_emptyFeed);
        break;
    case PreviewContent::stage:
        redrawStage(*app, *load.feed(), *m_selection.currentRelease());
        m_content->setCurrentWidget(m_stage);
        break;
    }
}

// The card model is sized by the stage's available height at this moment. The icon is requested
// only when a source is set, otherwise the card gets none, and the adjacent notes are refreshed on
// every full redraw of the stage.
void SparklePreviewPane::redrawStage(const CastwardenKit::TrackedApp& app,
                                     const CastwardenKit::SparkleFeed& feed,
                                     const CastwardenKit::SparkleRelease& release) {
    const WindowCardModel model =
        PreviewModel::windowCardModel(m_selection, app, feed, release, m_stage->availableHeight());
    m_stage->setMaximumContentWidth(model.maximumWidth);
    m_card->setModel(model, m_iconSource ? m_iconSource(app) : std::nullopt);
    m_card->notesView()->setAdjacentInputs(PreviewModel::adjacentNotes(m_selection));
    m_strip->setModel(PreviewModel::feedInfoStripModel(app, feed));
}

// Fills the whole pane with the same background colour role that the constructor sets as its
// ground.
void SparklePreviewPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), UI::Theme::color(UI::ColorRole::underPageBackground, this));
}

} // namespace Castwarden
