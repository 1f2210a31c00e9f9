// The Applications scanner: installed Sparkle apps to import.
#include "Castwarden/sheets/ApplicationsScannerSheet.h"

#include "Castwarden/sheets/ScannerAppRow.h"
#include "Castwarden/sheets/SingleFeedEditorSheet.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/RowListView.h"
#include "Castwarden/ui/ScrollArea.h"
#include "Castwarden/ui/Spinner.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

// The sheet cannot be resized: the constructor fixes it at this width and the height below.
constexpr int sheetWidth = 820;
constexpr int sheetHeight = 560;
constexpr int headerMargin = 14;
constexpr int headerTitleSpacing = 2;
constexpr int filterBarHorizontalMargin = 14;
constexpr int filterBarVerticalMargin = 10;
constexpr int filterBarSpacing = 8;
constexpr double filterBarOpacity = 0.5;
constexpr int searchBoxSpacing = 6;
constexpr int searchBoxHorizontalMargin = 8;
constexpr int searchBoxVerticalMargin = 6;
constexpr double searchBoxCornerRadius = 7;
constexpr double searchBoxBorderOpacity = 0.12;
constexpr int chipSpacing = 6;
constexpr int chipHorizontalPadding = 9;
constexpr int chipVerticalPadding = 4;
constexpr double chipFontSize = 11;
constexpr double chipInactiveOpacity = 0.07;
constexpr int scanningSpacing = 10;
constexpr int spinnerSize = 32;
constexpr int emptySpacing = 8;
constexpr int emptySymbolSize = 30;
constexpr int listInset = 10;
constexpr int footerMargin = 12;
constexpr int footerSpacing = 10;
constexpr int pickerWidth = 190;
constexpr int symbolButtonSize = 14;

// A borderless capsule button; it keeps no state of its own.
class ChipButton final : public QAbstractButton {
public:
    // setText gets the label with its mnemonic escaped, so an "&" in a company name is not taken
    // as a shortcut. Painting and sizing use the raw label kept in m_label.
    ChipButton(const QString& label, bool active, QWidget* parent)
        : QAbstractButton(parent), m_active(active) {
        setText(UI::escapeMnemonic(label));
        setAccessibleName(label);
        // m_label must be set, and the font chosen, before sizeHint runs below, because the focus
        // ring's radius comes from that hint.
        m_label = label;
        setCursor(Qt::PointingHandCursor);
        setFont(UI::Fonts::system(chipFontSize,
                                  active ? UI::Fonts::Weight::semibold : UI::Fonts::Weight::regular));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The property exposes the chip's state to style sheets and to lookups from outside.
        setProperty("active", active);
        // Its own painting shows no focus; the ring reads on the accent of the active chip too.
        UI::FocusRing::attach(this, sizeHint().height() / 2.0)
            ->setGround(active ? UI::FocusRingGround::accentFill : UI::FocusRingGround::window);
    }
    QSize sizeHint() const override {
        // The size is the label plus padding: a label 60 px wide with a 14 px font gives 78 by 22.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(m_label) + 2 * chipHorizontalPadding,
                metrics.height() + 2 * chipVerticalPadding};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased capsule edge inside the widget; the radius of
        // half the height makes the ends round.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_active ? UI::Theme::color(UI::ColorRole::accent, this)
                                  : UI::withOpacity(UI::Theme::color(UI::ColorRole::primaryText, this),
                                                    chipInactiveOpacity));
        painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.setPen(m_active ? QColor(Qt::white) : UI::Theme::color(UI::ColorRole::primaryText, this));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
    }

private:
    QString m_label;
    bool m_active;
};

// The icon's colour is taken from the parent's theme at the moment the button is made.
QToolButton* symbolButton(UI::Symbol symbol, UI::ColorRole tint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(UI::Symbols::icon(symbol, UI::Theme::color(tint, parent), symbolButtonSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A push button of the footer or header that Return never triggers.
QPushButton* plainButton(const QString& title, const char* name, QWidget* parent, bool small = false) {
    QPushButton* button = UI::makeButton(title, UI::ButtonStyle::bordered, {}, parent, small);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, Return goes only to the Import button, the one default set in
    // buildFooter.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The standard services give the real scanner and clipboard; the chooser is filled in by the
// delegated constructor.
ApplicationsScannerSheet::ApplicationsScannerSheet(const LibrarySession& library, QWidget* parent)
    : ApplicationsScannerSheet(library, ApplicationsScannerModel::standardServices(), parent) {}

ApplicationsScannerSheet::ApplicationsScannerSheet(const LibrarySession& library,
                                                   ApplicationsScannerModel::Services services,
                                                   QWidget* parent)
    : UI::KeyboardOrdered<QDialog>(parent) {
    setObjectName(QStringLiteral("ApplicationsScannerSheet"));
    setWindowTitle(QStringLiteral("Scan Applications Folder for Sparkle Feeds"));
    setFixedSize(sheetWidth, sheetHeight);
    // A caller's chooser is kept; otherwise the sheet's own QFileDialog is used. The lambda's this
    // is safe because the sheet owns the model.
    if (!services.chooseFolders)
        services.chooseFolders = [this](const QString& message) { return chooseFolders(message); };
    // The model must exist before the builders run, because each of them connects its widgets to
    // it.
    m_model = new ApplicationsScannerModel(library, std::move(services), this);
    connect(m_model, &ApplicationsScannerModel::importRequested, this,
            &ApplicationsScannerSheet::importRequested);
    connect(m_model, &ApplicationsScannerModel::bannerRequested, this,
            &ApplicationsScannerSheet::bannerRequested);

    // Each builder appends to this layout through layout(), so the call order below is the
    // top-to-bottom order of the sheet.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader();
    root->addWidget(UI::makeDivider(Qt::Horizontal, this));
    buildFilterBar();
    root->addWidget(UI::makeDivider(Qt::Horizontal, this));
    buildContent();
    root->addWidget(UI::makeDivider(Qt::Horizontal, this));
    buildFooter();
    // Binding comes last, once every widget its refresh methods touch exists.
    bindModel();
}

ApplicationsScannerSheet::~ApplicationsScannerSheet() {
    // The list reads the scanner model, which as the first child would otherwise go first.
    delete m_content;
}

void ApplicationsScannerSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The scan starts on the first show, not at construction; the flag keeps it from restarting
    // when the sheet is hidden and shown again.
    if (!m_scanStarted) {
        m_scanStarted = true;
        m_model->runScan();
    }
}

void ApplicationsScannerSheet::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(headerMargin, headerMargin, headerMargin, headerMargin);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(headerTitleSpacing);
    auto* title = new UI::PlainLabel(QStringLiteral("Scan Applications Folder for Sparkle Feeds"), header);
    title->setFont(UI::Fonts::headline());
    auto* subtitle =
        new UI::PlainLabel(QStringLiteral("Reads SUFeedURL, SUPublicEDKey, bundle ID, copyright, and "
                                          "developer signing info from installed .app bundles."),
                           header);
    subtitle->setFont(UI::Fonts::caption());
    subtitle->setTint(UI::Tint::of(UI::ColorRole::secondaryText));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    QPushButton* addFolder = plainButton(QStringLiteral("Add Folder…"), "addFolderButton", header, true);
    // Add Folder leads to the chooser and, if folders are picked, to a rescan that includes them.
    connect(addFolder, &QPushButton::clicked, m_model, &ApplicationsScannerModel::pickExtraFolder);
    row->addWidget(addFolder);
    // The rescan button shows only an icon, so the tooltip and accessible name carry its meaning.
    QPushButton* rescan = plainButton(QString(), "rescanButton", header, true);
    rescan->setIcon(
        UI::Symbols::icon("arrow.clockwise"_sym, UI::Theme::color(UI::ColorRole::primaryText, this), 12));
    rescan->setToolTip(QStringLiteral("Rescan Applications folders"));
    rescan->setAccessibleName(QStringLiteral("Rescan Applications folders"));
    connect(rescan, &QPushButton::clicked, m_model, &ApplicationsScannerModel::runScan);
    row->addWidget(rescan);
    layout()->addWidget(header);
}

void ApplicationsScannerSheet::buildFilterBar() {
    auto* bar = new UI::RoundedBox(this);
    bar->setObjectName(QStringLiteral("filterBar"));
    bar->setCornerRadius(0);
    bar->setFill(UI::Tint::of(UI::ColorRole::controlBackground, filterBarOpacity));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(filterBarHorizontalMargin, filterBarVerticalMargin, filterBarHorizontalMargin,
                               filterBarVerticalMargin);
    column->setSpacing(filterBarSpacing);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(filterBarSpacing);
    auto* search = new UI::RoundedBox(bar);
    search->setObjectName(QStringLiteral("searchBox"));
    search->setFill(UI::Tint::of(UI::ColorRole::textBackground));
    search->setBorder(UI::Tint::of(UI::ColorRole::primaryText, searchBoxBorderOpacity));
    search->setCornerRadius(searchBoxCornerRadius);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(searchBoxHorizontalMargin, searchBoxVerticalMargin,
                                  searchBoxHorizontalMargin, searchBoxVerticalMargin);
    searchRow->setSpacing(searchBoxSpacing);
    searchRow->addWidget(new UI::SymbolView("magnifyingglass"_sym, symbolButtonSize,
                                            UI::Tint::of(UI::ColorRole::secondaryText), search));
    m_filterField = new QLineEdit(search);
    m_filterField->setObjectName(QStringLiteral("filterField"));
    m_filterField->setFrame(false);
    m_filterField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_filterField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_filterField->setPlaceholderText(
        QStringLiteral("Filter by company, developer, bundle ID, or app name…"));
    // No label beside it: the placeholder names it for a screen reader too.
    m_filterField->setAccessibleName(m_filterField->placeholderText());
    // Every change of the text, typed or set by a screen reader, filters; the model's own text coming
    // back through the field changes nothing.
    connect(m_filterField, &QLineEdit::textChanged, m_model, &ApplicationsScannerModel::setFilterText);
    searchRow->addWidget(m_filterField, 1);
    // Whether this button shows is decided in refreshChips on each change of the filter.
    m_clearFilterButton = symbolButton("xmark.circle.fill"_sym, UI::ColorRole::secondaryText, search);
    m_clearFilterButton->setObjectName(QStringLiteral("clearFilterButton"));
    m_clearFilterButton->setAccessibleName(QStringLiteral("Clear filter"));
    m_clearFilterButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    // Clearing goes through the model; filterTextChanged then empties the field in refreshChips.
    connect(m_clearFilterButton, &QToolButton::clicked, m_model,
            [this] { m_model->setFilterText(QString()); });
    searchRow->addWidget(m_clearFilterButton);
    controls->addWidget(search, 1);

    m_dynamicToggle = new QCheckBox(QStringLiteral("Include dynamic Sparkle apps"), bar);
    m_dynamicToggle->setObjectName(QStringLiteral("dynamicToggle"));
    m_dynamicToggle->setFont(UI::Fonts::caption());
    m_dynamicToggle->setToolTip(QStringLiteral("Also list apps that bundle Sparkle.framework even if "
                                               "SUFeedURL is set in code instead of Info.plist"));
    // The model's change signal leads to refreshChips calling setChecked with the same value,
    // which changes nothing.
    connect(m_dynamicToggle, &QCheckBox::toggled, m_model, &ApplicationsScannerModel::setIncludeDynamicOnly);
    controls->addWidget(m_dynamicToggle);
    column->addLayout(controls);

    m_chipStrip = new UI::ScrollArea(bar);
    m_chipStrip->setObjectName(QStringLiteral("chipStrip"));
    m_chipStrip->setAccessibleName(QStringLiteral("Company Filters"));
    // The chips are the stops; the strip around them, which shows nothing of its own, is none.
    m_chipStrip->setFocusPolicy(Qt::NoFocus);
    m_chipStrip->setFrameShape(QFrame::NoFrame);
    // Both scroll bars are off: extra chips scroll only by other means, and the one-row height
    // stays fixed.
    m_chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setWidgetResizable(true);
    m_chipStrip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* chips = new QWidget(m_chipStrip);
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(chipSpacing);
    m_chipStrip->setWidget(chips);
    // The height is one chip's height plus 2 px; a 14 px font gives 14 + 8 + 2 = 24.
    m_chipStrip->setFixedHeight(QFontMetrics(UI::Fonts::system(chipFontSize)).height() +
                                2 * chipVerticalPadding + 2);
    column->addWidget(m_chipStrip);

    // Added folders that could not be read; the scan itself reports nothing else.
    m_problems = new UI::PlainLabel(QString(), bar);
    m_problems->setObjectName(QStringLiteral("folderProblems"));
    m_problems->setFont(UI::Fonts::caption());
    m_problems->setTint(UI::Tint::of(UI::ColorRole::orange));
    m_problems->setWordWrap(true);
    column->addWidget(m_problems);
    layout()->addWidget(bar);
}

void ApplicationsScannerSheet::buildContent() {
    // Pages are added as scanning, list, empty, and refreshContent switches by those positions 0,
    // 1 and 2, so the order must stay.
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("content"));

    auto* scanning = new QWidget(m_content);
    scanning->setObjectName(QStringLiteral("scanningState"));
    auto* scanningColumn = new QVBoxLayout(scanning);
    scanningColumn->setSpacing(scanningSpacing);
    scanningColumn->addStretch(1);
    scanningColumn->addWidget(new UI::Spinner(spinnerSize, scanning), 0, Qt::AlignHCenter);
    auto* scanningText =
        new UI::PlainLabel(QStringLiteral("Scanning /Applications and ~/Applications…"), scanning);
    scanningText->setFont(UI::Fonts::subheadline());
    scanningText->setTint(UI::Tint::of(UI::ColorRole::secondaryText));
    scanningColumn->addWidget(scanningText, 0, Qt::AlignHCenter);
    scanningColumn->addStretch(1);
    m_content->addWidget(scanning);

    auto* listPage = new QWidget(m_content);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(listInset, listInset / 2, listInset, listInset / 2);
    // The current row shows its ring while the list has the keyboard; Space ticks it (the delegate)
    // and Return stays the Import button's.
    m_list = new UI::RowListView(listPage);
    m_list->setObjectName(QStringLiteral("resultList"));
    m_list->setAccessibleName(QStringLiteral("Found Apps"));
    // The list model reads the scanner model, and the delegate reads the list model, so they are
    // made in this order.
    m_listModel = new ScannerAppListModel(*m_model, m_list);
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new ScannerAppRowDelegate(*m_listModel, m_list));
    m_list->setAlternatingRowColors(true);
    // Ticks live in the scanner model's selected paths, not in the view's selection, so view
    // selection is turned off.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    // A click toggles the tick of the app at that row.
    connect(m_list, &QListView::clicked, m_model, [this](const QModelIndex& index) {
        if (index.isValid())
            m_model->toggleSelection(m_listModel->app(index.row()));
    });
    listColumn->addWidget(m_list);
    m_content->addWidget(listPage);

    auto* empty = new QWidget(m_content);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(emptySpacing);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new UI::SymbolView("app.dashed"_sym, emptySymbolSize,
                                              UI::Tint::of(UI::ColorRole::secondaryText), empty),
                           0, Qt::AlignHCenter);
    m_emptyText = new UI::PlainLabel(QString(), empty);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setFont(UI::Fonts::headline());
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(m_emptyText);
    m_emptyClearButton = plainButton(QStringLiteral("Clear Filter"), "emptyClearFilterButton", empty, true);
    connect(m_emptyClearButton, &QPushButton::clicked, m_model,
            [this] { m_model->setFilterText(QString()); });
    emptyColumn->addWidget(m_emptyClearButton, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_content->addWidget(empty);

    // The cast is needed to pass a stretch: the content takes all spare height between filter bar
    // and footer.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_content, 1);
}

void ApplicationsScannerSheet::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(footerMargin, footerMargin, footerMargin, footerMargin);
    row->setSpacing(footerSpacing);

    // The button's text comes from refreshFooter, because it holds a count.
    m_selectAllButton = plainButton(QString(), "selectAllButton", footer);
    connect(m_selectAllButton, &QPushButton::clicked, m_model, &ApplicationsScannerModel::selectAllMatching);
    m_clearSelectionButton = plainButton(QStringLiteral("Clear Selection"), "clearSelectionButton", footer);
    connect(m_clearSelectionButton, &QPushButton::clicked, m_model,
            &ApplicationsScannerModel::clearSelection);
    m_copyButton = plainButton(QStringLiteral("Copy Matching URLs"), "copyMatchingButton", footer);
    m_copyButton->setToolTip(QStringLiteral("Copy all matching app names and SUFeedURLs to clipboard"));
    connect(m_copyButton, &QPushButton::clicked, m_model, &ApplicationsScannerModel::copyMatchingURLs);
    row->addWidget(m_selectAllButton);
    row->addWidget(m_clearSelectionButton);
    row->addWidget(m_copyButton);
    row->addStretch(1);

    auto* picker = new FeedCategoryPicker(footer);
    picker->setObjectName(QStringLiteral("importCategoryPicker"));
    m_categoryPicker = picker;
    connect(picker, &FeedCategoryPicker::categoryChanged, m_model,
            &ApplicationsScannerModel::setImportCategory);
    row->addWidget(titledCategoryPicker(QStringLiteral("Import into:"), picker, pickerWidth, footer));

    QPushButton* cancel = plainButton(QStringLiteral("Cancel"), "cancelButton", footer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    m_importButton = UI::makeButton(QString(), UI::ButtonStyle::prominent, {}, footer);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    // Default, so Return imports. The click handler checks canImport again, so a press with
    // nothing ticked does nothing.
    m_importButton->setDefault(true);
    connect(m_importButton, &QPushButton::clicked, m_model, [this] {
        if (m_model->canImport())
            m_model->performImport();
    });
    row->addWidget(m_importButton);
    layout()->addWidget(footer);
}

void ApplicationsScannerSheet::bindModel() {
    // Once the import is done the model asks to close, and the sheet closes as accepted.
    connect(m_model, &ApplicationsScannerModel::dismissRequested, this, &QDialog::accept);
    // These four changes can alter the chips, the page and the footer counts, so each one redoes
    // all three.
    for (auto signal :
         {&ApplicationsScannerModel::discoveredChanged, &ApplicationsScannerModel::isScanningChanged,
          &ApplicationsScannerModel::filterTextChanged,
          &ApplicationsScannerModel::includeDynamicOnlyChanged}) {
        connect(m_model, signal, this, [this] {
            refreshChips();
            refreshContent();
            refreshFooter();
        });
    }
    // A tick changes only the footer's counts and enabled states.
    connect(m_model, &ApplicationsScannerModel::selectionChanged, this,
            &ApplicationsScannerSheet::refreshFooter);
    connect(m_model, &ApplicationsScannerModel::folderProblemsChanged, this,
            &ApplicationsScannerSheet::refreshProblems);
    // The widgets are filled once before any signal comes; the model starts in the scanning state,
    // so the spinner page shows first.
    refreshChips();
    refreshContent();
    refreshFooter();
    refreshProblems();
}

void ApplicationsScannerSheet::refreshChips() {
    // The text is set only when it differs, so the field's cursor is left alone and no textChanged
    // is emitted for equal text.
    if (m_filterField->text() != m_model->filterText())
        m_filterField->setText(m_model->filterText());
    m_clearFilterButton->setVisible(m_model->showsSearchClearButton());
    m_dynamicToggle->setChecked(m_model->includeDynamicOnly());

    // Later, not now: the chip that was clicked may be the one asking for this rebuild.
    while (QLayoutItem* item = m_chipRow->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            chip->hide();
            // Clearing the name keeps lookups by name from finding old chips while they wait for
            // deletion.
            chip->setObjectName(QString());
            chip->deleteLater();
        }
        // Only the layout item is deleted here; its widget was handed to deleteLater above.
        delete item;
    }
    const std::vector<CompanyChip> chips = m_model->chips();
    m_chipStrip->setVisible(!chips.empty());
    for (std::size_t i = 0; i < chips.size(); ++i) {
        // Each chip's lambda gets its own copy of the filter; the "All" chip's empty filter clears
        // the search.
        const QString filter = chips[i].filter;
        QAbstractButton* chip = companyChip(
            chips[i].label, chips[i].active, [this, filter] { m_model->setFilterText(filter); },
            m_chipStrip->widget());
        // Names follow chip order, so "All" is companyChip0 and the companies follow.
        chip->setObjectName(QStringLiteral("companyChip%1").arg(i));
        m_chipRow->addWidget(chip);
    }
    // The trailing stretch keeps the chips packed to the left.
    m_chipRow->addStretch(1);
}

void ApplicationsScannerSheet::refreshContent() {
    switch (m_model->contentState()) {
    case ApplicationsScannerModel::ContentState::scanning:
        m_content->setCurrentIndex(0);
        break;
    case ApplicationsScannerModel::ContentState::list:
        m_content->setCurrentIndex(1);
        break;
    case ApplicationsScannerModel::ContentState::empty:
        // The empty-state text and button are only updated when that page is about to show.
        m_emptyText->setText(m_model->emptyStateText());
        m_emptyClearButton->setVisible(m_model->showsClearFilterButton());
        m_content->setCurrentIndex(2);
        break;
    }
}

void ApplicationsScannerSheet::refreshFooter() {
    // Labels and enabled states are read fresh from the model each time, since counts follow the
    // filter and the selection.
    m_selectAllButton->setText(m_model->selectAllLabel());
    m_selectAllButton->setEnabled(m_model->canSelectAllMatching());
    m_clearSelectionButton->setEnabled(m_model->canClearSelection());
    m_copyButton->setEnabled(m_model->canCopyMatchingURLs());
    m_importButton->setText(m_model->importLabel());
    m_importButton->setEnabled(m_model->canImport());
}

void ApplicationsScannerSheet::refreshProblems() {
    // One message per line; the label hides when there are none.
    m_problems->setText(m_model->folderProblems().join(QLatin1Char('\n')));
    m_problems->setVisible(!m_model->folderProblems().isEmpty());
}

QAbstractButton* ApplicationsScannerSheet::companyChip(const QString& label, bool active,
                                                       std::function<void()> action, QWidget* parent) {
    auto* chip = new ChipButton(label, active, parent);
    // The chip is the connection's context, so the connection ends when the chip is deleted.
    QObject::connect(chip, &QAbstractButton::clicked, chip, [action = std::move(action)] { action(); });
    return chip;
}

std::optional<ApplicationsScannerModel::Folders>
ApplicationsScannerSheet::chooseFolders(const QString& message) {
    // The desktop's own chooser picks one folder only; Qt's picks several once its views allow it.
    QFileDialog dialog(this, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The non-native dialog is required: only it has the Qt views that findChildren can find and
    // switch to multiple selection.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    for (auto* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog.findChildren<QTreeView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ApplicationsScannerModel::Folders folders;
    for (const QString& path : dialog.selectedFiles())
        folders.emplace_back(QFile::encodeName(path).toStdString());
    // Accepting with nothing chosen counts as a cancel, so the caller adds nothing and does not
    // rescan.
    if (folders.empty())
        return std::nullopt;
    return folders;
}

} // namespace Castwarden
