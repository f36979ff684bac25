#pragma once

#include "interfaces/i_audio_device_repository.h"

#include <QStringList>

// The audio device repository as a recorder of requests, one line each ("startRecord <file>",
// "stopRecord", "cancelRecord", "startPlay <chat> <message> <file>", "pausePlay ...",
// "resumePlay ...", "stopPlay", "seekPlay <position>"); it answers nothing by itself: the test
// emits the answers it wants. Test (GUI) thread.
class FakeAudioDeviceRepository : public IAudioDeviceRepository
{
    Q_OBJECT

public:
    void requestStartRecord(const QString &fileName) override { requests << QStringLiteral("startRecord ") + fileName; }
    void requestStopRecord() override { requests << QStringLiteral("stopRecord"); }
    void requestCancelRecord() override { requests << QStringLiteral("cancelRecord"); }
    void requestStartPlay(long long chatId, long long messageId, const QString &fileName) override
    {
        playback("startPlay", chatId, messageId, fileName);
    }
    void requestStopPlay() override { requests << QStringLiteral("stopPlay"); }
    void requestPausePlay(long long chatId, long long messageId, const QString &fileName) override
    {
        playback("pausePlay", chatId, messageId, fileName);
    }
    void requestResumePlay(long long chatId, long long messageId, const QString &fileName) override
    {
        playback("resumePlay", chatId, messageId, fileName);
    }
    void requestSeekPlay(float position) override
    {
        requests << QStringLiteral("seekPlay ") + QString::number(double(position));
    }

    // The requests since the last take, and a fresh start.
    QStringList take()
    {
        QStringList taken = requests;
        requests.clear();
        return taken;
    }

    QStringList requests;

private:
    void playback(const char *name, long long chatId, long long messageId, const QString &fileName)
    {
        requests << QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(name)).arg(chatId).arg(messageId).arg(fileName);
    }
};
