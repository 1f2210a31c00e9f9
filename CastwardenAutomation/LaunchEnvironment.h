// What a start needs of the machine: a display for the window, and no engine sandbox as root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Castwarden::Automation::LaunchEnvironment {

// Nothing when the window can come up: Qt's platform is given (-platform or QT_QPA_PLATFORM) as one
// that needs no display server, or the X or Wayland display it needs answers. Otherwise the one line
// (no line feed) a start that needs the window prints, naming the display that does not answer.
// Without this test Qt aborts the process when its display is not there.
std::optional<std::string> windowDisplayProblem(const std::vector<std::string>& arguments);
// The line when neither DISPLAY nor WAYLAND_DISPLAY is set (no line feed).
std::string noDisplayMessage();

// True when an X server answers on `display` (as DISPLAY names it: "[host]:number[.screen]"), the
// connection and its authorization included.
bool xDisplayAnswers(const std::string& display);
// True when a Wayland compositor listens on `display` (as WAYLAND_DISPLAY names it: a socket in
// XDG_RUNTIME_DIR, or an absolute path).
bool waylandDisplayAnswers(const std::string& display);

// Nothing when the shared library the window program needs is in place: `library` (where the window's
// run path puts it) or a file of its name in a folder of LD_LIBRARY_PATH, a shared library of this
// machine's kind. Otherwise the one line (no line feed) a window start prints, naming the file that
// is missing or damaged; without it the system loader would end the window with a message of its own.
std::optional<std::string> windowLibraryProblem(const std::filesystem::path& library);
// Nothing when `library` is a shared library of this machine's kind; otherwise what is wrong with the
// file, to follow its name in a line: "is missing", "cannot be read" or "is damaged: …".
std::optional<std::string> libraryFault(const std::filesystem::path& library);

// The web engine's renderer refuses to start as root with its sandbox on. As root, turns the sandbox
// off through the variables the engine reads and returns true; returns false for any other user.
bool turnOffEngineSandboxForRoot();
// The line that says so (no line feed).
std::string engineSandboxOffMessage();

} // namespace Castwarden::Automation::LaunchEnvironment
