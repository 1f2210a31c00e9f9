// AI agents, the command-line tool and MCP set-up: three section boxes drawn from the model's texts.
#include "Castwarden/sheets/AgentIntegrationSheet.h"

#include "Castwarden/platform/BundleInfo.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/platform/Workspace.h"
#include "Castwarden/sheets/AgentIntegrationModel.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/ScrollArea.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/FeedStore.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using UI::ColorRole;
using UI::PlainLabel;
using UI::Tint;
namespace Model = AgentIntegrationModel;

namespace {

// The sheet has a fixed size. Content taller than it scrolls inside the sections area, which takes
// all the remaining height.
constexpr int sheetWidth = 700;
constexpr int sheetHeight = 640;
constexpr int rootSpacing = 14;
constexpr int rootMargin = 16;
constexpr int headerTextSpacing = 2;
constexpr int sectionSpacing = 14;

constexpr int groupSpacing = 8;
constexpr int groupContentSpacing = 8;
constexpr int groupContentPadding = 12;
constexpr double groupTitleFontSize = 12;
constexpr double groupCornerRadius = 8;
// The group border is the primary text colour at this opacity, so it follows light and dark
// appearance.
constexpr double groupStrokeOpacity = 0.08;

constexpr int statusRowSpacing = 10;
constexpr int statusStackSpacing = 3;
constexpr int statusSymbolSpacing = 6;
constexpr double statusFontSize = 12;
constexpr double binaryLineFontSize = 10.5;
constexpr int commandsSpacing = 6;
constexpr double commandsHeadingFontSize = 11;

constexpr double descriptionFontSize = 11.5;
constexpr double configFontSize = 11;
constexpr int configPadding = 10;
constexpr double configCornerRadius = 6;
constexpr int copyConfigInset = 8;
constexpr double storePathFontSize = 11;

constexpr int snippetSpacing = 2;
constexpr double snippetCaptionFontSize = 10.5;
constexpr double snippetCommandFontSize = 11;
constexpr int snippetHorizontalPadding = 8;
constexpr int snippetVerticalPadding = 5;
constexpr double snippetCornerRadius = 5;
constexpr int snippetIconSize = 11;

// Used for every text meant to be copied or typed: commands, the config JSON, the binary path and
// the store path.
QFont monospaced(double points) {
    return UI::Fonts::system(points, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced);
}

// Without a role the label keeps its default tint. The object name is set only when one is passed.
PlainLabel* makeLabel(const QString& text, const QFont& font, std::optional<ColorRole> role, QWidget* parent,
                      const char* name = nullptr) {
    auto* label = new PlainLabel(text, parent);
    label->setFont(font);
    if (role)
        label->setTint(Tint::of(*role));
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// Only "Done" answers Return.
QPushButton* makeSheetButton(const QString& title, UI::ButtonStyle style, UI::Symbol symbol, QWidget* parent,
                             bool small, const char* name) {
    QPushButton* button = UI::makeButton(title, style, symbol, parent, small);
    // With autoDefault off, a focused button does not take over the Return key in the dialog.
    button->setAutoDefault(false);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// The order of construction matters. buildToolBox and buildServerBox create the labels and the
// symbol view that refresh() writes to, so refresh runs last.
AgentIntegrationSheet::AgentIntegrationSheet(std::optional<QString> demoBinaryPathOverride, QWidget* parent)
    : UI::KeyboardOrdered<QDialog>(parent), m_demoBinaryPathOverride(std::move(demoBinaryPathOverride)) {
    setObjectName(QStringLiteral("AgentIntegrationSheet"));
    setWindowTitle(QStringLiteral("AI Agents, CLI & MCP Server"));
    setFixedSize(sheetWidth, sheetHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(rootMargin, rootMargin, rootMargin, rootMargin);
    root->setSpacing(rootSpacing);

    auto* header = new QHBoxLayout;
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(headerTextSpacing);
    headerText->addWidget(makeLabel(QStringLiteral("AI Agents, CLI & MCP Server"), UI::Fonts::headline(),
                                    std::nullopt, this, "title"));
    headerText->addWidget(
        makeLabel(QStringLiteral("Let AI agents (Antigravity, Claude Code, Cursor, CI/CD) inspect "
                                 "and audit your Sparkle feeds directly."),
                  UI::Fonts::caption(), ColorRole::secondaryText, this, "subtitle"));
    header->addLayout(headerText);
    header->addStretch(1);
    // Done is made with UI::makeButton directly, not makeSheetButton, so it keeps its default
    // behaviour. setDefault makes Return trigger accept, which closes the dialog.
    QPushButton* done = UI::makeButton(QStringLiteral("Done"), UI::ButtonStyle::bordered, {}, this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    root->addLayout(header);
    root->addWidget(UI::makeDivider(Qt::Horizontal, this));

    auto* scroll = new UI::ScrollArea(this);
    scroll->setObjectName(QStringLiteral("sections"));
    // A Tab stop to scroll by: the sections set up what the menu calls it.
    scroll->setAccessibleName(QStringLiteral("CLI & MCP Setup"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget keeps the sections as wide as the viewport. With the horizontal bar off,
    // long texts wrap or elide instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = new QWidget(scroll);
    // Neither the sections nor the viewport fill their backgrounds, so the dialog's background
    // shows through the scroll area.
    sections->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* sectionsLayout = new QVBoxLayout(sections);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(sectionSpacing);
    // Added in the order their numbered titles give. groupBox reparents each content widget into
    // its frame.
    sectionsLayout->addWidget(groupBox(QStringLiteral("1. Bundled CLI Tool (castwarden)"), buildToolBox()));
    sectionsLayout->addWidget(
        groupBox(QStringLiteral("2. Built-in MCP Server (castwarden mcp)"), buildServerBox()));
    sectionsLayout->addWidget(groupBox(QStringLiteral("3. Shared Structured Data Store"), buildStoreBox()));
    sectionsLayout->addStretch(1);
    scroll->setWidget(sections);
    root->addWidget(scroll, 1);

    // Fills the status, binary path and config texts from the state present now. Detection of an
    // existing install waits until the sheet is first shown.
    refresh();
}

QString AgentIntegrationSheet::bundledCLIPath() const {
    // The bundle path is derived from the executable path, and both go to the model. This keeps
    // the model free of platform calls.
    const QString executable = BundleInfo::mainExecutablePath();
    return Model::bundledCLIPath(m_demoBinaryPathOverride, {BundleInfo::bundlePath(executable), executable});
}

QString AgentIntegrationSheet::mcpConfigJSON() const {
    // Once an install path is known, the config names that link. Otherwise it names the bundled
    // tool. For example, after an install it reads "command": "/home/u/.local/bin/castwarden".
    return Model::mcpConfigJSON(m_cliInstalledAt.value_or(bundledCLIPath()));
}

void AgentIntegrationSheet::installCLI() {
    // bundledCLIPath returns the demo override when there is one, so in that mode the override
    // path is what gets linked.
    const Model::InstallOutcome outcome = Model::installCLI(bundledCLIPath(), QDir::homePath());
    m_installMessage = outcome.message;
    // Only set, never cleared. A failed attempt keeps the install path detected or made earlier.
    if (outcome.installedAt)
        m_cliInstalledAt = outcome.installedAt;
    // The sheet is refreshed before the banner request, so the new status, message and config are
    // in place when the banner appears.
    refresh();
    if (outcome.showsBanner)
        emit bannerRequested(QStringLiteral("Installed castwarden CLI to ~/.local/bin/castwarden"));
}

void AgentIntegrationSheet::detectExistingInstall() {
    // Detection only sets the path. When nothing is found, an install path from an earlier press
    // remains.
    if (const std::optional<QString> found =
            Model::detectExistingInstall(Model::detectionCandidates(QDir::homePath())))
        m_cliInstalledAt = found;
    refresh();
}

void AgentIntegrationSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example after restoring a minimised
    // window, and are skipped. The flag limits detection to the first show of this sheet object.
    // With a demo override, detection never runs, so the status reflects only installs made in
    // this sheet.
    if (!event->spontaneous() && !m_hasAppeared) {
        m_hasAppeared = true;
        if (!m_demoBinaryPathOverride)
            detectExistingInstall();
    }
}

QWidget* AgentIntegrationSheet::groupBox(const QString& title, QWidget* content) {
    // The box is parented to the sheet until the caller adds it to a layout. The group title label
    // becomes the box's first child.
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(groupSpacing);
    layout->addWidget(makeLabel(title, UI::Fonts::system(groupTitleFontSize, UI::Fonts::Weight::semibold),
                                std::nullopt, box, "groupTitle"));
    auto* frame = new UI::RoundedBox(box);
    frame->setFill(Tint::of(ColorRole::controlBackground));
    frame->setBorder(Tint::of(ColorRole::primaryText, groupStrokeOpacity));
    frame->setCornerRadius(groupCornerRadius);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(groupContentPadding, groupContentPadding, groupContentPadding,
                                    groupContentPadding);
    // The content was created with the sheet as parent, so it is moved under the frame before
    // joining the frame's layout.
    content->setParent(frame);
    frameLayout->addWidget(content);
    layout->addWidget(frame);
    return box;
}

QWidget* AgentIntegrationSheet::commandSnippet(const QString& caption, const QString& command) {
    // Created with the sheet as parent. buildToolBox reparents each snippet into its own content
    // widget.
    auto* snippet = new QWidget(this);
    snippet->setObjectName(QStringLiteral("commandSnippet"));
    auto* layout = new QVBoxLayout(snippet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(snippetSpacing);
    layout->addWidget(makeLabel(caption, UI::Fonts::system(snippetCaptionFontSize), ColorRole::secondaryText,
                                snippet, "caption"));
    auto* row = new UI::RoundedBox(snippet);
    row->setFill(Tint::of(ColorRole::textBackground));
    row->setCornerRadius(snippetCornerRadius);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(snippetHorizontalPadding, snippetVerticalPadding, snippetHorizontalPadding,
                                  snippetVerticalPadding);
    PlainLabel* text = makeLabel(command, monospaced(snippetCommandFontSize), std::nullopt, row, "command");
    text->setSelectable(true);
    rowLayout->addWidget(text);
    rowLayout->addStretch(1);
    QPushButton* copyButton =
        makeSheetButton({}, UI::ButtonStyle::borderless, "doc.on.doc"_sym, row, true, "copyCommandButton");
    copyButton->setIconSize(QSize(snippetIconSize, snippetIconSize));
    // Three of these stand one under the other: each says which command it copies.
    copyButton->setAccessibleName(QStringLiteral("Copy ") + command);
    connect(copyButton, &QPushButton::clicked, this,
            [this, command] { copy(command, QStringLiteral("Copied command.")); });
    rowLayout->addWidget(copyButton);
    layout->addWidget(row);
    return snippet;
}

QWidget* AgentIntegrationSheet::buildToolBox() {
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(groupContentSpacing);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(statusRowSpacing);
    auto* statusStack = new QVBoxLayout;
    statusStack->setSpacing(statusStackSpacing);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(statusSymbolSpacing);
    m_statusSymbol =
        new UI::SymbolView({}, static_cast<int>(statusFontSize), Tint::of(ColorRole::primaryText), content);
    m_statusSymbol->setObjectName(QStringLiteral("statusSymbol"));
    statusLine->addWidget(m_statusSymbol);
    m_statusLabel = makeLabel({}, UI::Fonts::system(statusFontSize, UI::Fonts::Weight::semibold),
                              std::nullopt, content, "statusLine");
    statusLine->addWidget(m_statusLabel, 1);
    statusStack->addLayout(statusLine);
    m_binaryLabel =
        makeLabel({}, monospaced(binaryLineFontSize), ColorRole::secondaryText, content, "bundledBinary");
    // Middle elision keeps both the start of a long path and the tool's file name visible.
    m_binaryLabel->setElideMode(Qt::ElideMiddle);
    statusStack->addWidget(m_binaryLabel);
    statusRow->addLayout(statusStack, 1);
    QPushButton* install = makeSheetButton(QStringLiteral("Install CLI"), UI::ButtonStyle::prominent, {},
                                           content, true, "installButton");
    connect(install, &QPushButton::clicked, this, &AgentIntegrationSheet::installCLI);
    statusRow->addWidget(install);
    layout->addLayout(statusRow);

    m_installMessageLabel =
        makeLabel({}, UI::Fonts::caption(), ColorRole::secondaryText, content, "installMessage");
    m_installMessageLabel->setWordWrap(true);
    layout->addWidget(m_installMessageLabel);
    layout->addWidget(UI::makeDivider(Qt::Horizontal, content));

    auto* commands = new QVBoxLayout;
    commands->setSpacing(commandsSpacing);
    commands->addWidget(makeLabel(QStringLiteral("Useful Agent & CI Commands:"),
                                  UI::Fonts::system(commandsHeadingFontSize, UI::Fonts::Weight::semibold),
                                  ColorRole::secondaryText, content, "commandsHeading"));
    for (const Model::CommandSnippet& snippet : Model::commandSnippets) {
        // Each snippet is built under the sheet and then moved into this box's content, where its
        // row joins the commands layout.
        QWidget* row = commandSnippet(QString::fromUtf8(snippet.caption), QString::fromUtf8(snippet.command));
        row->setParent(content);
        commands->addWidget(row);
    }
    layout->addLayout(commands);
    return content;
}

QWidget* AgentIntegrationSheet::buildServerBox() {
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(groupContentSpacing);
    PlainLabel* description = makeLabel(
        QStringLiteral(
            "Exposes 5 structured tools to AI agents over stdio: list_tracked_apps, inspect_sparkle_feed, "
            "audit_sparkle_feed, audit_all_tracked_apps, and scan_applications."),
        UI::Fonts::system(descriptionFontSize), ColorRole::secondaryText, content, "serverDescription");
    description->setWordWrap(true);
    layout->addWidget(description);

    auto* configBox = new UI::RoundedBox(content);
    configBox->setFill(Tint::of(ColorRole::textBackground));
    configBox->setCornerRadius(configCornerRadius);
    // The label and the corner layout both sit in grid cell (0, 0). The Copy Config button
    // therefore floats over the top-right of the JSON text instead of taking its own row.
    auto* overlay = new QGridLayout(configBox);
    overlay->setContentsMargins(0, 0, 0, 0);
    m_configLabel = makeLabel({}, monospaced(configFontSize), std::nullopt, configBox, "mcpConfig");
    m_configLabel->setSelectable(true);
    m_configLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_configLabel->setContentsMargins(configPadding, configPadding, configPadding, configPadding);
    overlay->addWidget(m_configLabel, 0, 0);
    auto* corner = new QHBoxLayout;
    // Only top and right insets, so the button sits copyConfigInset pixels from the box's
    // top-right corner.
    corner->setContentsMargins(0, copyConfigInset, copyConfigInset, 0);
    QPushButton* copyConfig = makeSheetButton(QStringLiteral("Copy Config"), UI::ButtonStyle::bordered,
                                              "doc.on.doc"_sym, configBox, true, "copyConfigButton");
    connect(copyConfig, &QPushButton::clicked, this,
            [this] { copy(mcpConfigJSON(), QStringLiteral("Copied MCP server config JSON.")); });
    corner->addWidget(copyConfig);
    overlay->addLayout(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(configBox);
    return content;
}

QWidget* AgentIntegrationSheet::buildStoreBox() {
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(groupContentSpacing);
    layout->addWidget(makeLabel(
        QStringLiteral("Both the Castwarden app and the CLI/MCP server read from the same JSON file:"),
        UI::Fonts::system(descriptionFontSize), ColorRole::secondaryText, content, "storeDescription"));
    auto* row = new QHBoxLayout;
    // The store path is read once, when the sheet is built. The reveal lambda captures this copy,
    // so the label and the reveal action always agree.
    const QString storePath = toQString(CastwardenKit::FeedStore::defaultFileURL().path());
    PlainLabel* path =
        makeLabel(storePath, monospaced(storePathFontSize), std::nullopt, content, "storePath");
    path->setSelectable(true);
    row->addWidget(path);
    row->addStretch(1);
    QPushButton* reveal = makeSheetButton(QStringLiteral("Reveal in Finder"), UI::ButtonStyle::bordered, {},
                                          content, true, "revealButton");
    connect(reveal, &QPushButton::clicked, this, [storePath] { Workspace::revealFile(storePath); });
    row->addWidget(reveal);
    layout->addLayout(row);
    return content;
}

void AgentIntegrationSheet::copy(const QString& text, const QString& banner) {
    // Both copy actions come through here: the text goes to the clipboard as plain text, and the
    // owner of the sheet is asked to show the banner.
    Clipboard::setPlainText(text);
    emit bannerRequested(banner);
}

void AgentIntegrationSheet::refresh() {
    const Model::StatusLine status = Model::statusLine(m_cliInstalledAt);
    // One tint serves both the symbol and the status text: green once an install path is known,
    // primary text before that.
    const Tint tint = status.installed ? Tint::of(ColorRole::green) : Tint::of(ColorRole::primaryText);
    m_statusSymbol->setSymbol(status.installed ? "checkmark.circle.fill"_sym : "terminal"_sym);
    m_statusSymbol->setTint(tint);
    m_statusLabel->setText(status.text);
    m_statusLabel->setTint(tint);
    m_binaryLabel->setText(Model::bundledBinaryLine(bundledCLIPath()));
    m_installMessageLabel->setText(m_installMessage.value_or(QString()));
    // The message label stays hidden until the first press of Install CLI sets m_installMessage,
    // so no empty line takes up space before then.
    m_installMessageLabel->setVisible(m_installMessage.has_value());
    // Re-derived on each refresh, so the displayed config follows m_cliInstalledAt after detection
    // or install.
    m_configLabel->setText(mcpConfigJSON());
}

} // namespace Castwarden
