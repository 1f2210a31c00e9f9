// Display and sandbox rules of a start, read from the arguments and the environment only.
#include "Castwarden/automation/LaunchEnvironment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace Castwarden::Automation::LaunchEnvironment {

namespace {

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

} // namespace

bool windowHasDisplay(const std::vector<std::string>& arguments) {
    // Qt's -display option names an X display in place of DISPLAY.
    const bool x11 = !environment("DISPLAY").empty() ||
                     std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
                         return argument == "-display" || argument == "--display";
                     });
    const bool wayland = !environment("WAYLAND_DISPLAY").empty();
    const std::string platforms = requestedPlatform(arguments);
    if (platforms.empty())
        return x11 || wayland;
    std::string_view rest = platforms;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view plugin = entry.substr(0, entry.find(':'));
        if (plugin == "xcb") {
            if (x11)
                return true;
        } else if (plugin.starts_with("wayland")) {
            if (wayland)
                return true;
        } else if (!plugin.empty()) {
            // offscreen, minimal, vnc, eglfs, linuxfb...: no display server to find.
            return true;
        }
    }
    return false;
}

std::string noDisplayMessage() {
    return "castwarden-app: the Castwarden window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY "
           "is set (castwarden-app --help lists what runs without one).";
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
    return "castwarden-app: running as root, so the release-notes engine runs without its sandbox.";
}

} // namespace Castwarden::Automation::LaunchEnvironment
