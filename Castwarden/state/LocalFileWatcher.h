// Watches one local file for saves, renames and deletions, following a file replaced on save.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
struct inotify_event;

namespace Castwarden {

// One inotify instance for the watcher's life, made at its first watch and read through a
// QSocketNotifier on the GUI thread, holding at most one watch at a time: closing an instance waits for
// the kernel's grace period, which took 10 to 20 ms of the GUI thread under load on every selection of
// a local feed. Every delivery of events of the current watch calls the callback once; when the
// watched file object is renamed away or deleted, the watch is let go and the path is armed again
// 150 ms later if a file is there by then (editors that save by renaming a new file over the old one),
// and the callback is called once more.
class LocalFileWatcher final : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    explicit LocalFileWatcher(QObject* parent = nullptr);
    ~LocalFileWatcher() override;

    LocalFileWatcher(const LocalFileWatcher&) = delete;
    LocalFileWatcher& operator=(const LocalFileWatcher&) = delete;

    // Stops any current watch, then watches `path` if a file exists there.
    void start(const QString& path, Callback onChange);
    // Stops any current watch, then watches the folder holding `path` for what happens under that
    // one name: written, replaced by a rename, created or deleted. A file that is not there yet is
    // watched all the same; nothing is armed when the folder does not exist.
    void startInFolder(const QString& path, Callback onChange);
    // Back to idle: the watch is removed; the instance stays for the next one.
    void stop();

    // The watched path; none when idle (a path whose open failed is kept, as after start()).
    const std::optional<QString>& filePath() const { return m_filePath; }
    // The watcher's inotify descriptor; -1 until its first watch. It is closed when the watcher goes.
    int fileDescriptor() const { return m_fileDescriptor; }
    bool isArmed() const { return m_watch != -1; }
    bool hasCallback() const { return static_cast<bool>(m_onChange); }
    // Why the last start armed no watch (no file there, inotify refused); empty after one that did.
    const QString& lastError() const { return m_lastError; }

signals:
    // Whether a watch is armed changed: started, stopped, or the file went away or came back.
    void armedChanged();

private:
    // Back to idle without telling: start and stop tell once, for the change as a whole.
    void reset();
    // True when the watch is armed; otherwise lastError says why.
    bool armWatcher(const QString& path, std::uint32_t events);
    // Whether an event delivered for the watched object concerns the watched file.
    bool concernsWatchedFile(const inotify_event& event) const;
    void disarm();
    void handleEvents();

    std::optional<QString> m_filePath;
    int m_fileDescriptor = -1;
    // The current watch in that instance; -1 when none. Events of earlier watches are passed over.
    int m_watch = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Callback m_onChange;
    // The watched file's name in its folder, for a watch of the folder; empty for a watch of the file.
    QString m_entryName;
    QString m_lastError;
    // Bumped on every start and stop so a delayed re-arm planned for an earlier watch does nothing.
    std::uint64_t m_generation = 0;
};

} // namespace Castwarden
