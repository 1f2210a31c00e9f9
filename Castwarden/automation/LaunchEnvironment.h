// What a start needs of the machine: a display for the window, and no engine sandbox as root.
#pragma once

#include <string>
#include <vector>

namespace Castwarden::Automation::LaunchEnvironment {

// True when the window can come up: Qt's platform is given (-platform or QT_QPA_PLATFORM) as one that
// needs no display server, or the X or Wayland display it needs is named in the environment (or, for
// X, by -display). Without this test Qt aborts the process when it finds no display.
bool windowHasDisplay(const std::vector<std::string>& arguments);
// The one line a start that needs the window prints without a display (no line feed).
std::string noDisplayMessage();

// The web engine's renderer refuses to start as root with its sandbox on. As root, turns the sandbox
// off through the variables the engine reads and returns true; returns false for any other user.
bool turnOffEngineSandboxForRoot();
// The line that says so (no line feed).
std::string engineSandboxOffMessage();

} // namespace Castwarden::Automation::LaunchEnvironment
