#pragma once

#include "core/controllers/api/audio_recorder_and_player_generated_interface.h"

#include <QLoggingCategory>
#include <QString>

#include <memory>

class AudioInputOpusRecorder;
class AudioInputOutputInterface;
class AudioPlayerOggOpusFile;
class CoreThread;

namespace CoreApi {

class FileSystemInterface;
class StateDispatcherInterface;

Q_DECLARE_LOGGING_CATEGORY(lcAudioRecorderAndPlayerController)

// The voice-message API over one recorder and one player, which it installs into the shared
// audio I/O while they run and removes again afterwards. A call's encoder and players take
// precedence: while they are installed, a request is answered Busy, and the controller never
// removes them or switches their audio off. The audio I/O is switched off once neither the
// recording nor the playback runs and nothing else is installed.
//
// Lives on the core execution thread with its recorder and player: the slots, the recorder's and
// the player's reports (direct inside the call that causes them, queued from the audio threads)
// and the continuations' answers run there.
class AudioRecorderAndPlayerController : public AudioRecorderAndPlayerGeneratedInterface
{
    Q_OBJECT
public:
    AudioRecorderAndPlayerController(const std::shared_ptr<CoreThread> &thread,
                                     std::shared_ptr<AudioInputOutputInterface> audioIO,
                                     std::shared_ptr<FileSystemInterface> fileSystem,
                                     std::shared_ptr<StateDispatcherInterface> stateDispatcher);
    ~AudioRecorderAndPlayerController() override;

    CurrentPlayingInfo getCurrentPlayingInfo() override;

public slots:
    void startRecord(const QString &fileName, RecordStarted started, RecordStoped stoped,
                     RecordCanceled canceled) override;
    void stopRecord() override;
    void cancelRecord() override;
    void startPlay(const QString &fileName, PlayStarted started, PlayStoped stoped, ProgressChanged progress) override;
    void stopPlay() override;
    void pausePlay(PlayPaused paused) override;
    void resumePlay(PlayResumed resumed) override;
    void setPlayLoudSpeaker(bool val, SpeakerSet set) override;
    void seekPlay(float progress) override;

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private slots:
    void onAudioPlayerFinished(bool result, bool interrupted);
    void onAudioRecorderFinished(bool result, bool forCancel);
    void onAudioPlayerPausedChanged(bool value);

private:
    // Completes a running recording, keeping its file.
    void stopRecordInternal();
    // Stops the recorder, whose report arrives inside, then switches the audio off when idle.
    void stopRecorder(bool forCancel);
    void removeRecordedFile();
    void answerPlayStopped(AudioRecorderAndPlayerResult result);
    // Take the recorder or the player out of the audio I/O only while it is the installed one: a
    // call's object, which has priority, refuses to be replaced and so stays.
    void uninstallRecorder();
    void uninstallPlayer();
    void switchAudioOffWhenIdle();

    const std::shared_ptr<AudioInputOutputInterface> audioIO_;
    const std::shared_ptr<FileSystemInterface> fileSystem_;
    const std::shared_ptr<StateDispatcherInterface> stateDispatcher_;
    std::shared_ptr<AudioInputOpusRecorder> recorder_;
    std::shared_ptr<AudioPlayerOggOpusFile> player_;
    RecordStoped recordStopped_;
    RecordCanceled recordCanceled_;
    PlayStoped playStopped_;
    ProgressChanged playProgress_;
    PlayPaused playPaused_;
    PlayResumed playResumed_;
    bool recording_ = false;
    bool playing_ = false;
    bool paused_ = false;
    // A new message replaces the playing one: the audio stays on across the switch.
    bool switchingMessage_ = false;
    bool stoppingRecorder_ = false;
    qint64 durationMs_ = 0;
    QString recordFileName_;
};

} // namespace CoreApi
