// Sheets on a real X server without a window manager: each stays over the main window, centred on
// it and transient for it, also once a sheet's release notes view has started the web engine.
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/sheets/SelfUpdateSheet.h"
#include "Castwarden/state/WindowState.h"
#include "Castwarden/ui/Theme.h"
#include "support/EventLoopTurn.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"
#include "support/XvfbServer.h"
#include "WindowTestMain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

using Castwarden::PresentedSheet;
using Castwarden::SheetKind;
using CastwardenTest::ownXServer;
using CastwardenTest::XClient;

namespace {

// Without a window manager the server places windows exactly where the program asks.
constexpr int centreTolerance = 2;
const QRect mainWindowGeometry(180, 90, 1040, 720);

CastwardenTest::TemporaryFolder& configFolder() {
    static CastwardenTest::TemporaryFolder folder;
    return folder;
}

bool write(const QString& file, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size();
}

QString configPath(const char* name) {
    return QString::fromStdString((configFolder().path() / name).string());
}

} // namespace

class SheetPlacementOnScreenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<Castwarden::AppState> m_state;
    std::unique_ptr<Castwarden::ContentView> m_window;

    QDialog* presentedSheet() const { return m_window->findChild<QDialog*>(); }

    QDialog* present(SheetKind kind) {
        m_state->window().presentSheet(PresentedSheet::of(kind));
        QDialog* sheet = nullptr;
        const bool shown = CastwardenTest::waitFor([&] {
            sheet = presentedSheet();
            return sheet && sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed();
        });
        return shown ? sheet : nullptr;
    }

    // Until the program has handled what it posted and the X server has carried out every request
    // the program sent, twice over: a move, resize or new native window still on its way has landed.
    static bool settled() {
        for (int round = 0; round < 2; ++round) {
            if (!CastwardenTest::passPostedEvents())
                return false;
            QGuiApplication::sync();
        }
        return CastwardenTest::passPostedEvents();
    }

    // Until the sheet's notes have been composed into it: its native window is the one it keeps
    // (with GL, a window of that surface), exposed, and the notes draw more than one colour.
    static bool notesComposed(QDialog* sheet, Castwarden::ReleaseNotesArea* notes) {
        const bool composedWithGL = !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
        return CastwardenTest::waitFor([&] {
                   QWindow* window = sheet->windowHandle();
                   if (!window || !window->isExposed() ||
                       composedWithGL != (window->surfaceType() != QSurface::RasterSurface))
                       return false;
                   const QImage drawn = notes->webView()->grab().toImage();
                   for (int y = 0; y < drawn.height(); ++y)
                       for (int x = 0; x < drawn.width(); ++x)
                           if (drawn.pixel(x, y) != drawn.pixel(0, 0))
                               return true;
                   return false;
               }) &&
               settled();
    }

    void close(QDialog* sheet) {
        QPointer<QDialog> gone(sheet);
        sheet->reject();
        CW_TRY_VERIFY(gone.isNull());
        CW_TRY_VERIFY(!m_state->window().presentedSheet());
    }

    // The sheet as the X server shows it: over the main window, centred on it, transient for it.
    void expectOverTheWindow(QDialog* sheet, const char* when) {
        const auto mainWindow = xcb_window_t(m_window->winId());
        const auto sheetWindow = xcb_window_t(sheet->winId());
        CW_TRY_VERIFY2(m_x->isViewable(sheetWindow), when);
        QCOMPARE(m_x->transientFor(sheetWindow), mainWindow);
        const std::optional<QRect> onScreen = m_x->screenGeometry(sheetWindow);
        const std::optional<QRect> under = m_x->screenGeometry(mainWindow);
        QVERIFY(onScreen && under);
        const QPoint offset = onScreen->center() - under->center();
        if (offset.manhattanLength() > centreTolerance)
            QFAIL(qPrintable(QStringLiteral("%1: the sheet is at %2,%3 %4x%5, the window at %6,%7 %8x%9")
                                 .arg(QLatin1String(when))
                                 .arg(onScreen->x())
                                 .arg(onScreen->y())
                                 .arg(onScreen->width())
                                 .arg(onScreen->height())
                                 .arg(under->x())
                                 .arg(under->y())
                                 .arg(under->width())
                                 .arg(under->height())));
        // No other window of the program has come on screen beside the two.
        for (QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel != m_window.get() && topLevel != sheet && topLevel->isVisible() &&
                topLevel->windowHandle() && !topLevel->windowHandle()->parent())
                QFAIL(qPrintable(QStringLiteral("%1: another window is shown: %2")
                                     .arg(QLatin1String(when), topLevel->objectName())));
    }

private slots:
    void initTestCase() {
        if (!ownXServer().problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server: ") + ownXServer().problem));
        m_x = std::make_unique<XClient>(ownXServer().display);
        QVERIFY2(m_x->usable(), "no connection of its own to the X server");

        const QByteArray update =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
            "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
            "<title>Castwarden</title><item><title>99.0</title><sparkle:version>999999</sparkle:version>"
            "<sparkle:shortVersionString>99.0</sparkle:shortVersionString><description><![CDATA["
            "<h2>New</h2><p>Faster.</p>]]></description></item></channel></rss>";
        QVERIFY(write(configPath("feeds/update.xml"), update));

        CastwardenKit::TrackedApp app;
        app.id = CastwardenKit::UUID::random();
        app.name = "Notes App";
        app.feedURL = "https://127.0.0.1:9/feed.xml";
        m_state = std::make_unique<Castwarden::AppState>(Castwarden::AppState::EphemeralApps{{app}});
        m_window = std::make_unique<Castwarden::ContentView>(*m_state);
        m_window->setGeometry(mainWindowGeometry);
        m_window->show();
        QVERIFY(CastwardenTest::waitForExposed(m_window.get()));
    }

    void selfUpdateSheetBeforeAndAfterItsNotes() {
        QDialog* sheet = present(SheetKind::selfUpdate);
        QVERIFY(sheet);
        auto* selfUpdate = qobject_cast<Castwarden::SelfUpdateSheet*>(sheet);
        QVERIFY(selfUpdate);
        expectOverTheWindow(sheet, "while checking");

        // The update page is the one the sheet shows once the check finds a newer build.
        CW_TRY_VERIFY(selfUpdate->findChild<QWidget*>(QStringLiteral("updateAvailablePage")));
        auto* notes = sheet->findChild<Castwarden::ReleaseNotesArea*>();
        QVERIFY(notes);
        CW_TRY_VERIFY(notes->webView() &&
                      notes->controller()->status() == Castwarden::ReleaseNotesController::Status::page);
        CW_TRY_VERIFY(notes->webView()->page() && !notes->webView()->page()->isLoading());
        QVERIFY(notesComposed(sheet, notes));
        expectOverTheWindow(sheet, "with its notes shown");
        // Xvfb's GL runs on the CPU: unless told otherwise, the notes draw with the painter and the
        // sheet stays a raster window, which nothing composes with GL.
        if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            QCOMPARE(sheet->windowHandle()->surfaceType(), QSurface::RasterSurface);
        else
            QVERIFY(sheet->windowHandle()->surfaceType() != QSurface::RasterSurface);
        // The main window keeps its own native window too.
        QVERIFY(m_x->isViewable(xcb_window_t(m_window->winId())));
        close(sheet);
    }

    // Every other sheet, after the engine has run in this program once.
    void otherSheets_data() {
        QTest::addColumn<SheetKind>("kind");
        QTest::newRow("add feed") << SheetKind::addFeed;
        QTest::newRow("bulk import") << SheetKind::bulkImport;
        QTest::newRow("scanner") << SheetKind::scanner;
        QTest::newRow("agent") << SheetKind::agent;
        QTest::newRow("self update again") << SheetKind::selfUpdate;
    }
    void otherSheets() {
        QFETCH(SheetKind, kind);
        QDialog* sheet = present(kind);
        QVERIFY(sheet);
        expectOverTheWindow(sheet, "when shown");
        QVERIFY(settled());
        expectOverTheWindow(sheet, "a moment later");
        close(sheet);
    }

    void cleanupTestCase() {
        m_window.reset();
        m_state.reset();
    }
};

int main(int argc, char** argv) {
    return CastwardenTest::runOnOwnXServer([&] {
        // The settings the update check reads name a feed on disk with a newer build.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configPath("config")));
        write(configPath("config/Castwarden/Castwarden.conf"),
              "[SelfUpdate]\ndefaultFeedURL=" + configPath("feeds/update.xml").toUtf8() + "\n");
        return CastwardenTest::runWindowTest<SheetPlacementOnScreenTest>(argc, argv);
    });
}

#include "SheetPlacementOnScreenTest.moc"
