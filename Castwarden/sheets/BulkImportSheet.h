// The bulk-paste import of feed URLs.
#pragma once

#include "Castwarden/ui/KeyboardOrder.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace Castwarden {

class LibrarySession;
class FeedCategoryPicker;

namespace UI {
class PlainLabel;
class SymbolView;
} // namespace UI

// The sheet's rules, without a window.
namespace BulkImport {

struct StatusLine {
    UI::Symbol symbol;
    QString text;
    UI::ColorRole colour;
    bool operator==(const StatusLine&) const = default;
};

// The new tracked apps the pasted text describes, one per usable line.
std::vector<CastwardenKit::TrackedApp>
parsedApps(const QString& rawInput, CastwardenKit::FeedCategory category, const QString& company);
// How many apps `parsedApps` makes of the text, whatever the section and company.
int parsedCount(const QString& rawInput);
// None for a blank text without valid lines.
std::optional<StatusLine> statusLine(int parsedCount, bool inputIsBlank);
QString importButtonTitle(int parsedCount);
QString bannerText(int appendedCount, CastwardenKit::FeedCategory category);

} // namespace BulkImport

class BulkImportSheet : public Castwarden::UI::KeyboardOrdered<QDialog> {
    Q_OBJECT

public:
    // The library tells which pasted feeds are new; its pool parses long pastes.
    explicit BulkImportSheet(const LibrarySession& library, QWidget* parent = nullptr);
    // A parse still running gives up before it starts.
    ~BulkImportSheet() override;

    // The count the status line and the import button show (from the newest finished parse).
    int detectedCount() const { return m_detectedCount; }
    // Parses the current text once more, asks for the import and its banner, and closes.
    void runImport();

signals:
    // A parse finished and the status line and button show its count.
    void statusRefreshed();
    // Merge these apps into the library, at once (the banner counts what the library gained).
    void importRequested(const std::vector<CastwardenKit::TrackedApp>& apps);
    void bannerRequested(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleParse();
    void parseTimerFired();
    void startParse();
    void showCount(int count, bool inputIsBlank);

    const LibrarySession& m_library;
    QLineEdit* m_company = nullptr;
    FeedCategoryPicker* m_category = nullptr;
    QPlainTextEdit* m_rawInput = nullptr;
    UI::SymbolView* m_statusSymbol = nullptr;
    UI::PlainLabel* m_statusText = nullptr;
    QPushButton* m_importButton = nullptr;

    int m_detectedCount = 0;
    // Long pastes are parsed off the GUI thread; only the newest text's count is shown.
    std::uint64_t m_inputGeneration = 0;
    std::uint64_t m_shownGeneration = 0;
    QTimer* m_parseTimer = nullptr;
    bool m_parseRunning = false;
    std::stop_source m_stop;
};

} // namespace Castwarden
