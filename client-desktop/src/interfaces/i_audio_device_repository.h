#pragma once

#include "core/types/audio_recorder_and_player_result.h"

#include <QObject>
#include <QString>

// The GUI side's gateway to the core's voice-message recorder and player. It keeps no state: each
// request carries what names it (the recording's file; the chat, message and file of a playback)
// into the core's answers, and every answer comes back as a signal with those values, on the GUI
// thread, never while a request call runs. One recording or one playback runs at a time, in the
// core. The application registers one under this type in the Registry. GUI thread.
class IAudioDeviceRepository : public QObject
{
    Q_OBJECT

public:
    explicit IAudioDeviceRepository(QObject *parent = nullptr) : QObject(parent) { }

    // Answered as recordStarted; later a stop or a cancel of this recording is answered as
    // recordStopped with the same path.
    virtual void requestStartRecord(const QString &fileName) = 0;
    virtual void requestStopRecord() = 0;
    // The recording's file is removed; the end is reported as recordStopped.
    virtual void requestCancelRecord() = 0;
    // Answered as playStarted; the playback's end as playStopped, its progress as
    // playProgressChanged, all with the values given here.
    virtual void requestStartPlay(long long chatId, long long messageId, const QString &fileName) = 0;
    virtual void requestStopPlay() = 0;
    // Pause and resume act on whatever plays; the ids only label the answer.
    virtual void requestPausePlay(long long chatId, long long messageId, const QString &fileName) = 0;
    virtual void requestResumePlay(long long chatId, long long messageId, const QString &fileName) = 0;
    // A percentage of the playing file's length, passed on as it is: the core clamps it.
    virtual void requestSeekPlay(float position) = 0;

signals:
    void recordStarted(QString fileName, CoreApi::AudioRecorderAndPlayerResult result);
    void recordStopped(QString fileName, CoreApi::AudioRecorderAndPlayerResult result);
    // Declared for listeners that tell a cancel apart; a cancel is reported as recordStopped.
    void recordCanceled(QString fileName, CoreApi::AudioRecorderAndPlayerResult result);
    void playStarted(qlonglong chatId, qlonglong messageId, QString fileName,
                     CoreApi::AudioRecorderAndPlayerResult result);
    void playStopped(qlonglong chatId, qlonglong messageId, QString fileName,
                     CoreApi::AudioRecorderAndPlayerResult result);
    void playPaused(qlonglong chatId, qlonglong messageId, QString fileName,
                    CoreApi::AudioRecorderAndPlayerResult result);
    void playResumed(qlonglong chatId, qlonglong messageId, QString fileName,
                     CoreApi::AudioRecorderAndPlayerResult result);
    void playProgressChanged(qlonglong chatId, qlonglong messageId, QString fileName, float progress);
};
