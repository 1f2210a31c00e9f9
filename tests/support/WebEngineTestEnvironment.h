// What a test program needs before its QApplication when it creates the release-notes engine.
#pragma once

#include "Castwarden/shared/ReleaseNotesEngine.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace CastwardenTest {

// The engine runs as root on the offscreen platform in tests, so without its sandbox; it shares
// its GL contexts and serves inline notes as in the application. Call first thing in main().
inline void prepareWebEngineTestEnvironment() {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--no-sandbox"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Castwarden::prepareReleaseNotesEngine();
}

} // namespace CastwardenTest
