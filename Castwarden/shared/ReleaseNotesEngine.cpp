// The web engine's GL share context, left to be made when the first notes page is shown instead of
// at start-up, and the engine's start-up reports kept off standard error.
#include "Castwarden/shared/ReleaseNotesEngine.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QOpenGLContext>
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

// Runs while the application object is made, before Qt GUI, asked to share GL contexts, would make
// the shared one itself then (as the engine library's own start-up routine would, in a program that
// links the engine). Making it (with a software rasterizer without a GPU) took more than half of the
// time to the window's first frame.
void installDeferredShareContext() {
    if (QOpenGLContext::globalShareContext())
        return;
    deferredShareContext = new QOpenGLContext;
    qt_gl_set_global_share_context(deferredShareContext);
    qAddPostRoutine(releaseShareContext);
}

} // namespace

void prepareReleaseNotesEngine() {
    // Logging rules of the user's own ask for what they want to see, the engine's reports included.
    static bool reportsFiltered = false;
    if (!reportsFiltered && !qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        handlerBeforeEngine = qInstallMessageHandler(withoutEngineStartReports);
        reportsFiltered = true;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!QCoreApplication::instance())
        qAddPreRoutine(installDeferredShareContext);
}

QOpenGLContext* deferredReleaseNotesShareContext() {
    return deferredShareContext && QOpenGLContext::globalShareContext() == deferredShareContext
               ? deferredShareContext
               : nullptr;
}

} // namespace Castwarden
