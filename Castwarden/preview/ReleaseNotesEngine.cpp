// The web engine's GL share context, made when the first notes page is shown instead of at start-up.
#include "Castwarden/preview/ReleaseNotesEngine.h"

#include "Castwarden/preview/ReleaseNotesScheme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

QT_BEGIN_NAMESPACE
// Exported by Qt GUI with its public symbols; Qt WebEngine sets the shared context through it too.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace Castwarden {

namespace {

QOpenGLContext* deferredShareContext = nullptr;

void releaseShareContext() {
    if (QOpenGLContext::globalShareContext() == deferredShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete deferredShareContext;
    deferredShareContext = nullptr;
}

// Runs while the application object is made, before the engine library's own start-up routine,
// which would otherwise make the shared GL context then. Making it (with a software rasterizer
// without a GPU) took more than half of the time to the window's first frame.
void installDeferredShareContext() {
    if (QOpenGLContext::globalShareContext())
        return;
    deferredShareContext = new QOpenGLContext;
    qt_gl_set_global_share_context(deferredShareContext);
    qAddPostRoutine(releaseShareContext);
}

} // namespace

void prepareReleaseNotesEngine() {
    registerReleaseNotesScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!QCoreApplication::instance())
        qAddPreRoutine(installDeferredShareContext);
}

void finishReleaseNotesEnginePreparation() {
    registerReleaseNotesScheme();
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared || shared != deferredShareContext || shared->isValid())
        return;
    shared->setScreen(QGuiApplication::primaryScreen());
    shared->setFormat(QSurfaceFormat::defaultFormat());
    // Without GL the engine draws in software, as it would had this failed at start-up.
    shared->create();
}

} // namespace Castwarden
