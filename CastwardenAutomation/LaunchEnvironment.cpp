// Display and sandbox rules of a start, read from the arguments and the environment, and a probe of
// the displays named there.
#include "CastwardenAutomation/LaunchEnvironment.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace Castwarden::Automation::LaunchEnvironment {

namespace {

constexpr const char* programName = "castwarden-app";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Qt's platform choice: the last -platform (or --platform) argument, else QT_QPA_PLATFORM; the part
// before ":" names the plugin, and of a ";" list Qt tries the first that loads.
std::string requestedPlatform(const std::vector<std::string>& arguments) {
    std::string platform = environment("QT_QPA_PLATFORM");
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index)
        if (arguments[index] == "-platform" || arguments[index] == "--platform")
            platform = arguments[index + 1];
    return platform;
}

// The X display Qt connects to: the last -display argument, else DISPLAY.
std::string requestedXDisplay(const std::vector<std::string>& arguments) {
    std::string display = environment("DISPLAY");
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index)
        if (arguments[index] == "-display" || arguments[index] == "--display")
            display = arguments[index + 1];
    return display;
}

// One display server the window could use, and why it cannot when it cannot.
struct Candidate {
    bool named = false;
    bool answers = false;
    std::string problem;
};

Candidate xCandidate(const std::vector<std::string>& arguments) {
    const std::string display = requestedXDisplay(arguments);
    if (display.empty())
        return {false, false, "DISPLAY is not set"};
    if (xDisplayAnswers(display))
        return {true, true, {}};
    return {true, false, "the X display \"" + display + "\" does not answer"};
}

Candidate waylandCandidate() {
    // An inherited connection, as a compositor hands its clients; nothing to find.
    if (!environment("WAYLAND_SOCKET").empty())
        return {true, true, {}};
    const std::string display = environment("WAYLAND_DISPLAY");
    if (display.empty())
        return {false, false, "WAYLAND_DISPLAY is not set"};
    if (waylandDisplayAnswers(display))
        return {true, true, {}};
    return {true, false, "the Wayland display \"" + display + "\" does not answer"};
}

std::string problemLine(const std::string& reasons) {
    return std::string(programName) + ": the Castwarden window needs a display, and " + reasons + " (" +
           programName + " --help lists what runs without one).";
}

void addReason(std::string& reasons, const std::string& reason) {
    if (reasons.find(reason) == std::string::npos)
        reasons += (reasons.empty() ? "" : ", and ") + reason;
}

bool connectsTo(const sockaddr_un& address) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool connected =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return connected;
}

// The first bytes of an ELF file: identification, type and machine, the same offsets in both classes.
constexpr std::size_t elfHeadLength = 20;
constexpr std::size_t elfIdentificationLength = 7; // magic, class, byte order, version
constexpr std::size_t elfTypeOffset = 16;
constexpr std::size_t elfMachineOffset = 18;
constexpr unsigned char elfSharedObject = 3; // ET_DYN
using ELFHead = std::array<unsigned char, elfHeadLength>;

enum class LibraryFile { fitting, missing, unreadable, foreign };

// What the loader would make of the file: an ELF shared object of the class, byte order and
// machine of this very program fits.
LibraryFile libraryFile(const std::filesystem::path& path) {
    const auto readHead = [](const std::filesystem::path& file, ELFHead& head) {
        std::ifstream in(file, std::ios::binary);
        return in.is_open() && in.read(reinterpret_cast<char*>(head.data()), head.size());
    };
    static ELFHead own{};
    static const bool ownRead = readHead("/proc/self/exe", own);
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return LibraryFile::missing;
    ELFHead head{};
    if (!std::ifstream(path, std::ios::binary).is_open())
        return LibraryFile::unreadable;
    if (!ownRead || !readHead(path, head) ||
        std::memcmp(head.data(), own.data(), elfIdentificationLength) != 0 ||
        std::memcmp(head.data() + elfMachineOffset, own.data() + elfMachineOffset, 2) != 0)
        return LibraryFile::foreign;
    const bool littleEndian = head[5] == 1;
    const unsigned type = littleEndian ? head[elfTypeOffset] | head[elfTypeOffset + 1] << 8
                                       : head[elfTypeOffset] << 8 | head[elfTypeOffset + 1];
    return type == elfSharedObject ? LibraryFile::fitting : LibraryFile::foreign;
}

} // namespace

bool xDisplayAnswers(const std::string& display) {
    // The probe is libxcb's own connect, the one Qt's X platform makes: it finds the socket (abstract,
    // file or TCP) and passes the authorization as Qt will, so a display that answers here answers Qt.
    // A connect to the socket alone would pass a server that then refuses the client.
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    // Without libxcb Qt's X platform cannot load either; the window's start says so in its own line.
    if (!library)
        return true;
    const auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    bool answers = true;
    if (connect && hasError && disconnect) {
        void* connection = connect(display.c_str(), nullptr);
        // xcb_connect never returns null: a failed connection is an object in an error state.
        answers = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection);
    }
    ::dlclose(library);
    return answers;
}

bool waylandDisplayAnswers(const std::string& display) {
    std::string path = display;
    if (!display.starts_with('/')) {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        // libwayland looks nowhere else for a relative name.
        if (runtime.empty())
            return false;
        path = runtime + "/" + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A Wayland socket is the compositor's own: a connection accepted there is the compositor's.
    return connectsTo(address);
}

std::optional<std::string> windowDisplayProblem(const std::vector<std::string>& arguments) {
    const std::string platforms = requestedPlatform(arguments);
    if (platforms.empty()) {
        // Qt's own choice, X or Wayland: either one that answers will do.
        const Candidate x = xCandidate(arguments);
        const Candidate wayland = waylandCandidate();
        if (x.answers || wayland.answers)
            return std::nullopt;
        if (!x.named && !wayland.named)
            return noDisplayMessage();
        std::string reasons;
        for (const Candidate* candidate : {&x, &wayland})
            if (candidate->named)
                addReason(reasons, candidate->problem);
        return problemLine(reasons);
    }
    std::string reasons;
    std::string_view rest = platforms;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view plugin = entry.substr(0, entry.find(':'));
        if (plugin.empty())
            continue;
        if (plugin != "xcb" && !plugin.starts_with("wayland"))
            return std::nullopt; // offscreen, minimal, vnc, eglfs, linuxfb...: no display server to find.
        const Candidate candidate = plugin == "xcb" ? xCandidate(arguments) : waylandCandidate();
        if (candidate.answers)
            return std::nullopt;
        addReason(reasons, candidate.problem);
    }
    const bool anyNamed = !requestedXDisplay(arguments).empty() || !environment("WAYLAND_DISPLAY").empty();
    return reasons.empty() || !anyNamed ? noDisplayMessage() : problemLine(reasons);
}

std::string noDisplayMessage() {
    return problemLine("neither DISPLAY nor WAYLAND_DISPLAY is set");
}

std::optional<std::string> windowLibraryProblem(const std::filesystem::path& library) {
    // The loader looks in LD_LIBRARY_PATH's folders before the run path.
    const std::string folderList = environment("LD_LIBRARY_PATH");
    std::string_view folders = folderList;
    while (!folders.empty()) {
        const std::size_t end = folders.find(':');
        const std::string_view folder = folders.substr(0, end);
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
        if (!folder.empty() &&
            libraryFile(std::filesystem::path(folder) / library.filename()) == LibraryFile::fitting)
            return std::nullopt;
    }
    const std::optional<std::string> fault = libraryFault(library);
    if (!fault)
        return std::nullopt;
    return std::string(programName) + ": the Castwarden window cannot start: its library " +
           library.lexically_normal().string() + " " + *fault + " (" + programName +
           " --help lists what runs without it).";
}

std::optional<std::string> libraryFault(const std::filesystem::path& library) {
    switch (libraryFile(library)) {
    case LibraryFile::fitting:
        return std::nullopt;
    case LibraryFile::missing:
        return "is missing";
    case LibraryFile::unreadable:
        return "cannot be read";
    case LibraryFile::foreign:
        break;
    }
    return "is damaged: not a shared library for this machine";
}

bool turnOffEngineSandboxForRoot() {
    if (::geteuid() != 0)
        return false;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::string flags = environment("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.find("--no-sandbox") == std::string::npos) {
        flags += flags.empty() ? "--no-sandbox" : " --no-sandbox";
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
    return true;
}

std::string engineSandboxOffMessage() {
    return std::string(programName) +
           ": running as root, so the release-notes engine runs without its sandbox.";
}

} // namespace Castwarden::Automation::LaunchEnvironment
