// The window benchmarks' yardstick: the typing baseline probe, a bare engine view in a process of its
// own with Qt's defaults, typed into on request.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace CastwardenBench {

struct TypingBaseline {
    QProcess process;

    explicit TypingBaseline(const QString& probe) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(probe, {});
        if (readLine(90000) != "ready")
            qFatal("the typing baseline did not start");
    }
    ~TypingBaseline() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }
    TypingBaseline(const TypingBaseline&) = delete;
    TypingBaseline& operator=(const TypingBaseline&) = delete;

    QByteArray readLine(int timeoutMs) {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(timeoutMs))
                return {};
        return process.readLine().trimmed();
    }

    // One keystroke, alternately a letter and its deletion; its settle time in milliseconds.
    double type() {
        process.write("type\n");
        const QByteArray reply = readLine(30000);
        if (!reply.startsWith("settled-ms: "))
            qFatal("the typing baseline did not answer");
        return reply.mid(12).toDouble();
    }
};

} // namespace CastwardenBench
