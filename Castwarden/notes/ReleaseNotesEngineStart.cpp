// What the web engine needs just before its first object, in a program that loaded it late: the
// notes scheme, the shared GL context prepare left to be made, and how the notes view draws.
#include "Castwarden/shared/ReleaseNotesEngine.h"

#include "Castwarden/notes/ReleaseNotesScheme.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QtGlobal>

namespace Castwarden {

namespace {

// Whether GL here is a rasterizer on the CPU (or missing): then composing the engine's frames with
// GL costs more than drawing them in software.
bool rendersGLInSoftware(QOpenGLContext& context) {
    if (!context.isValid())
        return true;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return true;
    const QByteArray renderer =
        QByteArray(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER))).toLower();
    context.doneCurrent();
    for (const char* software : {"llvmpipe", "softpipe", "software", "swrast", "swiftshader"})
        if (renderer.contains(software))
            return true;
    return renderer.isEmpty();
}

// The engine library, loaded before the application object, asks Qt Quick for a GL backend unless
// one the engine composes with was chosen; loaded later it cannot, so this asks in its place.
void chooseEngineGraphicsApi() {
    switch (QQuickWindow::graphicsApi()) {
    case QSGRendererInterface::OpenGL:
    case QSGRendererInterface::Vulkan:
    case QSGRendererInterface::Metal:
    case QSGRendererInterface::Direct3D11:
        return;
    default:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
}

} // namespace

void finishReleaseNotesEnginePreparation() {
    // The scheme must be known before the engine's first object, not before the application's.
    registerReleaseNotesScheme();
    chooseEngineGraphicsApi();
    QOpenGLContext* shared = deferredReleaseNotesShareContext();
    if (!shared || shared->isValid())
        return;
    shared->setScreen(QGuiApplication::primaryScreen());
    shared->setFormat(QSurfaceFormat::defaultFormat());
    // Without GL the engine draws in software, as it would had this failed at start-up.
    shared->create();
    // Without a GPU the notes view draws its frames with the painter, into the window's own backing
    // store: the window stays a raster window, which GL would otherwise compose anew on every update
    // (and replace, at the first engine view, by a new native window). A backend chosen in the
    // environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND") &&
        rendersGLInSoftware(*shared))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace Castwarden
