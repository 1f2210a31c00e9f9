// Start-up of the release-notes web engine: what must happen before the application object, and
// what may wait until the first page is to be shown.
#pragma once

namespace Castwarden {

// Call in every program that shows release notes, before its QApplication exists: registers the
// notes scheme and shares GL contexts with the widgets, but leaves the shared GL context itself
// to be made when the engine starts, after the first frame. Unless QT_LOGGING_RULES is set, the
// engine's start-up reports (its settings dump, its sandbox notice) are dropped, not printed.
void prepareReleaseNotesEngine();

// Makes what the engine needs and prepare left for later; called before its first object.
void finishReleaseNotesEnginePreparation();

} // namespace Castwarden
