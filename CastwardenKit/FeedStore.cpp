// The tracked-app store (feeds.json), bulk feed-list parsing and app-name inference.
#include "CastwardenKit/FeedStore.h"

#include "CastwardenKit/FamousFeedsCatalog.h"
#include "CastwardenKit/support/JSONPrinter.h"
#include "CastwardenKit/support/MappedFile.h"
#include "CastwardenKit/support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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
// only a document nested past the usual decoder limit is refused, before any parsing.
constexpr int kMaximumNesting = 512;

bool nestsAtMost(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inString) {
            if (ch == '\\')
                ++i;
            else if (ch == '"')
                inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth > limit)
                return false;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return true;
}

bool readRequired(const json& object, const char* key, std::string& out) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return false;
    out = member->get_ref<const std::string&>();
    return true;
}

bool readOptional(const json& object, const char* key, std::optional<std::string>& out) {
    const auto member = object.find(key);
    if (member == object.end() || member->is_null()) {
        out.reset();
        return true;
    }
    if (!member->is_string())
        return false;
    out = member->get_ref<const std::string&>();
    return true;
}

std::optional<TrackedApp> decodeApp(const json& object) {
    if (!object.is_object())
        return std::nullopt;
    TrackedApp app;
    std::string idText;
    std::string categoryText;
    if (!readRequired(object, "id", idText) || !readRequired(object, "name", app.name) ||
        !readRequired(object, "feedURL", app.feedURL) || !readRequired(object, "category", categoryText) ||
        !readRequired(object, "company", app.company) || !readRequired(object, "notes", app.notes))
        return std::nullopt;
    const std::optional<UUID> id = UUID::fromString(idText);
    const std::optional<FeedCategory> category = feedCategoryFromRawValue(categoryText);
    if (!id || !category)
        return std::nullopt;
    app.id = *id;
    app.category = *category;
    if (!readOptional(object, "bundleIdentifier", app.bundleIdentifier) ||
        !readOptional(object, "localAppPath", app.localAppPath) ||
        !readOptional(object, "localShortVersion", app.localShortVersion) ||
        !readOptional(object, "localBuildVersion", app.localBuildVersion) ||
        !readOptional(object, "publicEDKey", app.publicEDKey))
        return std::nullopt;
    return app;
}

// The whole document or nothing: one bad element makes the file unusable.
std::optional<std::vector<TrackedApp>> decodeStore(std::string_view text) {
    if (!nestsAtMost(text, kMaximumNesting))
        return std::nullopt;
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_array())
        return std::nullopt;
    std::vector<TrackedApp> apps;
    apps.reserve(document.size());
    for (const json& element : document) {
        std::optional<TrackedApp> app = decodeApp(element);
        if (!app)
            return std::nullopt;
        apps.push_back(std::move(*app));
    }
    return apps;
}

enum class ReadOutcome { missing, empty, unusable, read };

ReadOutcome readStoreFile(const fs::path& path, std::string& content) {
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
        const FileBytes bytes = readRegularFile(path.string(), kMaximumStoreSize);
        content.assign(bytes.begin(), bytes.end());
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

// Puts an unusable store out of the way so the next save cannot destroy what it held, and returns
// where its content went (none when it could not be kept). Through a link, the file behind it keeps
// its place for that save and a second name keeps its content.
std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

std::optional<std::string> keepAside(const fs::path& path) {
    std::error_code error;
    const bool throughLink = fs::is_symlink(fs::symlink_status(path, error));
    fs::path original = path;
    if (throughLink) {
        try {
            original = fileBehind(path);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // A folder behind the link is the user's: the save says what is wrong instead.
        if (!fs::is_regular_file(fs::symlink_status(original, error)))
            return std::nullopt;
    }
    const std::string base = original.filename().string() + ".corrupt-" + localTimeStamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path target =
            original.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        // link() refuses an existing name, so an earlier kept-aside copy is never overwritten.
        if (::link(original.c_str(), target.c_str()) == 0) {
            if (!throughLink)
                ::unlink(original.c_str());
            return target.string();
        }
        if (errno != EEXIST) {
            // Some file systems have no hard links: fall back to a rename (or a copy) onto a name
            // seen free.
            if (!fs::exists(target, error) && !error) {
                if (throughLink)
                    fs::copy_file(original, target, error);
                else
                    fs::rename(original, target, error);
            }
            if (error || (!throughLink && fs::exists(original, error)))
                return std::nullopt;
            return target.string();
        }
    }
    return std::nullopt;
}

// A copy of the store's content under a new name beside the file behind it; the store stays.
std::optional<std::string> keepCopy(const fs::path& path) {
    std::error_code error;
    fs::path original;
    try {
        original = fileBehind(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!fs::is_regular_file(fs::symlink_status(original, error)))
        return std::nullopt;
    const std::string base = original.filename().string() + ".conflict-" + localTimeStamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path target =
            original.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        // A copy, not a second link: a writer that rewrites the store in place would change that too.
        // copy_file refuses an existing name, so an earlier copy is never overwritten.
        if (fs::copy_file(original, target, fs::copy_options::none, error))
            return target.string();
        if (!fs::exists(fs::symlink_status(target)))
            return std::nullopt;
    }
    return std::nullopt;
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

    void commit(const fs::path& target) {
        if (::fsync(m_fd) != 0)
            throwErrno("cannot flush " + m_path.string());
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throwErrno("cannot close " + m_path.string());
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throwErrno("cannot replace " + target.string());
        m_committed = true;
    }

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
    StoredLibrary stored = readStored(url, keepUnusableAside);
    LoadResult result;
    result.keptAsidePath = std::move(stored.keptAsidePath);
    if (stored.apps && !stored.apps->empty())
        result.apps = std::move(*stored.apps);
    else
        result.apps = FamousFeedsCatalog::defaultFamousApps();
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
        std::string content;
        switch (readStoreFile(path, content)) {
        case ReadOutcome::missing:
        case ReadOutcome::empty:
            break;
        case ReadOutcome::unusable:
            if (keepUnusableAside)
                result.keptAsidePath = keepAside(path);
            break;
        case ReadOutcome::read:
            result.apps = decodeStore(content);
            if (!result.apps && keepUnusableAside)
                result.keptAsidePath = keepAside(path);
            break;
        }
    } catch (...) {
        result.apps.reset();
    }
    return result;
}

std::optional<std::string> keepCopyAside(const URL& url) {
    try {
        return keepCopy(fs::path(url.path()));
    } catch (...) {
        return std::nullopt;
    }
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

    json document = json::array();
    for (const TrackedApp& app : apps)
        document.push_back(encodeApp(app));
    const std::string bytes = JSONPrinter::print(document);

    // In the folder of the file replaced, so the rename stays on one file system.
    TemporaryFile temporary(fileFolder, file.filename().string());
    temporary.write(bytes);
    temporary.commit(file);
    syncFolder(fileFolder);
}

std::vector<TrackedApp> parseBulkInput(std::string_view text, FeedCategory category,
                                       const std::string& company) {
    std::vector<TrackedApp> apps;
    // Pasted text may come in any encoding; names made from it must still be valid UTF-8.
    const std::string clean = Text::isValidUTF8(text) ? std::string(text) : Text::sanitizedUTF8(text);
    for (const std::string& rawLine : Text::splitLines(clean)) {
        const std::string line = Text::trimmed(rawLine);
        if (line.empty() || line[0] == '#')
            continue;

        std::optional<std::string> name;
        std::string urlText;
        if (const std::size_t pipe = line.find('|'); pipe != std::string::npos) {
            std::string right = Text::trimmedWhitespace(std::string_view(line).substr(pipe + 1));
            if (Text::startsWith(right, "http://") || Text::startsWith(right, "https://")) {
                name = Text::trimmedWhitespace(std::string_view(line).substr(0, pipe));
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
                std::string before =
                    Text::trimmedBy(std::string_view(line).substr(0, start), isListDecoration);
                if (!before.empty())
                    name = std::move(before);
                urlText = std::string(cutAtWhitespace(Text::trimmed(std::string_view(line).substr(start))));
            }
        }

        const std::optional<URL> url = URL::parse(urlText);
        if (!url || !url->isHTTP() || !url->host)
            continue;
        TrackedApp app;
        app.id = UUID::random();
        app.name = name ? std::move(*name) : inferAppName(*url);
        app.feedURL = url->absoluteString;
        app.category = category;
        app.company = company;
        apps.push_back(std::move(app));
    }
    return apps;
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
