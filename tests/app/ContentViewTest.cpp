// The main window: menus and shortcuts, toolbar, file drops, the banner and sheet presentation.
#include "Castwarden/ContentView.h"
#include "Castwarden/AppState.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/MenuCommands.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/status/StatusBannerView.h"
#include "Castwarden/ui/Fonts.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"
#include "support/EventLoopTurn.h"
#include "support/Waits.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace Castwarden;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

// Builds a tracked app with a fresh random id, so two entries never share one even with equal
// names. The company is always "Example", which lets fileDrops tell a dropped entry ("Local
// Draft") from the fixture's own.
TrackedApp makeApp(const std::string& name, const std::string& feedURL,
                   FeedCategory category = FeedCategory::myApps) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = name;
    app.feedURL = feedURL;
    app.category = category;
    app.company = "Example";
    return app;
}

// Joins the corpus folder given by CASTWARDEN_CORPUS at build time with a file name and returns it
// as a file URL string, so every fixture feed loads from disk and not from the network.
QString corpusURL(const char* file) {
    return QString::fromStdString(
        CastwardenKit::URL::fileURL(std::string(CASTWARDEN_CORPUS) + "/" + file).absoluteString);
}

// A window over a store of its own in a temporary folder, with two local corpus feeds.
struct Fixture {
    // Declared first, so the folder is built before the store is written into it and removed only
    // after the state and the window are destroyed.
    QTemporaryDir folder;
    // Declared before window: members are destroyed in reverse order, so the window, which holds a
    // reference to this state, goes first.
    std::unique_ptr<AppState> state;
    std::unique_ptr<ContentView> window;
    // Looked up by action name in the menu tests; built last because it takes both the state and
    // the window.
    MenuCommands* menus = nullptr;

    // The store file must be written before AppState is built, since the state reads its library
    // from that path. The first two apps take the default category; Transmission goes into famous.
    Fixture() {
        const QString store = folder.filePath(QStringLiteral("feeds.json"));
        CastwardenKit::FeedStore::save(
            {makeApp("Hex Fiend", corpusURL("HexFiend-HexFiend-app-appcast.xml").toStdString()),
             makeApp("Maccy", corpusURL("p0deje-Maccy-appcast.xml").toStdString()),
             makeApp("Transmission",
                     corpusURL("transmission-transmission.github.io-appcast.xml").toStdString(),
                     FeedCategory::famous)},
            CastwardenKit::URL::fileURL(store.toStdString()));
        state = std::make_unique<AppState>(store);
        window = std::make_unique<ContentView>(*state);
        // The same 1240 by 760 that defaultSizeFitsTheScreen passes as the preferred size.
        window->resize(1240, 760);
        menus = new MenuCommands(*state, *window, HelpPages::defaults());
    }

    // Loads the selected app's feed with true as the second argument, waits until the returned
    // future has finished, then runs one turn of the event loop so the state's queued updates land
    // before isLoaded is checked.
    void loadSelected() {
        const auto app = state->selectedApp();
        QVERIFY(app);
        auto future = state->loadFeed(app->id, true);
        CW_TRY_VERIFY(future.isFinished());
        QCoreApplication::processEvents();
        QVERIFY(state->currentLoadState().isLoaded());
    }
};

// The views' and commands' updates of this turn of the event loop, and the layouts they ask for.
void settle() {
    // Each pass can post further events, such as a layout request raised by a state change, so a
    // fixed number of passes lets chained updates a few levels deep run. It never waits for
    // timers.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

// The window's minimum with the inspector shown: the three columns and their two dividers.
int minimumWithInspector(const ContentView& window) {
    // Example: the minimum is sidebarMinimumWidth + handle + previewMinimumWidth + handle +
    // inspectorMinimumWidth, with the handle width read from the live splitter named mainSplit
    // rather than assumed.
    const int divider = window.findChild<QSplitter*>(QStringLiteral("mainSplit"))->handleWidth();
    return ContentView::sidebarMinimumWidth + divider + ContentView::previewMinimumWidth + divider +
           ContentView::inspectorMinimumWidth;
}

// Returns a new object that callers hold in a unique_ptr. The drag and drop events only point at
// their mime data, so it must outlive them and be freed afterwards.
QMimeData* mimeWithURLs(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

// Qt Test runs each private slot as a test function in declaration order. A slot ending in _data
// supplies rows to the test of the same name, which runs once per row.
class ContentViewTest : public QObject {
    Q_OBJECT

private slots:
    void menuTable_data();
    void menuTable();
    void releaseCommandsFollowTheState();
    void inspectorTitleAndToolbarButtonFollowTheState();
    void aiMenuWritesShortcutsAsTheHelpTextsDo();
    void keyPressThroughTheWindow();
    void fileDrops_data();
    void fileDrops();
    void dropOverlayFollowsTheDrag();
    void bannerShowsAndLeaves();
    void bannerShowsTextVerbatim_data();
    void bannerShowsTextVerbatim();
    void minimumSizeHoldsTheShownColumns();
    void tabCyclesSearchListAndDetail();
    void sheetFlagsPresentOneSheetAtATime();
    void editSheetFollowsEditingApp();
    void focusComesBackAfterASheet();
    void sheetRequestsReachTheLibrary();
    void helpPagesDoNothingForUnparsableAddresses();
    void startUpLoadsTheSelectedApp();
    void defaultSizeFitsTheScreen_data();
    void defaultSizeFitsTheScreen();
    void grabForReview();
};

// Each row gives a MenuCommands action name, the title and shortcut it must show, and a predicate
// on AppState that must hold once the action has been triggered. A doubled ampersand in a title is
// Qt's escape for one literal ampersand, since a single one marks a mnemonic.
void ContentViewTest::menuTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<std::function<bool(const AppState&)>>("effect");

    // Adds one row tagged with the action's name. The title goes through UTF-8 because some titles
    // end in an ellipsis character.
    auto row = [](const char* name, const char* title, const char* shortcut,
                  std::function<bool(const AppState&)> effect) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(title)
                            << QString::fromLatin1(shortcut) << effect;
    };
    row("addFeedCommand", "Add Sparkle Feed\u2026", "Ctrl+N",
        [](const AppState& s) { return s.window().isPresenting(SheetKind::addFeed); });
    row("bulkPasteCommand", "Bulk Paste Feed URLs\u2026", "Shift+Ctrl+V",
        [](const AppState& s) { return s.window().isPresenting(SheetKind::bulkImport); });
    row("scanCommand", "Scan /Applications Folder\u2026", "Shift+Ctrl+S",
        [](const AppState& s) { return s.window().isPresenting(SheetKind::scanner); });
    row("agentSetupCommand", "AI Agents, CLI && MCP Setup\u2026", "Ctrl+,",
        [](const AppState& s) { return s.window().isPresenting(SheetKind::agent); });
    // The fixture starts with three apps, so more than three means the restore added at least one
    // famous feed the store did not already hold. The empty shortcut compares equal to a key
    // sequence with no keys.
    row("restoreFamousCommand", "Restore Default Famous Feeds", "",
        [](const AppState& s) { return s.apps().size() > 3; });
    row("dashboardModeCommand", "All Apps Dashboard View", "Ctrl+2",
        [](const AppState& s) { return s.window().workspaceMode() == WorkspaceMode::dashboard; });
    row("previewModeCommand", "Sparkle Preview View", "Ctrl+1",
        [](const AppState& s) { return s.window().workspaceMode() == WorkspaceMode::preview; });
    // Checked straight after the trigger with no event loop turn, so the refresh must still be in
    // flight at that point.
    row("refreshCommand", "Refresh Current Feed", "Ctrl+R",
        [](const AppState& s) { return s.currentLoadState().isLoading(); });
    // Holds only if every visible app is loading or already loaded. The first app that is neither
    // ends the check with false, and with no visible apps it holds.
    row("refreshAllCommand", "Refresh All Visible Feeds", "Shift+Ctrl+R", [](const AppState& s) {
        for (const auto* app : s.visibleApps())
            if (!s.feedLoadState(app->id).isLoading() && !s.feedLoadState(app->id).isLoaded())
                return false;
        return true;
    });
    // Only the confirmation banner is checked, not what reached the clipboard.
    row("copyBriefCommand", "Copy Diagnostic Brief for AI Agent", "Shift+Ctrl+C",
        [](const AppState& s) { return s.window().statusBanner().has_value(); });
    row("copyJSONCommand", "Copy Structured JSON Audit for AI Agent", "Shift+Ctrl+J",
        [](const AppState& s) { return s.window().statusBanner().has_value(); });
    // The counter is exactly 1 after one trigger in a fresh fixture; keyPressThroughTheWindow
    // shows each further trigger adds one.
    row("findAppCommand", "Find / Jump to App", "Ctrl+F",
        [](const AppState& s) { return s.window().searchFocusRequests() == 1; });
    // The inspector starts shown, which is why the title reads "Hide Inspector", so one trigger
    // must hide it.
    row("toggleInspectorCommand", "Hide Inspector", "Alt+Ctrl+I",
        [](const AppState& s) { return !s.window().showInspector(); });
    row("checkForUpdatesCommand", "Check for Updates\u2026", "",
        [](const AppState& s) { return s.window().isPresenting(SheetKind::selfUpdate); });
    // Always true: this row checks only the title, the shortcut, that the action is enabled, and
    // that triggering it returns.
    row("manualCommand", "Castwarden Manual", "Ctrl+?", [](const AppState&) { return true; });
}

// Each row builds its own fixture, so every predicate starts from the store's three apps and the
// window's default state.
void ContentViewTest::menuTable() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, shortcut);
    QFETCH(std::function<bool(const AppState&)>, effect);

    Fixture fixture;
    QAction* action = fixture.menus->action(name);
    QVERIFY2(action, qPrintable(name));
    QCOMPARE(action->text(), title);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QVERIFY(action->isEnabled());
    // Preview is already the mode in a fresh fixture. The spy counts workspaceModeChanged
    // emissions, and zero proves that setting the current mode again emits nothing. The row's
    // predicate then still sees preview.
    if (name == QLatin1String("previewModeCommand")) {
        // Choosing the mode already shown writes nothing.
        QSignalSpy spy(&fixture.state->window(), &Castwarden::WindowState::workspaceModeChanged);
        action->trigger();
        QCOMPARE(spy.count(), 0);
    } else {
        action->trigger();
    }
    QVERIFY2(effect(*fixture.state), qPrintable(name));
}

// Index 0 is the newest release: going older raises the index and going newer lowers it. Trace:
// after loading, index 0 has only older enabled; older moves to 1 and enables newer; newer returns
// to 0; selecting the last item disables older.
void ContentViewTest::releaseCommandsFollowTheState() {
    Fixture fixture;
    QAction* older = fixture.menus->action(QStringLiteral("olderReleaseCommand"));
    QAction* newer = fixture.menus->action(QStringLiteral("newerReleaseCommand"));
    // PortableText writes the keys in Qt's platform-independent form, so the comparison does not
    // depend on how the platform names Ctrl.
    QCOMPARE(older->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+["));
    QCOMPARE(newer->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+]"));
    // Nothing loaded: neither way.
    QVERIFY(!older->isEnabled());
    QVERIFY(!newer->isEnabled());
    fixture.loadSelected();
    settle();
    // The walk below needs a feed with at least two items; the failure message names the selected
    // app so a short corpus feed is easy to spot.
    QVERIFY2(fixture.state->canGoOlder(), fixture.state->selectedApp()->name.c_str());
    QVERIFY(older->isEnabled());
    QVERIFY(!newer->isEnabled());
    // The enabled states are read after settle, because the actions follow the release index
    // through the event loop. The index itself changes at once, as the check after newer shows.
    older->trigger();
    settle();
    QCOMPARE(fixture.state->currentReleaseIndex(), 1);
    QVERIFY(newer->isEnabled());
    newer->trigger();
    QCOMPARE(fixture.state->currentReleaseIndex(), 0);
    // The last valid index is the item count minus one, the oldest release, where nothing older is
    // left.
    const int last = int(fixture.state->currentLoadState().feed()->items.size()) - 1;
    fixture.state->selectRelease(last);
    settle();
    QVERIFY(!older->isEnabled());
    QVERIFY(newer->isEnabled());
}

// The toolbar's inspector button and the menu's toggle command are one action, so both change
// their look together.
void ContentViewTest::inspectorTitleAndToolbarButtonFollowTheState() {
    Fixture fixture;
    fixture.window->show();
    QAction* command = fixture.menus->action(QStringLiteral("toggleInspectorCommand"));
    QAction* button = fixture.window->inspectorAction();
    QCOMPARE(command->text(), QStringLiteral("Hide Inspector"));
    // The toolbar's button is the command's own action.
    auto* toolButton = qobject_cast<QToolButton*>(fixture.window->toolbar()->widgetForAction(button));
    QVERIFY(toolButton);
    QCOMPARE(toolButton->defaultAction(), command);
    // A tool button shows its action's icon text, which stays "Inspector" while the menu title
    // flips between Hide and Show. The tooltip writes the modifiers as Ctrl+Alt while the shortcut
    // reads Alt+Ctrl.
    QCOMPARE(toolButton->text(), QStringLiteral("Inspector"));
    QCOMPARE(command->toolTip(), QStringLiteral("Toggle Developer Inspector (Ctrl+Alt+I)"));
    toolButton->click();
    QVERIFY(!fixture.state->window().showInspector());
    settle();
    QCOMPARE(command->text(), QStringLiteral("Show Inspector"));
    // Once hidden, no widget named InspectorPane is left under the window at all, not just a
    // hidden one.
    QVERIFY(!fixture.window->findChild<QWidget*>(QStringLiteral("InspectorPane")));
    // The dashboard hides the button and keeps the inspector's visibility for the way back.
    fixture.state->window().setWorkspaceMode(WorkspaceMode::dashboard);
    QVERIFY(!button->isVisible());
    fixture.state->window().setWorkspaceMode(WorkspaceMode::preview);
    QVERIFY(button->isVisible());
    // The toolbar shows the button again once its layout has run.
    CW_TRY_VERIFY(fixture.window->toolbar()->widgetForAction(button)->isVisible());
    QVERIFY(!fixture.state->window().showInspector());
    command->trigger();
    settle();
    QCOMPARE(command->text(), QStringLiteral("Hide Inspector"));
    QWidget* inspector = fixture.window->findChild<QWidget*>(QStringLiteral("InspectorPane"));
    QVERIFY(inspector && inspector->isVisible());
    // Shown again, the pane comes back at its ideal width, not at whatever width it had before.
    QCOMPARE(inspector->width(), ContentView::inspectorIdealWidth);
}

// The titles write shortcuts as Ctrl+Shift while the menu bar commands read Shift+Ctrl. The first
// entry is the Markdown brief and the last is the agent setup, which the triggers at the end rely
// on.
void ContentViewTest::aiMenuWritesShortcutsAsTheHelpTextsDo() {
    Fixture fixture;
    auto* menu = fixture.window->findChild<QMenu*>(QStringLiteral("aiMenu"));
    QVERIFY(menu);
    QStringList titles;
    for (const QAction* entry : menu->actions()) {
        titles << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        // The shortcut is part of the title; the menu bar's commands own the keys.
        QVERIFY(entry->shortcut().isEmpty());
    }
    QCOMPARE(titles, (QStringList{"Copy Markdown Brief for AI Agent (Ctrl+Shift+C)",
                                  "Copy Structured JSON Audit (Ctrl+Shift+J)", "-",
                                  "Copy All Loaded Apps Audit (JSON)", "-",
                                  "AI Agents, CLI && MCP Setup\u2026 (Ctrl+,)"}));
    // Each entry does what its command does.
    menu->actions().constLast()->trigger();
    QVERIFY(fixture.state->window().isPresenting(SheetKind::agent));
    menu->actions().constFirst()->trigger();
    QVERIFY(fixture.state->window().statusBanner().has_value());
}

// The window must be exposed and active before typing, so the key clicks reach a focused widget
// inside it and the window-wide shortcuts fire.
void ContentViewTest::keyPressThroughTheWindow() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    fixture.window->activateWindow();
    QVERIFY(CastwardenTest::waitForActive(fixture.window.get()));
    QTest::keyClick(fixture.window.get(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(fixture.state->window().workspaceMode(), WorkspaceMode::dashboard);
    QTest::keyClick(fixture.window.get(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(fixture.state->window().workspaceMode(), WorkspaceMode::preview);
    // Twice in a row: each press is a new trigger.
    QTest::keyClick(fixture.window.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(fixture.window.get(), Qt::Key_F, Qt::ControlModifier);
    // A second Ctrl+F while the search field already has the focus still counts, so the counter
    // reads 2 and not 1.
    QCOMPARE(fixture.state->window().searchFocusRequests(), 2);
}

// Each row gives the dropped URLs, whether the drag is accepted, and the text the new selected
// entry's feed URL must end with.
void ContentViewTest::fileDrops_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("opened");

    // Files that are not in the fixture's library yet, so each drop adds an entry.
    const QString maccy =
        QString::fromLatin1(CASTWARDEN_CORPUS) + QStringLiteral("/sparkle-Resources-SampleAppcast.xml");
    const QString hex =
        QString::fromLatin1(CASTWARDEN_CORPUS) + QStringLiteral("/OpenEmu-OpenEmu-Update-appcast.xml");
    QTest::newRow("local appcast") << QList<QUrl>{QUrl::fromLocalFile(maccy)} << true
                                   << QStringLiteral("sparkle-Resources-SampleAppcast.xml");
    // The row expects the new entry's URL to end with "appcasts", so it passes only where the
    // corpus folder's path ends that way.
    QTest::newRow("a folder is handed on")
        << QList<QUrl>{QUrl::fromLocalFile(QString::fromLatin1(CASTWARDEN_CORPUS))} << true
        << QStringLiteral("appcasts");
    QTest::newRow("web URL is refused")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.com/appcast.xml"))} << false << QString();
    // The web address comes first and is skipped: the first local file, the OpenEmu feed, is the
    // one opened, and the third URL is ignored.
    QTest::newRow("several files: the first file only")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.xml")), QUrl::fromLocalFile(hex),
                       QUrl::fromLocalFile(maccy)}
        << true << QStringLiteral("OpenEmu-OpenEmu-Update-appcast.xml");
    QTest::newRow("nothing") << QList<QUrl>{} << false << QString();
}

// The events are sent straight to a widget rather than made by a real drag, so the test controls
// which widget sees them.
void ContentViewTest::fileDrops() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);
    QFETCH(QString, opened);

    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    const size_t before = fixture.state->apps().size();
    // Dropped onto a child of the sidebar: the window-wide filter still takes it.
    QWidget* target = fixture.window->findChild<QWidget*>(QStringLiteral("SidebarView"));
    QVERIFY(target);
    std::unique_ptr<QMimeData> data(mimeWithURLs(urls));
    // The point is in the target's own coordinates. Copy is the only action the drag offers.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QCOMPARE(fixture.window->isDropTargeted(), taken);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Whether taken or not, the drop itself always ends the targeted state.
    QVERIFY(!fixture.window->isDropTargeted());
    // One turn of the event loop, so a refused drop has had its chance to change the library
    // before the count is compared.
    QCoreApplication::processEvents();
    if (!taken) {
        QCOMPARE(fixture.state->apps().size(), before);
        return;
    }
    // A taken drop adds exactly one entry and selects it; its company "Local Draft" marks it as
    // made from a drop.
    CW_TRY_COMPARE(fixture.state->apps().size(), before + 1);
    const auto selected = fixture.state->selectedApp();
    QVERIFY(selected);
    QVERIFY2(QString::fromStdString(selected->feedURL).endsWith(opened), selected->feedURL.c_str());
    QCOMPARE(QString::fromStdString(selected->company), QStringLiteral("Local Draft"));
}

// Only the detail column receives the drag enter, yet the leave goes to the window, so the overlay
// is hidden by the window's handling and not by the column's.
void ContentViewTest::dropOverlayFollowsTheDrag() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    QWidget* overlay = fixture.window->findChild<QWidget*>(QStringLiteral("dropOverlay"));
    QWidget* detail = fixture.window->findChild<QWidget*>(QStringLiteral("detailColumn"));
    QVERIFY(overlay && detail);
    std::unique_ptr<QMimeData> data(mimeWithURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/appcast.xml"))}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(detail, &enter);
    QVERIFY(overlay->isVisible());
    // Over the detail column only.
    QCOMPARE(overlay->parentWidget(), detail);
    // The overlay's geometry is in its parent's coordinates, so it must equal the detail column's
    // rect starting at 0,0 to cover the whole column.
    QCOMPARE(overlay->geometry(), detail->rect());
    QDragLeaveEvent leave;
    QApplication::sendEvent(fixture.window.get(), &leave);
    CW_TRY_VERIFY(!overlay->isVisible());
}

void ContentViewTest::bannerShowsAndLeaves() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    QWidget* banner = fixture.window->findChild<QWidget*>(QStringLiteral("statusBanner"));
    QVERIFY(banner);
    QVERIFY(!banner->isVisible());
    // A text holding markup characters and an ampersand; the second call replaces it while the
    // banner is still up.
    fixture.state->showTemporaryBanner(QStringLiteral("First & <b>plain</b>"));
    QVERIFY(banner->isVisible());
    fixture.state->showTemporaryBanner(QStringLiteral("Second"));
    // The clock starts just after the second text, so the time measured below runs from the last
    // text shown.
    QElapsedTimer sinceLast;
    sinceLast.start();
    QVERIFY(banner->isVisible());
    QWidget* detail = banner->parentWidget();
    // Resting at the bottom, centred, 16 above the edge once the slide ends.
    CW_TRY_COMPARE(banner->geometry().bottom() + 1, detail->height() - 16);
    QVERIFY(qAbs(banner->geometry().center().x() - detail->rect().center().x()) <= 1);
    // Cleared 3.5 s after the last text, shown until then, then slides out.
    qint64 clearedAfter = -1;
    bool shownUntilCleared = false;
    // The banner is the connection's context, so the lambda is dropped if the banner is destroyed.
    // It records only the first change that leaves no banner text, along with whether the banner
    // was still on screen at that moment.
    connect(&fixture.state->window(), &Castwarden::WindowState::statusBannerChanged, banner, [&] {
        if (!fixture.state->window().statusBanner() && clearedAfter < 0) {
            clearedAfter = sinceLast.elapsed();
            shownUntilCleared = banner->isVisible();
        }
    });
    CW_TRY_VERIFY(clearedAfter >= 0);
    // 100 ms below the 3.5 s leaves room for timer and clock granularity, while still failing a
    // clear that comes much too early.
    QVERIFY2(clearedAfter >= 3400, qPrintable(QString::number(clearedAfter)));
    QVERIFY(shownUntilCleared);
    CW_TRY_VERIFY(!banner->isVisible());

    // Clearing a banner that is gone leaves nothing behind: no animation is made for it.
    CW_TRY_VERIFY(banner->findChildren<QAbstractAnimation*>().isEmpty());
    // findChild returned a QWidget; the cast gives access to showText. Fifty clears of an already
    // hidden banner must add no animation child and leave the banner hidden.
    auto* view = static_cast<StatusBannerView*>(banner);
    for (int clear = 0; clear < 50; ++clear)
        view->showText(std::nullopt);
    QCOMPARE(banner->findChildren<QAbstractAnimation*>().size(), 0);
    QVERIFY(!banner->isVisible());
}

// Rows with text use it unchanged. Rows with an empty text are filled in the test until they
// measure the given number of column lines. The last column is how many lines the banner must
// show.
void ContentViewTest::bannerShowsTextVerbatim_data() {
    QTest::addColumn<QString>("text");
    // How many times the column's line the text needs; 0 for the texts of the program itself.
    QTest::addColumn<double>("lengthInLines");
    QTest::addColumn<int>("lines");
    QTest::newRow("diagnostic brief")
        << QStringLiteral("Copied Markdown diagnostic brief for AI agent.") << 0.0 << 1;
    QTest::newRow("enclosure URL") << QStringLiteral("Copied enclosure download URL.") << 0.0 << 1;
    QTest::newRow("feed URL") << QStringLiteral("Copied feed URL.") << 0.0 << 1;
    QTest::newRow("a second line") << QString() << 1.5 << 2;
    QTest::newRow("more than two lines") << QString() << 4.0 << 2;
}

// The 950 column width makes the wrapping here reproducible whatever size the window started at.
void ContentViewTest::bannerShowsTextVerbatim() {
    QFETCH(QString, text);
    QFETCH(double, lengthInLines);
    QFETCH(int, lines);
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    auto* banner = fixture.window->findChild<StatusBannerView*>(QStringLiteral("statusBanner"));
    QWidget* detail = banner->parentWidget();
    // The 950-point column in which these texts were cut short.
    fixture.window->resize(fixture.window->width() + 950 - detail->width(), fixture.window->height());
    settle();
    QCOMPARE(detail->width(), 950);
    const QFont font = UI::Fonts::system(12, UI::Fonts::Weight::medium);
    const QFontMetricsF metrics(font);
    if (text.isEmpty()) {
        // The column leaves 16 either side and the capsule 14 inside that.
        const double line = 950 - 2 * 16 - 2 * 14;
        for (int word = 1; metrics.horizontalAdvance(text) < line * lengthInLines; ++word)
            text += QStringLiteral("word%1 ").arg(word);
        text = text.trimmed();
    }
    // The banner keeps the whole text; only its wrapped lines are cut down to two.
    fixture.state->showTemporaryBanner(text);
    QCOMPARE(banner->text(), text);
    QCOMPARE(int(banner->lines().size()), lines);
    const QString shown = banner->lines().join(QLatin1Char(' '));
    // Up to two lines the wrapped lines, joined by single spaces, give back the text exactly.
    // Beyond that the second line ends in an ellipsis, U+2026, and everything before it is the
    // start of the text.
    if (lengthInLines <= 2)
        QCOMPARE(shown, text);
    else
        QVERIFY(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)));
    // Drawn inside the column, and never narrower than its lines measure.
    CW_TRY_COMPARE(banner->geometry().bottom() + 1, detail->height() - 16);
    QVERIFY(detail->rect().contains(banner->geometry()));
    // Each line must fit the capsule's width less 14 on either side.
    for (const QString& line : banner->lines())
        QVERIFY(banner->width() - 2 * 14 >= metrics.horizontalAdvance(line));
}

// With a feed loaded and the inspector shown, the window's minimum width is the three column
// minimums plus two splitter handles, and its height the window's own minimum. The window is then
// squeezed to that size.
void ContentViewTest::minimumSizeHoldsTheShownColumns() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    fixture.loadSelected();
    ContentView& window = *fixture.window;
    QVERIFY(fixture.state->window().showInspector());
    QCOMPARE(window.minimumSize(), QSize(minimumWithInspector(window), ContentView::windowMinimumHeight));
    window.resize(window.minimumSize());
    settle();

    // Each column at least its minimum and wholly inside the window.
    const auto column = [&](const char* name) {
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
        return QRect(widget->mapTo(&window, QPoint()), widget->size());
    };
    QVERIFY(column("SidebarView").width() >= ContentView::sidebarMinimumWidth);
    QVERIFY(column("SparklePreviewPane").width() >= ContentView::previewMinimumWidth);
    QVERIFY(column("InspectorPane").width() >= ContentView::inspectorMinimumWidth);
    // At the minimum width the inspector must still lie wholly inside the window and not be pushed
    // past its right edge.
    QVERIFY(window.rect().contains(column("InspectorPane")));

    // Nothing inside a column needs more width than the column has.
    auto* sidebar = window.findChild<QWidget*>(QStringLiteral("SidebarView"));
    QVERIFY(sidebar->minimumSizeHint().width() <= sidebar->width());
    auto* preview = window.findChild<QWidget*>(QStringLiteral("SparklePreviewPane"));
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("previewToolbar"))->minimumSizeHint().width() <=
            preview->width());
    auto* stage = window.findChild<QScrollArea*>(QStringLiteral("sparkleStage"));
    // Equal widths mean the stage's content follows the viewport and never scrolls sideways.
    QCOMPARE(stage->widget()->width(), stage->viewport()->width());
    // Walks every inspector tab. The XML page is checked by its size hint, since it is not fetched
    // as a scroll area; the other two tabs are scroll areas whose content must not be wider than
    // their viewport.
    for (const InspectorTab tab : allCases<InspectorTab>()) {
        fixture.state->window().setInspectorTab(tab);
        settle();
        if (tab == InspectorTab::xml) {
            auto* page = window.findChild<QWidget*>(QStringLiteral("xmlTab"));
            QVERIFY(page->minimumSizeHint().width() <= page->width());
            continue;
        }
        auto* scroll = window.findChild<QScrollArea*>(
            tab == InspectorTab::details ? QStringLiteral("detailsTab") : QStringLiteral("auditTab"));
        QVERIFY(scroll->isVisible());
        QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(), rawValue(tab).toUtf8());
    }

    // Without the inspector the window's own minimum holds; showing it again grows the window.
    fixture.state->window().setShowInspector(false);
    QCOMPARE(window.minimumSize(), QSize(ContentView::windowMinimumWidth, ContentView::windowMinimumHeight));
    window.resize(window.minimumSize());
    fixture.state->window().setShowInspector(true);
    QVERIFY(window.width() >= minimumWithInspector(window));
    // The dashboard scrolls sideways, so it asks for no more than the window's own minimum.
    fixture.state->window().setWorkspaceMode(WorkspaceMode::dashboard);
    // The inspector is still shown here, yet the dashboard's minimum width is the window's own.
    QCOMPARE(window.minimumWidth(), ContentView::windowMinimumWidth);
}

// Needs an active window with a loaded feed so the detail column has focusable widgets. Each press
// sends Tab to whichever widget has the focus at that moment.
void ContentViewTest::tabCyclesSearchListAndDetail() {
    Fixture fixture;
    fixture.window->show();
    fixture.window->activateWindow();
    QVERIFY(CastwardenTest::waitForActive(fixture.window.get()));
    fixture.loadSelected();
    QWidget* viewPicker = fixture.window->findChild<QWidget*>(QStringLiteral("viewPicker"));
    QWidget* search = fixture.window->findChild<QWidget*>(QStringLiteral("searchField"));
    QWidget* category = fixture.window->findChild<QWidget*>(QStringLiteral("categoryPicker"));
    QWidget* list = fixture.window->findChild<QWidget*>(QStringLiteral("appList"));
    QWidget* detail = fixture.window->findChild<QWidget*>(QStringLiteral("detailColumn"));
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto press = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), Qt::Key_Tab, modifiers);
    };
    // The window's first focus is the list; the search field stays free.
    CW_TRY_COMPARE(focused(), list);

    // In reading order: the toolbar's View picker, the search field, the Category picker, the list.
    press(Qt::ShiftModifier);
    QCOMPARE(focused(), category);
    press(Qt::ShiftModifier);
    QCOMPARE(focused(), search);
    press(Qt::ShiftModifier);
    QCOMPARE(focused(), viewPicker);
    press();
    QCOMPARE(focused(), search);
    press();
    QCOMPARE(focused(), category);
    press();
    QCOMPARE(focused(), list);
    press();
    QVERIFY(detail->isAncestorOf(focused()));
    press(Qt::ShiftModifier);
    QCOMPARE(focused(), list);
    // Round the detail and back to the View picker, with no stop outside these.
    for (int stop = 0; focused() != viewPicker; ++stop) {
        QVERIFY2(stop < 200, "Tab never comes back to the View picker");
        press();
        QVERIFY2(focused() == viewPicker || focused() == list || detail->isAncestorOf(focused()),
                 focused()->metaObject()->className());
    }
    // From the View picker, Shift+Tab wraps back to the last stop, which lies inside the detail
    // column.
    press(Qt::ShiftModifier);
    QVERIFY(detail->isAncestorOf(focused()));

    // In the dashboard, Tab goes from the list of apps to the rows.
    fixture.state->window().setWorkspaceMode(WorkspaceMode::dashboard);
    // Focus is set by hand because the mode switch may move it.
    list->setFocus(Qt::OtherFocusReason);
    press();
    QCOMPARE(focused()->objectName(), QStringLiteral("dashboardList"));
}

// presentSheet returns whether the request was taken. The window builds a window-modal dialog for
// the presented sheet, and the state and the dialog clear each other whichever side ends it.
void ContentViewTest::sheetFlagsPresentOneSheetAtATime() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    WindowState& window = fixture.state->window();
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::scanner)));
    // One sheet at a time: a request while one is up is refused and changes nothing.
    QVERIFY(!window.presentSheet(PresentedSheet::of(SheetKind::agent)));
    CW_TRY_VERIFY(fixture.window->currentSheet());
    QCOMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::scanner));
    QCOMPARE(fixture.window->currentSheet()->objectName(), QStringLiteral("ApplicationsScannerSheet"));
    QCOMPARE(fixture.window->currentSheet()->windowModality(), Qt::WindowModal);
    // Dismissing the sheet clears the window's value.
    fixture.window->currentSheet()->reject();
    CW_TRY_VERIFY(!window.presentedSheet());
    CW_TRY_VERIFY(!fixture.window->currentSheet());
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::agent)));
    CW_TRY_COMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::agent));
    // A sheet dismissed elsewhere closes.
    QPointer<QDialog> agent = fixture.window->currentSheet();
    fixture.state->window().dismissSheet();
    CW_TRY_VERIFY(!agent);
    QVERIFY(!fixture.window->currentSheet());
    fixture.state->window().presentSheet(PresentedSheet::of(SheetKind::selfUpdate));
    CW_TRY_COMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::selfUpdate));
    // Accepting clears the state just as rejecting does.
    fixture.window->currentSheet()->accept();
    CW_TRY_VERIFY(!fixture.state->window().isPresenting(SheetKind::selfUpdate));
}

// The edit sheet carries the app being edited; while it is open a request for another app is
// refused and editingApp keeps the first.
void ContentViewTest::editSheetFollowsEditingApp() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    const TrackedApp first = fixture.state->apps().at(0);
    const TrackedApp second = fixture.state->apps().at(1);
    fixture.state->window().presentSheet(PresentedSheet::edit(first));
    CW_TRY_COMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::editFeed));
    QPointer<QDialog> sheet = fixture.window->currentSheet();
    // Another app to edit waits: the open form stays as it is.
    QVERIFY(!fixture.state->window().presentSheet(PresentedSheet::edit(second)));
    // Lets any deferred handling of the refused request run, so a replaced dialog would show up in
    // the next check.
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(fixture.window->currentSheet(), sheet.data());
    QCOMPARE(fixture.state->window().editingApp()->id, first.id);
    fixture.window->currentSheet()->reject();
    CW_TRY_VERIFY(!fixture.state->window().editingApp().has_value());
}

// The focus is checked in three cases: it returns to the search field, it returns across a sheet
// that followed another, and it falls back to the list when its widget has gone.
void ContentViewTest::focusComesBackAfterASheet() {
    Fixture fixture;
    fixture.window->show();
    fixture.window->activateWindow();
    QVERIFY(CastwardenTest::waitForActive(fixture.window.get()));
    WindowState& window = fixture.state->window();
    QWidget* search = fixture.window->findChild<QWidget*>(QStringLiteral("searchField"));
    QWidget* list = fixture.window->findChild<QWidget*>(QStringLiteral("appList"));
    const auto focused = [] { return QApplication::focusWidget(); };
    // The sheet must be the active window and hold the focus, so Escape reaches the dialog and
    // rejects it; the check then waits for the sheet to be gone.
    const auto closeSheetWithEscape = [&] {
        CW_TRY_VERIFY(fixture.window->currentSheet() && fixture.window->currentSheet()->isActiveWindow());
        QVERIFY(fixture.window->currentSheet()->isAncestorOf(focused()));
        QTest::keyClick(focused(), Qt::Key_Escape);
        CW_TRY_VERIFY(!fixture.window->currentSheet());
    };

    // Closed by the keyboard: the search field that had the focus has it again.
    search->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused(), search);
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::addFeed)));
    closeSheetWithEscape();
    CW_TRY_COMPARE(focused(), search);
    QVERIFY(fixture.window->isActiveWindow());

    // A sheet that follows another: the focus goes back to what had it before the first.
    list->setFocus(Qt::TabFocusReason);
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::agent)));
    CW_TRY_VERIFY(fixture.window->currentSheet());
    // The first sheet is dismissed from the state and a second is presented at once; the focus to
    // restore is still the one saved before the first.
    window.dismissSheet();
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::addFeed)));
    CW_TRY_COMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::addFeed));
    closeSheetWithEscape();
    CW_TRY_COMPARE(focused(), list);

    // What had the focus is gone from the screen by then: the list takes it.
    QWidget* inspector = fixture.window->findChild<QWidget*>(QStringLiteral("inspectorTabPicker"));
    QVERIFY(inspector);
    inspector->setFocus(Qt::TabFocusReason);
    QCOMPARE(focused(), inspector);
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::addFeed)));
    CW_TRY_VERIFY(fixture.window->currentSheet());
    // Hiding the inspector while the sheet is up removes the tab picker that had the focus, so
    // there is nothing left to restore it to.
    window.setShowInspector(false);
    closeSheetWithEscape();
    CW_TRY_COMPARE(focused(), list);
}

// Both sheets are driven through their own widgets, found by object name, so the saves go through
// the same path a click would take.
void ContentViewTest::sheetRequestsReachTheLibrary() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
    WindowState& window = fixture.state->window();
    const std::size_t before = fixture.state->apps().size();

    // The feed editor's save adds the app and selects it.
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::addFeed)));
    CW_TRY_VERIFY(fixture.window->currentSheet());
    fixture.window->currentSheet()
        ->findChild<QLineEdit*>(QStringLiteral("feedURLField"))
        ->setText(QStringLiteral("http://127.0.0.1:9/added.xml"));
    fixture.window->currentSheet()->findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
    CW_TRY_VERIFY(!fixture.window->currentSheet());
    QCOMPARE(fixture.state->apps().size(), before + 1);
    QCOMPARE(fixture.state->selectedApp()->feedURL, std::string("http://127.0.0.1:9/added.xml"));

    // The bulk import merges what it can and its banner counts only the new feeds.
    QVERIFY(window.presentSheet(PresentedSheet::of(SheetKind::bulkImport)));
    CW_TRY_VERIFY(fixture.window->currentSheet());
    auto* bulk = fixture.window->currentSheet();
    bulk->findChild<QPlainTextEdit*>(QStringLiteral("rawInputEditor"))
        ->setPlainText(QStringLiteral("http://127.0.0.1:9/added.xml\nhttp://127.0.0.1:9/second.xml"));
    auto* import = bulk->findChild<QPushButton*>(QStringLiteral("importButton"));
    CW_TRY_COMPARE(import->text(), QStringLiteral("Import 2 Feeds"));
    import->click();
    CW_TRY_VERIFY(!fixture.window->currentSheet());
    QCOMPARE(fixture.state->apps().size(), before + 2);
    QCOMPARE(window.statusBanner(), std::optional<QString>(QStringLiteral("Imported 1 feed into My Apps.")));
}

// url returns an empty optional for an empty string, for text with a space and a broken percent
// escape, and for text with no scheme; a well-formed https address comes back unchanged.
void ContentViewTest::helpPagesDoNothingForUnparsableAddresses() {
    QVERIFY(!HelpPages::url(QStringLiteral("")));
    QVERIFY(!HelpPages::url(QStringLiteral("http://exa mple.com/%zz")));
    QVERIFY(!HelpPages::url(QStringLiteral("no scheme")));
    QCOMPARE(*HelpPages::url(QStringLiteral("https://example.com/manual")),
             QUrl(QStringLiteral("https://example.com/manual")));
    const HelpPages defaults = HelpPages::defaults();
    QVERIFY(HelpPages::url(defaults.manualAddress)->isLocalFile());
    // The default manual is a local file installed under share/castwarden/help.
    QVERIFY(defaults.manualAddress.endsWith(QLatin1String("/share/castwarden/help/manual.html")));
}

void ContentViewTest::startUpLoadsTheSelectedApp() {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString store = home.filePath(QStringLiteral("Castwarden/feeds.json"));
    QDir().mkpath(home.filePath(QStringLiteral("Castwarden")));
    const QString draft =
        QString::fromLatin1(CASTWARDEN_CORPUS) + QStringLiteral("/p0deje-Maccy-appcast.xml");
    CastwardenKit::FeedStore::save(
        {makeApp("Draft", CastwardenKit::URL::fileURL(draft.toStdString()).absoluteString)},
        CastwardenKit::URL::fileURL(store.toStdString()));
    // Built after the store exists, since the application reads it while starting.
    CastwardenApp app;
    app.window().show();
    QVERIFY(CastwardenTest::waitForExposed(&app.window()));
    QCOMPARE(app.window().windowTitle(), QStringLiteral("Castwarden"));
    QCOMPARE(app.window().minimumSize(),
             QSize(minimumWithInspector(app.window()), ContentView::windowMinimumHeight));
    // The watcher is armed and the load started without forcing.
    QVERIFY(app.state().isWatchingLocalFile());
    CW_TRY_VERIFY(app.state().currentLoadState().isLoaded());
    // Unset so later tests resolve their data folder as usual.
    qunsetenv("XDG_DATA_HOME");
}

// fittedWindowSize keeps the preferred size where it fits, shrinks each side to the available
// rect, and never goes below the minimum. Trace: 1280×720 keeps 1240 and clips the height to 720;
// a 1216 wide rect clips the width. The "smaller than the minimum" row expects the minimum,
// 980×620. An empty rect keeps the preferred size.
void ContentViewTest::defaultSizeFitsTheScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("room to spare") << QRect(0, 0, 1920, 1050) << QSize(1240, 760);
    QTest::newRow("2560 x 1440 at twice the size") << QRect(0, 0, 1280, 720) << QSize(1240, 720);
    QTest::newRow("a panel on the left") << QRect(64, 0, 1216, 800) << QSize(1216, 760);
    QTest::newRow("smaller than the minimum") << QRect(0, 0, 800, 600) << QSize(980, 620);
    QTest::newRow("no screen") << QRect() << QSize(1240, 760);
}

void ContentViewTest::defaultSizeFitsTheScreen() {
    QFETCH(QRect, available);
    QFETCH(QSize, expected);
    const QSize minimum(ContentView::windowMinimumWidth, ContentView::windowMinimumHeight);
    QCOMPARE(fittedWindowSize(QSize(1240, 760), minimum, available), expected);
    // The application's window takes the size its screen gives it.
    if (QTest::currentDataTag() == QLatin1String("room to spare")) {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        CastwardenApp app;
        QCOMPARE(app.window().size(),
                 fittedWindowSize(QSize(1240, 760), app.window().minimumSize(),
                                  QGuiApplication::primaryScreen()->availableGeometry()));
        qunsetenv("XDG_DATA_HOME");
    }
}

// Writes PNG grabs of the window in light and dark only when CASTWARDEN_GRAB_DIR is set; otherwise
// the test is skipped.
void ContentViewTest::grabForReview() {
    const QByteArray folder = qgetenv("CASTWARDEN_GRAB_DIR");
    if (folder.isEmpty())
        QSKIP("set CASTWARDEN_GRAB_DIR to write window grabs");
    for (const UI::Appearance appearance : {UI::Appearance::light, UI::Appearance::dark}) {
        UI::Theme::setApplicationAppearance(appearance);
        Fixture fixture;
        fixture.window->show();
        QVERIFY(CastwardenTest::waitForExposed(fixture.window.get()));
        fixture.loadSelected();
        // Every feed loaded, so the dashboard shows real rows.
        fixture.state->refreshAllVisible();
        CW_TRY_VERIFY(std::all_of(
            fixture.state->apps().begin(), fixture.state->apps().end(),
            [&](const TrackedApp& app) { return fixture.state->feedLoadState(app.id).isLoaded(); }));
        fixture.state->showTemporaryBanner(QStringLiteral("Copied diagnostic brief for Hex Fiend."));
        // Grabbed once the banner has slid in and rests 16 above the edge.
        QWidget* banner = fixture.window->findChild<QWidget*>(QStringLiteral("statusBanner"));
        CW_TRY_COMPARE(banner->geometry().bottom() + 1, banner->parentWidget()->height() - 16);
        const QString prefix = QString::fromUtf8(folder) + QLatin1Char('/');
        const QString suffix =
            appearance == UI::Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        fixture.window->grab().save(prefix + QStringLiteral("window-") + suffix + QStringLiteral(".png"));
        fixture.state->window().setWorkspaceMode(WorkspaceMode::dashboard);
        // Lets the mode change's posted updates run, so the grab shows the rebuilt view.
        QVERIFY(CastwardenTest::passPostedEvents());
        fixture.window->grab().save(prefix + QStringLiteral("dashboard-") + suffix + QStringLiteral(".png"));
        fixture.state->window().setWorkspaceMode(WorkspaceMode::preview);
        QVERIFY(CastwardenTest::passPostedEvents());
        // A drag enter on the detail column shows the drop overlay for the third grab; no leave or
        // drop follows before the fixture is destroyed.
        std::unique_ptr<QMimeData> data(
            mimeWithURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/appcast.xml"))}));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fixture.window->findChild<QWidget*>(QStringLiteral("detailColumn")), &enter);
        fixture.window->grab().save(prefix + QStringLiteral("drop-") + suffix + QStringLiteral(".png"));
    }
    // Leaves the application in the light appearance after the loop.
    UI::Theme::setApplicationAppearance(UI::Appearance::light);
}

// A custom main in place of Qt Test's macro: the release notes engine is prepared before
// QApplication exists, and the theme is installed on the application before any test builds a
// window.
int main(int argc, char** argv) {
    Castwarden::prepareReleaseNotesEngine();
    QApplication app(argc, argv);
    UI::Theme::install(app);
    ContentViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ContentViewTest.moc"
