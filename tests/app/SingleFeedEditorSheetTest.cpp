// The feed editor: URL validity, the saved record, mode texts and the sheet's keys.
#include "Castwarden/sheets/SingleFeedEditorSheet.h"
#include "Castwarden/AppState.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/Theme.h"
#include "SheetGrab.h"
#include "support/Waits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Castwarden::AppState;
using Castwarden::SingleFeedEditorSheet;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
namespace FeedEditor = Castwarden::FeedEditor;

namespace {

// Refused at once, so the load that saving starts fails quickly and offline.
const QString unreachableFeed = QStringLiteral("http://127.0.0.1:9/appcast.xml");

// Builds a record with every local field filled in (bundle identifier, app path, both versions,
// key), so the edit tests can see which of them survive a save. Each call draws a new random id,
// so two calls never give the same identity.
TrackedApp scannedApp() {
    TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = "Stampwell";
    app.feedURL = "https://stampwell.example/appcast.xml";
    app.category = FeedCategory::famous;
    app.company = "Stampwell Ltd";
    app.notes = "from the scanner";
    app.bundleIdentifier = "com.stampwell.app";
    app.localAppPath = "/Applications/Stampwell.app";
    app.localShortVersion = "3.1";
    app.localBuildVersion = "310";
    app.publicEDKey = "KEY";
    return app;
}

} // namespace

// QTest runs each private slot as a test function, and each `_data` slot fills the table of rows
// for the slot of the same name without the suffix.
class SingleFeedEditorSheetTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test function, so every sheet built below uses the app's theme rather
    // than the platform default.
    void initTestCase() { Castwarden::UI::Theme::install(*qApp); }
    void validity_data();
    void validity();
    void record_data();
    void record();
    void editKeepsIdentityAndLocalFields();
    void modeTexts();
    void addSheetSavesOnReturnOnlyWhenValid();
    void escapeInEditModeChangesNothing();
    void grab();
};

void SingleFeedEditorSheetTest::validity_data() {
    QTest::addColumn<QString>("feedURL");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("only spaces") << "   " << false;
    QTest::newRow("no scheme") << "example.com/appcast.xml" << false;
    QTest::newRow("ftp") << "ftp://example.com/appcast.xml" << false;
    QTest::newRow("mailto") << "mailto:dev@example.com" << false;
    QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
    QTest::newRow("https without host") << "https:///appcast.xml" << false;
    QTest::newRow("scheme only") << "https://" << false;
    QTest::newRow("space inside") << "https://example.com/app cast.xml" << false;
    QTest::newRow("https") << "https://example.com/appcast.xml" << true;
    QTest::newRow("capital scheme") << "HTTPS://example.com/appcast.xml" << true;
    QTest::newRow("surrounding white space") << "  https://example.com/appcast.xml \n" << true;
    QTest::newRow("http with port") << "http://localhost:8080/feed" << true;
}

// Calls the free helper directly, so no widget is built for these rows.
void SingleFeedEditorSheetTest::validity() {
    QFETCH(QString, feedURL);
    QFETCH(bool, valid);
    QCOMPARE(FeedEditor::isValidFeedURL(feedURL), valid);
}

// Each row gives the typed name, URL and company, then the values the saved record must hold for
// them.
void SingleFeedEditorSheetTest::record_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("feedURL");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("savedName");
    QTest::addColumn<QString>("savedURL");
    QTest::addColumn<QString>("savedCompany");
    QTest::newRow("name trimmed") << "  Stampwell Pro "
                                  << "https://x.com/a.xml"
                                  << "Acme"
                                  << "Stampwell Pro"
                                  << "https://x.com/a.xml"
                                  << "Acme";
    // A blank name is expected to come from the URL's last path part: "stamp-well.xml" loses its
    // extension, the hyphen becomes a space and the words are capitalized, giving "Stamp Well".
    QTest::newRow("blank name inferred") << "   "
                                         << "https://x.com/downloads/stamp-well.xml"
                                         << ""
                                         << "Stamp Well"
                                         << "https://x.com/downloads/stamp-well.xml"
                                         << "";
    // The scheme and path keep their letter case and only the outer white space goes. A company of
    // only spaces and a tab is saved as empty.
    QTest::newRow("URL kept as typed but trimmed") << "A"
                                                   << " HTTPS://X.com/A.xml\n"
                                                   << " \t "
                                                   << "A"
                                                   << "HTTPS://X.com/A.xml"
                                                   << "";
    // record does not check validity: a URL whose host holds a space is stored as typed. Only the
    // name falls back to "App", because nothing can be taken from the URL.
    QTest::newRow("unparsable URL names the app App") << ""
                                                      << "https://bad host"
                                                      << ""
                                                      << "App"
                                                      << "https://bad host"
                                                      << "";
}

// Every row shares the same notes, "  note \n", which must come back trimmed to "note".
void SingleFeedEditorSheetTest::record() {
    QFETCH(QString, name);
    QFETCH(QString, feedURL);
    QFETCH(QString, company);
    // Fields is filled in member order: name, feed URL, category, company, notes.
    FeedEditor::Fields fields{name, feedURL, FeedCategory::famous, company, "  note \n"};
    // std::nullopt means a new feed, so there is no existing app to copy from.
    const TrackedApp saved = FeedEditor::record(fields, std::nullopt);
    QTEST(Castwarden::toQString(saved.name), "savedName");
    QTEST(Castwarden::toQString(saved.feedURL), "savedURL");
    QTEST(Castwarden::toQString(saved.company), "savedCompany");
    QCOMPARE(saved.notes, std::string("note"));
    QCOMPARE(saved.category, FeedCategory::famous);
    // A new record leaves the local-install optionals unset, because only scanned apps carry them.
    QVERIFY(!saved.localAppPath && !saved.bundleIdentifier && !saved.publicEDKey);
    // Recording the same fields twice gives two different ids, so each new feed gets its own
    // identity.
    QVERIFY(saved.id != FeedEditor::record(fields, std::nullopt).id);
}

// prefill is expected to copy the existing app's editable fields into the form.
void SingleFeedEditorSheetTest::editKeepsIdentityAndLocalFields() {
    const TrackedApp existing = scannedApp();
    FeedEditor::Fields fields = FeedEditor::prefill(existing);
    QCOMPARE(fields.name, QStringLiteral("Stampwell"));
    QCOMPARE(fields.category, FeedCategory::famous);
    fields.name = "";
    fields.feedURL = "https://new.example/releases/Stamp_Well.xml";
    fields.category = FeedCategory::myApps;
    fields.company = " ";
    fields.notes = "";
    // With an existing app, record keeps the id and every local field. Only the five editable
    // fields change. Comparing the whole record checks this in one step.
    const TrackedApp saved = FeedEditor::record(fields, existing);
    TrackedApp expected = existing;
    // The name is blank, so it is inferred again from the new URL ("Stamp_Well.xml" gives "Stamp
    // Well"), just as a new record's would be.
    expected.name = "Stamp Well"; // inferred, not the old name
    expected.feedURL = "https://new.example/releases/Stamp_Well.xml";
    expected.category = FeedCategory::myApps;
    expected.company = "";
    expected.notes = "";
    QCOMPARE(saved, expected);
    // An empty prefill defaults to the myApps category and leaves the URL empty, so the add sheet
    // starts with its primary button disabled.
    QCOMPARE(FeedEditor::prefill(std::nullopt).category, FeedCategory::myApps);
    QVERIFY(FeedEditor::prefill(std::nullopt).feedURL.isEmpty());
}

void SingleFeedEditorSheetTest::modeTexts() {
    for (const bool editing : {false, true}) {
        // Passing an app builds the sheet in edit mode, and passing nullopt builds it in add mode.
        SingleFeedEditorSheet sheet(editing ? std::optional(scannedApp()) : std::nullopt);
        QCOMPARE(sheet.findChild<QLabel*>("title")->text(),
                 editing ? QStringLiteral("Edit Sparkle Feed") : QStringLiteral("Add Sparkle Feed"));
        QCOMPARE(sheet.findChild<QPushButton*>("primaryButton")->text(),
                 editing ? QStringLiteral("Save Changes") : QStringLiteral("Add Feed"));
        // The sheet has a fixed width of 480 in both modes.
        QCOMPARE(sheet.width(), 480);
    }
}

void SingleFeedEditorSheetTest::addSheetSavesOnReturnOnlyWhenValid() {
    // The state starts with an empty app list, so any app seen later must have come from this
    // sheet.
    AppState state(AppState::EphemeralApps{{}});
    SingleFeedEditorSheet sheet(std::nullopt);
    // saveRequested goes straight to addOrUpdateApp, so state.apps() shows exactly what the sheet
    // saved.
    QObject::connect(&sheet, &SingleFeedEditorSheet::saveRequested, &state, &AppState::addOrUpdateApp);
    sheet.show();
    QVERIFY(CastwardenTest::waitForExposed(&sheet));
    auto* url = sheet.findChild<QLineEdit*>("feedURLField");
    auto* primary = sheet.findChild<QPushButton*>("primaryButton");
    // The primary button is disabled while the URL is empty. It is the default button, so Return
    // in a line edit presses it. The cancel button is not auto-default, so having focus does not
    // let it take Return.
    QVERIFY(!primary->isEnabled());
    QVERIFY(primary->isDefault());
    QVERIFY(!sheet.findChild<QPushButton*>("cancelButton")->autoDefault());

    url->setFocus();
    QTest::keyClicks(url, "ftp://example.com/a.xml");
    // Return on an invalid ftp URL does nothing: the sheet stays open and no app is added.
    QTest::keyClick(url, Qt::Key_Return);
    QVERIFY(sheet.isVisible());
    QVERIFY(state.apps().empty());

    url->clear();
    // The leading spaces are typed on purpose. The URL is valid once trimmed, so the button
    // enables.
    QTest::keyClicks(url, "  " + unreachableFeed);
    QVERIFY(primary->isEnabled());
    sheet.findChild<QLineEdit*>("notesField")->setText(" first ");
    QTest::keyClick(url, Qt::Key_Return);
    // Return on a valid URL accepts the dialog and adds exactly one app.
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(state.apps().size(), std::size_t{1});
    const TrackedApp& added = state.apps().front();
    // The saved URL has no leading spaces, and the notes " first " are saved trimmed to "first".
    QCOMPARE(added.feedURL, Castwarden::toStdString(unreachableFeed));
    QCOMPARE(added.notes, std::string("first"));
    // Adding an app also selects it.
    QCOMPARE(state.selectedAppID(), std::optional(added.id));
}

void SingleFeedEditorSheetTest::escapeInEditModeChangesNothing() {
    const TrackedApp existing = scannedApp();
    AppState state(AppState::EphemeralApps{{existing}});
    SingleFeedEditorSheet sheet(existing);
    QObject::connect(&sheet, &SingleFeedEditorSheet::saveRequested, &state, &AppState::addOrUpdateApp);
    sheet.show();
    QVERIFY(CastwardenTest::waitForExposed(&sheet));
    auto* name = sheet.findChild<QLineEdit*>("nameField");
    QCOMPARE(name->text(), QStringLiteral("Stampwell"));
    // The name is changed in the field but never saved.
    name->setText("Changed");
    QTest::keyClick(name, Qt::Key_Escape);
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    // Escape rejects the dialog without emitting saveRequested, so the app list still equals the
    // starting one.
    QCOMPARE(state.apps(), std::vector<TrackedApp>{existing});
}

// Gives grabSheet a name and a factory for each mode. The add sheet gets a valid URL first, so its
// primary button is drawn enabled.
void SingleFeedEditorSheetTest::grab() {
    CastwardenTest::grabSheet("feed-editor-edit",
                              [] { return std::make_unique<SingleFeedEditorSheet>(scannedApp()); });
    CastwardenTest::grabSheet("feed-editor-add", [] {
        auto sheet = std::make_unique<SingleFeedEditorSheet>(std::nullopt);
        sheet->findChild<QLineEdit*>("feedURLField")->setText("https://example.com/appcast.xml");
        return sheet;
    });
}

// Creates the application object that the widgets need and runs every test slot.
QTEST_MAIN(SingleFeedEditorSheetTest)
#include "SingleFeedEditorSheetTest.moc"
