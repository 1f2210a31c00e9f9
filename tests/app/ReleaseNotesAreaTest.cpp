// The release-notes area in a program without the notes module: it says why, and the window works on.
// This program links a copy of the shared library with no module beside it, so every load of its own
// fails; the built module and copies of it are loaded by path.
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/preview/SparkleWindowCard.h"
#include "Castwarden/shared/ReleaseNotesModule.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Capsule.h"
#include "support/AuditSamples.h"
#include "support/EventLoopTurn.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <sys/stat.h>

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

// The built module's bytes, with `edit` applied: a damaged or foreign copy of it.
QByteArray builtModule(const std::function<void(QByteArray&)>& edit = {}) {
    QFile file(QStringLiteral(CASTWARDEN_NOTES_MODULE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (edit)
        edit(bytes);
    return bytes;
}

} // namespace

class ReleaseNotesAreaTest : public QObject {
    Q_OBJECT

private slots:
    void saysWhyTheModuleDidNotLoad_data();
    void saysWhyTheModuleDidNotLoad();
    void loadsTheBuiltModule();
    void areaWithoutItsModuleShowsItsNotice();
    void previewWithoutTheModuleKeepsWorking();
};

// What a row puts at the module's place in a temporary folder, when it names no location of its own.
enum class Placed { file, folder, fifo };
Q_DECLARE_METATYPE(Placed)

void ReleaseNotesAreaTest::saysWhyTheModuleDidNotLoad_data() {
    // A location, or the bytes of a file written in its place (or a folder or FIFO put there).
    QTest::addColumn<QString>("location");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<Placed>("placed");
    QTest::addColumn<QString>("reason");
    const QString written = QStringLiteral("%1 ");
    QTest::newRow("nowhere") << QStringLiteral("/nonexistent/castwarden/") + ReleaseNotesModule::fileName()
                             << QByteArray() << Placed::file
                             << QStringLiteral("the notes module (%1) is not installed beside the program.")
                                    .arg(ReleaseNotesModule::fileName());
    QTest::newRow("empty") << QString() << QByteArray("") << Placed::file
                           << written + QStringLiteral("is not a library.");
    QTest::newRow("text") << QString() << QByteArray("not a library\n") << Placed::file
                          << written + QStringLiteral("is not a library.");
    // As an interrupted upgrade leaves it: its headers promise segments the file no longer holds.
    QTest::newRow("cut short") << QString() << builtModule([](QByteArray& bytes) { bytes.truncate(100000); })
                               << Placed::file << written + QStringLiteral("is cut short or damaged.");
    QTest::newRow("headers only") << QString() << builtModule([](QByteArray& bytes) { bytes.truncate(64); })
                                  << Placed::file << written + QStringLiteral("is cut short or damaged.");
    QTest::newRow("another machine") << QString() << builtModule([](QByteArray& bytes) {
        // e_machine, after the identification bytes, the type and in this machine's byte order.
        const quint16 other = 0x7fff;
        std::memcpy(bytes.data() + 18, &other, sizeof other);
    }) << Placed::file << written + QStringLiteral("is built for another kind of machine.");
    const QString qtCore =
        QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    QTest::newRow("another library") << qtCore << QByteArray() << Placed::file
                                     << qtCore + QStringLiteral(" is not the notes module.");
    // Its metadata names another version, as a module left from an earlier install does.
    const QByteArray version(CASTWARDEN_VERSION);
    QByteArray other = version;
    other[0] = other[0] == '9' ? '8' : '9';
    QTest::newRow("another version") << QString() << builtModule([&](QByteArray& bytes) {
        // The metadata's "version" entry, in CBOR: a key of 7 characters, a text of the version's length.
        const QByteArray entry = QByteArray("\x67version") + char(0x60 + version.size());
        const qsizetype at = bytes.indexOf(entry + version);
        if (at >= 0)
            bytes.replace(at + entry.size(), version.size(), other);
    }) << Placed::file
                                     << QStringLiteral("the notes module is version %1, the program %2.")
                                            .arg(QString::fromLatin1(other), QString::fromLatin1(version));
    // Nothing waits on these: a FIFO nobody writes to would block an open, and the loader's in turn.
    QTest::newRow("folder") << QString() << QByteArray() << Placed::folder
                            << written + QStringLiteral("is not a library.");
    QTest::newRow("fifo") << QString() << QByteArray() << Placed::fifo
                          << written + QStringLiteral("is not a library.");
}

void ReleaseNotesAreaTest::loadsTheBuiltModule() {
    const ReleaseNotesModule module = ReleaseNotesModule::load({QStringLiteral(CASTWARDEN_NOTES_MODULE)});
    QVERIFY2(module.isLoaded(), qPrintable(module.problem()));
    QVERIFY(module.problem().isEmpty());
}

void ReleaseNotesAreaTest::saysWhyTheModuleDidNotLoad() {
    QFETCH(QString, location);
    QFETCH(QByteArray, contents);
    QFETCH(Placed, placed);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    if (!contents.isNull() || placed != Placed::file) {
        location = folder.filePath(ReleaseNotesModule::fileName());
        if (placed == Placed::folder) {
            QVERIFY(QDir().mkdir(location));
        } else if (placed == Placed::fifo) {
            QCOMPARE(::mkfifo(QFile::encodeName(location).constData(), 0600), 0);
        } else {
            QFile file(location);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), contents.size());
        }
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(location);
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
    QVERIFY(CastwardenTest::waitForExposed(&area));
    // Nothing to show yet: nothing is loaded, nothing said.
    QVERIFY(CastwardenTest::passPostedEvents());
    QVERIFY(area.unavailableMessage().isEmpty());

    area.setInputs(inlineNotes("<p>Fixes.</p>"));
    CW_TRY_COMPARE(area.unavailableMessage(), missing.problem());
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
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    pane.resize(900, 800);
    pane.show();
    QVERIFY(CastwardenTest::waitForExposed(&pane));

    auto* card = pane.findChild<SparkleWindowCard*>(QStringLiteral("sparkleWindowCard"));
    QVERIFY(card);
    ReleaseNotesArea* notes = card->notesView();
    CW_TRY_VERIFY(!notes->unavailableMessage().isEmpty());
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
