// The --capture-screenshots mode: renders the window's views into PNG files and quits.
#pragma once

#include <optional>

namespace Castwarden::ScreenshotCapturer {

// Runs the capture when the arguments hold "--capture-screenshots" followed by a folder, and returns
// the process's exit status; returns nothing at once otherwise. Creates its own application object,
// so it is called before any other.
std::optional<int> runIfRequested(int argc, char** argv);

} // namespace Castwarden::ScreenshotCapturer
