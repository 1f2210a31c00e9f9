// The release-notes area in a program without the notes module: it says why, and the window works on.
// This program does not link the module, so every load below is a real attempt that fails.
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/AppState.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/preview/ReleaseNotesModule.h"
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/preview/SparkleWindowCard.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Capsule.h"
#include "support/AuditSamples.h"
#include "support/EventLoopTurn.h"

#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Castwarden;

namespace {

constexpr char unavailablePrefix[] = "Release notes are unavailable: ";

ReleaseNotesInputs inlineNotes(const std::string& html) {
    ReleaseNotesInputs inputs;
    inputs.release.id = "1";
    inputs.release.version = std::string("1");
    inputs.release.descriptionHTML = html;
    return inputs;
}

} // namespace

class ReleaseNotesAreaTest : public QObject {
    Q_OBJECT

private slots:
    void saysWhyTheModuleDidNotLoad_data();
    void saysWhyTheModuleDidNotLoad();
    void areaWithoutItsModuleShowsItsNotice();
    void previewWithoutTheModuleKeepsWorking();
};

void ReleaseNotesAreaTest::saysWhyTheModuleDidNotLoad_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nowhere") << QStringLiteral("/nonexistent/castwarden/") + ReleaseNotesModule::fileName()
                             << QStringLiteral("the notes module (%1) is not installed beside the program.")
                                    .arg(ReleaseNotesModule::fileName());
    QTest::newRow("not a library") << QStringLiteral("text")
                                   << QStringLiteral("the notes module could not be loaded (");
    const QString qtCore =
        QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    QTest::newRow("another library") << qtCore << qtCore + QStringLiteral(" is not the notes module.");
    // The built module needs the window's code from the program, which this one does not export.
    QTest::newRow("a program it does not fit") << QStringLiteral(CASTWARDEN_NOTES_MODULE)
                                               << QStringLiteral("the notes module could not be loaded (");
}

void ReleaseNotesAreaTest::saysWhyTheModuleDidNotLoad() {
    QFETCH(QString, location);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    if (location == QStringLiteral("text")) {
        location = folder.filePath(ReleaseNotesModule::fileName());
        QFile file(location);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    // A missing location ahead of the one given is passed over.
    const ReleaseNotesModule module = ReleaseNotesModule::load(
        {folder.filePath(QStringLiteral("missing/") + ReleaseNotesModule::fileName()), location});
    QVERIFY(!module.isLoaded());
    QVERIFY2(module.problem().startsWith(QLatin1String(unavailablePrefix) + reason),
             qPrintable(module.problem()));
    QVERIFY(!module.createView(nullptr, {}));
}

void ReleaseNotesAreaTest::areaWithoutItsModuleShowsItsNotice() {
    const ReleaseNotesModule missing = ReleaseNotesModule::load({});
    ReleaseNotesArea area(missing);
    QSignalSpy started(&area, &ReleaseNotesArea::engineStarted);
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Nothing to show yet: nothing is loaded, nothing said.
    QVERIFY(CastwardenTest::passPostedEvents());
    QVERIFY(area.unavailableMessage().isEmpty());

    area.setInputs(inlineNotes("<p>Fixes.</p>"));
    QTRY_COMPARE(area.unavailableMessage(), missing.problem());
    auto* notice = area.findChild<QWidget*>(QStringLiteral("releaseNotesUnavailableMessage"));
    QVERIFY(notice && notice->isVisible());
    QVERIFY(!area.webView() && !area.engineView() && !area.controller());
    // Later inputs change nothing and break nothing.
    area.setInputs(inlineNotes("<p>More fixes.</p>"));
    QVERIFY(CastwardenTest::passPostedEvents());
    QCOMPARE(area.unavailableMessage(), missing.problem());
    QCOMPARE(area.findChildren<QWidget*>(QStringLiteral("releaseNotesUnavailableMessage")).size(), 1);
    QCOMPARE(started.count(), 0);
}

// The program's own module: not beside this test program, so the preview says so in its notes
// area and the rest of the card follows the state as before.
void ReleaseNotesAreaTest::previewWithoutTheModuleKeepsWorking() {
    TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = "Acme App";
    app.feedURL = "https://example.com/appcast.xml";
    AppState state(AppState::EphemeralApps{{app}});
    CastwardenKit::SparkleFeed feed = CastwardenTest::healthyFeed();
    QVERIFY(feed.items.size() >= 2);
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    pane.resize(900, 800);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    auto* card = pane.findChild<SparkleWindowCard*>(QStringLiteral("sparkleWindowCard"));
    QVERIFY(card);
    ReleaseNotesArea* notes = card->notesView();
    QTRY_VERIFY(!notes->unavailableMessage().isEmpty());
    QCOMPARE(notes->unavailableMessage(), ReleaseNotesModule::shared().problem());
    QVERIFY(notes->unavailableMessage().startsWith(QLatin1String(unavailablePrefix)));

    auto* counter = card->findChild<UI::Capsule*>(QStringLiteral("releaseCounter"));
    QVERIFY(counter);
    const QString newest = counter->text();
    state.goOlder();
    QCoreApplication::processEvents();
    QVERIFY(counter->text() != newest);
    QCOMPARE(notes->unavailableMessage(), ReleaseNotesModule::shared().problem());
    QVERIFY(!notes->webView());
}

QTEST_MAIN(ReleaseNotesAreaTest)
#include "ReleaseNotesAreaTest.moc"
