// The alerts that stay on screen: a library file that could not be read, named until dismissed.
#include "Castwarden/AlertBar.h"
#include "Castwarden/AppState.h"
#include "Castwarden/CastwardenApp.h"
#include "Castwarden/ContentView.h"
#include "CastwardenKit/FamousFeedsCatalog.h"
#include "support/TemporaryFolder.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class AlertBarTest : public QObject {
    Q_OBJECT

private slots:
    void damagedStoreIsNamedUntilDismissed() {
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        const fs::path store = folder.path() / "Castwarden" / "feeds.json";
        fs::create_directories(store.parent_path());
        std::ofstream(store) << "[{\"name\": ";

        Castwarden::CastwardenApp app;
        const std::optional<QString> keptAside = app.state().library().keptAsideStorePath();
        QVERIFY(keptAside && keptAside->startsWith(QString::fromStdString(store.string()) + ".corrupt-"));
        QVERIFY(fs::exists(keptAside->toStdString()));
        QCOMPARE(app.state().apps(), CastwardenKit::FamousFeedsCatalog::defaultFamousApps());

        Castwarden::ContentView& window = app.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* bar = window.findChild<Castwarden::AlertBar*>(QStringLiteral("alertBar"));
        QVERIFY(bar && bar->isVisible());
        const QString text = bar->findChild<QLabel*>(QStringLiteral("alertText"))->text();
        QCOMPARE(text, QStringLiteral("Your library file could not be read. It was kept aside as ") + *keptAside +
                           QStringLiteral(", and the built-in famous feeds stand in for it."));
        QTest::qWait(4000); // no time-out, unlike the banner
        QVERIFY(bar->isVisible());

        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("dismissAlertButton")), Qt::LeftButton);
        QTRY_VERIFY(!bar->isVisible());
        QVERIFY(app.state().window().alerts().empty());
    }

    void readableStoreShowsNoAlert() {
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        Castwarden::CastwardenApp app;
        QCOMPARE(app.state().library().keptAsideStorePath(), std::nullopt);
        app.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        QVERIFY(!app.window().findChild<Castwarden::AlertBar*>(QStringLiteral("alertBar"))->isVisible());
    }

    // Writes the window with the alert to $CASTWARDEN_GRAB_DIR for a look; does nothing without it.
    void grabForReview() {
        const QString grabs = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
        if (grabs.isEmpty())
            QSKIP("CASTWARDEN_GRAB_DIR not set");
        CastwardenTest::TemporaryFolder folder;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path().string()));
        fs::create_directories(folder.path() / "Castwarden");
        std::ofstream(folder.path() / "Castwarden" / "feeds.json") << "not json";
        Castwarden::CastwardenApp app;
        app.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        QTest::qWait(300);
        QVERIFY(app.window().grab().save(grabs + QStringLiteral("/alert-bar.png")));
    }
};

QTEST_MAIN(AlertBarTest)
#include "AlertBarTest.moc"
