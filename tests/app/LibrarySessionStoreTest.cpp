// Several windows on one library file: each takes in what the others saved, nothing is lost without
// a word, and interrupted saves leave nothing behind for long. The other writers are real: a second
// process (this test program started again as a writer), another session, or the kit's save.
#include "Castwarden/state/LibrarySession.h"
#include "Castwarden/state/LocalFileWatcher.h"
#include "Castwarden/StateSeeding.h"

#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/FeedStore.h"
#include "support/EventLoopTurn.h"
#include "support/InPlaceWriter.h"
#include "support/TemporaryFolder.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QFuture>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using Castwarden::LibrarySession;
using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
namespace FeedStore = CastwardenKit::FeedStore;
namespace fs = std::filesystem;

namespace {

TrackedApp makeApp(const std::string& name) {
    TrackedApp app;
    app.id = UUID::random();
    app.name = name;
    app.feedURL = "https://example.com/" + name + "/appcast.xml";
    app.category = FeedCategory::myApps;
    return app;
}

std::vector<std::string> names(const std::vector<TrackedApp>& apps) {
    std::vector<std::string> result;
    for (const TrackedApp& app : apps)
        result.push_back(app.name);
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> namesInOrder(const std::vector<TrackedApp>& apps) {
    std::vector<std::string> result;
    for (const TrackedApp& app : apps)
        result.push_back(app.name);
    return result;
}

std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    return found;
}

std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream out;
    out << stream.rdbuf();
    return out.str();
}

const TrackedApp* named(const std::vector<TrackedApp>& apps, const std::string& name) {
    const auto found =
        std::find_if(apps.begin(), apps.end(), [&](const TrackedApp& app) { return app.name == name; });
    return found == apps.end() ? nullptr : &*found;
}

// The store of another window: this program started again with "--store-writer <store> <steps>".
// Steps: "restore", "rename=<old>=<new>", "delete=<name>", "add=<name>".
int runWriter(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    LibrarySession session(QString::fromLocal8Bit(argv[2]));
    for (int index = 3; index < argc; ++index) {
        const QStringList step = QString::fromLocal8Bit(argv[index]).split(QLatin1Char('='));
        if (step[0] == QStringLiteral("restore")) {
            session.restoreFamousDefaults();
        } else if (step[0] == QStringLiteral("add")) {
            session.addOrUpdateApp(makeApp(step[1].toStdString()));
        } else if (const TrackedApp* app = named(session.apps(), step[1].toStdString())) {
            if (step[0] == QStringLiteral("delete")) {
                session.deleteApp(app->id);
            } else {
                TrackedApp renamed = *app;
                renamed.name = step[2].toStdString();
                session.addOrUpdateApp(renamed);
            }
        } else {
            return 2;
        }
    }
    return session.saveError() ? 3 : 0;
}

// Runs the other window to its end. The event loop of this one does not run meanwhile, so its
// watch has not told it anything yet: only the check before its next save sees the change.
bool otherWindow(const fs::path& store, const QStringList& steps) {
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--store-writer"), QString::fromStdString(store.string())} +
                     steps);
    return writer.waitForFinished(CastwardenTest::waitBoundMs) &&
           writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}

} // namespace

class LibrarySessionStoreTest : public QObject {
    Q_OBJECT

private:
    CastwardenTest::TemporaryFolder* m_folder = nullptr;
    fs::path m_store;

    // A library of three apps of the user's own: One, Two and Three.
    void writeThreeApps() {
        FeedStore::save({makeApp("One"), makeApp("Two"), makeApp("Three")},
                        CastwardenKit::URL::fileURL(m_store.string()));
    }
    std::vector<TrackedApp> stored() const {
        return FeedStore::read(CastwardenKit::URL::fileURL(m_store.string()));
    }
    QString storePath() const { return QString::fromStdString(m_store.string()); }
    CastwardenKit::URL url() const { return CastwardenKit::URL::fileURL(m_store.string()); }
    // Another program's save: read, add one app at the end, write a temporary file and rename it in.
    void anotherProgramAdds(const std::string& name) const {
        std::vector<TrackedApp> apps = stored();
        apps.push_back(makeApp(name));
        FeedStore::save(apps, url());
    }

private slots:
    void init() {
        m_folder = new CastwardenTest::TemporaryFolder;
        m_store = m_folder->path() / "Castwarden" / "feeds.json";
    }
    void cleanup() {
        delete m_folder;
        m_folder = nullptr;
    }

    void anEditInOneWindowKeepsWhatAnotherWindowSaved() {
        writeThreeApps();
        LibrarySession window(storePath());
        QSignalSpy conflicts(&window, &LibrarySession::storeConflictKeptAside);
        QSignalSpy listChanges(&window, &LibrarySession::appsChanged);
        QCOMPARE(window.apps().size(), 3u);

        // The other window restores the famous feeds, then this one, still showing its three, adds one.
        QVERIFY(otherWindow(m_store, {QStringLiteral("restore")}));
        QCOMPARE(stored().size(), 16u);
        window.addOrUpdateApp(makeApp("Four"));

        QCOMPARE(window.saveError(), std::nullopt);
        QCOMPARE(stored().size(), 17u);
        QCOMPARE(names(window.apps()), names(stored()));
        QVERIFY(named(stored(), "Four"));
        QVERIFY(named(stored(), "One"));
        QCOMPARE(conflicts.count(), 0);
        QVERIFY(filesStartingWith(m_store.parent_path(), "feeds.json.conflict-").empty());
        // The window shows the other window's apps, not only its own addition.
        QVERIFY(listChanges.count() >= 1);
        QCOMPARE(window.apps().size(), 17u);
    }

    void changesToTheSameAppKeepTheOtherFileAsideAndNameIt() {
        writeThreeApps();
        LibrarySession window(storePath());
        QSignalSpy conflicts(&window, &LibrarySession::storeConflictKeptAside);
        QVERIFY(otherWindow(
            m_store, {QStringLiteral("rename=One=One by the other window"), QStringLiteral("delete=Three")}));
        const std::string theirFile = readFile(m_store);

        TrackedApp mine = *named(window.apps(), "One");
        mine.name = "One by this window";
        window.addOrUpdateApp(mine);

        // This window's change of the app both touched wins; the other change is applied too.
        QCOMPARE(names(stored()), (std::vector<std::string>{"One by this window", "Two"}));
        QCOMPARE(names(window.apps()), names(stored()));
        QCOMPARE(conflicts.count(), 1);
        const std::vector<fs::path> copies = filesStartingWith(m_store.parent_path(), "feeds.json.conflict-");
        QCOMPARE(copies.size(), 1u);
        QCOMPARE(conflicts.at(0).at(0).toString(), QString::fromStdString(copies[0].string()));
        QCOMPARE(readFile(copies[0]), theirFile);
    }

    void anImportKeepsItsSortOverAnotherWindowsEdit() {
        FeedStore::save({makeApp("Charlie"), makeApp("Alpha"), makeApp("Bravo")},
                        CastwardenKit::URL::fileURL(m_store.string()));
        LibrarySession window(storePath());
        LibrarySession other(storePath());
        TrackedApp renamed = *named(other.apps(), "Bravo");
        renamed.name = "Bravo by the other window";
        other.addOrUpdateApp(renamed);

        window.importApps({makeApp("Delta")});
        QCOMPARE(namesInOrder(stored()),
                 (std::vector<std::string>{"Alpha", "Bravo by the other window", "Charlie", "Delta"}));
        QCOMPARE(window.apps(), stored());
    }

    void theWatchedFolderBringsInAnotherProgramsSave() {
        writeThreeApps();
        LibrarySession window(storePath());
        QVERIFY(window.isWatchingStore());
        QSignalSpy listChanges(&window, &LibrarySession::appsChanged);

        // Written as the command-line tool writes it: temporary file, then a rename.
        std::vector<TrackedApp> changed = stored();
        changed.erase(changed.begin());
        changed.push_back(makeApp("Added elsewhere"));
        FeedStore::save(changed, CastwardenKit::URL::fileURL(m_store.string()));
        CW_TRY_COMPARE(names(window.apps()), names(changed));
        QCOMPARE(listChanges.count(), 1);

        // A damaged file is not taken in, and only a save moves it.
        // A second watch of the same name hears the same writes: once it has, so has the session's.
        Castwarden::LocalFileWatcher probe;
        int heard = 0;
        probe.startInFolder(storePath(), [&] { ++heard; });
        std::ofstream(m_store, std::ios::trunc) << "[{\"id\":";
        CW_TRY_VERIFY(heard > 0);
        QVERIFY(CastwardenTest::passPostedEvents());
        // Ends after the read the watch began, which a reload asked for now follows.
        const QFuture<void> read = window.reloadChangedStore();
        CW_TRY_VERIFY(read.isFinished());
        QCOMPARE(names(window.apps()), names(changed));
        QCOMPARE(listChanges.count(), 1);
        QVERIFY(fs::exists(m_store));
    }

    void aReloadShowsTheStoreAsItIsWhenAskedUnlessAnEditOvertakesIt() {
        writeThreeApps();
        LibrarySession window(storePath());
        std::vector<TrackedApp> theirs = stored();
        theirs.push_back(makeApp("Four"));
        FeedStore::save(theirs, url());
        const QFuture<void> first = window.reloadChangedStore();
        // Asked for while that read may still run: it shows what the store holds by now.
        theirs.push_back(makeApp("Five"));
        FeedStore::save(theirs, url());
        const QFuture<void> second = window.reloadChangedStore();
        CW_TRY_VERIFY(first.isFinished() && second.isFinished());
        QCOMPARE(window.apps(), theirs);

        // An edit before a read is applied makes it stale: the edit's save took the store in itself.
        theirs.push_back(makeApp("Six"));
        FeedStore::save(theirs, url());
        const QFuture<void> stale = window.reloadChangedStore();
        window.addOrUpdateApp(makeApp("Mine"));
        CW_TRY_VERIFY(stale.isFinished());
        QVERIFY(named(window.apps(), "Six") && named(window.apps(), "Mine"));
        QCOMPARE(window.apps(), stored());
    }

    void aWriterThatReadOurFileMidSaveAndSavesAfterItLosesNothing() {
        FeedStore::save({makeApp("Charlie"), makeApp("Alpha"), makeApp("Bravo")}, url());
        LibrarySession window(storePath());
        QSignalSpy conflicts(&window, &LibrarySession::storeConflictKeptAside);
        // The other writer adds Echo just before our file takes the store's place, and reads our file
        // in the instant it is the store, before the save puts Echo's file back and merges it.
        std::vector<TrackedApp> readInTheInstant;
        FeedStore::SaveTestSeam seam;
        seam.beforeReplace = [&](int attempt) {
            if (attempt == 1)
                anotherProgramAdds("Echo");
        };
        seam.afterExchange = [&](int attempt) {
            if (attempt == 1)
                readInTheInstant = stored();
        };
        Castwarden::StateSeeding::setSaveTestSeam(window, seam);
        window.importApps({makeApp("Delta")});
        Castwarden::StateSeeding::setSaveTestSeam(window, {});
        QCOMPARE(namesInOrder(stored()),
                 (std::vector<std::string>{"Alpha", "Bravo", "Echo", "Charlie", "Delta"}));

        // Once our save is over, it saves what it read then, less Bravo, which it removes, plus its new
        // Foxtrot: Echo is missing only because our file lacked it. The window takes that in, puts
        // Echo back, keeps the removal and the import's order, and saves it all.
        std::erase_if(readInTheInstant, [](const TrackedApp& app) { return app.name == "Bravo"; });
        readInTheInstant.push_back(makeApp("Foxtrot"));
        FeedStore::save(readInTheInstant, url());
        const std::vector<std::string> expected = {"Alpha", "Echo", "Charlie", "Delta", "Foxtrot"};
        CW_TRY_COMPARE(namesInOrder(window.apps()), expected);
        QCOMPARE(window.apps(), stored());
        QCOMPARE(window.saveError(), std::nullopt);
        QCOMPARE(conflicts.count(), 0);
        QCOMPARE(filesStartingWith(m_store.parent_path(), "").size(), 1u);
    }

    void aSaveOvertakenEveryRoundKeepsWhatItTookInAndTriesAgainWhenTheStoreChanges() {
        writeThreeApps();
        LibrarySession window(storePath());
        std::size_t added = 0;
        FeedStore::SaveTestSeam seam;
        seam.beforeReplace = [&](int) { anotherProgramAdds("Other " + std::to_string(++added)); };
        Castwarden::StateSeeding::setSaveTestSeam(window, seam);
        window.addOrUpdateApp(makeApp("Mine"));
        QVERIFY(window.saveError());
        // Not saved, but kept and shown: this window's app and every one the other program added
        // meanwhile, which a writer that read one of our files may since have dropped from the store.
        QCOMPARE(window.apps().size(), 3 + 1 + added);
        Castwarden::StateSeeding::setSaveTestSeam(window, {});

        // The other program's next save is the moment to try again.
        anotherProgramAdds("Last");
        CW_TRY_COMPARE(window.saveError(), std::nullopt);
        QCOMPARE(stored().size(), 3 + 1 + added + 1);
        QCOMPARE(names(window.apps()), names(stored()));
        QCOMPARE(filesStartingWith(m_store.parent_path(), "").size(), 1u);
    }

    void aStoreDamagedBeforeASaveIsKeptAsideAndNamed() {
        writeThreeApps();
        LibrarySession window(storePath());
        QSignalSpy damaged(&window, &LibrarySession::storeDamageKeptAside);
        std::ofstream(m_store, std::ios::trunc) << "not a library";
        // Still no library after the pauses a write in progress is given.
        FeedStore::SaveTestSeam seam;
        seam.duringPause = [](int) {};
        Castwarden::StateSeeding::setSaveTestSeam(window, seam);
        window.addOrUpdateApp(makeApp("Four"));
        QCOMPARE(damaged.count(), 1);
        QCOMPARE(readFile(damaged.at(0).at(0).toString().toStdString()), std::string("not a library"));
        QCOMPARE(names(stored()), (std::vector<std::string>{"Four", "One", "Three", "Two"}));
    }

    // The catalogue a window shows for a store without apps is its own: the first edit keeps it, with
    // no conflict, whatever that edit is, and each later one saves what the window shows.
    void aStoreWithoutAppsKeepsTheCatalogueShownThroughEveryEdit_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("firstEdit");
        for (const char* start : {"empty list", "missing file", "empty file"})
            for (int firstEdit = 0; firstEdit < 4; ++firstEdit)
                QTest::addRow("%s, edit %d first", start, firstEdit)
                    << QString::fromLatin1(start) << firstEdit;
    }
    void aStoreWithoutAppsKeepsTheCatalogueShownThroughEveryEdit() {
        QFETCH(QString, start);
        QFETCH(int, firstEdit);
        fs::create_directories(m_store.parent_path());
        if (start == QStringLiteral("empty list"))
            std::ofstream(m_store) << "[]";
        else if (start == QStringLiteral("empty file"))
            std::ofstream(m_store).flush();
        LibrarySession window(storePath());
        QSignalSpy conflicts(&window, &LibrarySession::storeConflictKeptAside);
        QSignalSpy damaged(&window, &LibrarySession::storeDamageKeptAside);
        const std::vector<TrackedApp> catalogue = CastwardenKit::FamousFeedsCatalog::defaultFamousApps();
        QCOMPARE(window.apps(), catalogue);
        // Not an edit: a read of the store saves nothing.
        const std::optional<std::string> untouched =
            fs::exists(m_store) ? std::optional(readFile(m_store)) : std::nullopt;
        const QFuture<void> read = window.reloadChangedStore();
        CW_TRY_VERIFY(read.isFinished());
        QCOMPARE(fs::exists(m_store) ? std::optional(readFile(m_store)) : std::nullopt, untouched);
        QCOMPARE(window.apps(), catalogue);

        // Each edit, then what the window must show; the file must hold exactly that.
        const std::function<void()> edits[] = {
            [&] {
                window.addOrUpdateApp(makeApp("Mine"));
                QCOMPARE(window.apps().size(), catalogue.size() + 1);
                QCOMPARE(window.apps().front().name, std::string("Mine"));
            },
            [&] {
                window.moveApp(named(window.apps(), "NetNewsWire")->id, FeedCategory::myApps);
                QCOMPARE(named(window.apps(), "NetNewsWire")->category, FeedCategory::myApps);
            },
            [&] {
                TrackedApp edited = *named(window.apps(), "IINA");
                edited.notes = "Edited here";
                window.addOrUpdateApp(edited);
                QCOMPARE(named(window.apps(), "IINA")->notes, std::string("Edited here"));
            },
            [&] {
                const std::size_t before = window.apps().size();
                QCOMPARE(window.restoreFamousDefaults(), 0);
                QCOMPARE(window.apps().size(), before);
            },
        };
        for (int step = 0; step < 4; ++step) {
            const std::size_t shownBefore = window.apps().size();
            edits[(firstEdit + step) % 4]();
            QVERIFY(window.apps().size() >= shownBefore);
            QCOMPARE(FeedStore::readStored(url(), false).apps, std::optional(window.apps()));
        }
        QVERIFY(named(window.apps(), "Mine"));
        QCOMPARE(window.apps().size(), catalogue.size() + 1);
        QCOMPARE(conflicts.count(), 0);
        QCOMPARE(damaged.count(), 0);
        QCOMPARE(filesStartingWith(m_store.parent_path(), "").size(), 1u);
    }

    // Another program that truncates the file and writes it again: a save that finds it cut or half
    // written waits for it, and then takes its library in, not replacing it or calling it damaged.
    void anotherProgramRewritingTheFileInPlaceLosesNothing_data() {
        QTest::addColumn<int>("firstPart");
        QTest::addColumn<bool>("midSave");
        QTest::newRow("cut, before the save") << 0 << false;
        QTest::newRow("half written, before the save") << 60 << false;
        QTest::newRow("cut, mid-save") << 0 << true;
        QTest::newRow("half written, mid-save") << 60 << true;
    }
    void anotherProgramRewritingTheFileInPlaceLosesNothing() {
        QFETCH(int, firstPart);
        QFETCH(bool, midSave);
        writeThreeApps();
        LibrarySession window(storePath());
        QSignalSpy conflicts(&window, &LibrarySession::storeConflictKeptAside);
        QSignalSpy damaged(&window, &LibrarySession::storeDamageKeptAside);
        const fs::path theirFile = m_folder->path() / "theirs.json";
        std::vector<TrackedApp> theirs = stored();
        theirs.push_back(makeApp("Theirs"));
        FeedStore::save(theirs, CastwardenKit::URL::fileURL(theirFile.string()));

        std::optional<CastwardenTest::InPlaceWriter> writer;
        const auto startWriting = [&] {
            writer.emplace(m_store, readFile(theirFile), std::size_t(firstPart));
        };
        FeedStore::SaveTestSeam seam;
        seam.beforeReplace = [&](int attempt) {
            if (midSave && attempt == 1)
                startWriting();
        };
        // The other program goes on while the save waits for it.
        seam.duringPause = [&](int) { writer->finish(); };
        Castwarden::StateSeeding::setSaveTestSeam(window, seam);
        if (!midSave)
            startWriting();
        window.addOrUpdateApp(makeApp("Mine"));
        Castwarden::StateSeeding::setSaveTestSeam(window, {});

        QVERIFY(writer->finished());
        QCOMPARE(names(stored()), (std::vector<std::string>{"Mine", "One", "Theirs", "Three", "Two"}));
        QCOMPARE(window.apps(), stored());
        QCOMPARE(window.saveError(), std::nullopt);
        QCOMPARE(conflicts.count(), 0);
        QCOMPARE(damaged.count(), 0);
        QCOMPARE(filesStartingWith(m_store.parent_path(), "").size(), 1u);
    }

    // One that goes on writing through all the pauses is left to it: the save fails, and is made again
    // once it is done.
    void aSaveOverAFileStillBeingWrittenWaitsForItsWriter() {
        writeThreeApps();
        LibrarySession window(storePath());
        std::vector<TrackedApp> theirs = stored();
        theirs.push_back(makeApp("Theirs"));
        const fs::path theirFile = m_folder->path() / "theirs.json";
        FeedStore::save(theirs, CastwardenKit::URL::fileURL(theirFile.string()));
        CastwardenTest::InPlaceWriter writer(m_store, readFile(theirFile), 0);
        FeedStore::SaveTestSeam seam;
        seam.duringPause = [&](int) { writer.advance(1); };
        Castwarden::StateSeeding::setSaveTestSeam(window, seam);
        window.addOrUpdateApp(makeApp("Mine"));
        Castwarden::StateSeeding::setSaveTestSeam(window, {});
        QVERIFY(window.saveError());
        QVERIFY(named(window.apps(), "Mine"));
        QVERIFY(filesStartingWith(m_store.parent_path(), "feeds.json.").empty());

        writer.finish();
        CW_TRY_COMPARE(window.saveError(), std::nullopt);
        QCOMPARE(names(stored()), (std::vector<std::string>{"Mine", "One", "Theirs", "Three", "Two"}));
        QCOMPARE(window.apps(), stored());
    }

    void aFirstSaveMakesTheFolderAndThenWatchesIt() {
        LibrarySession window(storePath());
        QVERIFY(!window.isWatchingStore());
        QCOMPARE(window.apps().size(), CastwardenKit::FamousFeedsCatalog::defaultFamousApps().size());
        window.addOrUpdateApp(makeApp("Mine"));
        QVERIFY(window.isWatchingStore());
        std::vector<TrackedApp> changed = stored();
        changed.push_back(makeApp("Theirs"));
        FeedStore::save(changed, CastwardenKit::URL::fileURL(m_store.string()));
        CW_TRY_VERIFY(named(window.apps(), "Theirs"));
    }

    void anInterruptedSaveIsClearedAtTheNextStart() {
        writeThreeApps();
        const fs::path leftover = m_store.parent_path() / ".feeds.json.tmp-5EC0A1B2";
        std::ofstream(leftover) << std::string(7 * 1024 * 1024, '[');
        fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::minutes(5));
        LibrarySession window(storePath());
        QVERIFY(!fs::exists(leftover));
        QCOMPARE(window.apps().size(), 3u);
    }
};

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--store-writer") == 0)
        return runWriter(argc, argv);
    QCoreApplication application(argc, argv);
    LibrarySessionStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LibrarySessionStoreTest.moc"
