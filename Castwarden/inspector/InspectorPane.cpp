// The developer inspector beside the preview: the tab picker, the placeholder and the three tabs.
#include "Castwarden/inspector/InspectorPane.h"

#include "Castwarden/inspector/InspectorBlockView.h"
#include "Castwarden/inspector/XMLTextView.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/state/WindowSelection.h"
#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using UI::ColorRole;
using UI::Tint;
namespace Fonts = UI::Fonts;

namespace {

// The models take values; the state hands out what it stores.
template <typename T> std::optional<T> optionalCopy(const T* stored) {
    // A null pointer gives nullopt; otherwise the stored value is copied, so the models own their
    // inputs and never hold pointers into the state.
    return stored ? std::optional<T>(*stored) : std::nullopt;
}

// Shell
constexpr int pickerInset = 10;
constexpr int placeholderSpacing = 8;
constexpr int placeholderSymbolSize = 24;
constexpr int placeholderInset = 20;
// Tabs
constexpr int detailsSpacing = 14;
constexpr int auditSpacing = 10;
// XML tab
constexpr int xmlHeaderHorizontalInset = 10;
constexpr int xmlHeaderVerticalInset = 8;
// Point size of the monospaced font used for the raw XML text.
constexpr double xmlPoints = 11;

// Shown whenever no feed is loaded or the selection has no release, whatever tab is chosen.
const QString placeholderText =
    QStringLiteral("Load a Sparkle feed to inspect its metadata, signatures, health checks, and raw XML.");

// A parentless label is adopted by the widget whose layout it is added to.
UI::PlainLabel* label(const QString& text, const QFont& font, Tint tint, QWidget* parent = nullptr) {
    auto* made = new UI::PlainLabel(text, parent);
    made->setFont(font);
    made->setTint(tint);
    return made;
}

// Constructing the layout with an owner installs it as that widget's layout; the inset is applied
// equally to all four sides.
QVBoxLayout* column(QWidget* owner, int spacing, int inset = 0) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The deferred updater must exist before bindState connects state signals to it, and buildShell
// must run first because bindState wires the picker and refresh draws into the widgets.
InspectorPane::InspectorPane(const WindowSelection& selection, CommandTable& commands, QWidget* parent)
    : QWidget(parent), m_selection(selection), m_commands(commands) {
    setObjectName(QStringLiteral("InspectorPane"));
    // The callback ignores its argument: however many marks pile up, the result is one full
    // refresh.
    m_updates = new UI::DeferredUpdate(this, [this](unsigned) { refresh(); });
    buildShell();
    bindState();
}

InspectorPane::~InspectorPane() = default;

// --- Shell --------------------------------------------------------------------------------------

void InspectorPane::buildShell() {
    setAutoFillBackground(true);

    // The picker row and divider take their natural height; the stack gets stretch 1 and fills the
    // rest.
    auto* layout = column(this, 0);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(pickerInset, pickerInset, pickerInset, pickerInset);
    m_picker = new UI::SegmentedControl(this);
    m_picker->setObjectName(QStringLiteral("inspectorTabPicker"));
    m_picker->setAccessibleName(QStringLiteral("Inspector"));
    std::vector<UI::SegmentedControl::Segment> segments;
    // One segment per InspectorTab in allCases order, so a segment's index is the tab's position
    // there, which the picker handler and updatePicker rely on. Labels start without counts
    // because no audit has been read yet; updatePicker replaces them.
    for (const InspectorTab tab : allCases<InspectorTab>())
        segments.push_back({Inspector::tabLabel(tab, std::nullopt), {}});
    m_picker->setSegments(segments);
    m_picker->setSmall(true);
    pickerRow->addWidget(m_picker);
    layout->addLayout(pickerRow);
    layout->addWidget(UI::makeDivider(Qt::Horizontal, this));

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("inspectorContent"));
    layout->addWidget(m_stack, 1);

    // Two equal stretches around the symbol and caption keep them vertically centred in the page.
    m_placeholder = new QWidget(m_stack);
    m_placeholder->setObjectName(QStringLiteral("inspectorPlaceholder"));
    auto* placeholderLayout = column(m_placeholder, placeholderSpacing, placeholderInset);
    placeholderLayout->addStretch(1);
    placeholderLayout->addWidget(
        new UI::SymbolView("info.circle"_sym, placeholderSymbolSize, Tint::of(ColorRole::tertiaryText)), 0,
        Qt::AlignHCenter);
    auto* placeholderLabel = label(placeholderText, Fonts::caption(), Tint::of(ColorRole::secondaryText));
    placeholderLabel->setWordWrap(true);
    placeholderLabel->setAlignment(Qt::AlignHCenter);
    placeholderLayout->addWidget(placeholderLabel);
    placeholderLayout->addStretch(1);
    m_stack->addWidget(m_placeholder);

    m_details =
        new Inspector::InspectorBlockView(QStringLiteral("detailsTab"), detailsSpacing, m_commands, m_stack);
    m_audit =
        new Inspector::InspectorBlockView(QStringLiteral("auditTab"), auditSpacing, m_commands, m_stack);
    // Each tab's content is named after its tab, as the picker shows it without a count.
    m_details->setAccessibleName(Inspector::tabLabel(InspectorTab::details, std::nullopt));
    m_audit->setAccessibleName(Inspector::tabLabel(InspectorTab::audit, std::nullopt));
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_audit);
    // Both block views share this handler, so any copy from either tab ends in copyValue and its
    // banner.
    const auto copy = [this](const QString& title, const QString& value) { copyValue(title, value); };
    connect(m_details, &Inspector::InspectorBlockView::copyRequested, this, copy);
    connect(m_audit, &Inspector::InspectorBlockView::copyRequested, this, copy);
    // Only the Details tab's key is forwarded, since the signatures section holds the key field.
    connect(m_details, &Inspector::InspectorBlockView::manualKeyEdited, this, &InspectorPane::eddsaKeyEdited);

    m_xmlPage = new QWidget(m_stack);
    m_xmlPage->setObjectName(QStringLiteral("xmlTab"));
    auto* xmlLayout = column(m_xmlPage, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(xmlHeaderHorizontalInset, xmlHeaderVerticalInset, xmlHeaderHorizontalInset,
                               xmlHeaderVerticalInset);
    m_xmlScope = new UI::SegmentedControl(m_xmlPage);
    m_xmlScope->setObjectName(QStringLiteral("xmlScopePicker"));
    m_xmlScope->setAccessibleName(QStringLiteral("Scope"));
    // Segment order matters: the scope handler treats index 1 as the full feed and any other index
    // as the selected item.
    m_xmlScope->setSegments({{QStringLiteral("Selected Item"), {}}, {QStringLiteral("Full Feed"), {}}});
    m_xmlScope->setSmall(true);
    m_xmlScope->setSelectedIndex(0);
    header->addWidget(m_xmlScope);
    header->addStretch(1);
    QPushButton* copyXMLButton =
        UI::makeButton(QStringLiteral("Copy"), UI::ButtonStyle::bordered, "doc.on.doc"_sym, m_xmlPage, true);
    copyXMLButton->setObjectName(QStringLiteral("xmlCopyButton"));
    header->addWidget(copyXMLButton);
    xmlLayout->addLayout(header);
    xmlLayout->addWidget(UI::makeDivider(Qt::Horizontal, m_xmlPage));
    m_xmlText = new Inspector::XMLTextView(m_xmlPage);
    m_xmlText->setObjectName(QStringLiteral("xmlText"));
    m_xmlText->setAccessibleName(QStringLiteral("Raw XML"));
    m_xmlText->setFrameShape(QFrame::NoFrame);
    m_xmlText->setFont(Fonts::system(xmlPoints, Fonts::Weight::regular, Fonts::Design::monospaced));
    m_xmlText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_xmlText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    xmlLayout->addWidget(m_xmlText, 1);
    m_stack->addWidget(m_xmlPage);

    // Changing scope only flips the flag and redraws; xmlTab sees a source with a different
    // fullFeed and resets the text.
    connect(m_xmlScope, &UI::SegmentedControl::activated, this, [this](int index) {
        m_showFullFeedXML = index == 1;
        showCurrentTab();
    });
    connect(copyXMLButton, &QPushButton::clicked, this, &InspectorPane::copyXML);
    // Colours are applied once now and again on every theme change.
    connect(&UI::Theme::instance(), &UI::Theme::appearanceChanged, this, &InspectorPane::applyAppearance);
    applyAppearance();
}

void InspectorPane::applyAppearance() {
    QPalette p = palette();
    p.setColor(QPalette::Window, UI::Theme::color(ColorRole::windowBackground, this));
    setPalette(p);
    QPalette text = m_xmlText->palette();
    text.setColor(QPalette::Base, UI::Theme::color(ColorRole::textBackground, m_xmlText));
    text.setColor(QPalette::Text, UI::Theme::color(ColorRole::primaryText, m_xmlText));
    m_xmlText->setPalette(text);
    // Symbols in buttons are drawn when made, so the tabs are made again in the new colours.
    m_details->forgetDrawing();
    m_audit->forgetDrawing();
    // Only the Details and Health pages are redrawn at once; a block view not showing is rebuilt
    // the next time showCurrentTab draws it.
    if (m_stack->currentWidget() != m_xmlPage && m_stack->currentWidget() != m_placeholder)
        showCurrentTab();
}

Inspector::SignatureInputs InspectorPane::signatureInputs() const {
    // Both values are read live from the library and selection at the moment a Details tab is
    // built.
    return {m_selection.library().isVerifyingEdDSA(), optionalCopy(m_selection.currentEdDSAResult())};
}

// Every library and window signal only marks the deferred update, so a burst of changes in one
// turn costs one refresh. The closing refresh draws the current state immediately instead of
// waiting for the first signal.
void InspectorPane::bindState() {
    const LibrarySession& library = m_selection.library();
    const WindowState& window = m_selection.window();
    const auto changed = [this] { m_updates->mark(); };
    connect(&library, &LibrarySession::appsChanged, this, changed);
    connect(&library, &LibrarySession::feedStatesChanged, this, changed);
    connect(&library, &LibrarySession::verificationsChanged, this, changed);
    connect(&window, &WindowState::selectionChanged, this, changed);
    connect(&window, &WindowState::releaseIndexesChanged, this, changed);
    connect(&window, &WindowState::inspectorTabChanged, this, changed);
    connect(m_picker, &UI::SegmentedControl::activated, this,
            [this](int index) { emit inspectorTabChosen(allCases<InspectorTab>()[std::size_t(index)]); });
    refresh();
}

QString InspectorPane::tabLabel(InspectorTab tab) const {
    return Inspector::tabLabel(tab, m_health);
}

void InspectorPane::updatePicker() {
    const auto& tabs = allCases<InspectorTab>();
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        // Escaping keeps an ampersand in a label from being read as a keyboard mnemonic marker.
        m_picker->button(int(index))->setText(UI::escapeMnemonic(tabLabel(tabs[index])));
        // The selection follows the window's committed tab, not the clicked segment, so a refused
        // choice leaves the picker where it was.
        if (tabs[index] == m_selection.window().inspectorTab())
            m_picker->setSelectedIndex(int(index));
    }
}

void InspectorPane::refresh() {
    const CastwardenKit::FeedHealthSummary* health = m_selection.currentHealth();
    // Copied once per refresh so tab switches reuse it instead of auditing again.
    m_health = health ? std::optional(*health) : std::nullopt;
    // Content needs both a loaded feed and a current release; either missing leads to the
    // placeholder.
    m_hasContent = m_selection.currentLoadState().isLoaded() && m_selection.currentRelease();
    updatePicker();
    showCurrentTab();
}

void InspectorPane::showCurrentTab() {
    const FeedLoadState loadState = m_selection.currentLoadState();
    // The release is taken only when the last refresh found content, and the live load state is
    // checked again, so both must agree before any tab is drawn.
    const CastwardenKit::SparkleRelease* release = m_hasContent ? m_selection.currentRelease() : nullptr;
    if (!loadState.isLoaded() || !release) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    switch (m_selection.window().inspectorTab()) {
    case InspectorTab::details:
        detailsTab(*loadState.feed(), *release, m_selection.selectedApp());
        m_stack->setCurrentWidget(m_details);
        break;
    case InspectorTab::audit:
        auditTab(m_health);
        m_stack->setCurrentWidget(m_audit);
        break;
    case InspectorTab::xml:
        xmlTab(*loadState.feed(), *release);
        m_stack->setCurrentWidget(m_xmlPage);
        break;
    }
}

// --- Tabs ---------------------------------------------------------------------------------------

void InspectorPane::detailsTab(const CastwardenKit::SparkleFeed& feed,
                               const CastwardenKit::SparkleRelease& release,
                               const std::optional<CastwardenKit::TrackedApp>& app) {
    Inspector::SignatureInputs signatures = signatureInputs();
    // A selection without a release key gives an empty identity rather than skipping the draw.
    const QString identity = m_selection.currentReleaseKey().value_or(QString());
    // A key field made anew (back on a signed release) shows what was typed before.
    m_details->setKeyFieldText(m_selection.window().eddsaKeyOverride());
    m_details->setBlocks(Inspector::detailsBlocks(feed, release, app, signatures), identity);
}

void InspectorPane::auditTab(const std::optional<CastwardenKit::FeedHealthSummary>& health) {
    const QString identity = m_selection.currentReleaseKey().value_or(QString());
    // The stored link report is copied; with none, the Health tab is built without a verification
    // card.
    m_audit->setBlocks(Inspector::auditBlocks(health, m_selection.library().isVerifyingLinks(),
                                              optionalCopy(m_selection.currentLinkVerification())),
                       identity);
}

void InspectorPane::xmlTab(const CastwardenKit::SparkleFeed& feed,
                           const CastwardenKit::SparkleRelease& release) {
    // The scope picker is synced on every call, even when the text itself is left alone.
    m_xmlScope->setSelectedIndex(m_showFullFeedXML ? 1 : 0);
    const XMLSource source{m_selection.currentLoadState().sharedFeed(), release.id,
                           m_selection.currentReleaseIndex(), m_showFullFeedXML};
    // Same shared feed, release id, index and scope mean the same text, so the view is not reset.
    // Example: leaving and returning to the XML tab on the same release skips setText; switching
    // to Full Feed changes fullFeed and sets it again.
    if (m_xmlSource == source)
        return;
    m_xmlSource = source;
    // Whole document or an item's slice of it, the text keeps its storage alive for the view.
    const CastwardenKit::SharedText& text = Inspector::xmlText(feed, release, m_showFullFeedXML);
    // The view receives the storage along with the text, keeping the backing document alive while
    // it displays the slice.
    m_xmlText->setText(text.storage(), text);
}

// Reads the selection live instead of trusting m_hasContent; with no loaded feed or release the
// click does nothing and shows no banner.
void InspectorPane::copyXML() {
    const FeedLoadState loadState = m_selection.currentLoadState();
    const CastwardenKit::SparkleRelease* release = m_selection.currentRelease();
    if (!loadState.isLoaded() || !release)
        return;
    Clipboard::setPlainText(
        toQString(Inspector::xmlText(*loadState.feed(), *release, m_showFullFeedXML).str()));
    emit bannerRequested(QStringLiteral("Copied XML to clipboard."));
}

// The banner is built from the row's title, so a title "Signature" reads "Copied Signature."
void InspectorPane::copyValue(const QString& title, const QString& value) {
    Clipboard::setPlainText(value);
    emit bannerRequested(QStringLiteral("Copied ") + title + QLatin1Char('.'));
}

} // namespace Castwarden
