#pragma once

#include "interfaces/i_audio_device_repository.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// A chat presenter's voice messages: the recording's state machine over the audio device
// repository, the naming of its file, the sending of a finished recording to the chat it was
// started in, and the playback controls of the voice messages the view shows. The presenter holds
// it and gives it its QML face; the log lines carry the presenter's name. GUI thread.
class ChatVoiceRecorder : public QObject
{
    Q_OBJECT
public:
    // The recording's states: a start asked for and not yet confirmed, a recording under way, a
    // cancel asked for and not yet confirmed.
    enum State { Idle = 0, Starting = 1, Recording = 2, Cancelling = 3 };
    // The clock a recording's file is named by, UTC milliseconds; null restores the system's.
    using Clock = qint64 (*)();
    static void setClock(Clock clock);

    // boundChatId: the presenter's chat at each use (0 while none is bound).
    ChatVoiceRecorder(const QObject *owner, std::function<qint64()> boundChatId);

    int state() const { return state_; }
    // The container path of the recording under way; empty when idle or while it is being named.
    QString filePath() const { return filePath_; }
    bool playing() const { return playing_; }

    // Names the file under the chat's container directory, then asks for the recording; nothing
    // while a recording starts, runs or is being cancelled.
    void start();
    // Only while recording; the answer decides what follows.
    void finish();
    void cancel();
    void onRecordStarted(const QString &fileName, CoreApi::AudioRecorderAndPlayerResult result);
    // A confirmed stop of a recording sends it to the chat it was started in.
    void onRecordStopped(const QString &fileName, CoreApi::AudioRecorderAndPlayerResult result);
    void onRecordCanceled(const QString &fileName, CoreApi::AudioRecorderAndPlayerResult result);

    // The file is the entry's voice URL, whose path is the container path; a URL with an empty or
    // relative path asks nothing.
    void play(qint64 messageId, const QUrl &voiceFile);
    void pause(qint64 messageId, const QUrl &voiceFile);
    void resume(qint64 messageId, const QUrl &voiceFile);
    void stop();
    // A percentage of the file's length, held to 0..100 (not a number: 0).
    void seek(double position);
    void setPlaying(bool playing);

signals:
    void started();
    void finished();
    void canceled();
    void playingChanged();

private:
    // The named file has come back from the file repository: the recording is asked for.
    void startInto(quint64 attempt, const QString &path);
    // The repository for a request about the recording under way: null before its start is
    // confirmed or after, and null, logged, without one.
    IAudioDeviceRepository *audioWhileRecording(const char *operation) const;
    void logNoAudio(const char *operation) const;
    // Back to idle, the recording reported cancelled.
    void abandon(const char *handler, const char *text);
    void error(const char *handler, CoreApi::AudioRecorderAndPlayerResult result);
    void reset();
    // A playback request with the bound chat and the file's container path; an empty or relative
    // path (logged) asks nothing.
    using PlaybackRequest = void (IAudioDeviceRepository::*)(long long, long long, const QString &);
    void requestPlayback(const char *operation, PlaybackRequest request, qint64 messageId, const QUrl &voiceFile);

    const QObject *const owner_;
    const std::function<qint64()> boundChatId_;
    int state_ = Idle;
    QString filePath_;
    // The chat the recording goes to, whatever the presenter is bound to by its end.
    qint64 chatId_ = 0;
    // Counts the starts, so that the file name of an abandoned one is not taken for a newer's.
    quint64 attempt_ = 0;
    bool playing_ = false;
};
