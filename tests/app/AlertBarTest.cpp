// The alerts that stay on screen: a library file that could not be read, named until dismissed.
#include "Castwarden/status/AlertBar.h"
#include "Castwarden/AppState.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "support/EventLoopTurn.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

// Each slot points XDG_DATA_HOME at its own temporary folder before building CastwardenApp, so the
// app's store is expected at <folder>/Castwarden/feeds.json and one test never reads another's
// files.
class AlertBarTest : public QObject {
    Q_OBJECT

private slots:
    void damagedStoreIsNamedUntilDismissed() {
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        const fs::path store = folder.path() / "Castwarden" / "feeds.json";
        fs::create_directories(store.parent_path());
        // The text breaks off inside an object, so the store cannot be parsed. The app is expected
        // to move it aside to a path that starts with the store path plus ".corrupt-", keep that
        // file on disk, and load the built-in famous apps instead.
        std::ofstream(store) << "[{\"name\": ";

        Castwarden::CastwardenApp app;
        const std::optional<QString> keptAside = app.state().library().keptAsideStorePath();
        QVERIFY(keptAside && keptAside->startsWith(QString::fromStdString(store.string()) + ".corrupt-"));
        QVERIFY(fs::exists(keptAside->toStdString()));
        QCOMPARE(app.state().apps(), CastwardenKit::FamousFeedsCatalog::defaultFamousApps());

        Castwarden::ContentView& window = app.window();
        window.show();
        // The bar's visibility only counts once the window is on screen, so the test waits for
        // exposure first.
        QVERIFY(CastwardenTest::waitForExposed(&window));
        auto* bar = window.findChild<Castwarden::AlertBar*>(QStringLiteral("alertBar"));
        QVERIFY(bar && bar->isVisible());
        // The label must embed the kept-aside path that the library returns, character for
        // character.
        const QString text = bar->findChild<QLabel*>(QStringLiteral("alertText"))->text();
        QCOMPARE(text, QStringLiteral("Your library file could not be read. It was kept aside as ") +
                           *keptAside + QStringLiteral(", and the built-in famous feeds stand in for it."));
        // No time-out, unlike the banner: one shown now times out while the alert stays.
        const QString banner = QStringLiteral("Lifetime marker");
        app.state().window().showTemporaryBanner(banner);
        // Polls until the banner has been replaced or cleared; the bar still being visible after
        // that shows it outlived the banner.
        CW_TRY_VERIFY(app.state().window().statusBanner() != banner);
        QVERIFY(bar->isVisible());

        // The click must hide the bar and also empty the window state's alert list. Hiding is
        // polled because it may land after the click returns.
        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("dismissAlertButton")), Qt::LeftButton);
        CW_TRY_VERIFY(!bar->isVisible());
        QVERIFY(app.state().window().alerts().empty());
    }

    void readableStoreShowsNoAlert() {
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        Castwarden::CastwardenApp app;
        // A fresh folder holds no store file, so nothing is set aside and the bar stays hidden.
        QCOMPARE(app.state().library().keptAsideStorePath(), std::nullopt);
        app.window().show();
        QVERIFY(CastwardenTest::waitForExposed(&app.window()));
        QVERIFY(!app.window().findChild<Castwarden::AlertBar*>(QStringLiteral("alertBar"))->isVisible());
    }

    // Two sessions over one store: `other` renames the app and is destroyed, then this app's
    // session saves a different name for the same id. That save is expected to write "Renamed
    // here" to the store, keep the other window's version in exactly one feeds.json.conflict-*
    // copy beside it, and name that copy in the alert.
    void changesOfAnotherWindowToTheSameAppAreNamed() {
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        const fs::path store = folder.path() / "Castwarden" / "feeds.json";
        CastwardenKit::TrackedApp mine;
        mine.id = CastwardenKit::UUID::random();
        mine.name = "Mine";
        mine.feedURL = "https://example.com/appcast.xml";
        // Saving before the app starts gives both sessions the same starting content.
        CastwardenKit::FeedStore::save({mine}, CastwardenKit::URL::fileURL(store.string()));

        Castwarden::CastwardenApp app;
        app.window().show();
        QVERIFY(CastwardenTest::waitForExposed(&app.window()));
        {
            // Another window renames the app and closes before this one hears of it.
            Castwarden::LibrarySession other(QString::fromStdString(store.string()));
            CastwardenKit::TrackedApp renamed = mine;
            renamed.name = "Renamed there";
            other.addOrUpdateApp(renamed);
        }
        CastwardenKit::TrackedApp renamed = mine;
        renamed.name = "Renamed here";
        app.state().library().addOrUpdateApp(renamed);

        auto* bar = app.window().findChild<Castwarden::AlertBar*>(QStringLiteral("alertBar"));
        CW_TRY_VERIFY(bar->isVisible());
        const QString text = bar->findChild<QLabel*>(QStringLiteral("alertText"))->text();
        std::vector<fs::path> copies;
        // rfind from position 0 only matches at the start, so this keeps files whose names begin
        // with feeds.json.conflict-.
        for (const auto& entry : fs::directory_iterator(store.parent_path()))
            if (entry.path().filename().string().rfind("feeds.json.conflict-", 0) == 0)
                copies.push_back(entry.path());
        QCOMPARE(copies.size(), 1u);
        QVERIFY2(text.contains(QString::fromStdString(copies[0].string())), qPrintable(text));
        QCOMPARE(CastwardenKit::FeedStore::read(CastwardenKit::URL::fileURL(copies[0].string())).front().name,
                 std::string("Renamed there"));
        QCOMPARE(CastwardenKit::FeedStore::read(CastwardenKit::URL::fileURL(store.string())).front().name,
                 std::string("Renamed here"));
    }

    // Writes the window with the alert to $CASTWARDEN_GRAB_DIR for a look; does nothing without it.
    void grabForReview() {
        const QString grabs = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
        if (grabs.isEmpty())
            QSKIP("CASTWARDEN_GRAB_DIR not set");
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        fs::create_directories(folder.path() / "Castwarden");
        // Any unparseable content will do; it makes the alert bar show in the saved image.
        std::ofstream(folder.path() / "Castwarden" / "feeds.json") << "not json";
        Castwarden::CastwardenApp app;
        app.window().show();
        QVERIFY(CastwardenTest::waitForExposed(&app.window()));
        // Posted events run first so that pending updates reach the window before grab() renders
        // it.
        QVERIFY(CastwardenTest::passPostedEvents());
        QVERIFY(app.window().grab().save(grabs + QStringLiteral("/alert-bar.png")));
    }
};

QTEST_MAIN(AlertBarTest)
#include "AlertBarTest.moc"
