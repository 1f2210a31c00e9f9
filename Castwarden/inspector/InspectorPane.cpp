// The developer inspector beside the preview: the tab picker, the placeholder and the three tabs.
#include "Castwarden/inspector/InspectorPane.h"

#include "Castwarden/AppState.h"
#include "Castwarden/CommandTable.h"
#include "Castwarden/inspector/WrappingText.h"
#include "Castwarden/inspector/XMLTextView.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/TextConversion.h"
#include "Castwarden/ui/DeferredUpdate.h"
#include "Castwarden/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Castwarden {

using namespace ui::SymbolLiterals;
using ui::ColorRole;
using ui::Tint;
namespace Fonts = ui::Fonts;

namespace {

// The models take values; the state hands out what it stores.
template <typename T> std::optional<T> optionalCopy(const T* stored) {
    return stored ? std::optional<T>(*stored) : std::nullopt;
}

// Shell
constexpr int pickerInset = 10;
constexpr int placeholderSpacing = 8;
constexpr int placeholderSymbolSize = 24;
constexpr int placeholderInset = 20;
// Section box, label/value row, copyable box
constexpr int sectionSpacing = 6;
constexpr double sectionTitlePoints = 10;
constexpr int sectionInset = 10;
constexpr double sectionCornerRadius = 8;
constexpr double sectionBorderOpacity = 0.08;
constexpr int keyValueSpacing = 8;
constexpr int keyValueMinimumGap = 6;
constexpr double keyValuePoints = 11.5;
constexpr int copyableSpacing = 3;
constexpr double copyableTitlePoints = 11;
constexpr int copySymbolSize = 11; // 10.5 pt, rounded to whole pixels for the glyph
constexpr double copyableValuePoints = 10.5;
constexpr int copyableValueInset = 6;
constexpr double copyableCornerRadius = 5;
// Details tab
constexpr int detailsSpacing = 14;
constexpr int tabInset = 12;
constexpr int deltaDividerInset = 2;
constexpr double deltaPoints = 11;
// Signatures
constexpr int keyEntrySpacing = 4;
constexpr double keyEntryPoints = 10.5;
constexpr int verifyRowSpacing = 8;
constexpr int verifyRowTopInset = 2;
constexpr int eddsaProgressSpacing = 5;
constexpr int miniSpinnerSize = 10;
constexpr int resultSpacing = 6;
constexpr int resultInset = 6;
constexpr double resultPoints = 10.5;
constexpr int resultSymbolSize = 13;
constexpr double resultCornerRadius = 6;
constexpr double resultFillOpacity = 0.09;
// Health tab
constexpr int auditSpacing = 10;
constexpr int pillSpacing = 10;
constexpr int pillInnerSpacing = 2;
constexpr double pillCountPoints = 16;
constexpr double pillLabelPoints = 10;
constexpr int pillVerticalPadding = 6;
constexpr double pillCornerRadius = 7;
constexpr double pillFillOpacity = 0.09;
constexpr int actionSpacing = 6;
constexpr int linkProgressSpacing = 6;
constexpr int findingSpacing = 8;
constexpr int findingInset = 8;
constexpr double findingCornerRadius = 7;
constexpr double findingFillOpacity = 0.06;
constexpr int findingSymbolSize = 13;
constexpr int findingSymbolTopInset = 1;
constexpr int findingTextSpacing = 2;
constexpr double findingTitlePoints = 12;
constexpr double findingCategoryPoints = 9.5;
constexpr double findingCategoryFillOpacity = 0.06;
constexpr double findingDetailPoints = 11;
// Live verification card
constexpr int cardSpacing = 6;
constexpr int cardInset = 8;
constexpr double cardCornerRadius = 7;
constexpr double cardFillOpacity = 0.07;
constexpr int cardRowSpacing = 6;
constexpr int cardTextSpacing = 2;
constexpr int cardSymbolSize = 12;
constexpr double cardStatusPoints = 11.5;
constexpr double cardLengthPoints = 10.5;
constexpr double cardNotesPoints = 11;
// XML tab
constexpr int xmlHeaderHorizontalInset = 10;
constexpr int xmlHeaderVerticalInset = 8;
constexpr double xmlPoints = 11;

const QString placeholderText =
    QStringLiteral("Load a Sparkle feed to inspect its metadata, signatures, health checks, and raw XML.");

ui::PlainLabel* label(const QString& text, const QFont& font, Tint tint, QWidget* parent = nullptr) {
    auto* made = new ui::PlainLabel(text, parent);
    made->setFont(font);
    made->setTint(tint);
    return made;
}

// A text that may come from a feed: wraps anywhere, never selectable.
Inspector::WrappingText* feedText(const QString& text, const QFont& font, Tint tint) {
    return new Inspector::WrappingText(text, font, tint, false);
}

QVBoxLayout* column(QWidget* owner, int spacing, int inset = 0) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* wrapped(QLayout* layout) {
    auto* holder = new QWidget;
    holder->setLayout(layout);
    return holder;
}

// A button whose label is a small spinner beside a text, for the time a check runs.
QPushButton* progressButton(const QString& text, int spacing, ui::ButtonStyle style) {
    QPushButton* button = ui::makeButton(QString(), style, {}, nullptr, true);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(spacing);
    layout->addWidget(new ui::Spinner(miniSpinnerSize));
    layout->addWidget(label(text, Fonts::system(11), Tint::of(ColorRole::secondaryText)));
    button->setMinimumSize(layout->sizeHint());
    button->setEnabled(false);
    return button;
}

// The button of a live check: its title and symbol, or while the check runs a disabled progress label.
QPushButton* checkButton(bool running, const QString& progressText, int progressSpacing, const QString& title,
                         ui::Symbol symbol, ui::ButtonStyle style, QWidget* parent) {
    QPushButton* button = running ? progressButton(progressText, progressSpacing, style)
                                  : ui::makeButton(title, style, symbol, parent, true);
    button->setParent(parent);
    return button;
}

Tint healthTint(CastwardenKit::ValidationSeverity severity, double opacity = 1.0) {
    return Tint::of(ui::Theme::healthRole(severity), opacity);
}

ui::Symbol severitySymbol(CastwardenKit::ValidationSeverity severity) {
    switch (severity) {
    case CastwardenKit::ValidationSeverity::pass:
        return "checkmark.circle.fill"_sym;
    case CastwardenKit::ValidationSeverity::warning:
        return "exclamationmark.triangle.fill"_sym;
    case CastwardenKit::ValidationSeverity::error:
        break;
    }
    return "xmark.octagon.fill"_sym;
}

ui::SymbolView* statusSymbol(bool reachable, int size) {
    return reachable ? new ui::SymbolView("checkmark.circle.fill"_sym, size, Tint::of(ColorRole::green))
                     : new ui::SymbolView("xmark.octagon.fill"_sym, size, Tint::of(ColorRole::red));
}

// The symbol at the top of a row, nudged down to sit on the first line of text.
QWidget* topAligned(QWidget* symbol, int topInset) {
    auto* holder = new QWidget;
    auto* layout = column(holder, 0);
    layout->setContentsMargins(0, topInset, 0, 0);
    layout->addWidget(symbol);
    layout->addStretch(1);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return holder;
}

QScrollArea* makeScrollArea(const QString& name, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return scroll;
}

} // namespace

// One scrolling tab and what it last drew.
struct InspectorPane::DrawnTab {
    QScrollArea* scroll = nullptr;
    std::optional<Inspector::Blocks> blocks;
    QString identity;
    QPointer<QPushButton> eddsaButton;
    QPointer<QLineEdit> keyField;
};

InspectorPane::InspectorPane(AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_details(std::make_unique<DrawnTab>()),
      m_audit(std::make_unique<DrawnTab>()) {
    setObjectName(QStringLiteral("InspectorPane"));
    m_updates = new ui::DeferredUpdate(this, [this](unsigned) { refresh(); });
    buildShell();
    bindState();
}

InspectorPane::~InspectorPane() = default;

// --- Shell --------------------------------------------------------------------------------------

void InspectorPane::buildShell() {
    setAutoFillBackground(true);

    auto* layout = column(this, 0);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(pickerInset, pickerInset, pickerInset, pickerInset);
    m_picker = new ui::SegmentedControl(this);
    m_picker->setObjectName(QStringLiteral("inspectorTabPicker"));
    m_picker->setAccessibleName(QStringLiteral("Inspector"));
    std::vector<ui::SegmentedControl::Segment> segments;
    for (const InspectorTab tab : allCases<InspectorTab>())
        segments.push_back({Inspector::tabLabel(tab, std::nullopt), {}});
    m_picker->setSegments(segments);
    m_picker->setSmall(true);
    pickerRow->addWidget(m_picker);
    layout->addLayout(pickerRow);
    layout->addWidget(ui::makeDivider(Qt::Horizontal, this));

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("inspectorContent"));
    layout->addWidget(m_stack, 1);

    m_placeholder = new QWidget(m_stack);
    m_placeholder->setObjectName(QStringLiteral("inspectorPlaceholder"));
    auto* placeholderLayout = column(m_placeholder, placeholderSpacing, placeholderInset);
    placeholderLayout->addStretch(1);
    placeholderLayout->addWidget(
        new ui::SymbolView("info.circle"_sym, placeholderSymbolSize, Tint::of(ColorRole::tertiaryText)), 0,
        Qt::AlignHCenter);
    auto* placeholderLabel = label(placeholderText, Fonts::caption(), Tint::of(ColorRole::secondaryText));
    placeholderLabel->setWordWrap(true);
    placeholderLabel->setAlignment(Qt::AlignHCenter);
    placeholderLayout->addWidget(placeholderLabel);
    placeholderLayout->addStretch(1);
    m_stack->addWidget(m_placeholder);

    m_details->scroll = makeScrollArea(QStringLiteral("detailsTab"), m_stack);
    m_audit->scroll = makeScrollArea(QStringLiteral("auditTab"), m_stack);
    m_stack->addWidget(m_details->scroll);
    m_stack->addWidget(m_audit->scroll);

    m_xmlPage = new QWidget(m_stack);
    m_xmlPage->setObjectName(QStringLiteral("xmlTab"));
    auto* xmlLayout = column(m_xmlPage, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(xmlHeaderHorizontalInset, xmlHeaderVerticalInset, xmlHeaderHorizontalInset,
                               xmlHeaderVerticalInset);
    m_xmlScope = new ui::SegmentedControl(m_xmlPage);
    m_xmlScope->setObjectName(QStringLiteral("xmlScopePicker"));
    m_xmlScope->setAccessibleName(QStringLiteral("Scope"));
    m_xmlScope->setSegments({{QStringLiteral("Selected Item"), {}}, {QStringLiteral("Full Feed"), {}}});
    m_xmlScope->setSmall(true);
    m_xmlScope->setSelectedIndex(0);
    header->addWidget(m_xmlScope);
    header->addStretch(1);
    QPushButton* copy =
        ui::makeButton(QStringLiteral("Copy"), ui::ButtonStyle::bordered, "doc.on.doc"_sym, m_xmlPage, true);
    copy->setObjectName(QStringLiteral("xmlCopyButton"));
    header->addWidget(copy);
    xmlLayout->addLayout(header);
    xmlLayout->addWidget(ui::makeDivider(Qt::Horizontal, m_xmlPage));
    m_xmlText = new Inspector::XMLTextView(m_xmlPage);
    m_xmlText->setObjectName(QStringLiteral("xmlText"));
    m_xmlText->setFrameShape(QFrame::NoFrame);
    m_xmlText->setFont(Fonts::system(xmlPoints, Fonts::Weight::regular, Fonts::Design::monospaced));
    m_xmlText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_xmlText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    xmlLayout->addWidget(m_xmlText, 1);
    m_stack->addWidget(m_xmlPage);

    connect(m_xmlScope, &ui::SegmentedControl::activated, this, [this](int index) {
        m_showFullFeedXML = index == 1;
        showCurrentTab();
    });
    connect(copy, &QPushButton::clicked, this, &InspectorPane::copyXML);
    connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, this, &InspectorPane::applyAppearance);
    applyAppearance();
}

void InspectorPane::applyAppearance() {
    QPalette p = palette();
    p.setColor(QPalette::Window, ui::Theme::color(ColorRole::windowBackground, this));
    setPalette(p);
    QPalette text = m_xmlText->palette();
    text.setColor(QPalette::Base, ui::Theme::color(ColorRole::textBackground, m_xmlText));
    text.setColor(QPalette::Text, ui::Theme::color(ColorRole::primaryText, m_xmlText));
    m_xmlText->setPalette(text);
    // Symbols in buttons are drawn when made, so the tabs are made again in the new colours.
    m_details->blocks.reset();
    m_audit->blocks.reset();
    if (m_stack->currentWidget() != m_xmlPage && m_stack->currentWidget() != m_placeholder)
        showCurrentTab();
}

Inspector::SignatureInputs InspectorPane::signatureInputs() const {
    return {m_manualPublicEDKey, m_state.library().isVerifyingEdDSA(),
            optionalCopy(m_state.currentEdDSAResult())};
}

void InspectorPane::bindState() {
    const LibrarySession& library = m_state.library();
    const WindowState& window = m_state.window();
    const auto changed = [this] { m_updates->mark(); };
    connect(&library, &LibrarySession::appsChanged, this, changed);
    connect(&library, &LibrarySession::feedStatesChanged, this, changed);
    connect(&library, &LibrarySession::verificationsChanged, this, changed);
    connect(&window, &WindowState::selectionChanged, this, changed);
    connect(&window, &WindowState::releaseIndexesChanged, this, changed);
    connect(&window, &WindowState::inspectorTabChanged, this, changed);
    connect(m_picker, &ui::SegmentedControl::activated, this, [this](int index) {
        m_state.window().setInspectorTab(allCases<InspectorTab>()[std::size_t(index)]);
    });
    refresh();
}

QString InspectorPane::tabLabel(InspectorTab tab) const {
    return Inspector::tabLabel(tab, m_health);
}

void InspectorPane::updatePicker() {
    const auto& tabs = allCases<InspectorTab>();
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        m_picker->button(int(index))->setText(ui::escapeMnemonic(tabLabel(tabs[index])));
        if (tabs[index] == m_state.window().inspectorTab())
            m_picker->setSelectedIndex(int(index));
    }
}

void InspectorPane::refresh() {
    const CastwardenKit::FeedHealthSummary* health = m_state.currentHealth();
    m_health = health ? std::optional(*health) : std::nullopt;
    m_hasContent = m_state.currentLoadState().isLoaded() && m_state.currentRelease();
    updatePicker();
    showCurrentTab();
}

void InspectorPane::showCurrentTab() {
    const FeedLoadState loadState = m_state.currentLoadState();
    const CastwardenKit::SparkleRelease* release = m_hasContent ? m_state.currentRelease() : nullptr;
    if (!loadState.isLoaded() || !release) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    switch (m_state.window().inspectorTab()) {
    case InspectorTab::details:
        detailsTab(*loadState.feed(), *release, m_state.selectedApp());
        m_stack->setCurrentWidget(m_details->scroll);
        break;
    case InspectorTab::audit:
        auditTab(m_health);
        m_stack->setCurrentWidget(m_audit->scroll);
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
    const QString identity = m_state.currentReleaseKey().value_or(QString());
    drawBlocks(*m_details, Inspector::detailsBlocks(feed, release, app, signatures), detailsSpacing,
               identity);
}

void InspectorPane::auditTab(const std::optional<CastwardenKit::FeedHealthSummary>& health) {
    const QString identity = m_state.currentReleaseKey().value_or(QString());
    drawBlocks(*m_audit,
               Inspector::auditBlocks(health, m_state.library().isVerifyingLinks(),
                                      optionalCopy(m_state.currentLinkVerification())),
               auditSpacing, identity);
}

void InspectorPane::xmlTab(const CastwardenKit::SparkleFeed& feed,
                           const CastwardenKit::SparkleRelease& release) {
    m_xmlScope->setSelectedIndex(m_showFullFeedXML ? 1 : 0);
    const XMLSource source{m_state.currentLoadState().sharedFeed(), release.id, m_state.currentReleaseIndex(),
                           m_showFullFeedXML};
    if (m_xmlSource == source)
        return;
    m_xmlSource = source;
    // Whole document or an item's slice of it, the text keeps its storage alive for the view.
    const CastwardenKit::SharedText& text = Inspector::xmlText(feed, release, m_showFullFeedXML);
    m_xmlText->setText(text.storage(), text);
}

void InspectorPane::copyXML() {
    const FeedLoadState loadState = m_state.currentLoadState();
    const CastwardenKit::SparkleRelease* release = m_state.currentRelease();
    if (!loadState.isLoaded() || !release)
        return;
    Clipboard::setPlainText(
        toQString(Inspector::xmlText(*loadState.feed(), *release, m_showFullFeedXML).str()));
    m_state.showTemporaryBanner(QStringLiteral("Copied XML to clipboard."));
}

void InspectorPane::drawBlocks(DrawnTab& tab, Inspector::Blocks blocks, int spacing,
                               const QString& identity) {
    if (tab.blocks == blocks && tab.identity == identity)
        return;
    // Keep the reader's place (and a caret in the key field) when the same release is drawn again.
    const bool sameRelease = tab.blocks && tab.identity == identity;
    const int scrolled = tab.scroll->verticalScrollBar()->value();
    const bool keyFieldFocused = tab.keyField && tab.keyField->hasFocus();
    const int keyCursor = tab.keyField ? tab.keyField->cursorPosition() : 0;

    auto* content = new QWidget;
    content->setObjectName(tab.scroll->objectName() + QStringLiteral("Content"));
    auto* layout = column(content, spacing, tabInset);
    tab.eddsaButton = nullptr;
    tab.keyField = nullptr;
    for (const Inspector::Block& block : blocks)
        layout->addWidget(blockWidget(block, tab));
    layout->addStretch(1);
    // The old content may hold the button whose click led here, so it goes once that click is done.
    if (QWidget* old = tab.scroll->takeWidget())
        old->deleteLater();
    tab.scroll->setWidget(content);
    tab.blocks = std::move(blocks);
    tab.identity = identity;

    if (keyFieldFocused && tab.keyField) {
        tab.keyField->setFocus();
        tab.keyField->setCursorPosition(keyCursor);
    }
    if (sameRelease && scrolled > 0) {
        QScrollBar* bar = tab.scroll->verticalScrollBar();
        QTimer::singleShot(0, bar, [bar, scrolled] { bar->setValue(scrolled); });
    }
}

QWidget* InspectorPane::blockWidget(const Inspector::Block& block, DrawnTab& tab) {
    return std::visit(
        [&](const auto& value) -> QWidget* {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Inspector::Section>) {
                std::vector<QWidget*> rows;
                for (const Inspector::Row& row : value.rows)
                    rows.push_back(rowWidget(row, tab));
                return inspectorSection(value.title, rows);
            } else if constexpr (std::is_same_v<T, Inspector::SummaryPills>) {
                auto* row = new QHBoxLayout;
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(pillSpacing);
                for (const Inspector::SummaryPill& pill : value.pills)
                    row->addWidget(summaryPill(pill.count, pill.label, pill.color), 1);
                return wrapped(row);
            } else if constexpr (std::is_same_v<T, Inspector::ActionBlock>) {
                return actionBlock(value);
            } else if constexpr (std::is_same_v<T, Inspector::Divider>) {
                return ui::makeDivider();
            } else {
                return findingRow(value);
            }
        },
        block);
}

QWidget* InspectorPane::rowWidget(const Inspector::Row& row, DrawnTab& tab) {
    return std::visit(
        [&](const auto& value) -> QWidget* {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Inspector::KeyValue>) {
                return keyValue(value.label, value.value, value.monospaced);
            } else if constexpr (std::is_same_v<T, Inspector::CopyableValue>) {
                return copyableMonospace(value.title, value.value);
            } else if constexpr (std::is_same_v<T, Inspector::Note>) {
                return feedText(value.text, Fonts::caption(), Tint::of(ColorRole::secondaryText));
            } else if constexpr (std::is_same_v<T, Inspector::DeltaBlock>) {
                return deltaBlock(value);
            } else if constexpr (std::is_same_v<T, Inspector::KeyEntry>) {
                return keyEntry(tab);
            } else {
                return eddsaVerification(value, tab);
            }
        },
        row);
}

// --- Row elements -------------------------------------------------------------------------------

QWidget* InspectorPane::inspectorSection(const QString& title, const std::vector<QWidget*>& content) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("inspectorSection"));
    section->setAccessibleName(title);
    auto* layout = column(section, sectionSpacing);
    layout->addWidget(label(Inspector::sectionHeading(title),
                            Fonts::system(sectionTitlePoints, Fonts::Weight::semibold),
                            Tint::of(ColorRole::secondaryText)));
    auto* box = new ui::RoundedBox;
    box->setFill(Tint::of(ColorRole::controlBackground));
    box->setBorder(Tint::of(ColorRole::primaryText, sectionBorderOpacity), 1.0);
    box->setCornerRadius(sectionCornerRadius);
    auto* rows = column(box, sectionSpacing, sectionInset);
    for (QWidget* row : content)
        rows->addWidget(row);
    layout->addWidget(box);
    return section;
}

QWidget* InspectorPane::keyValue(const QString& labelText, const QString& value, bool monospaced) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("keyValue"));
    row->setAccessibleName(labelText);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(keyValueSpacing);
    auto* name = label(labelText, Fonts::system(keyValuePoints), Tint::of(ColorRole::secondaryText));
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addSpacing(keyValueMinimumGap - keyValueSpacing);
    layout->addStretch(1);
    auto* shown = new Inspector::WrappingText(
        value,
        Fonts::system(keyValuePoints, Fonts::Weight::regular,
                      monospaced ? Fonts::Design::monospaced : Fonts::Design::standard),
        Tint::of(ColorRole::primaryText), true, Qt::AlignRight);
    shown->setObjectName(QStringLiteral("value"));
    layout->addWidget(shown, 100, Qt::AlignTop);
    return row;
}

QWidget* InspectorPane::copyableMonospace(const QString& title, const QString& value) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("copyableValue"));
    box->setAccessibleName(title);
    auto* layout = column(box, copyableSpacing);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(label(title, Fonts::system(copyableTitlePoints), Tint::of(ColorRole::secondaryText)));
    header->addStretch(1);
    QPushButton* copy = ui::makeButton(QString(), ui::ButtonStyle::borderless, {}, box, true);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setToolTip(QStringLiteral("Copy"));
    copy->setAccessibleName(QStringLiteral("Copy ") + title);
    ui::setSymbolIcon(copy, "doc.on.doc"_sym, Tint::of(ColorRole::secondaryText), copySymbolSize);
    connect(copy, &QPushButton::clicked, this, [this, title, value] { copyValue(title, value); });
    header->addWidget(copy);
    layout->addLayout(header);

    auto* background = new ui::RoundedBox;
    background->setFill(Tint::of(ColorRole::textBackground));
    background->setCornerRadius(copyableCornerRadius);
    auto* inner = column(background, 0, copyableValueInset);
    auto* shown = new Inspector::WrappingText(
        value, Fonts::system(copyableValuePoints, Fonts::Weight::regular, Fonts::Design::monospaced),
        Tint::of(ColorRole::primaryText), true);
    shown->setObjectName(QStringLiteral("value"));
    inner->addWidget(shown);
    layout->addWidget(background);
    return box;
}

void InspectorPane::copyValue(const QString& title, const QString& value) {
    Clipboard::setPlainText(value);
    m_state.showTemporaryBanner(QStringLiteral("Copied ") + title + QLatin1Char('.'));
}

QWidget* InspectorPane::deltaBlock(const Inspector::DeltaBlock& deltas) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("deltaUpdates"));
    auto* layout = column(block, sectionSpacing);
    layout->addSpacing(deltaDividerInset);
    layout->addWidget(ui::makeDivider());
    layout->addSpacing(deltaDividerInset);
    layout->addWidget(label(deltas.heading, Fonts::system(deltaPoints, Fonts::Weight::semibold),
                            Tint::of(ColorRole::secondaryText)));
    const QFont mono = Fonts::system(deltaPoints, Fonts::Weight::regular, Fonts::Design::monospaced);
    for (const Inspector::DeltaLine& delta : deltas.lines) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(feedText(delta.fromText, mono, Tint::of(ColorRole::primaryText)), 1);
        line->addWidget(label(delta.sizeText, mono, Tint::of(ColorRole::secondaryText)));
        QWidget* holder = wrapped(line);
        holder->setObjectName(QStringLiteral("deltaLine"));
        layout->addWidget(holder);
    }
    return block;
}

QWidget* InspectorPane::keyEntry(DrawnTab& tab) {
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("publicKeyEntry"));
    auto* layout = column(entry, keyEntrySpacing);
    auto* prompt = label(QStringLiteral("Optional: paste SUPublicEDKey to verify archive"),
                         Fonts::system(keyEntryPoints), Tint::of(ColorRole::secondaryText));
    // Whole at the pane's narrowest: it takes a second line rather than widening the tab.
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* field = new QLineEdit(entry);
    field->setObjectName(QStringLiteral("publicKeyField"));
    field->setPlaceholderText(QStringLiteral("Base64 Ed25519 public key\u2026"));
    field->setFont(Fonts::system(keyEntryPoints, Fonts::Weight::regular, Fonts::Design::monospaced));
    field->setText(m_manualPublicEDKey);
    connect(field, &QLineEdit::textChanged, this, &InspectorPane::manualKeyEdited);
    layout->addWidget(field);
    tab.keyField = field;
    return entry;
}

void InspectorPane::manualKeyEdited(const QString& text) {
    if (text == m_manualPublicEDKey)
        return;
    m_manualPublicEDKey = text;
    // Only the button follows the typing: drawing the tab again would take the caret away.
    const CastwardenKit::SparkleRelease* release = m_state.currentRelease();
    if (!release || !m_details->blocks)
        return;
    const std::optional<CastwardenKit::TrackedApp> app = m_state.selectedApp();
    const Inspector::SignatureInputs signatures = signatureInputs();
    const std::vector<Inspector::Row> rows = Inspector::signatureRows(*release, app, signatures);
    for (Inspector::Block& block : *m_details->blocks) {
        auto* section = std::get_if<Inspector::Section>(&block);
        if (section && section->title == QStringLiteral("Signatures & Security"))
            section->rows = rows;
    }
    for (const Inspector::Row& row : rows)
        if (const auto* verification = std::get_if<Inspector::EdDSAVerification>(&row);
            verification && m_details->eddsaButton)
            m_details->eddsaButton->setEnabled(verification->enabled);
}

QWidget* InspectorPane::eddsaVerification(const Inspector::EdDSAVerification& verification, DrawnTab& tab) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("eddsaVerification"));
    auto* layout = column(block, sectionSpacing);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, verifyRowTopInset, 0, 0);
    buttonRow->setSpacing(verifyRowSpacing);
    QPushButton* button = checkButton(verification.verifying, QStringLiteral("Downloading & Verifying\u2026"),
                                      eddsaProgressSpacing, QStringLiteral("Verify EdDSA Cryptographically"),
                                      "checkmark.shield"_sym, ui::ButtonStyle::bordered, block);
    button->setObjectName(QStringLiteral("verifyEdDSAButton"));
    button->setEnabled(verification.enabled);
    connect(button, &QPushButton::clicked, this, [this] {
        const QString key = Inspector::eddsaVerificationKey(m_state.selectedApp(), m_manualPublicEDKey);
        if (!m_state.library().isVerifyingEdDSA() && !key.trimmed().isEmpty())
            m_state.verifyCurrentReleaseEdDSA(key);
    });
    buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    tab.eddsaButton = button;

    if (const auto& result = verification.result) {
        auto* resultBox = new ui::RoundedBox(block);
        resultBox->setObjectName(QStringLiteral("eddsaResult"));
        const ColorRole role = result->verified ? ColorRole::green : ColorRole::red;
        resultBox->setFill(Tint::of(role, resultFillOpacity));
        resultBox->setCornerRadius(resultCornerRadius);
        auto* row = new QHBoxLayout(resultBox);
        row->setContentsMargins(resultInset, resultInset, resultInset, resultInset);
        row->setSpacing(resultSpacing);
        row->addWidget(topAligned(
            new ui::SymbolView(result->verified ? "checkmark.seal.fill"_sym : "xmark.seal.fill"_sym,
                               resultSymbolSize, Tint::of(role)),
            0));
        auto* detail = feedText(result->detail, Fonts::system(resultPoints),
                                Tint::of(result->verified ? ColorRole::primaryText : ColorRole::red));
        detail->setObjectName(QStringLiteral("eddsaResultDetail"));
        row->addWidget(detail, 1);
        layout->addWidget(resultBox);
    }
    return block;
}

QWidget* InspectorPane::summaryPill(std::int64_t count, const QString& pillLabel, ColorRole color) {
    auto* pill = new ui::RoundedBox;
    pill->setObjectName(QStringLiteral("summaryPill"));
    pill->setAccessibleName(pillLabel);
    pill->setFill(Tint::of(color, pillFillOpacity));
    pill->setCornerRadius(pillCornerRadius);
    auto* layout = column(pill, pillInnerSpacing);
    layout->setContentsMargins(0, pillVerticalPadding, 0, pillVerticalPadding);
    auto* number =
        label(QString::number(count),
              Fonts::system(pillCountPoints, Fonts::Weight::bold, Fonts::Design::rounded), Tint::of(color));
    number->setObjectName(QStringLiteral("count"));
    layout->addWidget(number, 0, Qt::AlignHCenter);
    layout->addWidget(label(pillLabel, Fonts::system(pillLabelPoints), Tint::of(ColorRole::secondaryText)), 0,
                      Qt::AlignHCenter);
    return pill;
}

QWidget* InspectorPane::actionBlock(const Inspector::ActionBlock& actions) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("actionBlock"));
    auto* layout = column(block, actionSpacing);
    // The two buttons share a line where the pane is wide enough, and take one each where it is not.
    auto* rowHolder = new QWidget(block);
    auto* row = new ui::FlowLayout(rowHolder, actionSpacing, actionSpacing);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* verify =
        checkButton(actions.verifying, QStringLiteral("Checking live URLs\u2026"), linkProgressSpacing,
                    QStringLiteral("Verify Live Links & File Size"), "network.badge.shield.half.filled"_sym,
                    ui::ButtonStyle::prominent, block);
    verify->setObjectName(QStringLiteral("verifyLinksButton"));
    verify->setEnabled(!actions.verifying);
    connect(verify, &QPushButton::clicked, this, [this] {
        if (!m_state.library().isVerifyingLinks())
            m_state.verifyCurrentReleaseLinks();
    });
    row->addWidget(verify);
    QPushButton* copy =
        ui::makeButton(QStringLiteral("Copy for AI"), ui::ButtonStyle::bordered, "sparkles"_sym, block, true);
    copy->setObjectName(QStringLiteral("copyForAIButton"));
    CommandTable::of(m_state).bind(copy, Command::copyBrief);
    row->addWidget(copy, ui::FlowLayout::Edge::trailing);
    layout->addWidget(rowHolder);
    if (actions.card)
        layout->addWidget(liveVerificationCard(*actions.card));
    return block;
}

QWidget* InspectorPane::liveVerificationCard(const Inspector::VerificationCard& card) {
    auto* box = new ui::RoundedBox;
    box->setObjectName(QStringLiteral("liveVerificationCard"));
    box->setFill(Tint::of(ColorRole::accent, cardFillOpacity));
    box->setCornerRadius(cardCornerRadius);
    auto* layout = column(box, cardSpacing, cardInset);
    const auto addRow = [&](bool reachable, QWidget* text, const QString& name) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(cardRowSpacing);
        row->addWidget(topAligned(statusSymbol(reachable, cardSymbolSize), 1));
        row->addWidget(text, 1);
        QWidget* holder = wrapped(row);
        holder->setObjectName(name);
        layout->addWidget(holder);
    };
    if (const auto& enclosure = card.enclosure) {
        auto* lines = new QWidget;
        auto* linesLayout = column(lines, cardTextSpacing);
        linesLayout->addWidget(feedText(enclosure->status,
                                        Fonts::system(cardStatusPoints, Fonts::Weight::semibold),
                                        Tint::of(ColorRole::primaryText)));
        if (const auto& length = enclosure->length) {
            auto* lengthLine =
                feedText(length->text,
                         Fonts::system(cardLengthPoints,
                                       length->mismatch ? Fonts::Weight::bold : Fonts::Weight::regular),
                         Tint::of(length->mismatch ? ColorRole::red : ColorRole::secondaryText));
            lengthLine->setObjectName(QStringLiteral("lengthLine"));
            linesLayout->addWidget(lengthLine);
        }
        addRow(enclosure->reachable, lines, QStringLiteral("enclosureRow"));
    }
    if (const auto& notes = card.releaseNotes) {
        addRow(notes->reachable,
               feedText(notes->line, Fonts::system(cardNotesPoints), Tint::of(ColorRole::primaryText)),
               QStringLiteral("releaseNotesRow"));
    }
    return box;
}

QWidget* InspectorPane::findingRow(const Inspector::Finding& finding) {
    auto* box = new ui::RoundedBox;
    box->setObjectName(QStringLiteral("finding"));
    box->setAccessibleName(finding.id);
    box->setFill(healthTint(finding.severity, findingFillOpacity));
    box->setCornerRadius(findingCornerRadius);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(findingInset, findingInset, findingInset, findingInset);
    layout->setSpacing(findingSpacing);
    layout->addWidget(topAligned(
        new ui::SymbolView(severitySymbol(finding.severity), findingSymbolSize, healthTint(finding.severity)),
        findingSymbolTopInset));
    auto* text = new QWidget;
    auto* textLayout = column(text, findingTextSpacing);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    auto* title = feedText(finding.title, Fonts::system(findingTitlePoints, Fonts::Weight::semibold),
                           Tint::of(ColorRole::primaryText));
    title->setObjectName(QStringLiteral("findingTitle"));
    titleLine->addWidget(title, 1);
    auto* category = new ui::Capsule(finding.category);
    category->setObjectName(QStringLiteral("findingCategory"));
    ui::Capsule::Style style;
    style.text = Tint::of(ColorRole::secondaryText);
    style.fill = Tint::of(ColorRole::primaryText, findingCategoryFillOpacity);
    style.font = Fonts::system(findingCategoryPoints, Fonts::Weight::medium);
    style.horizontalPadding = 5;
    style.verticalPadding = 1;
    category->setStyle(style);
    titleLine->addWidget(category, 0, Qt::AlignTop);
    textLayout->addLayout(titleLine);
    auto* detail = new Inspector::WrappingText(finding.detail, Fonts::system(findingDetailPoints),
                                               Tint::of(ColorRole::secondaryText), true);
    detail->setObjectName(QStringLiteral("findingDetail"));
    textLayout->addWidget(detail);
    layout->addWidget(text, 1);
    return box;
}

} // namespace Castwarden
