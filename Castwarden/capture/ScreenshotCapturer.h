// The --capture-screenshots mode: renders the window's views into PNG files and quits.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace Castwarden {

class AppState;

namespace ScreenshotCapturer {

// Runs the capture when the arguments hold "--capture-screenshots" followed by a folder, and returns
// the process's exit status; returns nothing at once otherwise. Creates its own application object,
// so it is called before any other.
//
// Tests set CASTWARDEN_CAPTURE_FEED_MIRROR to an http address: each demo feed is then fetched from
// that address followed by "/", the feed's host and its path, while the apps keep their own URLs.
std::optional<int> runIfRequested(int argc, char** argv);

// The whole capture into `directory` (a path, relative to the working folder when relative), with the
// application object running. Returns 0 when every file was written, 1 otherwise; the final
// "Screenshots captured to" line is printed in both cases, though not when the folder cannot be made.
int captureAll(const QString& directory);

// The built-in famous feeds in an in-memory state that never touches the store.
std::unique_ptr<AppState> makeCleanDemoState();

// Fetches every app's feed at once and stores each feed that has releases; the others stay without
// a load state. Returns when all fetches have ended, running the event loop meanwhile.
void loadAllDemoFeeds(AppState& state);

// Writes the window at twice its size (an image of device pixel ratio 2) as a PNG file, written to a
// temporary file beside it and renamed over its name, and prints its "Saved" line. False when no file
// was written, after a line on standard error naming the file and the reason.
bool snapshotWindow(QWidget& window, const QString& filePath);

} // namespace ScreenshotCapturer

} // namespace Castwarden
