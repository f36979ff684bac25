#pragma once

// What the call tests of headless clients share: tests/e2e/audio_check.py, the clock the clients'
// sound devices note their starts on, log settings that switch every core area on, and the places
// a key must never reach (the log files of a profile). Test thread only.

#include "e2e_processes.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace zorbel::test {

// The sound devices' rate: a played file's frames per second.
constexpr int kCallAudioRate = 48000;
// Each client's voice in the call tests: a steady tone.
constexpr int kAliceTone = 440;
constexpr int kBobTone = 1000;
constexpr int kCarolTone = 1700;

inline QString callAudioPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// Runs tests/e2e/audio_check.py -> its JSON answer, empty when it failed.
inline QJsonObject runAudioCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(callAudioPython(),
                  QStringList {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/e2e/audio_check.py")} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << "audio_check" << arguments << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// A capture of the tone, seconds long, with the silence marker once a second -> whether it was written.
inline bool writeToneCapture(const QString &path, int tone, int seconds)
{
    return !runAudioCheck({QStringLiteral("write"), path, QStringLiteral("--freq"), QString::number(tone),
                           QStringLiteral("--seconds"), QString::number(seconds), QStringLiteral("--rate"),
                           QString::number(kCallAudioRate)})
                .isEmpty();
}

// The clock the clients' sound devices note their starts on ("audio_start" lines), in ms.
inline qint64 steadyMs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// logs.ini in a profile's log directory: every core area logs, the calls' first, so a key that
// reached a log line would be found.
inline bool writeAllAreasLogSettings(const QString &profile)
{
    return writeLogSettings(profile + QStringLiteral("/logs"),
                            {"calls", "audio", "utils", "accnt", "front", "smapi", "chats", "cntcs", "devcs", "files",
                             "srinf", "stngs", "state", "ucnts", "mesgs", "other"});
}

// The log files under a profile, each whole.
inline QList<QPair<QString, QByteArray>> logFilesOf(const QString &profile)
{
    QList<QPair<QString, QByteArray>> files;
    QDirIterator it(profile, {QStringLiteral("*.log*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.append({file.fileName(), file.readAll()});
    }
    return files;
}

} // namespace zorbel::test
