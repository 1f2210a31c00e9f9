// The bulk-paste import of feed URLs.
#include "Castwarden/sheets/BulkImportSheet.h"

#include "Castwarden/sheets/SingleFeedEditorSheet.h"
#include "Castwarden/state/LibrarySession.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtConcurrent/QtConcurrent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <thread>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;

namespace {

constexpr int sheetWidth = 580;
constexpr int sheetHeight = 390;
constexpr int sheetMargin = 16;
constexpr int sheetSpacing = 12;
constexpr int titleSpacing = 3;
constexpr int fieldRowSpacing = 12;
constexpr int pickerWidth = 190;
constexpr double editorFontSize = 12;
constexpr int editorMinimumHeight = 200;
constexpr int editorMargin = 4;
constexpr double editorCornerRadius = 6;
constexpr double editorBorderOpacity = 0.15;
constexpr int statusSymbolSize = 12;
constexpr int statusSpacing = 4;
// Below this a paste is parsed on one thread.
constexpr std::size_t parallelParseChunkBytes = 256 * 1024;
// Up to this many characters a text is counted on the GUI thread as it changes (a few milliseconds at
// most), so that the count is drawn with the change; a longer one is counted on the pool.
constexpr int countNowCharacters = 128 * 1024;

// The editor takes a pasted or dropped text in one pass: Qt's own way builds a document of the text
// first and copies it in, which for a long list takes half as long again.
class PastedTextEditor final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override {
        if (!source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        textCursor().insertText(source->text());
        ensureCursorVisible();
    }
};

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

namespace BulkImport {

namespace {

// Runs `parse` over the text, a long one cut after line feeds into a piece per core, and returns each
// piece's result in order. Lines are parsed one by one, so the pieces give what the whole text gives.
template <typename Parse> auto parsedInPieces(const std::string& text, Parse parse) {
    using Result = decltype(parse(std::string_view(text)));
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::min<std::size_t>(threads, text.size() / parallelParseChunkBytes);
    if (parts <= 1)
        return std::vector<Result>{parse(std::string_view(text))};
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t part = 1; part <= parts && start < text.size(); ++part) {
        std::size_t end = part == parts ? text.size() : text.find('\n', text.size() * part / parts);
        end = end == std::string::npos ? text.size() : end + 1;
        if (end > start)
            pieces.push_back(std::string_view(text).substr(start, end - start));
        start = std::max(start, end);
    }
    std::vector<Result> results(pieces.size());
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        workers.emplace_back([&, i] { results[i] = parse(pieces[i]); });
    workers.clear();
    return results;
}

} // namespace

std::vector<TrackedApp> parsedApps(const QString& rawInput, FeedCategory category, const QString& company) {
    const std::string trimmedCompany = CastwardenKit::Text::trimmed(toStdString(company));
    auto results = parsedInPieces(toStdString(rawInput), [&](std::string_view piece) {
        return CastwardenKit::FeedStore::parseBulkInput(piece, category, trimmedCompany);
    });
    if (results.size() == 1)
        return std::move(results.front());
    std::vector<TrackedApp> apps;
    std::size_t total = 0;
    for (const auto& result : results)
        total += result.size();
    apps.reserve(total);
    for (auto& result : results)
        std::move(result.begin(), result.end(), std::back_inserter(apps));
    return apps;
}

int parsedCount(const QString& rawInput) {
    std::size_t count = 0;
    for (const std::size_t piece :
         parsedInPieces(toStdString(rawInput), CastwardenKit::FeedStore::countBulkInput))
        count += piece;
    return int(count);
}

std::optional<StatusLine> statusLine(int parsedCount, bool inputIsBlank) {
    if (parsedCount >= 1)
        return StatusLine{"checkmark.circle.fill"_sym,
                          QStringLiteral("Detected %1 valid feed %2")
                              .arg(parsedCount)
                              .arg(parsedCount == 1 ? QStringLiteral("URL") : QStringLiteral("URLs")),
                          UI::ColorRole::green};
    if (!inputIsBlank)
        return StatusLine{"exclamationmark.triangle"_sym,
                          QStringLiteral("No valid http(s) URLs detected yet"), UI::ColorRole::orange};
    return std::nullopt;
}

QString importButtonTitle(int parsedCount) {
    return QStringLiteral("Import %1 %2")
        .arg(parsedCount)
        .arg(parsedCount == 1 ? QStringLiteral("Feed") : QStringLiteral("Feeds"));
}

QString bannerText(int appendedCount, FeedCategory category) {
    return QStringLiteral("Imported %1 %2 into %3.")
        .arg(appendedCount)
        .arg(appendedCount == 1 ? QStringLiteral("feed") : QStringLiteral("feeds"),
             category == FeedCategory::famous ? QStringLiteral("Famous Feeds") : QStringLiteral("My Apps"));
}

} // namespace BulkImport

// --- BulkImportSheet -----------------------------------------------------------------------------

BulkImportSheet::BulkImportSheet(const LibrarySession& library, QWidget* parent)
    : UI::KeyboardOrdered<QDialog>(parent), m_library(library) {
    setObjectName(QStringLiteral("BulkImportSheet"));
    setWindowTitle(QStringLiteral("Bulk Paste Sparkle Feed URLs"));
    setFixedSize(sheetWidth, sheetHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    root->setSpacing(sheetSpacing);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(titleSpacing);
    auto* title = new UI::PlainLabel(QStringLiteral("Bulk Paste Sparkle Feed URLs"), this);
    title->setFont(UI::Fonts::headline());
    auto* hint = new UI::PlainLabel(
        QStringLiteral("Paste one URL per line, or use \"App Name | https://example.com/appcast.xml\"."),
        this);
    hint->setFont(UI::Fonts::caption());
    hint->setTint(UI::Tint::of(UI::ColorRole::secondaryText));
    titles->addWidget(title);
    titles->addWidget(hint);
    root->addLayout(titles);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(fieldRowSpacing);
    m_company = new QLineEdit(this);
    m_company->setObjectName(QStringLiteral("companyField"));
    m_company->setPlaceholderText(QStringLiteral("Company / Developer (optional)"));
    // No label beside it: the placeholder names it for a screen reader too.
    m_company->setAccessibleName(m_company->placeholderText());
    fields->addWidget(m_company, 1);
    m_category = new FeedCategoryPicker(this);
    m_category->setObjectName(QStringLiteral("categoryPicker"));
    fields->addWidget(titledCategoryPicker(QStringLiteral("Add to:"), m_category, pickerWidth, this));
    root->addLayout(fields);

    auto* editorBox = new UI::RoundedBox(this);
    editorBox->setFill(UI::Tint::of(UI::ColorRole::textBackground));
    editorBox->setBorder(UI::Tint::of(UI::ColorRole::primaryText, editorBorderOpacity));
    editorBox->setCornerRadius(editorCornerRadius);
    editorBox->setMinimumHeight(editorMinimumHeight);
    auto* editorLayout = new QVBoxLayout(editorBox);
    editorLayout->setContentsMargins(editorMargin, editorMargin, editorMargin, editorMargin);
    m_rawInput = new PastedTextEditor(editorBox);
    m_rawInput->setObjectName(QStringLiteral("rawInputEditor"));
    // The sheet's title and hint stand for its label.
    m_rawInput->setAccessibleName(QStringLiteral("Sparkle Feed URLs"));
    m_rawInput->setAccessibleDescription(hint->text());
    m_rawInput->setFont(
        UI::Fonts::system(editorFontSize, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced));
    m_rawInput->setFrameShape(QFrame::NoFrame);
    m_rawInput->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_rawInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab, Shift+Tab and Ctrl+Tab move on, as from the fields around it; a pasted tab still arrives.
    m_rawInput->setTabChangesFocus(true);
    m_rawInput->installEventFilter(this);
    editorLayout->addWidget(m_rawInput);
    root->addWidget(editorBox, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(statusSpacing);
    m_statusSymbol = new UI::SymbolView({}, statusSymbolSize, UI::Tint::of(UI::ColorRole::green), this);
    m_statusSymbol->setObjectName(QStringLiteral("statusSymbol"));
    m_statusText = new UI::PlainLabel(QString(), this);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setFont(UI::Fonts::caption());
    bottom->addWidget(m_statusSymbol);
    bottom->addWidget(m_statusText);
    bottom->addStretch(1);
    auto* cancel = UI::makeButton(QStringLiteral("Cancel"), UI::ButtonStyle::bordered, {}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_importButton = UI::makeButton(BulkImport::importButtonTitle(0), UI::ButtonStyle::prominent, {}, this);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setDefault(true);
    connect(m_importButton, &QPushButton::clicked, this, &BulkImportSheet::runImport);
    bottom->addSpacing(sheetSpacing - statusSpacing);
    bottom->addWidget(cancel);
    bottom->addSpacing(sheetSpacing - statusSpacing);
    bottom->addWidget(m_importButton);
    root->addLayout(bottom);

    m_parseTimer = new QTimer(this);
    m_parseTimer->setSingleShot(true);
    m_parseTimer->setInterval(0);
    connect(m_parseTimer, &QTimer::timeout, this, &BulkImportSheet::parseTimerFired);
    // The company and the section change no count: only the text is parsed again.
    connect(m_rawInput, &QPlainTextEdit::textChanged, this, &BulkImportSheet::scheduleParse);
    showCount(0, true);
    m_rawInput->setFocus();
}

BulkImportSheet::~BulkImportSheet() {
    m_stop.request_stop();
}

bool BulkImportSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_rawInput && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & Qt::ControlModifier)) {
            UI::KeyboardOrder::moveFocus(*this, key->key() == Qt::Key_Tab &&
                                                    !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return UI::KeyboardOrdered<QDialog>::eventFilter(watched, event);
}

void BulkImportSheet::scheduleParse() {
    ++m_inputGeneration;
    if (m_rawInput->document()->characterCount() <= countNowCharacters) {
        m_parseTimer->stop();
        const QString rawInput = m_rawInput->toPlainText();
        showCount(BulkImport::parsedCount(rawInput), CastwardenKit::Text::isBlank(toStdString(rawInput)));
        m_shownGeneration = m_inputGeneration;
        return;
    }
    // After the event that changed the text, so a paste shows at once and several changes in one
    // event are read once.
    m_parseTimer->start();
}

void BulkImportSheet::parseTimerFired() {
    // One parse at a time; typing during a long parse starts one more for the newest text.
    if (!m_parseRunning)
        startParse();
}

void BulkImportSheet::startParse() {
    m_parseRunning = true;
    const std::uint64_t generation = m_inputGeneration;
    const QString rawInput = m_rawInput->toPlainText();
    QtConcurrent::run(&m_library.workPool(), [rawInput, stop = m_stop.get_token()] {
        if (stop.stop_requested())
            return std::pair{0, true};
        return std::pair{BulkImport::parsedCount(rawInput),
                         CastwardenKit::Text::isBlank(toStdString(rawInput))};
    }).then(this, [this, generation](std::pair<int, bool> result) {
        m_parseRunning = false;
        // A newer text: counted already if it is short, else counted now.
        if (generation != m_inputGeneration) {
            if (m_shownGeneration != m_inputGeneration)
                startParse();
            return;
        }
        showCount(result.first, result.second);
        m_shownGeneration = generation;
    });
}

void BulkImportSheet::showCount(int count, bool inputIsBlank) {
    m_detectedCount = count;
    const std::optional<BulkImport::StatusLine> status = BulkImport::statusLine(count, inputIsBlank);
    m_statusSymbol->setVisible(status.has_value());
    m_statusText->setVisible(status.has_value());
    if (status) {
        m_statusSymbol->setSymbol(status->symbol);
        m_statusSymbol->setTint(UI::Tint::of(status->colour));
        m_statusText->setText(status->text);
        m_statusText->setTint(UI::Tint::of(status->colour));
    }
    m_importButton->setText(BulkImport::importButtonTitle(count));
    m_importButton->setEnabled(count > 0);
    emit statusRefreshed();
}

void BulkImportSheet::runImport() {
    const FeedCategory category = m_category->category();
    const std::vector<TrackedApp> apps =
        BulkImport::parsedApps(m_rawInput->toPlainText(), category, m_company->text());
    // The count shown may lag a keystroke behind; what is imported is what the text holds now.
    if (apps.empty())
        return;
    // Merged apps replace their entries; only new feeds lengthen the list.
    const auto before = m_library.apps().size();
    emit importRequested(apps);
    const int appended = std::max(0, int(m_library.apps().size()) - int(before));
    emit bannerRequested(BulkImport::bannerText(appended, category));
    accept();
}

} // namespace Castwarden
