// The tracked-app store (feeds.json), bulk feed-list parsing and app-name inference.
#include "CastwardenKit/FeedStore.h"

#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/LibraryMerge.h"
#include "CastwardenKit/support/JSONPrinter.h"
#include "CastwardenKit/support/JSONReader.h"
#include "CastwardenKit/support/MappedFile.h"
#include "CastwardenKit/support/ScopedDescriptor.h"
#include "CastwardenKit/support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace CastwardenKit::FeedStore {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFolderName = "Castwarden";
constexpr const char* kFileName = "feeds.json";
// A library holds hundreds of entries (a few hundred kilobytes); anything far beyond is not a store.
constexpr std::uintmax_t kMaximumStoreSize = 64ull * 1024 * 1024;

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // The reentrant form: the store's location may be asked for from any thread.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

// --- Decoding -----------------------------------------------------------------------------------

// Members this program does not know may hold any JSON value, so nesting inside an element is allowed;
// only a document nested past the usual decoder limit is refused.
constexpr int kMaximumNesting = 512;

// Decodes the store's array of apps from the reader's events, so that a library of many apps is read
// without a document tree built first. It takes exactly what a tree would: an array of objects, each
// with its required texts and its optional texts or nulls; other members are passed over, and of a
// member given twice the last counts. One bad element makes the whole file unusable.
class StoreReader final : public JSONReader::Events {
public:
    explicit StoreReader(std::size_t apps) { m_apps.reserve(apps); }

    bool null() override { return value(Slot::Kind::null); }
    bool boolean(bool) override { return value(Slot::Kind::other); }
    bool number(std::string_view) override { return value(Slot::Kind::other); }
    bool text(std::string& text) override {
        if (m_depth == memberDepth && m_field != Field::none) {
            Slot& slot = m_slots[std::size_t(m_field)];
            slot.kind = Slot::Kind::text;
            slot.text = std::move(text);
            return true;
        }
        return value(Slot::Kind::text);
    }
    bool key(std::string& name) override {
        if (m_depth == memberDepth)
            m_field = fieldNamed(name);
        return true;
    }
    bool startObject() override {
        if (m_depth == elementDepth)
            m_slots = {};
        else if (!value(Slot::Kind::other))
            return false;
        ++m_depth;
        return true;
    }
    bool endObject() override {
        --m_depth;
        return m_depth != elementDepth || finishApp();
    }
    bool startArray() override {
        if (m_depth == 0)
            m_isArray = true;
        else if (!value(Slot::Kind::other))
            return false;
        ++m_depth;
        return true;
    }
    bool endArray() override {
        --m_depth;
        return true;
    }

    bool isArray() const { return m_isArray; }
    std::vector<TrackedApp> take() { return std::move(m_apps); }

private:
    // The top-level array is at depth 0, its elements at 1, their members at 2.
    static constexpr int elementDepth = 1;
    static constexpr int memberDepth = 2;
    enum class Field {
        id,
        name,
        feedURL,
        category,
        company,
        notes,
        bundleIdentifier,
        localAppPath,
        localShortVersion,
        localBuildVersion,
        publicEDKey,
        none
    };
    static constexpr std::array<std::string_view, std::size_t(Field::none)> fieldNames{"id",
                                                                                       "name",
                                                                                       "feedURL",
                                                                                       "category",
                                                                                       "company",
                                                                                       "notes",
                                                                                       "bundleIdentifier",
                                                                                       "localAppPath",
                                                                                       "localShortVersion",
                                                                                       "localBuildVersion",
                                                                                       "publicEDKey"};
    struct Slot {
        enum class Kind { absent, null, text, other };
        Kind kind = Kind::absent;
        std::string text;
    };

    // Told apart by length and first letter before the one comparison that settles it.
    static Field fieldNamed(const std::string& name) {
        if (name.empty())
            return Field::none;
        for (std::size_t index = 0; index < fieldNames.size(); ++index) {
            const std::string_view candidate = fieldNames[index];
            if (candidate.size() == name.size() && candidate.front() == name.front() && candidate == name)
                return Field(index);
        }
        return Field::none;
    }

    // A value other than a member's text: a scalar in the array or at the top is no app; one inside a
    // member's value belongs to that value.
    bool value(Slot::Kind kind) {
        if (m_depth < memberDepth)
            return false;
        if (m_depth == memberDepth && m_field != Field::none) {
            Slot& slot = m_slots[std::size_t(m_field)];
            slot.kind = kind;
            slot.text.clear();
        }
        return true;
    }

    bool required(Field field, std::string& out) {
        Slot& slot = m_slots[std::size_t(field)];
        if (slot.kind != Slot::Kind::text)
            return false;
        out = std::move(slot.text);
        return true;
    }
    bool optional(Field field, std::optional<std::string>& out) {
        Slot& slot = m_slots[std::size_t(field)];
        if (slot.kind == Slot::Kind::text)
            out = std::move(slot.text);
        return slot.kind != Slot::Kind::other;
    }

    bool finishApp() {
        // Made in its place in the list rather than moved into it.
        TrackedApp& app = m_apps.emplace_back();
        // The id and the category are read where they stand, so their slots keep their storage for
        // the next app.
        const Slot& idSlot = m_slots[std::size_t(Field::id)];
        const Slot& categorySlot = m_slots[std::size_t(Field::category)];
        if (idSlot.kind != Slot::Kind::text || categorySlot.kind != Slot::Kind::text ||
            !required(Field::name, app.name) || !required(Field::feedURL, app.feedURL) ||
            !required(Field::company, app.company) || !required(Field::notes, app.notes) ||
            !optional(Field::bundleIdentifier, app.bundleIdentifier) ||
            !optional(Field::localAppPath, app.localAppPath) ||
            !optional(Field::localShortVersion, app.localShortVersion) ||
            !optional(Field::localBuildVersion, app.localBuildVersion) ||
            !optional(Field::publicEDKey, app.publicEDKey))
            return false;
        const std::optional<UUID> id = UUID::fromString(idSlot.text);
        const std::optional<FeedCategory> category = feedCategoryFromRawValue(categorySlot.text);
        if (!id || !category)
            return false;
        app.id = *id;
        app.category = *category;
        return true;
    }

    int m_depth = 0;
    bool m_isArray = false;
    Field m_field = Field::none;
    std::array<Slot, std::size_t(Field::none)> m_slots;
    std::vector<TrackedApp> m_apps;
};

// An upper bound on the apps of a store, so that the list is made once at its size rather than moved
// as it grows: every object opens with a brace, and a memory search finds them all at its own speed.
std::size_t openingBraces(std::string_view text) {
    std::size_t braces = 0;
    for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1))
        ++braces;
    return braces;
}

std::optional<std::vector<TrackedApp>> decodeStore(std::string_view text) {
    // Each app takes over a hundred characters (its six required members), which bounds what a text of
    // stray braces can reserve.
    StoreReader reader(std::min(openingBraces(text), text.size() / 100 + 1));
    if (!JSONReader::read(text, reader, kMaximumNesting) || !reader.isArray())
        return std::nullopt;
    return reader.take();
}

enum class ReadOutcome { missing, empty, unusable, read };

ReadOutcome readStoreFile(const fs::path& path, FileBytes& content) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status))
        return ReadOutcome::missing;
    // A folder in the store's place would make every save fail, so it is moved aside like an
    // undecodable file. A device or a pipe is never read, and a save simply replaces it.
    if (fs::is_directory(status))
        return ReadOutcome::unusable;
    if (!fs::is_regular_file(status))
        return ReadOutcome::missing;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        return ReadOutcome::unusable;
    if (size == 0)
        return ReadOutcome::empty;
    if (size > kMaximumStoreSize)
        return ReadOutcome::unusable;
    // A store that grows past the bound while it is read is never used in part.
    try {
        content = readRegularFile(path.string(), kMaximumStoreSize);
    } catch (const MappedFile::Error&) {
        return ReadOutcome::unusable;
    }
    return content.empty() ? ReadOutcome::empty : ReadOutcome::read;
}

// Links followed from the store to the file it stands for, as the system's own limit on a path.
constexpr int kMaximumLinkHops = 40;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The file a save replaces: the store itself, or the file its symbolic link leads to (through any
// chain of links), so that a link the user keeps there, as a dotfile manager makes, stays a link.
// Throws when a link leads to nothing: a new file elsewhere would hide the library from the user.
fs::path fileBehind(const fs::path& path) {
    fs::path current = path;
    for (int hop = 0; hop <= kMaximumLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            return current;
        fs::path target = fs::read_symlink(current);
        if (target.is_relative())
            target = current.parent_path() / target;
        if (!fs::exists(fs::symlink_status(target, error))) {
            errno = ENOENT;
            throwErrno("cannot save " + path.string() + ": it is a link to " + target.string() +
                       ", which does not exist");
        }
        current = std::move(target);
    }
    errno = ELOOP;
    throwErrno("cannot save " + path.string());
}

// The stamp in the names of kept-aside files, in local time as the user reads a clock.
std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// How one attempt to put a file under a new name went.
enum class Placing { placed, nameTaken, failed };

// Tries "base", then "base-2", "base-3", ... in `folder` until `place` puts the file under a name
// nobody holds. `place` must refuse a name that exists (a hard link, a copy without overwriting), so an
// earlier kept-aside file is never replaced.
template <typename Place>
std::optional<std::string> placeUnderFreeName(const fs::path& folder, const std::string& base, Place place) {
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path target = folder / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        switch (place(target)) {
        case Placing::placed:
            return target.string();
        case Placing::nameTaken:
            continue;
        case Placing::failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Moves `original` (or, with `copy`, copies it) to `target` unless that name is taken.
Placing moveOrCopyTo(const fs::path& original, const fs::path& target, bool copy) {
    std::error_code error;
    // link() refuses an existing name atomically.
    if (::link(original.c_str(), target.c_str()) == 0) {
        if (!copy)
            ::unlink(original.c_str());
        return Placing::placed;
    }
    if (errno == EEXIST)
        return Placing::nameTaken;
    // Some file systems have no hard links: fall back to a rename (or a copy) onto a name seen free.
    if (fs::exists(fs::symlink_status(target, error)))
        return Placing::nameTaken;
    if (copy)
        fs::copy_file(original, target, error);
    else
        fs::rename(original, target, error);
    if (error || (!copy && fs::exists(fs::symlink_status(original, error))))
        return Placing::failed;
    return Placing::placed;
}

// The regular file behind the store's name (through any links); none for a folder or anything else
// there, which is the user's to deal with: the save says what is wrong instead.
std::optional<fs::path> regularFileBehind(const fs::path& path) {
    fs::path original;
    try {
        original = fileBehind(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(original, error)))
        return std::nullopt;
    return original;
}

// Puts an unusable store out of the way so the next save cannot destroy what it held, and returns
// where its content went (none when it could not be kept). Through a link, the file behind it keeps
// its place for that save and a second name keeps its content.
std::optional<std::string> keepAside(const fs::path& path) {
    std::error_code error;
    const bool throughLink = fs::is_symlink(fs::symlink_status(path, error));
    fs::path original = path;
    if (throughLink) {
        std::optional<fs::path> behind = regularFileBehind(path);
        if (!behind)
            return std::nullopt;
        original = std::move(*behind);
    }
    return placeUnderFreeName(
        original.parent_path(), original.filename().string() + ".corrupt-" + localTimeStamp(),
        [&](const fs::path& target) { return moveOrCopyTo(original, target, throughLink); });
}

// A copy of the store's content under a new name beside the file behind it; the store stays.
std::optional<std::string> keepCopy(const fs::path& path) {
    const std::optional<fs::path> behind = regularFileBehind(path);
    if (!behind)
        return std::nullopt;
    const fs::path& original = *behind;
    return placeUnderFreeName(
        original.parent_path(), original.filename().string() + ".conflict-" + localTimeStamp(),
        [&](const fs::path& target) {
            // A copy, not a second link: a writer that rewrites the store in place would change that too.
            // copy_file refuses an existing name.
            std::error_code copyError;
            if (fs::copy_file(original, target, fs::copy_options::none, copyError))
                return Placing::placed;
            return fs::exists(fs::symlink_status(target, copyError)) ? Placing::nameTaken : Placing::failed;
        });
}

// Our own temporary names: "." + store name + ".tmp-" + eight hexadecimal digits.
bool isTemporaryNameOf(const std::string& name, const std::string& storeName) {
    const std::string prefix = "." + storeName + ".tmp-";
    if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// --- Encoding -----------------------------------------------------------------------------------

json encodeApp(const TrackedApp& app) {
    json object = json::object();
    object["id"] = app.id.uuidString();
    object["name"] = app.name;
    object["feedURL"] = app.feedURL;
    object["category"] = std::string(rawValue(app.category));
    object["company"] = app.company;
    object["notes"] = app.notes;
    const auto optional = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            object[key] = *value;
    };
    optional("bundleIdentifier", app.bundleIdentifier);
    optional("localAppPath", app.localAppPath);
    optional("localShortVersion", app.localShortVersion);
    optional("localBuildVersion", app.localBuildVersion);
    optional("publicEDKey", app.publicEDKey);
    return object;
}

// Closes the descriptor and removes the temporary file unless the rename has taken it over.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& folder, const std::string& targetName) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string suffix = UUID::random().uuidString().substr(0, 8);
            m_path = folder / ("." + targetName + ".tmp-" + suffix);
            // 0666 and the umask: the store is an ordinary user file, like any other the user saves.
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
                return;
            if (errno != EEXIST)
                throwErrno("cannot create " + m_path.string());
        }
        throwErrno("cannot create a temporary file in " + folder.string());
    }
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throwErrno("cannot write " + m_path.string());
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Makes the content durable and closes the file, before it takes the store's place.
    void flush() {
        if (::fsync(m_fd) != 0)
            throwErrno("cannot flush " + m_path.string());
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throwErrno("cannot close " + m_path.string());
    }

    void commit(const fs::path& target) {
        flush();
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throwErrno("cannot replace " + target.string());
        m_committed = true;
    }

    const fs::path& path() const { return m_path; }
    // The name now holds a file that someone else looks after: it is left where it is.
    void release() { m_committed = true; }

private:
    fs::path m_path;
    int m_fd = -1;
    bool m_committed = false;
};

// Makes the rename itself durable; a failure here leaves a complete file either way, so it is ignored.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string encodeStore(const std::vector<TrackedApp>& apps) {
    json document = json::array();
    for (const TrackedApp& app : apps)
        document.push_back(encodeApp(app));
    return JSONPrinter::print(document);
}

// --- Merging saves ------------------------------------------------------------------------------

// Rounds of a save that another program's saves keep overtaking, before it gives up with an error.
constexpr int kMaximumSaveAttempts = 16;

// What stood at a name at one moment: a regular file told apart by its bytes, anything else (a
// folder, a pipe, a file too large to read) by its identity.
struct Snapshot {
    enum class Kind { absent, file, other };
    Kind kind = Kind::absent;
    std::string bytes;
    dev_t device = 0;
    ino_t inode = 0;
    // A folder, an oversized or unreadable file, or one that does not decode.
    bool unusable = false;
    std::optional<std::vector<TrackedApp>> apps;
    FileStamp stamp;

    bool same(const Snapshot& other) const {
        if (kind != other.kind)
            return false;
        if (kind == Kind::file)
            return bytes == other.bytes;
        return kind == Kind::absent || sameFile(other.device, other.inode);
    }
    bool sameFile(dev_t otherDevice, ino_t otherInode) const {
        return kind != Kind::absent && device == otherDevice && inode == otherInode;
    }
};

// A snapshot of a file whose status is `info`; `read` fills in its bytes, false when it cannot.
template <typename Read> Snapshot snapshotOf(const struct stat& info, Read read) {
    Snapshot snapshot;
    snapshot.kind = Snapshot::Kind::other;
    snapshot.device = info.st_dev;
    snapshot.inode = info.st_ino;
    snapshot.stamp = fileStampOf(info);
    snapshot.unusable = S_ISDIR(info.st_mode);
    if (!S_ISREG(info.st_mode))
        return snapshot;
    snapshot.unusable = true;
    if (static_cast<std::uintmax_t>(info.st_size) > kMaximumStoreSize || !read(snapshot.bytes))
        return snapshot;
    snapshot.kind = Snapshot::Kind::file;
    snapshot.apps = decodeStore(snapshot.bytes);
    snapshot.unusable = !snapshot.bytes.empty() && !snapshot.apps;
    return snapshot;
}

Snapshot takeSnapshot(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return Snapshot();
        throwErrno("cannot read " + path.string());
    }
    return snapshotOf(info, [&](std::string& content) {
        try {
            const FileBytes bytes = readRegularFile(path.string(), kMaximumStoreSize);
            content.assign(bytes.begin(), bytes.end());
            return true;
        } catch (const MappedFile::Error&) {
            return false;
        }
    });
}

// A snapshot of the file open at `descriptor`, wherever its name has gone meanwhile.
Snapshot takeSnapshot(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return Snapshot();
    return snapshotOf(info, [&](std::string& content) {
        std::array<char, 65536> buffer;
        for (off_t offset = 0;;) {
            const ssize_t got = ::pread(descriptor, buffer.data(), buffer.size(), offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || content.size() + std::size_t(got) > kMaximumStoreSize)
                return false;
            if (got == 0)
                return true;
            content.append(buffer.data(), std::size_t(got));
            offset += got;
        }
    });
}

// Whether the file at `path` still holds what `snapshot` saw there, compared byte for byte.
bool holds(const fs::path& path, const Snapshot& snapshot) {
    if (snapshot.kind != Snapshot::Kind::file)
        return true;
    try {
        const FileBytes bytes = readRegularFile(path.string(), kMaximumStoreSize);
        return bytes.size() == snapshot.bytes.size() &&
               std::memcmp(bytes.data(), snapshot.bytes.data(), bytes.size()) == 0;
    } catch (const MappedFile::Error&) {
        return false;
    }
}

// The pauses before a store that is being written in place is read again: short at first, as most
// writers finish within milliseconds, then a tenth of a second apart, for three seconds in all.
constexpr std::chrono::milliseconds kFirstSettlingPause{10};
constexpr std::chrono::milliseconds kLongestSettlingPause{100};
constexpr std::chrono::milliseconds kSettlingBound{3000};

// A regular file that holds no library: empty, or not (yet) a whole document.
bool holdsNoLibrary(const Snapshot& snapshot) {
    return snapshot.kind == Snapshot::Kind::file && !snapshot.apps;
}

// The store once a program that rewrites it in place, truncating it and writing it again, has had
// time to finish: replaced while it is empty, it would go on writing into a file nobody sees, and
// kept aside half written, its library would be called damaged. A file as `seen` saw it, when it held
// no library then either, is nobody's write in progress and is taken as it is; so is one that stays
// as it is through all the pauses. One that is still changing then is left to its writer: the save
// fails, to be made again once that writer is done.
Snapshot settled(const fs::path& file, Snapshot snapshot, const std::optional<FileStamp>& seen,
                 const SaveTestSeam& seam) {
    if (!holdsNoLibrary(snapshot) || (seen && *seen == snapshot.stamp))
        return snapshot;
    const FileStamp found = snapshot.stamp;
    std::chrono::milliseconds pause = kFirstSettlingPause;
    std::chrono::milliseconds waited{0};
    for (int count = 1; waited < kSettlingBound && holdsNoLibrary(snapshot); ++count) {
        if (seam.duringPause)
            seam.duringPause(count);
        else
            std::this_thread::sleep_for(pause);
        waited += pause;
        pause = std::min(pause * 2, kLongestSettlingPause);
        snapshot = takeSnapshot(file);
    }
    if (holdsNoLibrary(snapshot) && !(snapshot.stamp == found))
        throw std::runtime_error(
            "Another program kept writing the library file while it was being saved; the "
            "library is saved again once that program is done.");
    return snapshot;
}

// The store as it stands, once settled, with an unusable one kept aside first so that the save cannot
// destroy it.
Snapshot currentStore(const fs::path& path, const fs::path& file, Snapshot snapshot,
                      const std::optional<FileStamp>& seen, const SaveTestSeam& seam, MergedSave& outcome) {
    snapshot = settled(file, std::move(snapshot), seen, seam);
    if (!snapshot.unusable)
        return snapshot;
    if (std::optional<std::string> kept = keepAside(path)) {
        outcome.keptAsidePath = std::move(kept);
        snapshot = takeSnapshot(file);
    }
    return snapshot;
}

bool cannotExchangeHere(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

void exchange(const fs::path& a, const fs::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        throwErrno("cannot replace " + b.string());
}

// Whether the file a snapshot was taken of is still at `path` (by identity, not content).
bool stillThere(const fs::path& path, const Snapshot& snapshot) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return snapshot.kind == Snapshot::Kind::absent && errno == ENOENT;
    return snapshot.sameFile(info.st_dev, info.st_ino);
}

enum class Replaced {
    // Our file is the store, and what it replaced was what we merged.
    done,
    // Nothing of ours is in place: the store is no longer what we merged.
    storeChanged,
    // As storeChanged, and besides, another writer's save is at the temporary name: it took our
    // file's place in the instant our file was the store.
    storeChangedTwice,
};

struct Replacement {
    Replacement(Replaced how, Snapshot store = {}) : how(how), store(std::move(store)) {}
    Replaced how;
    // What the store holds now (storeChanged and storeChangedTwice).
    Snapshot store;
    // The save at the temporary name (storeChangedTwice).
    Snapshot displaced;
    // Our file was the store for an instant before it was taken out again: a writer may have read it.
    bool exposed = false;
    // When exposed: the save our file displaced, put back in the store's place, as it was then. A
    // writer that read our file may replace it again at once, and then only this holds its content.
    Snapshot putBack;
};

// Puts the temporary file in the store's place if the store still is `expected`. With an exchange the
// check comes after the step, on the file displaced, so no save of another writer can slip between
// them unseen; a save found there is put back at once, before a reader can take our file, which
// lacks it, for the store. Without an exchange the store is looked at again just before the rename,
// which leaves only that instant open.
Replacement replaceIfUnchanged(const fs::path& temporary, const fs::path& file, const Snapshot& expected,
                               const SaveTestSeam& seam, int attempt) {
    if (!seam.withoutExchange) {
        if (expected.kind == Snapshot::Kind::absent) {
            if (seam.beforeReplace)
                seam.beforeReplace(attempt);
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0)
                return {Replaced::done};
            if (errno == EEXIST)
                return {Replaced::storeChanged, takeSnapshot(file)};
            if (!cannotExchangeHere(errno))
                throwErrno("cannot replace " + file.string());
        } else {
            struct stat ours {};
            if (::lstat(temporary.c_str(), &ours) != 0)
                throwErrno("cannot read " + temporary.string());
            // Most saves that overtake ours land while our file is written; they are seen here, before
            // our file is ever the store.
            if (!stillThere(file, expected))
                return {Replaced::storeChanged, takeSnapshot(file)};
            if (seam.beforeReplace)
                seam.beforeReplace(attempt);
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
                if (seam.afterExchange)
                    seam.afterExchange(attempt);
                struct stat displaced {};
                if (::lstat(temporary.c_str(), &displaced) == 0 &&
                    expected.sameFile(displaced.st_dev, displaced.st_ino) && holds(temporary, expected)) {
                    ::unlink(temporary.c_str());
                    return {Replaced::done};
                }
                // Opened before it goes back, so that it is read whatever takes its place next.
                const ScopedDescriptor putBack(
                    ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                exchange(temporary, file);
                if (seam.afterPutBack)
                    seam.afterPutBack(attempt);
                Replacement replacement{Replaced::storeChanged};
                replacement.exposed = true;
                if (putBack.get() >= 0)
                    replacement.putBack = takeSnapshot(putBack.get());
                struct stat back {};
                if (::lstat(temporary.c_str(), &back) == 0 && back.st_dev == ours.st_dev &&
                    back.st_ino == ours.st_ino) {
                    ::unlink(temporary.c_str());
                } else {
                    replacement.how = Replaced::storeChangedTwice;
                    replacement.displaced = takeSnapshot(temporary);
                }
                replacement.store = takeSnapshot(file);
                return replacement;
            }
            if (errno == ENOENT)
                return {Replaced::storeChanged, takeSnapshot(file)};
            if (!cannotExchangeHere(errno))
                throwErrno("cannot replace " + file.string());
        }
    }
    if (seam.beforeReplace && seam.withoutExchange)
        seam.beforeReplace(attempt);
    Snapshot now = takeSnapshot(file);
    if (!now.same(expected) || !stillThere(file, now))
        return {Replaced::storeChanged, takeSnapshot(file)};
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        throwErrno("cannot replace " + file.string());
    return {Replaced::done};
}

// Gives a displaced save of another writer a lasting name beside the store ("feeds.json.conflict-…").
std::optional<std::string> keepDisplacedAside(const fs::path& displaced, const fs::path& file,
                                              const char* what) {
    return placeUnderFreeName(file.parent_path().empty() ? fs::path(".") : file.parent_path(),
                              file.filename().string() + what + localTimeStamp(),
                              [&](const fs::path& target) { return moveOrCopyTo(displaced, target, false); });
}

// Keeps a save of another writer that only we still hold, its bytes, beside the store as a conflict copy.
std::optional<std::string> keepBytesAside(const std::string& bytes, const fs::path& file) {
    try {
        TemporaryFile copy(file.parent_path().empty() ? fs::path(".") : file.parent_path(),
                           file.filename().string());
        copy.write(bytes);
        copy.flush();
        return keepDisplacedAside(copy.path(), file, ".conflict-");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// After a failed replacement: removes the temporary file if it is still ours, and otherwise keeps what
// another writer left there.
void keepUnlessOurs(const fs::path& temporary, const std::string& bytes, const fs::path& file) noexcept {
    try {
        const Snapshot left = takeSnapshot(temporary);
        if (left.kind == Snapshot::Kind::absent)
            return;
        if (left.kind == Snapshot::Kind::file && left.bytes == bytes)
            ::unlink(temporary.c_str());
        else
            keepDisplacedAside(temporary, file, ".conflict-");
    } catch (...) {
    }
}

// --- Bulk parsing -------------------------------------------------------------------------------

bool isListDecoration(char32_t c) {
    switch (c) {
    case U',':
    case U'-':
    case U':':
    case U'|':
    case U'\u2022':
    case U'*':
        return true;
    default:
        return Text::isWhitespaceOrNewline(c);
    }
}

// Cuts the text before its first white-space or line-break code point.
std::string_view cutAtWhitespace(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (Text::isWhitespaceOrNewline(Text::decodeNext(text, next)))
            return text.substr(0, pos);
        pos = next;
    }
    return text;
}

bool isGenericWord(const std::string& lowercased) {
    static constexpr std::array<std::string_view, 9> kGeneric = {
        "appcast", "feed", "updates", "update", "changelog", "sparkle", "release", "releases", "index"};
    for (const std::string_view word : kGeneric) {
        if (lowercased == word)
            return true;
    }
    return false;
}

std::string replacingAll(std::string text, std::string_view what, std::string_view with) {
    std::size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
    return text;
}

// A capitalised name, or nothing when the text holds only separators (a file named "-.xml").
std::optional<std::string> displayName(const std::string& text) {
    std::string name = Text::capitalized(text);
    if (Text::isBlank(name))
        return std::nullopt;
    return name;
}

} // namespace

URL defaultFileURL() {
    fs::path folder;
#ifdef __APPLE__
    folder = fs::path(homeFolder()) / "Library" / "Application Support";
#else
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome && fs::path(dataHome).is_absolute())
        folder = dataHome;
    else
        folder = fs::path(homeFolder()) / ".local" / "share";
#endif
    return URL::fileURL((folder / kFolderName / kFileName).string());
}

namespace {

// The stored library, or the catalogue when there is none to show (missing, empty or unusable).
LoadResult loadStore(const URL& url, bool keepUnusableAside) {
    LoadResult result;
    // Before the read, so that a change made while it runs is not taken for what was read.
    result.file = fileStampOf(url.path());
    StoredLibrary stored = readStored(url, keepUnusableAside);
    result.keptAsidePath = std::move(stored.keptAsidePath);
    result.storeHeldNothing = !stored.apps || stored.apps->empty();
    if (result.storeHeldNothing)
        result.apps = FamousFeedsCatalog::defaultFamousApps();
    else
        result.apps = std::move(*stored.apps);
    return result;
}

} // namespace

std::vector<TrackedApp> load(const URL& url) {
    return loadStore(url, true).apps;
}

LoadResult loadReporting(const URL& url) {
    return loadStore(url, true);
}

std::vector<TrackedApp> read(const URL& url) {
    return loadStore(url, false).apps;
}

StoredLibrary readStored(const URL& url, bool keepUnusableAside) {
    StoredLibrary result;
    try {
        const fs::path path(url.path());
        FileBytes content;
        switch (readStoreFile(path, content)) {
        case ReadOutcome::missing:
        case ReadOutcome::empty:
            break;
        case ReadOutcome::unusable:
            if (keepUnusableAside)
                result.keptAsidePath = keepAside(path);
            break;
        case ReadOutcome::read:
            result.apps =
                decodeStore(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
            if (!result.apps && keepUnusableAside)
                result.keptAsidePath = keepAside(path);
            break;
        }
    } catch (...) {
        result.apps.reset();
    }
    return result;
}

std::vector<std::string> removeInterruptedSaves(const URL& url, fs::file_time_type before) {
    std::vector<std::string> removed;
    try {
        const fs::path path(url.path());
        // Saves write beside the file behind a link, so leftovers may be in either folder.
        std::vector<fs::path> stores{path};
        try {
            if (const fs::path behind = fileBehind(path); behind != path)
                stores.push_back(behind);
        } catch (const std::exception&) {
        }
        for (const fs::path& store : stores) {
            const fs::path folder = store.parent_path().empty() ? fs::path(".") : store.parent_path();
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
                const fs::path candidate = entry.path();
                if (!isTemporaryNameOf(candidate.filename().string(), store.filename().string()))
                    continue;
                struct stat info {};
                if (::lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
                    info.st_uid != ::geteuid())
                    continue;
                std::error_code timeError;
                const fs::file_time_type modified = fs::last_write_time(candidate, timeError);
                if (timeError || modified >= before)
                    continue;
                if (::unlink(candidate.c_str()) == 0)
                    removed.push_back(candidate.string());
            }
        }
    } catch (...) {
        // Whatever could not be looked at stays; it harms nothing but space.
    }
    return removed;
}

void save(const std::vector<TrackedApp>& apps, const URL& url) {
    const fs::path path(url.path());
    const fs::path folder = path.parent_path();
    if (!folder.empty())
        fs::create_directories(folder);
    const fs::path file = fileBehind(path);
    const fs::path fileFolder = file.parent_path().empty() ? fs::path(".") : file.parent_path();

    const std::string bytes = encodeStore(apps);

    // In the folder of the file replaced, so the rename stays on one file system.
    TemporaryFile temporary(fileFolder, file.filename().string());
    temporary.write(bytes);
    temporary.commit(file);
    syncFolder(fileFolder);
}

void ExposedLibraries::add(const std::vector<TrackedApp>& library) {
    m_held.insert(library.begin(), library.end());
    if (m_count++ == 0) {
        m_common = std::unordered_set<TrackedApp>(library.begin(), library.end());
        return;
    }
    const std::unordered_set<TrackedApp> held(library.begin(), library.end());
    std::erase_if(m_common, [&](const TrackedApp& app) { return !held.contains(app); });
}

std::vector<TrackedApp> ExposedLibraries::baseOf(const std::vector<TrackedApp>& library,
                                                 const std::vector<TrackedApp>& theirs) const {
    if (m_count == 0)
        return library;
    std::unordered_map<UUID, const TrackedApp*> theirByID;
    theirByID.reserve(theirs.size());
    for (const TrackedApp& app : theirs)
        theirByID.emplace(app.id, &app);
    std::vector<TrackedApp> base;
    base.reserve(library.size());
    for (const TrackedApp& app : library) {
        if (m_common.contains(app)) {
            base.push_back(app);
        } else if (const auto their = theirByID.find(app.id);
                   their != theirByID.end() && !(*their->second == app) && m_held.contains(*their->second)) {
            base.push_back(*their->second);
        }
    }
    return base;
}

MergedSave saveMerging(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                       const URL& url, ExposedLibraries& exposed, const std::optional<FileStamp>& baseFile,
                       const SaveTestSeam& seam) {
    const fs::path path(url.path());
    const fs::path folder = path.parent_path();
    if (!folder.empty())
        fs::create_directories(folder);
    const fs::path file = fileBehind(path);
    const fs::path fileFolder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    MergedSave outcome;

    // Each round merges what the store held when it was last looked at (`expected`) into `merged`.
    Snapshot expected = currentStore(path, file, takeSnapshot(file), baseFile, seam, outcome);
    std::vector<TrackedApp> merged = ours;
    // Takes in what changed in their file since `since`. A writer that read a library of ours in the
    // instant it was the store, in this save or an earlier one, and saves later lacks what that one
    // lacked without having removed it: their changes are measured only from what they surely
    // started from (ExposedLibraries::baseOf). Ours still are from `since`, so that what we removed
    // stays removed. On a conflict their file is kept aside first (`keep` says where); where it
    // cannot be, their changes to those apps would go without a trace, so nothing is written.
    const auto mergeIn = [&](const std::vector<TrackedApp>& since, const std::vector<TrackedApp>& theirs,
                             const auto& keep, const char* unkeptConflict) {
        LibraryMerge::Result merge =
            LibraryMerge::mergeLibraries(since, merged, exposed.baseOf(since, theirs), theirs);
        if (merge.conflict) {
            std::optional<std::string> copy = keep();
            if (!copy)
                throw std::runtime_error(unkeptConflict);
            outcome.conflictCopies.push_back(std::move(*copy));
        }
        merged = std::move(merge.apps);
    };
    const auto keepStoreCopy = [&] { return keepCopy(path); };
    if (expected.apps && *expected.apps != base)
        mergeIn(base, *expected.apps, keepStoreCopy,
                "Another program changed the same apps, and its file could not be kept aside.");

    // Saves of other writers that took our file's place in the instant it was the store: merged, and
    // removed once the store holds the merge. Until then they are all that holds their changes.
    std::vector<fs::path> displacedSaves;
    const auto keepDisplacedSavesAside = [&]() {
        std::vector<std::string> kept;
        for (const fs::path& displaced : displacedSaves)
            if (std::optional<std::string> copy = keepDisplacedAside(displaced, file, ".conflict-"))
                kept.push_back(std::move(*copy));
        displacedSaves.clear();
        return kept;
    };
    try {
        for (int attempt = 1; attempt <= kMaximumSaveAttempts; ++attempt) {
            const std::string bytes = encodeStore(merged);
            // In the folder of the file replaced, so the rename stays on one file system.
            TemporaryFile temporary(fileFolder, file.filename().string());
            temporary.write(bytes);
            temporary.flush();
            // From here the temporary name may hold another writer's file, which must not simply go.
            temporary.release();
            Replacement replacement{Replaced::done};
            try {
                replacement = replaceIfUnchanged(temporary.path(), file, expected, seam, attempt);
            } catch (...) {
                keepUnlessOurs(temporary.path(), bytes, file);
                throw;
            }
            if (replacement.how == Replaced::done) {
                syncFolder(fileFolder);
                for (const fs::path& displaced : displacedSaves)
                    ::unlink(displaced.c_str());
                outcome.apps = std::move(merged);
                return outcome;
            }
            if (replacement.exposed)
                exposed.add(merged);
            const std::vector<TrackedApp> since = expected.apps.value_or(std::vector<TrackedApp>{});
            const char* const unkeptConflict = "Another program changed the same apps while the library was "
                                               "being saved, and its file could not be kept aside.";
            // The save our file displaced is the store again, unless a writer that read our file has
            // replaced it already: then only this save holds it.
            if (const Snapshot& putBack = replacement.putBack;
                putBack.apps && !putBack.same(replacement.store))
                mergeIn(
                    since, *putBack.apps, [&] { return keepBytesAside(putBack.bytes, file); },
                    unkeptConflict);

            if (replacement.how == Replaced::storeChangedTwice) {
                const Snapshot& theirs = replacement.displaced;
                if (theirs.apps) {
                    LibraryMerge::Result merge = LibraryMerge::mergeLibraries(
                        since, merged, exposed.baseOf(since, *theirs.apps), *theirs.apps);
                    if (!merge.conflict) {
                        displacedSaves.push_back(temporary.path());
                    } else if (std::optional<std::string> copy =
                                   keepDisplacedAside(temporary.path(), file, ".conflict-")) {
                        outcome.conflictCopies.push_back(std::move(*copy));
                    } else {
                        throw std::runtime_error(
                            "Another program changed the same apps while the library was "
                            "being saved, and its file could not be kept aside; it is at " +
                            temporary.path().string() + ".");
                    }
                    merged = std::move(merge.apps);
                } else if (theirs.unusable) {
                    // Not a library to merge, but someone's file: it is kept, not destroyed.
                    outcome.keptAsidePath = keepDisplacedAside(temporary.path(), file, ".corrupt-");
                } else {
                    // An empty file or a pipe holds nothing to keep.
                    ::unlink(temporary.path().c_str());
                }
            } else {
                // Our file, when it is still there (a plain rename not made).
                ::unlink(temporary.path().c_str());
            }

            // Not what this save last saw, so any file without a library there is another's write.
            Snapshot theirs =
                currentStore(path, file, std::move(replacement.store), std::nullopt, seam, outcome);
            if (theirs.apps)
                mergeIn(since, *theirs.apps, keepStoreCopy, unkeptConflict);
            expected = std::move(theirs);
        }
    } catch (const std::exception& failure) {
        keepDisplacedSavesAside();
        throw SaveInterrupted(failure.what(), std::move(merged),
                              expected.apps.value_or(std::vector<TrackedApp>{}));
    } catch (...) {
        keepDisplacedSavesAside();
        throw;
    }
    std::string message = "Another program kept replacing the library file while it was being saved";
    const std::vector<std::string> kept = keepDisplacedSavesAside();
    for (std::size_t index = 0; index < kept.size(); ++index)
        message += (index == 0 ? "; versions it saved meanwhile were kept aside as " : ", ") + kept[index];
    throw SaveInterrupted(message + ".", std::move(merged),
                          expected.apps.value_or(std::vector<TrackedApp>{}));
}

namespace {

// What one pasted line gives: its feed's URL and the name written beside it, if any; none for a line
// that gives no feed.
struct BulkLine {
    std::optional<std::string> name;
    URL url;
};

std::optional<BulkLine> bulkLine(std::string_view rawLine) {
    std::string storage;
    const std::string_view line = Text::trimmedView(rawLine, storage);
    if (line.empty() || line[0] == '#')
        return std::nullopt;

    std::optional<std::string> name;
    std::string urlText;
    if (const std::size_t pipe = line.find('|'); pipe != std::string::npos) {
        std::string right = Text::trimmedWhitespace(line.substr(pipe + 1));
        if (Text::startsWith(right, "http://") || Text::startsWith(right, "https://")) {
            name = Text::trimmedWhitespace(line.substr(0, pipe));
            urlText = std::move(right);
        } else {
            urlText = line;
        }
    } else {
        std::size_t start = line.find("https://");
        if (start == std::string::npos)
            start = line.find("http://");
        if (start == std::string::npos) {
            urlText = line;
        } else {
            std::string before = Text::trimmedBy(line.substr(0, start), isListDecoration);
            if (!before.empty())
                name = std::move(before);
            urlText = std::string(cutAtWhitespace(Text::trimmed(line.substr(start))));
        }
    }

    std::optional<URL> url = URL::parse(urlText);
    if (!url || !url->isHTTP() || !url->host)
        return std::nullopt;
    return BulkLine{std::move(name), std::move(*url)};
}

// Calls `take` with each line of the text, cut at every line break as `Text::splitLines` cuts it.
// Pasted text may come in any encoding: it is made valid UTF-8 first, so that names made from it are.
template <typename Take> void forEachPastedLine(std::string_view text, Take take) {
    std::string sanitized;
    if (!Text::isValidUTF8(text)) {
        sanitized = Text::sanitizedUTF8(text);
        text = sanitized;
    }
    std::size_t lineStart = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        // ASCII needs no decoding, and only line feeds and carriage returns end lines there in practice.
        const char32_t c = byte < 0x80 ? char32_t(text[pos++]) : Text::decodeNext(text, pos);
        if (Text::isNewline(c)) {
            take(text.substr(lineStart, start - lineStart));
            lineStart = pos;
        }
    }
    take(text.substr(lineStart));
}

} // namespace

std::vector<TrackedApp> parseBulkInput(std::string_view text, FeedCategory category,
                                       const std::string& company) {
    std::vector<TrackedApp> apps;
    forEachPastedLine(text, [&](std::string_view rawLine) {
        std::optional<BulkLine> line = bulkLine(rawLine);
        if (!line)
            return;
        TrackedApp app;
        app.id = UUID::random();
        app.name = line->name ? std::move(*line->name) : inferAppName(line->url);
        app.feedURL = line->url.absoluteString;
        app.category = category;
        app.company = company;
        apps.push_back(std::move(app));
    });
    return apps;
}

std::size_t countBulkInput(std::string_view text) {
    std::size_t count = 0;
    forEachPastedLine(text, [&count](std::string_view rawLine) {
        if (bulkLine(rawLine))
            ++count;
    });
    return count;
}

std::string inferAppName(const URL& url) {
    std::string file = url.lastPathComponentDeletingExtension();
    // A bare "/" path names nothing; the host gives the name instead.
    if (file == "/")
        file.clear();
    if (!file.empty() && !isGenericWord(Text::lowercased(file))) {
        if (std::optional<std::string> name =
                displayName(replacingAll(replacingAll(file, "-", " "), "_", " ")))
            return *name;
    }

    std::vector<std::string> components;
    for (std::string& component : url.pathComponents()) {
        if (!component.empty() && component != "/")
            components.push_back(std::move(component));
    }
    if (components.size() >= 2) {
        const std::string& folder = components[components.size() - 2];
        const std::string lower = Text::lowercased(folder);
        if (!isGenericWord(lower) && lower != "downloads" && lower != "appcasts") {
            if (std::optional<std::string> name = displayName(replacingAll(folder, "-", " ")))
                return *name;
        }
    }

    if (!url.host)
        return "App Feed";
    std::string host = *url.host;
    for (const std::string_view label : {"www.", "updates.", "releases.", "version."})
        host = replacingAll(std::move(host), label, "");
    if (const std::size_t dot = host.find('.'); dot != std::string::npos)
        host.resize(dot);
    return displayName(host).value_or("App Feed");
}

} // namespace CastwardenKit::FeedStore
