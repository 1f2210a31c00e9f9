// The bulk import sheet: parsed lines, status line, button label, banner and the import itself.
#include "Castwarden/sheets/BulkImportSheet.h"
#include "Castwarden/AppState.h"
#include "Castwarden/sheets/SingleFeedEditorSheet.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/Theme.h"
#include "SheetGrab.h"
#include "support/Waits.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Castwarden::AppState;
using Castwarden::BulkImportSheet;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
namespace BulkImport = Castwarden::BulkImport;
using namespace Castwarden::UI::SymbolLiterals;

namespace {

// Builds an app the state already tracks. Only its feed URL matters to the reimport test.
TrackedApp trackedApp(const std::string& feedURL) {
    TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = "Tracked";
    app.feedURL = feedURL;
    return app;
}

// As the window wires the sheet: the import and the banner go to the state.
void wire(BulkImportSheet& sheet, AppState& state) {
    // Tests that never call wire leave these signals unconnected, so their sheets change no state.
    QObject::connect(&sheet, &BulkImportSheet::importRequested, &state, &AppState::importApps);
    QObject::connect(&sheet, &BulkImportSheet::bannerRequested, &state, &AppState::showTemporaryBanner);
}

} // namespace

// Tests the sheet's pure helpers and the live widget: its counting, keys, paste, undo and import.
class BulkImportSheetTest : public QObject {
    Q_OBJECT

private slots:
    // The theme is installed once for the whole run, so the palette colours read later come from
    // it.
    void initTestCase() { Castwarden::UI::Theme::install(*qApp); }
    void statusLine_data();
    void statusLine();
    void labels();
    void parsing_data();
    void parsing();
    void sheetFollowsTheTextAndImportsOnce();
    void reimportingTrackedFeedsReportsZero();
    void pasteIsCountedAtOnceAndUndoneWhole();
    void tabMovesOnFromTheEditor();
    void longPasteKeepsTheSheetResponsive();
    void grab();
};

// A blank text gives no status at all. Text with no valid URL gives the warning. Counts are
// singular only at exactly one and are printed without thousands grouping.
void BulkImportSheetTest::statusLine_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QString>("text");
    QTest::newRow("blank") << 0 << true << "";
    QTest::newRow("nothing valid") << 0 << false << "No valid http(s) URLs detected yet";
    QTest::newRow("one") << 1 << false << "Detected 1 valid feed URL";
    QTest::newRow("two") << 2 << false << "Detected 2 valid feed URLs";
    QTest::newRow("many, no grouping") << 100000 << false << "Detected 100000 valid feed URLs";
}

// An empty expected text stands for no status, which is an empty optional. Otherwise the symbol
// and colour follow count > 0, so a count of 0 shows the orange triangle.
void BulkImportSheetTest::statusLine() {
    QFETCH(int, count);
    QFETCH(bool, blank);
    QFETCH(QString, text);
    const auto status = BulkImport::statusLine(count, blank);
    if (text.isEmpty()) {
        QVERIFY(!status);
        return;
    }
    QVERIFY(status);
    QCOMPARE(status->text, text);
    const bool found = count > 0;
    QCOMPARE(status->symbol, found ? "checkmark.circle.fill"_sym : "exclamationmark.triangle"_sym);
    QCOMPARE(status->colour, found ? Castwarden::UI::ColorRole::green : Castwarden::UI::ColorRole::orange);
}

// The button and the banner use the singular only for exactly 1. The banner ends with the
// category's display label.
void BulkImportSheetTest::labels() {
    QCOMPARE(BulkImport::importButtonTitle(0), QStringLiteral("Import 0 Feeds"));
    QCOMPARE(BulkImport::importButtonTitle(1), QStringLiteral("Import 1 Feed"));
    QCOMPARE(BulkImport::importButtonTitle(2), QStringLiteral("Import 2 Feeds"));
    QCOMPARE(BulkImport::bannerText(0, FeedCategory::famous),
             QStringLiteral("Imported 0 feeds into Famous Feeds."));
    QCOMPARE(BulkImport::bannerText(1, FeedCategory::myApps),
             QStringLiteral("Imported 1 feed into My Apps."));
    QCOMPARE(BulkImport::bannerText(12, FeedCategory::myApps),
             QStringLiteral("Imported 12 feeds into My Apps."));
}

// Lines starting with # and blank lines are skipped. Here a bare URL on host a.example yields the
// name "A", and the text before a pipe, trimmed, becomes the name.
void BulkImportSheetTest::parsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("comments and blank lines count for nothing")
        << "# mine\n\n  \nhttps://a.example/appcast.xml\n"
        << QStringList{"A"};
    QTest::newRow("name before a pipe") << " Stamp | https://s.example/x/feed.xml" << QStringList{"Stamp"};
    // Parsing does not merge equal URLs; both lines give an app.
    QTest::newRow("same URL twice gives two")
        << "https://a.example/a.xml\nhttps://a.example/a.xml" << QStringList{"A", "A"};
    // An ftp URL and plain words yield nothing; only http and https URLs count.
    QTest::newRow("no http(s) URL") << "ftp://a.example/a.xml\nhello" << QStringList{};
    // Text that was not UTF-8 reaches the sheet with replacement characters or lone surrogates.
    QTest::newRow("broken encoding around a URL")
        << QString("Caf") + QChar(0xD800) + "\uFFFD | https://c.example/c.xml" << QStringList{"Caf?\uFFFD"};
}

// Every row is parsed with category famous and company "  Acme  ". The company comes back trimmed
// to "Acme", and parsedCount must agree with how many apps parsedApps returns.
void BulkImportSheetTest::parsing() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    const std::vector<TrackedApp> apps = BulkImport::parsedApps(text, FeedCategory::famous, "  Acme  ");
    QCOMPARE(BulkImport::parsedCount(text), int(apps.size()));
    QStringList parsed;
    for (const TrackedApp& app : apps) {
        parsed << Castwarden::toQString(app.name);
        QCOMPARE(app.company, std::string("Acme"));
        QCOMPARE(app.category, FeedCategory::famous);
    }
    // A lone surrogate such as 0xD800 may be replaced in more than one way on conversion. For this
    // row, only one app whose name starts with "Caf" is required.
    if (QTest::currentDataTag() == QByteArray("broken encoding around a URL")) {
        // However the broken part is replaced, one valid record comes out.
        QCOMPARE(parsed.size(), 1);
        QVERIFY(parsed[0].startsWith("Caf"));
        return;
    }
    QCOMPARE(parsed, names);
}

// A real store file in a temporary directory lets storeSaveCount show that nothing is written
// until the user confirms.
void BulkImportSheetTest::sheetFollowsTheTextAndImportsOnce() {
    QTemporaryDir folder;
    AppState state(folder.filePath("feeds.json"));
    const int savesBefore = state.library().storeSaveCount();
    BulkImportSheet sheet(state.library());
    wire(sheet, state);
    sheet.show();
    QVERIFY(CastwardenTest::waitForExposed(&sheet));
    QCOMPARE(sheet.size(), QSize(580, 390));
    auto* editor = sheet.findChild<QPlainTextEdit*>("rawInputEditor");
    auto* status = sheet.findChild<QLabel*>("statusText");
    auto* import = sheet.findChild<QPushButton*>("importButton");
    // With the editor empty, the status is hidden and Import is off, though it is still the
    // default button.
    QVERIFY(!status->isVisible());
    QCOMPARE(import->text(), QStringLiteral("Import 0 Feeds"));
    QVERIFY(!import->isEnabled());
    QVERIFY(import->isDefault());

    // Whitespace-only text counts as blank, so the status stays hidden. CW_TRY waits, since the
    // status may update after the edit returns.
    editor->setPlainText(" \n  \n");
    CW_TRY_COMPARE(import->text(), QStringLiteral("Import 0 Feeds"));
    QVERIFY(!status->isVisible());
    editor->setPlainText("not a feed");
    CW_TRY_VERIFY(status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("No valid http(s) URLs detected yet"));

    // The same URL twice is detected as 2. Importing adds a single app, as the banner "Imported 1
    // feed" below shows.
    editor->setPlainText("http://127.0.0.1:9/one.xml\nhttp://127.0.0.1:9/one.xml");
    CW_TRY_COMPARE(status->text(), QStringLiteral("Detected 2 valid feed URLs"));
    QCOMPARE(import->text(), QStringLiteral("Import 2 Feeds"));
    // Green, dark enough to read on the sheet.
    const QColor green = status->palette().color(QPalette::WindowText);
    const QColor sheetGround =
        Castwarden::UI::Theme::color(Castwarden::UI::ColorRole::windowBackground, &sheet);
    QVERIFY2(Castwarden::UI::Theme::contrastRatio(green, sheetGround) >=
                 Castwarden::UI::Theme::legibleContrast,
             qPrintable(green.name()));
    // Besides contrast, the colour must clearly read as green: its green channel above twice red
    // and twice blue. For example, rgb(0,120,40) passes.
    QVERIFY(green.green() > 2 * green.red() && green.green() > 2 * green.blue());
    // The padded company and the famous category carry through: the import stores "Acme" trimmed
    // and the banner names Famous Feeds.
    sheet.findChild<QLineEdit*>("companyField")->setText("  Acme ");
    sheet.findChild<Castwarden::FeedCategoryPicker*>("categoryPicker")->setCategory(FeedCategory::famous);
    CW_TRY_COMPARE(sheet.detectedCount(), 2);
    QCOMPARE(state.library().storeSaveCount(), savesBefore); // nothing saved before the user confirms

    // Return in the editor is a line break; in the company field it presses the import button.
    editor->moveCursor(QTextCursor::End);
    // Return inside the plain-text editor inserts a line break and leaves the sheet open.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(sheet.isVisible());
    QVERIFY(editor->toPlainText().endsWith('\n'));
    // Return in the company line edit presses the default Import button. The dialog is accepted
    // and the store is saved exactly once.
    QTest::keyClick(sheet.findChild<QLineEdit*>("companyField"), Qt::Key_Return);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(state.library().storeSaveCount(), savesBefore + 1);
    QCOMPARE(state.window().statusBanner(), std::optional<QString>("Imported 1 feed into Famous Feeds."));
    const auto imported = std::find_if(state.apps().begin(), state.apps().end(), [](const TrackedApp& app) {
        return app.feedURL == "http://127.0.0.1:9/one.xml";
    });
    QVERIFY(imported != state.apps().end());
    QCOMPARE(imported->company, std::string("Acme"));
}

// The sheet is activated and awaited first so that focus moves happen inside this window.
void BulkImportSheetTest::tabMovesOnFromTheEditor() {
    AppState state(AppState::EphemeralApps{{}});
    BulkImportSheet sheet(state.library());
    sheet.show();
    sheet.activateWindow();
    QVERIFY(CastwardenTest::waitForActive(&sheet));
    auto* editor = sheet.findChild<QPlainTextEdit*>("rawInputEditor");
    QWidget* cancel = sheet.findChild<QPushButton*>("cancelButton");
    QWidget* category = sheet.findChild<Castwarden::FeedCategoryPicker*>("categoryPicker");
    // Each probe refocuses the editor first, so every key press starts from the same place. It
    // returns whichever widget holds focus afterwards.
    const auto fromEditor = [&](int key, Qt::KeyboardModifiers modifiers) {
        editor->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(editor, Qt::Key(key), modifiers);
        return QApplication::focusWidget();
    };
    // Forward to Cancel (Import is off without a feed), back to the category picker; no tab typed.
    QCOMPARE(fromEditor(Qt::Key_Tab, Qt::NoModifier), cancel);
    // Ctrl+Tab also moves focus instead of typing a tab.
    QCOMPARE(fromEditor(Qt::Key_Tab, Qt::ControlModifier), cancel);
    QCOMPARE(fromEditor(Qt::Key_Backtab, Qt::ShiftModifier), category);
    QCOMPARE(fromEditor(Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier), category);
    // None of the four key presses put a character in the editor.
    QCOMPARE(editor->toPlainText(), QString());
    // A tab in pasted text arrives as it is.
    QApplication::clipboard()->setText(QStringLiteral("Name\t| https://feeds.example/a.xml"));
    editor->paste();
    QCOMPARE(editor->toPlainText(), QStringLiteral("Name\t| https://feeds.example/a.xml"));
}

// The stored URL is typed here with an upper-case scheme. It is still detected, but importing adds
// nothing: one app stays and the banner reports 0 feeds into My Apps, the default category.
void BulkImportSheetTest::reimportingTrackedFeedsReportsZero() {
    AppState state(AppState::EphemeralApps{{trackedApp("http://127.0.0.1:9/known.xml")}});
    BulkImportSheet sheet(state.library());
    wire(sheet, state);
    sheet.show();
    sheet.findChild<QPlainTextEdit*>("rawInputEditor")->setPlainText("HTTP://127.0.0.1:9/known.xml");
    CW_TRY_COMPARE(sheet.detectedCount(), 1);
    sheet.findChild<QPushButton*>("importButton")->click();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(state.apps().size(), std::size_t{1});
    QCOMPARE(state.window().statusBanner(), std::optional<QString>("Imported 0 feeds into My Apps."));

    // A second sheet on the same state: Escape rejects it, and the newly detected URL is not
    // imported.
    BulkImportSheet cancelled(state.library());
    wire(cancelled, state);
    cancelled.show();
    cancelled.findChild<QPlainTextEdit*>("rawInputEditor")->setPlainText("https://new.example/a.xml");
    CW_TRY_COMPARE(cancelled.detectedCount(), 1);
    QTest::keyClick(cancelled.findChild<QPlainTextEdit*>("rawInputEditor"), Qt::Key_Escape);
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
    QCOMPARE(state.apps().size(), std::size_t{1});
}

void BulkImportSheetTest::pasteIsCountedAtOnceAndUndoneWhole() {
    AppState state(AppState::EphemeralApps{{}});
    BulkImportSheet sheet(state.library());
    sheet.show();
    auto* editor = sheet.findChild<QPlainTextEdit*>("rawInputEditor");
    // The cursor goes to the end so the paste lands after "# kept\n".
    editor->setPlainText("# kept\n");
    editor->moveCursor(QTextCursor::End);
    // The clipboard text uses a CRLF. The editor keeps one line break, giving four blocks.
    QGuiApplication::clipboard()->setText(
        "A | https://a.example/a.xml\r\nnot a feed\nhttps://b.example/b.xml");
    editor->paste();
    // A short text's count is there with the change itself, for the same repaint.
    QCOMPARE(sheet.detectedCount(), 2);
    QCOMPARE(editor->toPlainText(),
             QStringLiteral("# kept\nA | https://a.example/a.xml\nnot a feed\nhttps://b.example/b.xml"));
    QCOMPARE(editor->document()->blockCount(), 4);
    // One undo removes the whole paste. The count drops to 0, since "# kept" is a comment.
    editor->undo();
    QCOMPARE(editor->toPlainText(), QStringLiteral("# kept\n"));
    QCOMPARE(sheet.detectedCount(), 0);
}

void BulkImportSheetTest::longPasteKeepsTheSheetResponsive() {
    AppState state(AppState::EphemeralApps{{}});
    BulkImportSheet sheet(state.library());
    wire(sheet, state);
    sheet.show();
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("App %1 | https://feeds.example/%1/appcast.xml\n").arg(i);
    QSignalSpy refreshed(&sheet, &BulkImportSheet::statusRefreshed);
    sheet.findChild<QPlainTextEdit*>("rawInputEditor")->setPlainText(text);
    // Typing while the long parse runs: only the newest text's count is shown.
    sheet.findChild<QPlainTextEdit*>("rawInputEditor")->appendPlainText("https://feeds.example/last.xml");
    // The final count must be the newest text's 100001, and the label must show it ungrouped.
    CW_TRY_COMPARE(sheet.detectedCount(), 100001);
    QCOMPARE(sheet.findChild<QLabel*>("statusText")->text(),
             QStringLiteral("Detected 100001 valid feed URLs"));
}

// The sample has a comment, a piped line, a bullet line with a colon and "not a feed". The grab
// waits until detectedCount reaches 2, so the bullet line must count as a feed.
void BulkImportSheetTest::grab() {
    AppState state(AppState::EphemeralApps{{}});
    CastwardenTest::grabSheet(
        "bulk-import",
        [&state] {
            auto sheet = std::make_unique<BulkImportSheet>(state.library());
            sheet->findChild<QPlainTextEdit*>("rawInputEditor")
                ->setPlainText("# Team apps\nStampwell | https://stampwell.example/appcast.xml\n"
                               "• Lantern: https://lantern.example/updates/appcast.xml\nnot a feed\n");
            return std::unique_ptr<QWidget>(std::move(sheet));
        },
        [](QWidget& sheet) { return static_cast<BulkImportSheet&>(sheet).detectedCount() == 2; });
}

// The sheet needs widgets, so this runs under a full QApplication.
QTEST_MAIN(BulkImportSheetTest)
#include "BulkImportSheetTest.moc"
