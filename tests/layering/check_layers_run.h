#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of scripts/check-layers with the arguments: its exit code (-1 when it did not end in a
// minute or crashed) and everything it printed. Test thread.
struct CheckLayersRun
{
    int exitCode;
    QString output;

    static CheckLayersRun of(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("python3"),
                      QStringList {QStringLiteral(ZORBEL_SOURCE_DIR "/scripts/check-layers")} + arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return {-1, QString::fromUtf8(process.readAll())};
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }
};
