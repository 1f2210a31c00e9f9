// Local-file watcher against real files and a real inotify watch.
#include "Castwarden/state/LocalFileWatcher.h"
#include "support/EventLoopTurn.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using Castwarden::LocalFileWatcher;

namespace {

int openDescriptorCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

bool isOpenDescriptor(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Saves the way many editors do: a new file renamed over the old one.
void replaceFile(const QString& path, const QByteArray& content) {
    const QString temporary = path + QStringLiteral(".new");
    writeFile(temporary, content);
    QCOMPARE(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

// Runs the loop until the watch has read and answered every event of what was done to the files so
// far: the kernel queues them as each call returns, so none can still be on its way.
bool eventsRead(const LocalFileWatcher& watcher) {
    return CastwardenTest::waitFor([&] {
        int pending = 0;
        return watcher.fileDescriptor() == -1 ||
               (::ioctl(watcher.fileDescriptor(), FIONREAD, &pending) == 0 && pending == 0);
    });
}

// Runs the loop until a re-arm planned so far would have run: a timer of the same delay started
// after it fires after it.
bool pastPlannedRearm() {
    constexpr int rearmDelayMs = 150;
    QObject context;
    bool fired = false;
    QTimer::singleShot(rearmDelayMs, Qt::PreciseTimer, &context, [&] { fired = true; });
    return CastwardenTest::waitFor([&] { return fired; });
}

// Records when each callback call arrived.
struct CallLog {
    QElapsedTimer clock;
    std::vector<qint64> calls;
    CallLog() { clock.start(); }
    LocalFileWatcher::Callback callback() {
        return [this] { calls.push_back(clock.elapsed()); };
    }
    int count() const { return static_cast<int>(calls.size()); }
};

} // namespace

class LocalFileWatcherTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("appcast.xml"));
        writeFile(m_path, "<rss/>");
    }

    void startOnMissingPathStaysIdle() {
        LocalFileWatcher watcher;
        CallLog log;
        watcher.start(m_dir.filePath(QStringLiteral("missing.xml")), log.callback());
        QVERIFY(!watcher.filePath());
        QVERIFY(!watcher.hasCallback());
        QCOMPARE(watcher.fileDescriptor(), -1);
    }

    void inPlaceSaveCallsBackAndStaysOnTheFile() {
        LocalFileWatcher watcher;
        CallLog log;
        watcher.start(m_path, log.callback());
        QVERIFY(watcher.isArmed());
        const int descriptor = watcher.fileDescriptor();

        writeFile(m_path, "<rss version=\"2.0\"/>");
        CW_TRY_VERIFY(log.count() >= 1);
        QVERIFY(eventsRead(watcher));
        QVERIFY(pastPlannedRearm());
        // No rename or delete: nothing re-armed and no late extra call.
        const int calls = log.count();
        QCOMPARE(watcher.fileDescriptor(), descriptor);
        writeFile(m_path, "<rss/>");
        CW_TRY_VERIFY(log.count() > calls);
    }

    void replacedFileIsFollowed() {
        LocalFileWatcher watcher;
        CallLog log;
        watcher.start(m_path, log.callback());

        replaceFile(m_path, "<rss>new</rss>");
        CW_TRY_VERIFY(log.count() >= 2);
        // One call at once, one from the re-armed watch after the delay.
        QVERIFY2(log.calls.back() - log.calls.front() >= 140, qPrintable(QString::number(log.calls.back())));
        QVERIFY(watcher.isArmed());
        QCOMPARE(*watcher.filePath(), m_path);

        QVERIFY(eventsRead(watcher));
        QVERIFY(pastPlannedRearm());
        const int calls = log.count();
        writeFile(m_path, "<rss>edited</rss>");
        CW_TRY_VERIFY(log.count() > calls);

        // And a second replacement is followed too.
        const int beforeSecond = log.count();
        replaceFile(m_path, "<rss>again</rss>");
        CW_TRY_VERIFY(log.count() >= beforeSecond + 2);
    }

    void deletedFileGivesOneCallAndNoRearm() {
        LocalFileWatcher watcher;
        CallLog log;
        QSignalSpy armed(&watcher, &LocalFileWatcher::armedChanged);
        watcher.start(m_path, log.callback());
        QCOMPARE(armed.count(), 1);

        QVERIFY(QFile::remove(m_path));
        CW_TRY_COMPARE(log.count(), 1);
        QVERIFY(eventsRead(watcher));
        QVERIFY(pastPlannedRearm());
        QCOMPARE(log.count(), 1);
        // Nothing is watched any more, and whoever shows the watch hears of it; the path is kept.
        QVERIFY(!watcher.isArmed());
        QCOMPARE(armed.count(), 2);
        QCOMPARE(*watcher.filePath(), m_path);

        // Re-created later: not seen until the watcher is started again.
        writeFile(m_path, "<rss/>");
        QVERIFY(CastwardenTest::passPostedEvents());
        QCOMPARE(log.count(), 1);
        watcher.start(m_path, log.callback());
        writeFile(m_path, "<rss>back</rss>");
        CW_TRY_VERIFY(log.count() >= 2);
    }

    void oneDescriptorServesEveryWatchUntilTheWatcherGoes() {
        const int before = openDescriptorCount();
        auto watcher = std::make_unique<LocalFileWatcher>();
        CallLog log;
        watcher->start(m_path, log.callback());
        const int descriptor = watcher->fileDescriptor();
        watcher->start(m_path, log.callback());
        QCOMPARE(openDescriptorCount(), before + 1);
        QVERIFY(isOpenDescriptor(descriptor));

        writeFile(m_path, "<rss>1</rss>");
        CW_TRY_VERIFY(log.count() >= 1);

        // A replacement re-arms the watch in the same descriptor.
        replaceFile(m_path, "<rss>2</rss>");
        CW_TRY_VERIFY(log.count() >= 3);
        QCOMPARE(openDescriptorCount(), before + 1);
        QCOMPARE(watcher->fileDescriptor(), descriptor);

        // Stopped, it watches nothing and keeps the descriptor for the next watch.
        watcher->stop();
        QVERIFY(!watcher->isArmed());
        QVERIFY(!watcher->filePath());
        QCOMPARE(openDescriptorCount(), before + 1);
        const int calls = log.count();
        writeFile(m_path, "<rss>3</rss>");
        QVERIFY(eventsRead(*watcher));
        QCOMPARE(log.count(), calls);

        watcher->start(m_path, log.callback());
        QCOMPARE(watcher->fileDescriptor(), descriptor);
        QCOMPARE(openDescriptorCount(), before + 1);
        watcher.reset();
        QCOMPARE(openDescriptorCount(), before);
    }

    void pendingRearmIsDroppedAfterStopOrRetarget() {
        const QString other = m_dir.filePath(QStringLiteral("other.xml"));
        writeFile(other, "<rss/>");

        for (const bool retarget : {false, true}) {
            LocalFileWatcher watcher;
            CallLog log;
            CallLog otherLog;
            watcher.start(m_path, log.callback());
            replaceFile(m_path, "<rss>replaced</rss>");
            CW_TRY_COMPARE(log.count(), 1);
            if (retarget)
                watcher.start(other, otherLog.callback());
            else
                watcher.stop();
            QVERIFY(eventsRead(watcher));
            QVERIFY(pastPlannedRearm());
            QCOMPARE(log.count(), 1);
            QCOMPARE(otherLog.count(), 0);
            // The first file's later changes reach neither callback.
            writeFile(m_path, "<rss>after</rss>");
            QVERIFY(eventsRead(watcher));
            QCOMPARE(log.count(), 1);
            QCOMPARE(otherLog.count(), 0);
            if (retarget)
                QCOMPARE(*watcher.filePath(), other);
            else
                QVERIFY(!watcher.isArmed());
        }
    }

    void eventsAfterTheWatcherIsGoneDoNothing() {
        CallLog log;
        {
            LocalFileWatcher watcher;
            watcher.start(m_path, log.callback());
            writeFile(m_path, "<rss>pending</rss>");
            replaceFile(m_path, "<rss>pending rename</rss>");
        }
        QVERIFY(CastwardenTest::passPostedEvents());
        QVERIFY(pastPlannedRearm());
        QCOMPARE(log.count(), 0);

        // A re-arm planned before the watcher went away never runs.
        {
            LocalFileWatcher watcher;
            watcher.start(m_path, log.callback());
            replaceFile(m_path, "<rss>once more</rss>");
            CW_TRY_COMPARE(log.count(), 1);
        }
        QVERIFY(CastwardenTest::passPostedEvents());
        QVERIFY(pastPlannedRearm());
        QCOMPARE(log.count(), 1);
    }

    void aWatchOfTheFolderTellsOnlyOfItsOwnName() {
        LocalFileWatcher watcher;
        CallLog log;
        const QString store = m_dir.filePath(QStringLiteral("feeds.json"));
        // Not there yet: the folder is watched all the same.
        watcher.startInFolder(store, log.callback());
        QVERIFY(watcher.isArmed());
        writeFile(m_dir.filePath(QStringLiteral("other.json")), "[]");
        replaceFile(m_dir.filePath(QStringLiteral("other.json")), "[1]");
        QVERIFY(eventsRead(watcher));
        QCOMPARE(log.count(), 0);

        const struct {
            const char* name;
            std::function<void()> change;
        } steps[] = {
            {"created", [&] { writeFile(store, "[]"); }},
            {"replaced by a rename", [&] { replaceFile(store, "[2]"); }},
            {"written in place", [&] { writeFile(store, "[3]"); }},
            {"deleted", [&] { QVERIFY(QFile::remove(store)); }},
        };
        for (const auto& step : steps) {
            const int before = log.count();
            step.change();
            CW_TRY_VERIFY2(log.count() > before, step.name);
            QVERIFY(eventsRead(watcher));
        }
        QVERIFY(watcher.isArmed());

        // No folder, no watch.
        watcher.startInFolder(m_dir.filePath(QStringLiteral("missing/feeds.json")), log.callback());
        QVERIFY(!watcher.isArmed());
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(LocalFileWatcherTest)
#include "LocalFileWatcherTest.moc"
