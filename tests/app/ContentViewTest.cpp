// The main window: menus and shortcuts, toolbar, file drops, the banner and sheet presentation.
#include "Castwarden/ContentView.h"
#include "Castwarden/AppState.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/MenuCommands.h"
#include "Castwarden/preview/ReleaseNotesEngine.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/URL.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <functional>

using namespace Castwarden;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;

namespace {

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

QString corpusURL(const char* file) {
    return QString::fromStdString(
        CastwardenKit::URL::fileURL(std::string(CASTWARDEN_CORPUS) + "/" + file).absoluteString);
}

// A window over a store of its own in a temporary folder, with two local corpus feeds.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ContentView> window;
    MenuCommands* menus = nullptr;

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
        window->resize(1240, 760);
        menus = new MenuCommands(*state, *window, HelpPages::defaults());
    }

    void loadSelected() {
        const auto app = state->selectedApp();
        QVERIFY(app);
        auto future = state->loadFeed(app->id, true);
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
        QCoreApplication::processEvents();
        QVERIFY(state->currentLoadState().isLoaded());
    }
};

QMimeData* mimeWithURLs(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

class ContentViewTest : public QObject {
    Q_OBJECT

private slots:
    void menuTable_data();
    void menuTable();
    void releaseCommandsFollowTheState();
    void inspectorTitleAndToolbarButtonFollowTheState();
    void keyPressThroughTheWindow();
    void fileDrops_data();
    void fileDrops();
    void dropOverlayFollowsTheDrag();
    void bannerShowsAndLeaves();
    void sheetFlagsPresentOneSheetAtATime();
    void editSheetFollowsEditingApp();
    void helpPagesDoNothingForUnparsableAddresses();
    void startUpLoadsTheSelectedApp();
    void grabForReview();
};

void ContentViewTest::menuTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<std::function<bool(const AppState&)>>("effect");

    auto row = [](const char* name, const char* title, const char* shortcut,
                  std::function<bool(const AppState&)> effect) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(title)
                            << QString::fromLatin1(shortcut) << effect;
    };
    row("addFeedCommand", "Add Sparkle Feed\u2026", "Ctrl+N",
        [](const AppState& s) { return s.showingAddSheet(); });
    row("bulkPasteCommand", "Bulk Paste Feed URLs\u2026", "Shift+Ctrl+V",
        [](const AppState& s) { return s.showingBulkImportSheet(); });
    row("scanCommand", "Scan /Applications Folder\u2026", "Shift+Ctrl+S",
        [](const AppState& s) { return s.showingScannerSheet(); });
    row("agentSetupCommand", "AI Agents, CLI && MCP Setup\u2026", "Ctrl+,",
        [](const AppState& s) { return s.showingAgentSheet(); });
    row("restoreFamousCommand", "Restore Default Famous Feeds", "",
        [](const AppState& s) { return s.apps().size() > 3; });
    row("dashboardModeCommand", "All Apps Dashboard View", "Ctrl+2",
        [](const AppState& s) { return s.workspaceMode() == WorkspaceMode::dashboard; });
    row("previewModeCommand", "Sparkle Preview View", "Ctrl+1",
        [](const AppState& s) { return s.workspaceMode() == WorkspaceMode::preview; });
    row("refreshCommand", "Refresh Current Feed", "Ctrl+R",
        [](const AppState& s) { return s.currentLoadState().isLoading(); });
    row("refreshAllCommand", "Refresh All Visible Feeds", "Shift+Ctrl+R", [](const AppState& s) {
        for (const auto& app : s.visibleApps())
            if (!s.feedLoadState(app.id).isLoading() && !s.feedLoadState(app.id).isLoaded())
                return false;
        return true;
    });
    row("copyBriefCommand", "Copy Diagnostic Brief for AI Agent", "Shift+Ctrl+C",
        [](const AppState& s) { return s.statusBanner().has_value(); });
    row("copyJSONCommand", "Copy Structured JSON Audit for AI Agent", "Shift+Ctrl+J",
        [](const AppState& s) { return s.statusBanner().has_value(); });
    row("findAppCommand", "Find / Jump to App", "Ctrl+F",
        [](const AppState& s) { return s.focusSearchTrigger() == 1; });
    row("toggleInspectorCommand", "Hide Inspector", "Alt+Ctrl+I",
        [](const AppState& s) { return !s.showInspector(); });
    row("checkForUpdatesCommand", "Check for Updates\u2026", "",
        [](const AppState& s) { return s.showingUpdateSheet(); });
    row("manualCommand", "Castwarden Manual", "Ctrl+?", [](const AppState&) { return true; });
}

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
    if (name == QLatin1String("previewModeCommand")) {
        // Choosing the mode already shown writes nothing.
        QSignalSpy spy(fixture.state.get(), &AppState::workspaceModeChanged);
        action->trigger();
        QCOMPARE(spy.count(), 0);
    } else {
        action->trigger();
    }
    QVERIFY2(effect(*fixture.state), qPrintable(name));
}

void ContentViewTest::releaseCommandsFollowTheState() {
    Fixture fixture;
    QAction* older = fixture.menus->action(QStringLiteral("olderReleaseCommand"));
    QAction* newer = fixture.menus->action(QStringLiteral("newerReleaseCommand"));
    QCOMPARE(older->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+["));
    QCOMPARE(newer->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+]"));
    // Nothing loaded: neither way.
    QVERIFY(!older->isEnabled());
    QVERIFY(!newer->isEnabled());
    fixture.loadSelected();
    QVERIFY2(fixture.state->canGoOlder(), fixture.state->selectedApp()->name.c_str());
    QVERIFY(older->isEnabled());
    QVERIFY(!newer->isEnabled());
    older->trigger();
    QCOMPARE(fixture.state->currentReleaseIndex(), 1);
    QVERIFY(newer->isEnabled());
    newer->trigger();
    QCOMPARE(fixture.state->currentReleaseIndex(), 0);
    const int last = int(fixture.state->currentLoadState().feed()->items.size()) - 1;
    fixture.state->selectRelease(last);
    QVERIFY(!older->isEnabled());
    QVERIFY(newer->isEnabled());
}

void ContentViewTest::inspectorTitleAndToolbarButtonFollowTheState() {
    Fixture fixture;
    fixture.window->show();
    QAction* command = fixture.menus->action(QStringLiteral("toggleInspectorCommand"));
    QAction* button = fixture.window->inspectorAction();
    QCOMPARE(command->text(), QStringLiteral("Hide Inspector"));
    button->trigger();
    QVERIFY(!fixture.state->showInspector());
    QCOMPARE(command->text(), QStringLiteral("Show Inspector"));
    QVERIFY(!fixture.window->findChild<QWidget*>(QStringLiteral("InspectorPane")));
    // The dashboard hides the button and keeps the inspector's visibility for the way back.
    fixture.state->setWorkspaceMode(WorkspaceMode::dashboard);
    QVERIFY(!button->isVisible());
    fixture.state->setWorkspaceMode(WorkspaceMode::preview);
    QVERIFY(button->isVisible());
    // The toolbar shows the button again once its layout has run.
    QTRY_VERIFY(fixture.window->toolbar()->widgetForAction(button)->isVisible());
    QVERIFY(!fixture.state->showInspector());
    command->trigger();
    QCOMPARE(command->text(), QStringLiteral("Hide Inspector"));
    QWidget* inspector = fixture.window->findChild<QWidget*>(QStringLiteral("InspectorPane"));
    QVERIFY(inspector && inspector->isVisible());
    QCOMPARE(inspector->width(), ContentView::inspectorIdealWidth);
}

void ContentViewTest::keyPressThroughTheWindow() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
    QTest::keyClick(fixture.window.get(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(fixture.state->workspaceMode(), WorkspaceMode::dashboard);
    QTest::keyClick(fixture.window.get(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(fixture.state->workspaceMode(), WorkspaceMode::preview);
    // Twice in a row: each press is a new trigger.
    QTest::keyClick(fixture.window.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(fixture.window.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(fixture.state->focusSearchTrigger(), 2);
}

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
    QTest::newRow("a folder is handed on")
        << QList<QUrl>{QUrl::fromLocalFile(QString::fromLatin1(CASTWARDEN_CORPUS))} << true
        << QStringLiteral("appcasts");
    QTest::newRow("web URL is refused")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.com/appcast.xml"))} << false << QString();
    QTest::newRow("several files: the first file only")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.xml")), QUrl::fromLocalFile(hex),
                       QUrl::fromLocalFile(maccy)}
        << true << QStringLiteral("OpenEmu-OpenEmu-Update-appcast.xml");
    QTest::newRow("nothing") << QList<QUrl>{} << false << QString();
}

void ContentViewTest::fileDrops() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);
    QFETCH(QString, opened);

    Fixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    const size_t before = fixture.state->apps().size();
    // Dropped onto a child of the sidebar: the window-wide filter still takes it.
    QWidget* target = fixture.window->findChild<QWidget*>(QStringLiteral("SidebarView"));
    QVERIFY(target);
    std::unique_ptr<QMimeData> data(mimeWithURLs(urls));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QCOMPARE(fixture.window->isDropTargeted(), taken);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(!fixture.window->isDropTargeted());
    QCoreApplication::processEvents();
    if (!taken) {
        QCOMPARE(fixture.state->apps().size(), before);
        return;
    }
    QTRY_COMPARE(fixture.state->apps().size(), before + 1);
    const auto selected = fixture.state->selectedApp();
    QVERIFY(selected);
    QVERIFY2(QString::fromStdString(selected->feedURL).endsWith(opened), selected->feedURL.c_str());
    QCOMPARE(QString::fromStdString(selected->company), QStringLiteral("Local Draft"));
}

void ContentViewTest::dropOverlayFollowsTheDrag() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    QWidget* overlay = fixture.window->findChild<QWidget*>(QStringLiteral("dropOverlay"));
    QWidget* detail = fixture.window->findChild<QWidget*>(QStringLiteral("detailColumn"));
    QVERIFY(overlay && detail);
    std::unique_ptr<QMimeData> data(mimeWithURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/appcast.xml"))}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(detail, &enter);
    QVERIFY(overlay->isVisible());
    // Over the detail column only.
    QCOMPARE(overlay->parentWidget(), detail);
    QCOMPARE(overlay->geometry(), detail->rect());
    QDragLeaveEvent leave;
    QApplication::sendEvent(fixture.window.get(), &leave);
    QTRY_VERIFY(!overlay->isVisible());
}

void ContentViewTest::bannerShowsAndLeaves() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    QWidget* banner = fixture.window->findChild<QWidget*>(QStringLiteral("statusBanner"));
    QVERIFY(banner);
    QVERIFY(!banner->isVisible());
    fixture.state->showTemporaryBanner(QStringLiteral("First & <b>plain</b>"));
    QVERIFY(banner->isVisible());
    fixture.state->showTemporaryBanner(QStringLiteral("Second"));
    QVERIFY(banner->isVisible());
    QWidget* detail = banner->parentWidget();
    // Resting at the bottom, centred, 16 above the edge once the slide ends.
    QTRY_COMPARE(banner->geometry().bottom() + 1, detail->height() - 16);
    QVERIFY(qAbs(banner->geometry().center().x() - detail->rect().center().x()) <= 1);
    // Cleared 3.5 s after the last text, then slides out.
    QTest::qWait(3000);
    QVERIFY(banner->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.state->statusBanner().has_value(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 1000);
}

void ContentViewTest::sheetFlagsPresentOneSheetAtATime() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.state->setShowingScannerSheet(true);
    fixture.state->setShowingAgentSheet(true);
    QTRY_VERIFY(fixture.window->currentSheet());
    QCOMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::scanner));
    QCOMPARE(fixture.window->currentSheet()->objectName(), QStringLiteral("ApplicationsScannerSheet"));
    QCOMPARE(fixture.window->currentSheet()->windowModality(), Qt::WindowModal);
    // Dismissing resets its own flag only; the next pending sheet follows.
    fixture.window->currentSheet()->reject();
    QTRY_VERIFY(!fixture.state->showingScannerSheet());
    QVERIFY(fixture.state->showingAgentSheet());
    QTRY_COMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::agent));
    // A flag cleared elsewhere closes its sheet.
    QPointer<QDialog> agent = fixture.window->currentSheet();
    fixture.state->setShowingAgentSheet(false);
    QTRY_VERIFY(!agent);
    QVERIFY(!fixture.window->currentSheet());
    fixture.state->setShowingUpdateSheet(true);
    QTRY_COMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::selfUpdate));
    fixture.window->currentSheet()->accept();
    QTRY_VERIFY(!fixture.state->showingUpdateSheet());
}

void ContentViewTest::editSheetFollowsEditingApp() {
    Fixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    const TrackedApp first = fixture.state->apps().at(0);
    const TrackedApp second = fixture.state->apps().at(1);
    fixture.state->setEditingApp(first);
    QTRY_COMPARE(fixture.window->currentSheetKind(), std::optional(SheetKind::editFeed));
    QPointer<QDialog> sheet = fixture.window->currentSheet();
    // Another app to edit replaces the form.
    fixture.state->setEditingApp(second);
    QTRY_VERIFY(!sheet);
    QTRY_VERIFY(fixture.window->currentSheet());
    QCOMPARE(fixture.window->currentSheet()->property("editingAppID").toString(),
             QString::fromStdString(second.id.uuidString()));
    QCOMPARE(fixture.state->editingApp()->id, second.id);
    fixture.window->currentSheet()->reject();
    QTRY_VERIFY(!fixture.state->editingApp().has_value());
}

void ContentViewTest::helpPagesDoNothingForUnparsableAddresses() {
    QVERIFY(!HelpPages::url(QStringLiteral("")));
    QVERIFY(!HelpPages::url(QStringLiteral("http://exa mple.com/%zz")));
    QVERIFY(!HelpPages::url(QStringLiteral("no scheme")));
    QCOMPARE(*HelpPages::url(QStringLiteral("https://example.com/manual")),
             QUrl(QStringLiteral("https://example.com/manual")));
    const HelpPages defaults = HelpPages::defaults();
    QVERIFY(HelpPages::url(defaults.manualAddress)->isLocalFile());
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
    CastwardenApp app;
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    QCOMPARE(app.window().windowTitle(), QStringLiteral("Castwarden"));
    QCOMPARE(app.window().minimumSize(), QSize(980, 620));
    // The watcher is armed and the load started without forcing.
    QVERIFY(app.state().isWatchingLocalFile());
    QTRY_VERIFY_WITH_TIMEOUT(app.state().currentLoadState().isLoaded(), 10000);
    qunsetenv("XDG_DATA_HOME");
}

void ContentViewTest::grabForReview() {
    const QByteArray folder = qgetenv("CASTWARDEN_GRAB_DIR");
    if (folder.isEmpty())
        QSKIP("set CASTWARDEN_GRAB_DIR to write window grabs");
    for (const ui::Appearance appearance : {ui::Appearance::light, ui::Appearance::dark}) {
        ui::Theme::setApplicationAppearance(appearance);
        Fixture fixture;
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        fixture.loadSelected();
        // Every feed loaded, so the dashboard shows real rows.
        fixture.state->refreshAllVisible();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(fixture.state->apps().begin(), fixture.state->apps().end(),
                                             [&](const TrackedApp& app) {
                                                 return fixture.state->feedLoadState(app.id).isLoaded();
                                             }),
                                 10000);
        fixture.state->showTemporaryBanner(QStringLiteral("Copied diagnostic brief for Hex Fiend."));
        QTest::qWait(400);
        const QString prefix = QString::fromUtf8(folder) + QLatin1Char('/');
        const QString suffix =
            appearance == ui::Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        fixture.window->grab().save(prefix + QStringLiteral("window-") + suffix + QStringLiteral(".png"));
        fixture.state->setWorkspaceMode(WorkspaceMode::dashboard);
        QTest::qWait(100);
        fixture.window->grab().save(prefix + QStringLiteral("dashboard-") + suffix + QStringLiteral(".png"));
        fixture.state->setWorkspaceMode(WorkspaceMode::preview);
        QTest::qWait(100);
        std::unique_ptr<QMimeData> data(
            mimeWithURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/appcast.xml"))}));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fixture.window->findChild<QWidget*>(QStringLiteral("detailColumn")), &enter);
        fixture.window->grab().save(prefix + QStringLiteral("drop-") + suffix + QStringLiteral(".png"));
    }
    ui::Theme::setApplicationAppearance(ui::Appearance::light);
}

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Castwarden::prepareReleaseNotesEngine();
    QApplication app(argc, argv);
    ui::Theme::install(app);
    ContentViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ContentViewTest.moc"
