// The window tells of a library file it could not read, naming the kept-aside copy, until dismissed.
#include "Castwarden/StoreDamageBanner.h"
#include "Castwarden/AppState.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "support/TemporaryFolder.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Each slot points XDG_DATA_HOME at a fresh temporary folder before it builds CastwardenApp, so
// the app finds its store under that folder's Castwarden directory and never touches a real user's
// data.
class StoreDamageBannerTest : public QObject {
    Q_OBJECT

private slots:
    // The store is a JSON array cut off mid-object. The test checks four things: the app sets that
    // file aside, falls back to the catalog's defaults, shows a banner naming the kept-aside path,
    // and removes the banner once its button is clicked.
    void damagedStoreIsNamedUntilDismissed() {
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        const fs::path store = folder.path() / "Castwarden" / "feeds.json";
        fs::create_directories(store.parent_path());
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before the app opens it.
        std::ofstream(store) << "[{\"name\": ";

        Castwarden::CastwardenApp app;
        const std::optional<QString> keptAside = app.state().keptAsideStorePath();
        // Only the prefix is checked, the store path followed by ".corrupt-", so whatever follows
        // it may differ from run to run.
        QVERIFY(keptAside && keptAside->startsWith(QString::fromStdString(store.string()) + ".corrupt-"));
        // The damaged file is kept on disk under its new name, not deleted.
        QVERIFY(fs::exists(keptAside->toStdString()));
        // With nothing readable, the app's list equals the catalog's defaults exactly.
        QCOMPARE(app.state().apps(), CastwardenKit::FamousFeedsCatalog::defaultFamousApps());

        Castwarden::ContentView& window = app.window();
        window.show();
        // Waiting for the window to be exposed means the banner has been shown and laid out before
        // its visibility is checked.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* banner = window.findChild<Castwarden::StoreDamageBanner*>(QStringLiteral("storeDamageBanner"));
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->findChild<QLabel*>(QStringLiteral("storeDamageMessage"))->text(),
                 Castwarden::StoreDamageBanner::message(*keptAside));
        // This holds message() itself to naming the path, so the comparison above cannot pass with
        // a message that leaves the file out.
        QVERIFY(Castwarden::StoreDamageBanner::message(*keptAside).contains(*keptAside));
        // It stays over the top of the content, also when the window changes size.
        window.resize(1400, 900);
        // The short wait lets the resize be processed before the geometry is read.
        QTest::qWait(50);
        QVERIFY(banner->isVisible() && banner->geometry().top() >= window.centralWidget()->geometry().top());
        // After four more seconds it is still shown, so the banner does not hide itself on a
        // timer.
        QTest::qWait(4000);
        QVERIFY(banner->isVisible());

        QTest::mouseClick(banner->findChild<QPushButton*>(QStringLiteral("dismissStoreDamageBanner")),
                          Qt::LeftButton);
        // QTRY_VERIFY retries while it processes events, so the removal may happen on a later pass
        // of the event loop.
        QTRY_VERIFY(!window.findChild<Castwarden::StoreDamageBanner*>(QStringLiteral("storeDamageBanner")));
    }

    // With an empty data folder there is no store to damage, so nothing is kept aside and no
    // widget of the banner's type exists at all, whatever its name.
    void readableStoreShowsNoBanner() {
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        Castwarden::CastwardenApp app;
        QCOMPARE(app.state().keptAsideStorePath(), std::nullopt);
        app.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        QVERIFY(!app.window().findChild<Castwarden::StoreDamageBanner*>());
    }

    // Writes the window with the banner to $CASTWARDEN_GRAB_DIR for a look; does nothing without it.
    void grabForReview() {
        // When the variable is unset the slot is reported as skipped, not failed, so ordinary runs
        // stay green.
        const QString grabs = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
        if (grabs.isEmpty())
            QSKIP("CASTWARDEN_GRAB_DIR not set");
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        fs::create_directories(folder.path() / "Castwarden");
        // Any content that cannot be read as the store brings up the banner; it does not have to
        // be a truncated array.
        std::ofstream(folder.path() / "Castwarden" / "feeds.json") << "not json";
        Castwarden::CastwardenApp app;
        app.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        // The pause lets layout and painting settle so the saved picture shows the finished
        // window.
        QTest::qWait(300);
        QVERIFY(app.window().grab().save(grabs + QStringLiteral("/store-damage-banner.png")));
    }
};

QTEST_MAIN(StoreDamageBannerTest)
#include "StoreDamageBannerTest.moc"
