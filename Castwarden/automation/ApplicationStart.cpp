// Holds Qt's messages while the application object connects to its platform, and turns its fatal
// one into a single line.
#include "Castwarden/automation/ApplicationStart.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Castwarden::Automation::ApplicationStart {

namespace {

// One message as Qt gave it; the context's texts are Qt's static strings.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
const char* startingWhat = "";
std::vector<HeldMessage> held;

void pass(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousHandler) {
        previousHandler(type, context, text);
        return;
    }
    std::fputs(qFormatLogMessage(type, context, text).toLocal8Bit().append('\n').constData(), stderr);
}

QString firstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held.push_back({type, context.file, context.line, context.function, context.category, text});
        return;
    }
    // What Qt said first is what went wrong ("could not connect to display :1"); its fatal text says
    // only that no platform plugin could be started, and suggests reinstalling.
    QString reason;
    for (const HeldMessage& message : held)
        if (message.type != QtDebugMsg && message.type != QtInfoMsg && message.category &&
            qstrncmp(message.category, "qt.qpa", 6) == 0) {
            reason = firstLine(message.text);
            break;
        }
    if (reason.isEmpty())
        reason = firstLine(text);
    const QByteArray line = QStringLiteral("castwarden-app: %1 could not start: %2\n")
                                .arg(QString::fromUtf8(startingWhat), reason)
                                .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    // The application object is half made: nothing of it may run on the way out.
    std::_Exit(1);
}

} // namespace

void watch(const char* what) {
    startingWhat = what;
    held.clear();
    previousHandler = qInstallMessageHandler(hold);
}

void settled() {
    qInstallMessageHandler(previousHandler);
    std::vector<HeldMessage> messages;
    messages.swap(held);
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(message.file, message.line, message.function, message.category);
        pass(message.type, context, message.text);
    }
    previousHandler = nullptr;
}

} // namespace Castwarden::Automation::ApplicationStart
