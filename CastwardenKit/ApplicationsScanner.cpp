// Finds installed apps that use Sparkle: a bounded walk of application folders and their Info.plist.
#include "CastwardenKit/ApplicationsScanner.h"

#include "CastwardenKit/CodeSignatureReader.h"
#include "CastwardenKit/PropertyList.h"
#include "CastwardenKit/support/Text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace CastwardenKit {

namespace {

constexpr int maxDepth = 2;

// Directories a Mac presents as single files; the walk never enters them. Without the platform's
// package registry, the usual bundle extensions stand in for it.
constexpr std::string_view packageExtensions[] = {
    "app",           "appex",      "bundle", "component", "docset",      "framework", "kext", "mdimporter",
    "mpkg",          "pkg",        "plugin", "prefpane",  "qlgenerator", "saver",     "wdgt", "xpc",
    "photoslibrary", "playground", "rtfd",   "xcodeproj", "xcworkspace", "xcarchive", "dext"};

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The text after the last "." of the last component, as written; empty when there is none or the
// name starts or ends with it.
std::string pathExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view name) {
    const std::string extension = pathExtension(name);
    return extension.empty() ? std::string(name)
                             : std::string(name.substr(0, name.size() - extension.size() - 1));
}

bool isPackageExtension(std::string_view name) {
    const std::string extension = Text::asciiLowercased(pathExtension(name));
    if (extension.empty())
        return false;
    return std::find(std::begin(packageExtensions), std::end(packageExtensions), extension) !=
           std::end(packageExtensions);
}

// The path with every symbolic link resolved, when it can be; the path as given otherwise (a
// dangling link or a loop is then inspected, and rejected, under its own name).
std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

std::optional<std::string> trimmedNonEmpty(const PropertyList::Dictionary& info, std::string_view key) {
    auto value = PropertyList::string(info, key);
    if (!value)
        return std::nullopt;
    std::string trimmed = Text::trimmed(*value);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

bool pathExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::optional<std::string> extractSigningOrganization(const std::filesystem::path& bundle,
                                                      const PropertyList::Dictionary& info) {
    const auto executable =
        CodeSignatureReader::mainExecutablePath(bundle, PropertyList::string(info, "CFBundleExecutable"));
    if (!executable)
        return std::nullopt;
    const auto commonName = CodeSignatureReader::signerCommonName(*executable);
    if (!commonName)
        return std::nullopt;
    return ApplicationsScanner::cleanDeveloperName(*commonName);
}

struct WalkState {
    bool includeAppsWithoutFeedURL;
    bool readCodeSigning;
    std::stop_token stop;
    std::unordered_set<std::string> seenPaths;
    std::vector<DiscoveredApp> results;
};

void scanDirectory(const std::filesystem::path& directory, int depth, WalkState& state) {
    if (depth > maxDepth)
        return;
    // O_NONBLOCK and O_DIRECTORY: a root that names a FIFO or a file fails at once.
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return;
    DIR* stream = ::fdopendir(descriptor);
    if (!stream) {
        ::close(descriptor);
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(stream, ::closedir);

    // Read the whole listing first so that nested walks do not hold it open while they descend.
    struct Entry {
        std::string name;
        unsigned char type;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(stream)) {
        // Hidden entries, and "." and "..", are left out.
        if (entry->d_name[0] == '.')
            continue;
        entries.push_back({entry->d_name, entry->d_type});
    }

    for (const Entry& entry : entries) {
        if (state.stop.stop_requested())
            return;
        const std::filesystem::path path = directory / entry.name;
        if (Text::lowercased(pathExtension(entry.name)) == "app") {
            // Recorded before inspection, so a rejected bundle also blocks its second path.
            if (!state.seenPaths.insert(resolvedPath(path.string())).second)
                continue;
            if (auto app = ApplicationsScanner::inspectAppBundle(path, state.includeAppsWithoutFeedURL,
                                                                 state.readCodeSigning))
                state.results.push_back(std::move(*app));
            continue;
        }
        if (depth >= maxDepth)
            continue;
        bool isDirectory = entry.type == DT_DIR;
        if (entry.type == DT_UNKNOWN) {
            // The entry itself: a symbolic link is never followed into.
            struct stat status {};
            if (::fstatat(::dirfd(stream), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            isDirectory = S_ISDIR(status.st_mode);
        }
        if (isDirectory && !isPackageExtension(entry.name))
            scanDirectory(path, depth + 1, state);
    }
}

// Sorts by name in the user's locale, ignoring case (accents still count), stable for equal names.
void sortByName(std::vector<DiscoveredApp>& apps) {
    std::vector<std::string> keys;
    keys.reserve(apps.size());
    for (const DiscoveredApp& app : apps)
        keys.push_back(Text::nameSortKey(app.name));
    std::vector<std::size_t> order(apps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<DiscoveredApp> sorted;
    sorted.reserve(apps.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(apps[index]));
    apps = std::move(sorted);
}

} // namespace

std::string DiscoveredApp::inferredCompany() const {
    if (developerName && !developerName->empty())
        return *developerName;
    std::vector<std::string_view> pieces;
    std::string_view rest = bundleIdentifier;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        if (!piece.empty())
            pieces.push_back(piece);
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    if (pieces.size() >= 2)
        return std::string(pieces[1]);
    if (copyright && !copyright->empty())
        return *copyright;
    return "Unknown";
}

bool DiscoveredApp::matches(std::string_view query) const {
    const std::string trimmedQuery = Text::trimmed(query);
    if (trimmedQuery.empty())
        return true;
    const std::string lowered = Text::lowercased(trimmedQuery);
    std::string haystack = name;
    for (const std::string* part :
         {&bundleIdentifier, copyright ? &*copyright : nullptr, developerName ? &*developerName : nullptr,
          feedURL ? &*feedURL : nullptr}) {
        haystack += ' ';
        if (part)
            haystack += *part;
    }
    haystack = Text::lowercased(haystack);
    std::string_view rest = lowered;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        if (!word.empty() && haystack.find(word) == std::string::npos)
            return false;
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    return true;
}

namespace ApplicationsScanner {

std::vector<std::filesystem::path> defaultDirectories() {
    std::vector<std::filesystem::path> directories{"/Applications"};
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
    } else {
        std::array<char, 4096> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    if (!home.empty()) {
        const std::filesystem::path userApplications = std::filesystem::path(home) / "Applications";
        if (pathExists(userApplications))
            directories.push_back(userApplications);
    }
    return directories;
}

std::vector<DiscoveredApp> scan(const std::vector<std::filesystem::path>& directories,
                                bool includeAppsWithoutFeedURL, bool readCodeSigning) {
    return scan(directories, includeAppsWithoutFeedURL, readCodeSigning, std::stop_token{});
}

std::vector<DiscoveredApp> scan(const std::vector<std::filesystem::path>& directories,
                                bool includeAppsWithoutFeedURL, bool readCodeSigning, std::stop_token stop) {
    WalkState state{includeAppsWithoutFeedURL, readCodeSigning, std::move(stop), {}, {}};
    try {
        for (const std::filesystem::path& directory : directories) {
            if (state.stop.stop_requested())
                break;
            scanDirectory(directory, 0, state);
        }
        sortByName(state.results);
    } catch (...) {
        // Only memory exhaustion gets here; what was found so far is still worth returning.
    }
    return std::move(state.results);
}

std::optional<DiscoveredApp> inspectAppBundle(const std::filesystem::path& bundle, bool includeWithoutFeedURL,
                                              bool readCodeSigning) {
    try {
        const auto info = PropertyList::readDictionary(bundle / "Contents" / "Info.plist");
        if (!info)
            return std::nullopt;
        // A zero character in the feed address or the key could hide a second one behind it, which a
        // reader that stops at the zero would never show; any other text is shown as it is.
        for (const std::string_view key : {"SUFeedURL", "SUPublicEDKey"})
            if (const auto value = PropertyList::string(*info, key);
                value && value->find('\0') != std::string::npos)
                return std::nullopt;
        auto feedURL = trimmedNonEmpty(*info, "SUFeedURL");
        const bool hasSparkleFramework = pathExists(bundle / "Contents" / "Frameworks" / "Sparkle.framework");
        if (!includeWithoutFeedURL && !feedURL && !hasSparkleFramework)
            return std::nullopt;

        const std::string bundlePath = withoutTrailingSlashes(bundle.string());
        // Linux file names are bytes; the path stays as it is, the displayed name must be text.
        const std::string fileName =
            Text::sanitizedUTF8(deletingPathExtension(std::filesystem::path(bundlePath).filename().string()));
        // An empty display name goes straight to the file name, not to CFBundleName.
        auto name = PropertyList::string(*info, "CFBundleDisplayName");
        if (!name)
            name = PropertyList::string(*info, "CFBundleName");
        if (!name || name->empty())
            name = fileName;

        DiscoveredApp app;
        app.name = std::move(*name);
        app.bundlePath = bundlePath;
        app.bundleIdentifier = PropertyList::string(*info, "CFBundleIdentifier").value_or("");
        app.shortVersion = PropertyList::string(*info, "CFBundleShortVersionString");
        app.buildVersion = PropertyList::string(*info, "CFBundleVersion");
        app.copyright = PropertyList::string(*info, "NSHumanReadableCopyright");
        if (readCodeSigning)
            app.developerName = extractSigningOrganization(bundle, *info);
        app.feedURL = std::move(feedURL);
        app.publicEDKey = trimmedNonEmpty(*info, "SUPublicEDKey");
        app.hasSparkleFramework = hasSparkleFramework;
        app.automaticChecksEnabled = PropertyList::boolean(*info, "SUEnableAutomaticChecks");
        return app;
    } catch (...) {
        return std::nullopt;
    }
}

std::string cleanDeveloperName(std::string_view commonName) {
    static constexpr std::array<std::string_view, 4> prefixes = {
        "Developer ID Application: ", "Apple Distribution: ", "Mac Developer: ",
        "3rd Party Mac Developer Application: "};
    std::string text(commonName);
    for (std::string_view prefix : prefixes) {
        if (Text::startsWith(text, prefix))
            text.erase(0, prefix.size());
    }
    if (text.find('(') != std::string::npos && Text::endsWith(text, ")")) {
        const std::string head = Text::trimmedWhitespace(std::string_view(text).substr(0, text.rfind('(')));
        if (!head.empty())
            text = head;
    }
    return Text::trimmed(text);
}

} // namespace ApplicationsScanner

} // namespace CastwardenKit
