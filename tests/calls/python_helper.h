#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// Runs one of the calls tests' Python scripts (tests/calls/python) and returns its standard
// output, trimmed; an empty array when it failed, with its standard error in *failure.
inline QByteArray runCallsPython(const QString &script, const QStringList &arguments, QString *failure = nullptr)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/calls/python/") + script} + arguments);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        if (failure != nullptr)
            *failure = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return python.readAllStandardOutput().trimmed();
}
