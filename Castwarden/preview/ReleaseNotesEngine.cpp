// The web engine's GL share context, made when the first notes page is shown instead of at start-up,
// the choice, then, of how the notes view draws its frames, and the engine's start-up reports kept off
// standard error.
#include "Castwarden/preview/ReleaseNotesEngine.h"

#include "Castwarden/preview/ReleaseNotesScheme.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QtGlobal>

#include <cstdio>

QT_BEGIN_NAMESPACE
// Exported by Qt GUI with its public symbols; Qt WebEngine sets the shared context through it too.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace Castwarden {

namespace {

QOpenGLContext* deferredShareContext = nullptr;
QtMessageHandler handlerBeforeEngine = nullptr;

// The engine's start-up reports: its settings dump and, as root, its own word that the sandbox is off,
// which the window has already said in its one line.
bool isEngineStartReport(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtInfoMsg || !context.category)
        return false;
    if (qstrcmp(context.category, "qt.webenginecontext") == 0)
        return true;
    return qstrcmp(context.category, "default") == 0 && text == QLatin1String("Sandboxing disabled by user.");
}

void withoutEngineStartReports(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (isEngineStartReport(type, context, text))
        return;
    if (handlerBeforeEngine)
        handlerBeforeEngine(type, context, text);
    else
        std::fputs(qFormatLogMessage(type, context, text).toLocal8Bit().append('\n').constData(), stderr);
}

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

} // namespace

void prepareReleaseNotesEngine() {
    // Logging rules of the user's own ask for what they want to see, the engine's reports included.
    static bool reportsFiltered = false;
    if (!reportsFiltered && !qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        handlerBeforeEngine = qInstallMessageHandler(withoutEngineStartReports);
        reportsFiltered = true;
    }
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
    // Without a GPU the notes view draws its frames with the painter, into the window's own backing
    // store: the window stays a raster window, which GL would otherwise compose anew on every update
    // (and replace, at the first engine view, by a new native window). A backend chosen in the
    // environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND") &&
        rendersGLInSoftware(*shared))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace Castwarden
