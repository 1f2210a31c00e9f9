// inotify-backed watch of one local file, delivered on the GUI thread.
#include "Castwarden/state/LocalFileWatcher.h"

#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Castwarden {

namespace {

constexpr std::uint32_t changeEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::uint32_t goneEvents = IN_MOVE_SELF | IN_DELETE_SELF;
// What happens under one name of a watched folder, and the folder itself going.
constexpr std::uint32_t entryEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB | goneEvents;
// Long enough for an editor to finish renaming its new file into place.
constexpr int rearmDelayMs = 150;

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

LocalFileWatcher::LocalFileWatcher(QObject* parent) : QObject(parent) {}

LocalFileWatcher::~LocalFileWatcher() {
    // The descriptor is ours alone; leaving it open would leak one per destroyed watcher.
    disarm();
    if (m_notifier) {
        // The notifier must let go of the descriptor before it is closed.
        m_notifier->setEnabled(false);
        m_notifier.reset();
    }
    if (m_fileDescriptor != -1)
        ::close(m_fileDescriptor);
}

void LocalFileWatcher::start(const QString& path, Callback onChange) {
    const bool wasArmed = isArmed();
    reset();
    if (!fileExists(path)) {
        m_lastError = QStringLiteral("The file does not exist.");
    } else {
        m_filePath = path;
        m_onChange = std::move(onChange);
        armWatcher(path, changeEvents);
    }
    if (wasArmed != isArmed())
        emit armedChanged();
}

void LocalFileWatcher::startInFolder(const QString& path, Callback onChange) {
    const bool wasArmed = isArmed();
    reset();
    const QFileInfo file(path);
    m_filePath = path;
    m_onChange = std::move(onChange);
    m_entryName = file.fileName();
    if (!QFileInfo(file.absolutePath()).isDir())
        m_lastError = QStringLiteral("The folder does not exist.");
    else
        armWatcher(file.absolutePath(), entryEvents);
    if (wasArmed != isArmed())
        emit armedChanged();
}

void LocalFileWatcher::stop() {
    const bool wasArmed = isArmed();
    reset();
    if (wasArmed)
        emit armedChanged();
}

void LocalFileWatcher::reset() {
    ++m_generation;
    disarm();
    m_filePath.reset();
    m_onChange = nullptr;
    m_entryName.clear();
    m_lastError.clear();
}

bool LocalFileWatcher::armWatcher(const QString& path, std::uint32_t events) {
    if (m_fileDescriptor == -1) {
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) {
            m_lastError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_fileDescriptor = fd;
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &LocalFileWatcher::handleEvents);
    }
    const QByteArray nativePath = QFile::encodeName(path);
    const int watch = ::inotify_add_watch(m_fileDescriptor, nativePath.constData(), events);
    if (watch < 0) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_watch = watch;
    return true;
}

void LocalFileWatcher::disarm() {
    // The kernel has already let go of a watch whose file was deleted; removing it again fails harmlessly.
    if (m_watch != -1)
        ::inotify_rm_watch(m_fileDescriptor, m_watch);
    m_watch = -1;
}

void LocalFileWatcher::handleEvents() {
    std::uint32_t mask = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_fileDescriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The watches before this one (their removal notices among them) are over.
            if (m_watch != -1 && event->wd == m_watch && concernsWatchedFile(*event))
                mask |= event->mask;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // The watch's own removal notice (IN_IGNORED) follows a deletion; it is not news of its own.
    if ((mask & (m_entryName.isEmpty() ? changeEvents : entryEvents)) == 0)
        return;

    QPointer<LocalFileWatcher> self(this);
    if (m_onChange) {
        const Callback callback = m_onChange; // the callback may restart or stop this watcher
        callback();
        if (!self)
            return;
    }
    if ((mask & goneEvents) == 0)
        return;

    // The file object is gone: nothing is watched until a file is back at the path.
    const bool wasArmed = isArmed();
    disarm();
    if (wasArmed)
        emit armedChanged();
    const std::optional<QString> path = m_filePath;
    const Callback callback = m_onChange;
    const std::uint64_t generation = m_generation;
    const bool inFolder = !m_entryName.isEmpty();
    QTimer::singleShot(rearmDelayMs, Qt::PreciseTimer, this, [this, path, callback, generation, inFolder] {
        // Stopped or pointed elsewhere meanwhile: the planned re-arm belongs to an old watch.
        if (generation != m_generation || !path || !callback)
            return;
        if (inFolder) {
            if (!QFileInfo(QFileInfo(*path).absolutePath()).isDir())
                return;
            startInFolder(*path, callback);
        } else {
            if (!fileExists(*path))
                return;
            start(*path, callback);
        }
        callback();
    });
}

bool LocalFileWatcher::concernsWatchedFile(const inotify_event& event) const {
    // Events of the watched object itself carry no name.
    if (m_entryName.isEmpty() || event.len == 0)
        return true;
    return QFile::decodeName(QByteArray(event.name, static_cast<int>(qstrnlen(event.name, event.len)))) ==
           m_entryName;
}

} // namespace Castwarden
