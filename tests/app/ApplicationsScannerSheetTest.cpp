// The scanner sheet over real bundles in a temporary folder: states, rows, chips, footer and import.
#include "Castwarden/sheets/ApplicationsScannerSheet.h"
#include "Castwarden/AppState.h"
#include "Castwarden/sheets/ScannerAppRow.h"
#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/Theme.h"
#include "SheetGrab.h"
#include "support/BundleBuilder.h"
#include "support/Gate.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

using Castwarden::ApplicationsScannerModel;
using Castwarden::ApplicationsScannerSheet;
using Castwarden::AppState;
using Castwarden::ScannerAppRow;
using CastwardenKit::DiscoveredApp;
using CastwardenKit::TrackedApp;
using namespace Castwarden::UI::SymbolLiterals;
using namespace CastwardenTest;

namespace {

// Alpha (tracked, with a key and a version), Beta (signed by Beta Corp), Dyn (Sparkle without a
// feed) and a bundle whose property list is broken.
void makeBundles(const std::filesystem::path& folder) {
    // Alpha has no signer, so its company is read from its bundle identifier as "acme". The added
    // key and version give the EdDSA Key capsule and the "v1.4" text, and importing it copies 1.4
    // into localShortVersion.
    PlistEntries alpha = sparkleInfo("Alpha", "com.acme.alpha");
    alpha.push_back({"SUPublicEDKey", std::string("bHl0aGVyZWFsa2V5")});
    alpha.push_back({"CFBundleShortVersionString", std::string("1.4")});
    makeBundle(folder, "Alpha.app", alpha);
    // Beta's property list is written in binary rather than XML, so one scan reads both formats.
    // Its executable is then overwritten with one signed by a self-signed identity, and the tests
    // expect "Beta Corp" from that name as its company text and chip.
    const auto beta =
        makeBundle(folder, "Beta.app", sparkleInfo("Beta", "com.betacorp.beta"), PlistFormat::binary);
    writeFile(beta / "Contents" / "MacOS" / "Beta",
              signedExecutable(makeSelfSignedIdentity("Developer ID Application: Beta Corp (TEAM123456)")));
    // Dyn has no feed key. It only appears once the dynamic toggle is on, and then as the third
    // row, which cannot be ticked.
    makeBundle(folder, "Dyn.app",
               {{"CFBundleName", std::string("Dyn")}, {"CFBundleIdentifier", std::string("net.dyn.app")}},
               PlistFormat::xml, true);
    // Only a truncated Info.plist is written here. The tests expect two rows without Dyn and three
    // with it, so this bundle never becomes a row.
    writeFile(folder / "Broken.app" / "Contents" / "Info.plist",
              std::string("<?xml version=\"1.0\"?><plist><dict>"));
}

// Starts from the standard services, so the real scan of bundles runs. It swaps three of them: the
// default folders are just the given folder, the chooser acts as if cancelled, and clipboard text
// goes into the caller's string. That string must outlive the sheet that holds these services.
ApplicationsScannerModel::Services servicesFor(const std::filesystem::path& folder, QString* clipboard) {
    ApplicationsScannerModel::Services services = ApplicationsScannerModel::standardServices();
    services.defaultDirectories = [folder] { return ApplicationsScannerModel::Folders{folder}; };
    services.chooseFolders = [](const QString&) {
        return std::optional<ApplicationsScannerModel::Folders>();
    };
    services.setClipboardText = [clipboard](const QString& text) { *clipboard = text; };
    return services;
}

// The feed's host is upper case here, while the scanned bundle's feed is lower case. Alpha still
// shows as tracked, and importing it merges into this entry: two ticked apps leave two apps and a
// banner counting one.
TrackedApp trackedAlpha() {
    TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = "Alpha";
    app.feedURL = "https://EXAMPLE.com/Alpha/appcast.xml";
    return app;
}

// As the window wires the sheet: the import and the banner go to the state.
void wire(ApplicationsScannerSheet& sheet, AppState& state) {
    // With this connection, a ticked import reaches AppState::importApps, and the tests read its
    // outcome from state.apps().
    QObject::connect(&sheet, &ApplicationsScannerSheet::importRequested, &state, &AppState::importApps);
    // Copy and import messages reach the window's status banner, which the tests read through
    // state.window().statusBanner().
    QObject::connect(&sheet, &ApplicationsScannerSheet::bannerRequested, &state,
                     &AppState::showTemporaryBanner);
}

// A sheet over the bundles of makeBundles, with its first scan finished.
struct ScannedSheet {
    // The state starts with no tracked apps. The members are all constructed before this body
    // runs, so the sheet can take the state's library and the clipboard's address.
    ScannedSheet() {
        makeBundles(folder.path());
        sheetOwner = std::make_unique<ApplicationsScannerSheet>(
            state.library(), servicesFor(folder.path(), &clipboard), nullptr);
        wire(*sheetOwner, state);
        sheetOwner->show();
        // A constructor cannot fail the test itself; each test checks `scanned`.
        scanned = waitFor([this] { return !sheetOwner->model().isScanning(); });
    }
    // Declared before sheetOwner, as are clipboard and state, so the sheet is destroyed first and
    // never outlives the folder, the string or the library it refers to.
    TemporaryFolder folder;
    QString clipboard;
    AppState state{AppState::EphemeralApps{{}}};
    // Heap-held so the constructor body can build the sheet after the folder has bundles in it.
    std::unique_ptr<ApplicationsScannerSheet> sheetOwner;
    bool scanned = false;
    ApplicationsScannerSheet& sheet() { return *sheetOwner; }
};

// visualRect is in the viewport's coordinates, which is why callers click on list->viewport() and
// not on the list itself.
QPoint rowCentre(QListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

} // namespace

// Needed so QTest::addColumn and QFETCH can carry an optional developer name through the data
// table.
Q_DECLARE_METATYPE(std::optional<std::string>)

class ApplicationsScannerSheetTest : public QObject {
    Q_OBJECT

private slots:
    // Installed once before any test, so sheets, palettes and Theme::color share one theme.
    void initTestCase() { Castwarden::UI::Theme::install(*qApp); }
    void rowValues_data();
    void rowValues();
    void sheetScansRealBundlesAndImports();
    void filtersChipsAndEmptyState();
    void escapeCancelsWithoutImporting();
    void keyboardTicksRowsAndReturnImports();
    void rowTextsReadOnTheirRow_data();
    void rowTextsReadOnTheirRow();
    void addFolderChoosesSeveralFolders();
    void grab();
};

// Each case gives the inputs (feed present, ticked, signer) and the checkbox symbol, tint and
// texts the row should derive from them.
void ApplicationsScannerSheetTest::rowValues_data() {
    QTest::addColumn<bool>("hasFeed");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<std::optional<std::string>>("developer");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("tintRole");
    QTest::addColumn<double>("tintOpacity");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("thirdLine");
    const QString feed = "https://example.com/a.xml";
    using Role = Castwarden::UI::ColorRole;
    // A ticked row with a feed: a filled check in the accent colour at full opacity, and the
    // signer's name as the company.
    QTest::newRow("ticked") << true << true << std::optional<std::string>("Acme") << "checkmark.square.fill"
                            << int(Role::accent) << 1.0 << "Acme" << feed;
    // An empty signer string is kept as it is: the company stays "" and is not inferred from
    // "com.acme.a".
    QTest::newRow("not ticked, empty signer stays empty")
        << true << false << std::optional<std::string>("") << "square" << int(Role::secondaryText) << 1.0
        << "" << feed;
    // With no feed the checkbox is greyed to 0.3 opacity. With no signer at all, the company is
    // taken from the bundle identifier: "com.acme.a" gives "acme".
    QTest::newRow("dynamic app, no signer: inferred company")
        << false << false << std::optional<std::string>() << "square" << int(Role::secondaryText) << 0.3
        << "acme" << ScannerAppRow::noStaticFeedText;
}

// Builds a DiscoveredApp by hand and checks ScannerAppRow alone, without any sheet or scan.
void ApplicationsScannerSheetTest::rowValues() {
    QFETCH(bool, hasFeed);
    QFETCH(bool, selected);
    QFETCH(std::optional<std::string>, developer);
    DiscoveredApp app;
    app.name = "A";
    app.bundleIdentifier = "com.acme.a";
    app.developerName = developer;
    if (hasFeed)
        app.feedURL = "https://example.com/a.xml";
    // The last argument marks the app as tracked; false here, so no Tracked capsule.
    const ScannerAppRow row{app, selected, false};
    QTEST(
        QString::fromUtf8(row.checkboxSymbol().name().data(), qsizetype(row.checkboxSymbol().name().size())),
        "symbol");
    QTEST(int(*row.checkboxTint().role), "tintRole");
    QTEST(row.checkboxTint().opacity, "tintOpacity");
    // Only an app with a feed can be ticked.
    QCOMPARE(row.checkboxEnabled(), hasFeed);
    QTEST(row.companyText(), "company");
    QTEST(row.thirdLine(), "thirdLine");
    // With no short version there is no version text, and with no key and untracked there are no
    // capsules.
    QVERIFY(!row.versionText());
    QVERIFY(!row.showsEdDSAKeyCapsule() && !row.showsTrackedCapsule());
    app.shortVersion = "2.0";
    app.publicEDKey = "K";
    const ScannerAppRow full{app, selected, true};
    // The version text is the short version with a "v" in front: "2.0" gives "v2.0".
    QCOMPARE(full.versionText(), std::optional<QString>("v2.0"));
    QVERIFY(full.showsEdDSAKeyCapsule() && full.showsTrackedCapsule());
}

// Runs the whole flow with Alpha already tracked: scanning page, results, ticking, the dynamic
// toggle, copying and importing.
void ApplicationsScannerSheetTest::sheetScansRealBundlesAndImports() {
    TemporaryFolder folder;
    makeBundles(folder.path());
    QString clipboard;
    AppState state(AppState::EphemeralApps{{trackedAlpha()}});
    // The scan waits until the scanning page has been seen: while the sheet comes up on a busy machine,
    // a scan of two bundles would otherwise be over first.
    Gate scanSeen;
    ApplicationsScannerModel::Services services = servicesFor(folder.path(), &clipboard);
    // Wraps the standard scan. Each call first blocks on the gate and then passes the folders,
    // flags and stop token on unchanged.
    services.scan = [scan = services.scan, waiter = scanSeen.waiter()](
                        const ApplicationsScannerModel::Folders& folders, bool withoutFeed, bool signing,
                        std::stop_token stop) {
        waiter.wait();
        return scan(folders, withoutFeed, signing, std::move(stop));
    };
    // The services are moved in, so the wrapped scan now belongs to the sheet.
    ApplicationsScannerSheet sheet(state.library(), std::move(services), nullptr);
    // Opened before the sheet goes, should a check below fail, so that its scan can end.
    const auto openGate = qScopeGuard([&] { scanSeen.open(); });
    wire(sheet, state);
    auto* content = sheet.findChild<QStackedWidget*>("content");
    auto* import = sheet.findChild<QPushButton*>("importButton");
    auto* chips = sheet.findChild<QScrollArea*>("chipStrip");

    sheet.show();
    QVERIFY(waitForExposed(&sheet));
    // The sheet opens at this fixed size.
    QCOMPARE(sheet.size(), QSize(820, 560));
    // While the gated scan is held, the stack shows the scanning page.
    QCOMPARE(content->currentWidget()->objectName(), QStringLiteral("scanningState"));
    // Nothing ticked gives zero in the label and a disabled button.
    QCOMPARE(import->text(), QStringLiteral("Import 0 Apps"));
    QVERIFY(!import->isEnabled());
    // As the default button it takes Return from the filter field and the list, which the import
    // at the end relies on.
    QVERIFY(import->isDefault());
    QVERIFY(!chips->isVisible());

    // Releases the scan. The scope guard opens the gate again on exit, which is harmless.
    scanSeen.open();
    // Polls, because the scan finishes on another thread and its results arrive later.
    CW_TRY_VERIFY(!sheet.model().isScanning());
    auto* list = sheet.findChild<QListView*>("resultList");
    // Page 1 is the result list.
    QCOMPARE(content->currentIndex(), 1);
    // Alpha and Beta only: Dyn is hidden until the toggle is on, and Broken never appears.
    QCOMPARE(list->model()->rowCount(), 2);
    QVERIFY(chips->isVisible());

    auto& rows = static_cast<Castwarden::ScannerAppListModel&>(*list->model());
    // Row 0 is Alpha, so the Tracked capsule comes from the state built with trackedAlpha.
    const ScannerAppRow alpha = rows.row(0);
    QCOMPARE(alpha.app.name, std::string("Alpha"));
    QVERIFY(alpha.showsTrackedCapsule());
    QVERIFY(alpha.showsEdDSAKeyCapsule());
    QCOMPARE(alpha.versionText(), std::optional<QString>("v1.4"));
    const ScannerAppRow beta = rows.row(1);
    QCOMPARE(beta.companyText(), QStringLiteral("Beta Corp"));
    QVERIFY(!beta.showsTrackedCapsule());

    // A tap anywhere on a row ticks it; a tracked app can still be ticked.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
    QCOMPARE(import->text(), QStringLiteral("Import 2 Apps"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
    QCOMPARE(import->text(), QStringLiteral("Import 1 App"));
    QVERIFY(rows.row(0).isSelected);

    // The dynamic app shows with the toggle, but a tap on it changes nothing.
    sheet.findChild<QCheckBox*>("dynamicToggle")->click();
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(rows.row(2).thirdLine(), ScannerAppRow::noStaticFeedText);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 2));
    QCOMPARE(import->text(), QStringLiteral("Import 1 App"));
    // The count covers only the rows with a feed: 2, not 3, though Dyn is listed.
    QCOMPARE(sheet.findChild<QPushButton*>("selectAllButton")->text(),
             QStringLiteral("Select All Matching (2)"));

    // Two feed URLs are joined with one newline between them, so there is one '\n'. The banner
    // counts the URLs.
    sheet.findChild<QPushButton*>("copyMatchingButton")->click();
    QCOMPARE(clipboard.count('\n'), 1);
    QCOMPARE(state.window().statusBanner(), std::optional<QString>("Copied 2 feed URLs to clipboard."));

    // Selecting all ticks the two rows with feeds.
    sheet.findChild<QPushButton*>("selectAllButton")->click();
    QCOMPARE(import->text(), QStringLiteral("Import 2 Apps"));
    // Return in the filter field fires the default Import button and accepts the sheet.
    QTest::keyClick(sheet.findChild<QLineEdit*>("filterField"), Qt::Key_Return);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // Alpha merges into its tracked entry and Beta is added, so there are 2 apps but the banner
    // counts just 1 new one.
    QCOMPARE(state.apps().size(), std::size_t{2});
    QCOMPARE(state.window().statusBanner(), std::optional<QString>("Imported 1 Sparkle app into My Apps."));
    // The merged Alpha takes its local version and bundle path from the scanned bundle.
    const TrackedApp& merged = state.apps().front();
    QCOMPARE(merged.localShortVersion, std::optional<std::string>("1.4"));
    QCOMPARE(merged.localAppPath, std::optional<std::string>((folder.path() / "Alpha.app").string()));
}

// Uses a sheet with nothing tracked, so every row counts toward the chip totals.
void ApplicationsScannerSheetTest::filtersChipsAndEmptyState() {
    ScannedSheet scanned;
    QVERIFY(scanned.scanned);
    ApplicationsScannerSheet& sheet = scanned.sheet();
    QVERIFY(!sheet.model().isScanning());
    auto* content = sheet.findChild<QStackedWidget*>("content");
    auto* filter = sheet.findChild<QLineEdit*>("filterField");
    auto* clearInBox = sheet.findChild<QAbstractButton*>("clearFilterButton");
    // The in-box clear button only shows while the filter has text.
    QVERIFY(!clearInBox->isVisible());

    // Looks a chip up by its index-numbered object name and returns null until it exists, hence
    // the first check below.
    const auto chip = [&sheet](int index) {
        return sheet.findChild<QAbstractButton*>(QStringLiteral("companyChip%1").arg(index));
    };
    // Chips are built after the scan's results arrive, so this polls.
    CW_TRY_VERIFY(chip(0) && chip(0)->isVisible());
    // "All" counts the rows shown, Alpha and Beta, not Dyn.
    QCOMPARE(chip(0)->accessibleName(), QStringLiteral("All (2)"));
    QCOMPARE(chip(0)->property("active").toBool(), true);
    // acme comes from Alpha's bundle identifier and Beta Corp from Beta's signature; one app each.
    QCOMPARE(chip(1)->accessibleName(), QStringLiteral("acme (1)"));
    QCOMPARE(chip(2)->accessibleName(), QStringLiteral("Beta Corp (1)"));
    // A chip click writes its company into the filter and becomes the active chip in place of
    // "All". The list narrows to Beta.
    chip(2)->click();
    CW_TRY_COMPARE(filter->text(), QStringLiteral("Beta Corp"));
    CW_TRY_COMPARE(chip(2)->property("active").toBool(), true);
    QCOMPARE(chip(0)->property("active").toBool(), false);
    QCOMPARE(sheet.findChild<QListView*>("resultList")->model()->rowCount(), 1);

    filter->clear();
    // Nothing matches "zzz", so the stack switches to the empty page, whose text quotes the
    // filter.
    QTest::keyClicks(filter, "zzz");
    QCOMPARE(content->currentWidget()->objectName(), QStringLiteral("emptyState"));
    QCOMPARE(sheet.findChild<QLabel*>("emptyText")->text(), QStringLiteral("No Sparkle apps match \"zzz\"."));
    QVERIFY(clearInBox->isVisible());
    auto* clearButton = sheet.findChild<QPushButton*>("emptyClearFilterButton");
    QVERIFY(clearButton->isVisible());
    // The empty page's own clear button empties the filter and goes back to page 1.
    clearButton->click();
    QCOMPARE(filter->text(), QString());
    QCOMPARE(content->currentIndex(), 1);
}

void ApplicationsScannerSheetTest::escapeCancelsWithoutImporting() {
    ScannedSheet scanned;
    QVERIFY(scanned.scanned);
    QVERIFY(!scanned.sheet().model().isScanning());
    // Ticks both apps first, so an empty list of apps afterwards shows that Escape discarded a
    // real selection.
    scanned.sheet().model().selectAllMatching();
    QTest::keyClick(&scanned.sheet(), Qt::Key_Escape);
    QCOMPARE(scanned.sheet().result(), int(QDialog::Rejected));
    QVERIFY(scanned.state.apps().empty());
}

void ApplicationsScannerSheetTest::keyboardTicksRowsAndReturnImports() {
    TemporaryFolder folder;
    makeBundles(folder.path());
    QString clipboard;
    AppState state(AppState::EphemeralApps{{trackedAlpha()}});
    ApplicationsScannerSheet sheet(state.library(), servicesFor(folder.path(), &clipboard), nullptr);
    wire(sheet, state);
    sheet.show();
    // Key clicks and focus changes need an active window, so the test waits for activation before
    // any keys.
    sheet.activateWindow();
    QVERIFY(waitForActive(&sheet));
    CW_TRY_VERIFY(!sheet.model().isScanning());
    auto* list = sheet.findChild<QListView*>("resultList");
    auto* import = sheet.findChild<QPushButton*>("importButton");
    auto& rows = static_cast<Castwarden::ScannerAppListModel&>(*list->model());

    // Tab from the filter field goes by the toggle and the chips, each a stop (not the strip that
    // holds them), to the list, and puts the first row under the ring; Down moves the ring on.
    sheet.findChild<QLineEdit*>("filterField")->setFocus(Qt::TabFocusReason);
    QStringList met;
    // Capped at ten Tab presses, so a focus chain that never reaches the list fails below with the
    // visited names instead of looping.
    for (int stop = 0; stop < 10 && !list->hasFocus(); ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        met << QApplication::focusWidget()->objectName();
    }
    QVERIFY2(list->hasFocus(), qPrintable(met.join(", ")));
    // The first stop after the filter field is the dynamic toggle.
    QCOMPARE(met.front(), QStringLiteral("dynamicToggle"));
    QVERIFY2(!met.contains(QStringLiteral("chipStrip")), qPrintable(met.join(", ")));
    QCOMPARE(list->currentIndex().row(), 0);
    // Row 0 is grabbed while it has the focus ring. After Down the ring moves to row 1, so row 0's
    // pixels must differ, once repainted.
    const QRect first = list->visualRect(rows.index(0));
    const QImage ringed = list->viewport()->grab(first).toImage();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    CW_TRY_VERIFY(list->viewport()->grab(first).toImage() != ringed);

    // Space ticks and unticks the current row, a tracked app's too.
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(rows.row(1).isSelected);
    QCOMPARE(import->text(), QStringLiteral("Import 1 App"));
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(!rows.row(1).isSelected);
    // Back on Alpha, Space ticks it though it is tracked, and it counts toward the import.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(rows.row(0).isSelected && rows.row(0).alreadyTracked);
    QCOMPARE(import->text(), QStringLiteral("Import 1 App"));

    // A screen reader finds checkable rows with their state and everything each row shows.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    QVERIFY(table && table->childCount() == 2);
    QAccessibleInterface* alpha = table->child(0);
    QVERIFY(alpha->state().checkable && alpha->state().checked);
    // The name joins what the row shows with ", ": name, version, capsules, company, bundle
    // identifier and feed. The feed is the bundle's lower-case one, not the tracked entry's.
    QCOMPARE(alpha->text(QAccessible::Name),
             QStringLiteral("Alpha, v1.4, Tracked, EdDSA Key, acme, com.acme.alpha, "
                            "https://example.com/Alpha/appcast.xml"));
    QVERIFY(table->child(1)->state().checkable && !table->child(1)->state().checked);
    // Beta has no version or capsules, so its name starts straight with the company.
    QCOMPARE(table->child(1)->text(QAccessible::Name),
             QStringLiteral("Beta, Beta Corp, com.betacorp.beta, https://example.com/Beta/appcast.xml"));

    // Return is the Import button's.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // Only Alpha was ticked, and it merges into its tracked entry, which gains version 1.4.
    QCOMPARE(state.apps().size(), std::size_t{1});
    QCOMPARE(state.apps().front().localShortVersion, std::optional<std::string>("1.4"));
}

void ApplicationsScannerSheetTest::rowTextsReadOnTheirRow_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void ApplicationsScannerSheetTest::rowTextsReadOnTheirRow() {
    QFETCH(bool, dark);
    using Castwarden::UI::Appearance;
    using Castwarden::UI::ColorRole;
    using Castwarden::UI::Theme;
    // Sets the appearance for the whole application. It is put back to light before the check,
    // since a failing QVERIFY2 leaves the function at once.
    Theme::setApplicationAppearance(dark ? Appearance::dark : Appearance::light);
    TemporaryFolder folder;
    makeBundles(folder.path());
    QString clipboard;
    AppState state(AppState::EphemeralApps{{trackedAlpha()}});
    ApplicationsScannerSheet sheet(state.library(), servicesFor(folder.path(), &clipboard), nullptr);
    sheet.show();
    QVERIFY(waitForExposed(&sheet));
    CW_TRY_VERIFY(!sheet.model().isScanning());
    auto* list = sheet.findChild<QListView*>("resultList");
    auto& rows = static_cast<Castwarden::ScannerAppListModel&>(*list->model());
    QVERIFY(rows.row(0).showsTrackedCapsule());

    // The first row, Alpha, is tracked: the green of its capsule's text against the capsule's fill,
    // the row's ground with a tint of green over it.
    const QImage drawn = list->viewport()->grab(list->visualRect(rows.index(0))).toImage();
    const QColor ground = list->viewport()->palette().color(QPalette::Base);
    const QColor green = Theme::color(ColorRole::green, &sheet);
    // The capsule's fill, green at 12% opacity laid over the row's Base colour, as one opaque
    // colour to measure against.
    const QColor fill = Castwarden::UI::flattened(Castwarden::UI::withOpacity(green, 0.12), ground);
    // Antialiased edges of the text give weaker contrast, so the strongest green pixel is taken as
    // the text's colour.
    double best = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // The capsule's text: a strong green, the hue of the theme's.
            if (pixel.hsvSaturation() > 128 && std::abs(pixel.hsvHue() - green.hsvHue()) <= 12)
                best = std::max(best, Theme::contrastRatio(pixel, fill));
        }
    Theme::setApplicationAppearance(Appearance::light);
    // On failure, the best ratio found is printed with two decimals.
    QVERIFY2(best >= Theme::legibleContrast, qPrintable(QString::number(best, 'f', 2)));
}

void ApplicationsScannerSheetTest::addFolderChoosesSeveralFolders() {
    // Two subfolders, each with one bundle, so choosing both must yield two apps.
    TemporaryFolder root;
    makeBundle(root.path() / "First", "One.app", sparkleInfo("One", "com.first.one"));
    makeBundle(root.path() / "Second", "Two.app", sparkleInfo("Two", "com.second.two"));
    QString clipboard;
    AppState state(AppState::EphemeralApps{{}});
    // The default folder is a path that is never created, so the first scan finds nothing and the
    // final count comes from the chosen folders alone.
    ApplicationsScannerModel::Services services = servicesFor(root.path() / "none", &clipboard);
    // A null chooser makes the sheet open its own QFileDialog.
    services.chooseFolders = nullptr; // the sheet's own chooser
    ApplicationsScannerSheet sheet(state.library(), services, nullptr);
    wire(sheet, state);
    sheet.show();
    CW_TRY_VERIFY(!sheet.model().isScanning());

    // Once the chooser runs, tick both folders in its list and confirm.
    bool chose = false;
    // The check of chose right after the click relies on the click returning only once the chooser
    // has closed. The dialog is therefore driven from a timer firing every 20 ms while it is open.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, &sheet, [&] {
        // Returns until the dialog exists and shows, then points it at the root on each tick.
        auto* dialog = sheet.findChild<QFileDialog*>();
        if (!dialog || !dialog->isVisible())
            return;
        dialog->setDirectory(QString::fromStdString(root.path().string()));
        auto* list = dialog->findChild<QListView*>("listView");
        const QModelIndex folder =
            dialog->findChild<QFileSystemModel*>()->index(QString::fromStdString(root.path().string()));
        // The file system model fills in later, so the timer waits until both subfolders are
        // listed.
        if (!list || list->model()->rowCount(folder) < 2)
            return;
        // A click, then a Ctrl-click, as the user picks two folders.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0, folder)).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualRect(list->model()->index(1, 0, folder)).center());
        // Stops the timer before accepting, so no later tick drives a closing dialog.
        chose = true;
        driver.stop();
        static_cast<QDialog*>(dialog)->accept(); // as the Choose button does
    });
    driver.start();
    sheet.findChild<QPushButton*>("addFolderButton")->click();
    QVERIFY(chose);
    CW_TRY_VERIFY(!sheet.model().isScanning());
    // Both chosen folders are kept as custom folders and scanned, finding One and Two.
    QCOMPARE(sheet.model().customDirectories().size(), std::size_t{2});
    QCOMPARE(sheet.model().discovered().size(), std::size_t{2});
}

void ApplicationsScannerSheetTest::grab() {
    TemporaryFolder folder;
    makeBundles(folder.path());
    // Twelve extra bundles under four vendor identifiers (i % 4), three per vendor, so the list
    // and chip strip hold more than the earlier tests.
    for (int i = 0; i < 12; ++i)
        makeBundle(folder.path(), "Tool" + std::to_string(i) + ".app",
                   sparkleInfo("Tool" + std::to_string(i), "com.vendor" + std::to_string(i % 4) + ".tool"));
    QString clipboard;
    AppState state(AppState::EphemeralApps{{trackedAlpha()}});
    // Returns a null widget when the scan does not finish in time.
    grabSheet("scanner", [&] {
        auto sheet = std::make_unique<ApplicationsScannerSheet>(
            state.library(), servicesFor(folder.path(), &clipboard), nullptr);
        sheet->show();
        if (!waitFor([&sheet] { return !sheet->model().isScanning(); }))
            return std::unique_ptr<QWidget>();
        // Shows the dynamic row too and ticks the first discovered app, so the picture shows both.
        sheet->model().setIncludeDynamicOnly(true);
        sheet->model().toggleSelection(sheet->model().discovered().front());
        return std::unique_ptr<QWidget>(std::move(sheet));
    });
    // The empty folder gives no results, and the chooser adds a folder that does not exist. The
    // last argument tells grabSheet when the sheet is ready, once the rescan has ended.
    grabSheet(
        "scanner-empty",
        [&] {
            TemporaryFolder emptyFolder;
            ApplicationsScannerModel::Services services = servicesFor(emptyFolder.path(), &clipboard);
            services.chooseFolders = [](const QString&) {
                return std::optional<ApplicationsScannerModel::Folders>({"/nonexistent/Apps"});
            };
            auto sheet = std::make_unique<ApplicationsScannerSheet>(state.library(), services, nullptr);
            sheet->show();
            sheet->model().pickExtraFolder();
            return std::unique_ptr<QWidget>(std::move(sheet));
        },
        [](QWidget& sheet) { return !static_cast<ApplicationsScannerSheet&>(sheet).model().isScanning(); });
    grabSheet("scanner-scanning", [&] {
        ApplicationsScannerModel::Services services = servicesFor(folder.path(), &clipboard);
        // Blocks until its stop token is requested. The predicate is always false, so only a stop
        // ends the wait, and the scan then returns no apps.
        services.scan = [](const ApplicationsScannerModel::Folders&, bool, bool, std::stop_token stop) {
            // Scans until the sheet stops it.
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait(lock, stop, [] { return false; });
            return std::vector<DiscoveredApp>{};
        };
        return std::make_unique<ApplicationsScannerSheet>(state.library(), services, nullptr);
    });
}

// Creates the QApplication and runs each private slot in order, data functions first.
QTEST_MAIN(ApplicationsScannerSheetTest)
#include "ApplicationsScannerSheetTest.moc"
