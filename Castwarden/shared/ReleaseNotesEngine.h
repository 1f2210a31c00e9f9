// Start-up of the release-notes web engine: what must happen before the application object, and
// what may wait until the first page is to be shown.
#pragma once

class QOpenGLContext;

namespace Castwarden {

// Call in every program that shows release notes, before its QApplication exists: shares GL
// contexts with the widgets, but leaves the shared GL context itself to be made when the engine
// starts, after the first frame. Unless QT_LOGGING_RULES is set, the engine's start-up reports (its
// settings dump, its sandbox notice) are dropped, not printed. It loads no part of the engine: the
// notes scheme is registered when the engine is about to start.
void prepareReleaseNotesEngine();

// The shared GL context prepare left to be made, while it is the shared one; null otherwise.
QOpenGLContext* deferredReleaseNotesShareContext();

// In the release-notes module: makes what the engine needs and prepare left for later (the notes
// scheme, the shared GL context, how the notes view draws); called before the engine's first object.
void finishReleaseNotesEnginePreparation();

} // namespace Castwarden
