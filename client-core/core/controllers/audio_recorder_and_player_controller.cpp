/*
 * Records and plays voice messages by joining the shared audio I/O, one recorder, one player and
 * the dispatcher that holds the recording and playing states. A start request puts its object into
 * the audio I/O, switches the audio on and keeps the caller's continuations. The object's finished
 * report later answers them, takes the object out and clears the state; stops, cancels and errors
 * of a running message all end in that report. The running flags must be cleared before
 * switchAudioOffWhenIdle, which does nothing while one is set.
 */
#include "core/controllers/audio_recorder_and_player_controller.h"

#include "core/cryptocontainer/filesystem_interface.h"
#include "core/rtaudio/audio_input_opus_recorder.h"
#include "core/rtaudio/audio_interfaces.h"
#include "core/rtaudio/audio_player_ogg_opus_file.h"
#include "core/rtaudio/audio_utils.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/dcheck.h"

#include <QDebug>

#include <climits>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcAudioRecorderAndPlayerController, "c.audio.cn")

using Result = AudioRecorderAndPlayerResult;

// The recorder and player follow the controller to the core thread. With all three on one thread,
// a report emitted there runs its slot directly, inside the call that caused it, while one from an
// audio thread is queued. Without a thread they stay on the constructing one.
AudioRecorderAndPlayerController::AudioRecorderAndPlayerController(
    const std::shared_ptr<CoreThread> &thread, std::shared_ptr<AudioInputOutputInterface> audioIO,
    std::shared_ptr<FileSystemInterface> fileSystem, std::shared_ptr<StateDispatcherInterface> stateDispatcher)
    : AudioRecorderAndPlayerGeneratedInterface(true)
    , audioIO_(std::move(audioIO))
    , fileSystem_(std::move(fileSystem))
    , stateDispatcher_(std::move(stateDispatcher))
    , recorder_(std::make_shared<AudioInputOpusRecorder>())
    , player_(std::make_shared<AudioPlayerOggOpusFile>())
{
    registerMetaTypes();
    setObjectName(QStringLiteral("AudioRecorderAndPlayerController"));
    if (thread) {
        moveToThread(thread.get());
        recorder_->moveToThread(thread.get());
        player_->moveToThread(thread.get());
    }
}

AudioRecorderAndPlayerController::~AudioRecorderAndPlayerController()
{
    // The player's and the recorder's last reports come from their destructors, after this one.
    recorder_->disconnect(this);
    player_->disconnect(this);
}

bool AudioRecorderAndPlayerController::doInitialize()
{
    // Checked before the first connect, so a refused initialization leaves no connection behind.
    if (!audioIO_ || !fileSystem_ || !dependenciesReady(stateDispatcher_))
        return false;
    connections_.append(connect(player_.get(), &AudioPlayerOggOpusFile::finished, this,
                                &AudioRecorderAndPlayerController::onAudioPlayerFinished));
    connections_.append(connect(recorder_.get(), &AudioInputOpusRecorder::finished, this,
                                &AudioRecorderAndPlayerController::onAudioRecorderFinished));
    connections_.append(connect(player_.get(), &AudioPlayerOggOpusFile::paused, this,
                                &AudioRecorderAndPlayerController::onAudioPlayerPausedChanged));
    // One connection serves every message: the lambda reads playProgress_ at each report, so
    // progress goes to the continuation kept at that moment, or to nobody once it is emptied.
    connections_.append(connect(player_.get(), &AudioPlayerOggOpusFile::progressChanged, this, [this](float value) {
        if (playProgress_.hasFunction())
            playProgress_(value);
    }));
    return AudioRecorderAndPlayerGeneratedInterface::doInitialize();
}

void AudioRecorderAndPlayerController::doDeinitialize()
{
    // The continuations are dropped before anything is stopped: the reports caused by the stops
    // below still remove the file and reset the states, but find nobody to answer.
    recordStopped_ = RecordStoped();
    recordCanceled_ = RecordCanceled();
    playStopped_ = PlayStoped();
    playProgress_ = ProgressChanged();
    playPaused_ = PlayPaused();
    playResumed_ = PlayResumed();
    if (recording_ && !recordFileName_.isEmpty()) {
        // The report removes the partly recorded file.
        recording_ = false;
        stopRecorder(true);
    }
    recording_ = false;
    if (playing_) {
        playing_ = false;
        player_->stop(true);
    }
    paused_ = false;
    durationMs_ = 0;
    switchAudioOffWhenIdle();
    AudioRecorderAndPlayerGeneratedInterface::doDeinitialize();
}

void AudioRecorderAndPlayerController::startRecord(const QString &fileName, RecordStarted started, RecordStoped stoped,
                                                   RecordCanceled canceled)
{
    qCDebug(lcAudioRecorderAndPlayerController) << objectName() << "startRecord" << fileName;
    DCHECK(!fileName.isEmpty()) << "Name should not be empty";
    // A running recording is completed, file kept, and its stop continuation answered inside this
    // call, before the new recording starts.
    stopRecordInternal();
    // The completed recording's continuations are spent; none of them may answer for this one.
    recordStopped_ = RecordStoped();
    recordCanceled_ = RecordCanceled();

    // Started before it is offered to the audio I/O, so two results have to be sorted out: refused
    // but started is cancelled and its file removed, refused and not started only answers Busy,
    // accepted but not started is taken out again and answers GeneralError.
    const bool recorderStarted = recorder_->start(fileSystem_->getFileDescriptor(fileName));
    if (!audioIO_->setInputProcessor(recorder_, OnReplaceInputProcessor())) {
        // A call's encoder holds the capture. Left started, the recorder would refuse every later
        // recording; its file would stay behind with nothing but its headers.
        if (recorderStarted) {
            // The finished report deletes the file of this name, so it must be set before the
            // stop. The kept continuations are empty here, so the caller hears only Busy.
            recordFileName_ = fileName;
            stopRecorder(true);
        }
        started(Result::Busy);
        return;
    }
    if (!recorderStarted) {
        DCHECK(recorderStarted) << "Can't start record";
        uninstallRecorder();
        switchAudioOffWhenIdle();
        started(Result::GeneralError);
        return;
    }
    audioIO_->setActive(true, false);
    recordFileName_ = fileName;
    // Kept only once the recording runs: a failed start is answered through started alone, and no
    // later stop or cancel can answer for it.
    recordStopped_ = stoped;
    recordCanceled_ = canceled;
    recording_ = true;
    stateDispatcher_->setRecordingAudioMsgState(true);
    started(Result::Ok);
}

void AudioRecorderAndPlayerController::stopRecordInternal()
{
    if (recording_) {
        recording_ = false;
        stopRecorder(false);
    } else {
        recordStopped_.callOnce(Result::NotStarted);
    }
}

void AudioRecorderAndPlayerController::stopRecorder(bool forCancel)
{
    // The recorder reports while it holds its lock, which its capture frames take too: the audio
    // I/O, which may wait for a capture callback to end, is switched off only once it is back.
    stoppingRecorder_ = true;
    recorder_->stop(forCancel);
    stoppingRecorder_ = false;
    switchAudioOffWhenIdle();
}

void AudioRecorderAndPlayerController::stopRecord()
{
    qCDebug(lcAudioRecorderAndPlayerController) << objectName() << "stopRecord";
    stopRecordInternal();
    // Cleared only after the stop, because the report runs inside it and still needs the stop
    // continuation. The cancel continuation is dropped unanswered.
    recordStopped_ = RecordStoped();
    recordCanceled_ = RecordCanceled();
    stateDispatcher_->setRecordingAudioMsgState(false);
}

void AudioRecorderAndPlayerController::cancelRecord()
{
    qCDebug(lcAudioRecorderAndPlayerController) << objectName() << "cancelRecord";
    if (recording_) {
        recording_ = false;
        // The report inside this call removes the file first and then answers the cancel
        // continuation; the stop continuation is dropped below without an answer.
        stopRecorder(true);
    } else {
        recordCanceled_.callOnce(Result::NotStarted);
    }
    recordStopped_ = RecordStoped();
    recordCanceled_ = RecordCanceled();
    stateDispatcher_->setRecordingAudioMsgState(false);
}

// Where a started recording ends, whether through a stop, a cancel or an error. For example,
// (true, false) answers Ok to the stop continuation and keeps the file, while (false, true)
// removes the file and answers GeneralError to the cancel continuation.
void AudioRecorderAndPlayerController::onAudioRecorderFinished(bool result, bool forCancel)
{
    const Result answer = result ? Result::Ok : Result::GeneralError;
    // Also after an encoding error, which ends the recording from the capture thread.
    recording_ = false;
    if (forCancel) {
        removeRecordedFile();
        recordCanceled_.callOnce(answer);
    } else {
        recordStopped_.callOnce(answer);
    }
    uninstallRecorder();
    stateDispatcher_->setRecordingAudioMsgState(false);
    // When the report did not come from within stopRecorder, no caller follows that would switch
    // the audio off, so it is done here.
    if (!stoppingRecorder_)
        switchAudioOffWhenIdle();
}

void AudioRecorderAndPlayerController::removeRecordedFile()
{
    DCHECK(!recordFileName_.isEmpty()) << "Name should not be empty";
    const bool removed = fileSystem_->removeFile(recordFileName_);
    DCHECK(removed) << "Error removing file";
    recordFileName_.clear();
}

void AudioRecorderAndPlayerController::startPlay(const QString &fileName, PlayStarted started, PlayStoped stoped,
                                                 ProgressChanged progress)
{
    qCDebug(lcAudioRecorderAndPlayerController) << objectName() << "startPlay";
    if (recording_) {
        // Playback and recording do not share the audio I/O this way round; what plays goes on.
        started(Result::Busy);
        return;
    }
    // From here the earlier message is over: its caller hears Interrupted even if the new one then
    // ends in Busy or GeneralError, and it is not taken up again.
    answerPlayStopped(Result::Interrupted);
    if (playing_) {
        // The old message's report arrives inside stop and would otherwise find everything idle
        // and switch the audio off just before the new message needs it.
        switchingMessage_ = true;
        player_->stop(true);
        switchingMessage_ = false;
        playing_ = false;
    }
    // Installed before it is started, the reverse of startRecord: on a refusal the new file has
    // not been touched and there is nothing to undo.
    const bool accepted = audioIO_->setPlayer(player_, [](AudioPlayerPtr &old) {
        qCDebug(lcAudioRecorderAndPlayerController) << "Player replaced lambda. Old Player" << old.get();
    });
    if (!accepted) {
        switchAudioOffWhenIdle();
        started(Result::Busy);
        return;
    }
    // Kept for seekPlay, which turns a percentage into a time. The file is measured through one
    // descriptor and played through another.
    durationMs_
        = AudioUtils::getDuration(std::shared_ptr<FileGeneratedInterface>(fileSystem_->getFileDescriptor(fileName)));
    const bool playerStarted = player_->start(fileSystem_->getFileDescriptor(fileName));
    if (!playerStarted) {
        DCHECK(playerStarted) << "Can't start playing";
        uninstallPlayer();
        switchAudioOffWhenIdle();
        started(Result::GeneralError);
        return;
    }
    audioIO_->setActive(true, false);
    playStopped_ = stoped;
    playProgress_ = progress;
    playing_ = true;
    paused_ = false;
    stateDispatcher_->setPlayingAudioMsgState(true);
    started(Result::Ok);
}

// Drops the progress continuation together with the stop one, so a late progress report cannot
// reach a caller that was already told of the end.
void AudioRecorderAndPlayerController::answerPlayStopped(Result result)
{
    if (!playStopped_.hasFunction())
        return;
    playStopped_.callOnce(result);
    playProgress_ = ProgressChanged();
}

void AudioRecorderAndPlayerController::stopPlay()
{
    qCDebug(lcAudioRecorderAndPlayerController) << objectName() << "stopPlay";
    stateDispatcher_->setPlayingAudioMsgState(false);
    if (playing_) {
        // Taken out of the audio I/O before it is stopped; the report's own uninstallPlayer then
        // finds it already gone.
        uninstallPlayer();
        // The report answers the kept continuation: Ok, or GeneralError after a playback error.
        player_->stop(false);
        playing_ = false;
    } else {
        answerPlayStopped(Result::NotStarted);
    }
    switchAudioOffWhenIdle();
}

void AudioRecorderAndPlayerController::onAudioPlayerFinished(bool result, bool interrupted)
{
    qCDebug(lcAudioRecorderAndPlayerController)
        << objectName() << "AudioRecorderAndPlayer::onAudioPlayerFinished" << (result ? "true" : "false");
    // An interruption outweighs the result: (false, true) gives Interrupted, (true, false) Ok and
    // (false, false) GeneralError.
    answerPlayStopped(interrupted ? Result::Interrupted : result ? Result::Ok : Result::GeneralError);
    playing_ = false;
    paused_ = false;
    uninstallPlayer();
    stateDispatcher_->setPlayingAudioMsgState(false);
    if (!switchingMessage_)
        switchAudioOffWhenIdle();
}

void AudioRecorderAndPlayerController::pausePlay(PlayPaused paused)
{
    if (!playing_) {
        paused(Result::NotStarted);
        return;
    }
    stateDispatcher_->setPlayingAudioMsgState(false);
    qCDebug(lcAudioRecorderAndPlayerController) << objectName() << "AudioRecorderAndPlayer::pausePlay";
    // Set with the request and not with the report, so a resumePlay that comes before the player
    // has reported is not answered NotPaused.
    paused_ = true;
    // Must be kept before pause: the report may arrive inside that call, and it answers only a
    // continuation it finds.
    playPaused_ = paused;
    player_->pause();
}

void AudioRecorderAndPlayerController::resumePlay(PlayResumed resumed)
{
    if (!playing_) {
        resumed(Result::NotStarted);
        return;
    }
    if (!paused_) {
        resumed(Result::NotPaused);
        return;
    }
    qCDebug(lcAudioRecorderAndPlayerController) << objectName() << "AudioRecorderAndPlayer::resumePlay";
    // Kept before resume for the same reason. paused_ stays set until the report, so
    // getCurrentPlayingInfo shows a pause until the player has really resumed.
    playResumed_ = resumed;
    player_->resume();
    stateDispatcher_->setPlayingAudioMsgState(true);
}

void AudioRecorderAndPlayerController::onAudioPlayerPausedChanged(bool value)
{
    qCDebug(lcAudioRecorderAndPlayerController)
        << objectName() << "AudioRecorderAndPlayer::onAudioPlayerPausedChanged" << (value ? "true" : "false");
    // A report that no request waits for changes nothing here, neither paused_ nor the playing
    // state.
    if (value && playPaused_.hasFunction()) {
        playPaused_.callOnce(Result::Ok);
        stateDispatcher_->setPlayingAudioMsgState(false);
    } else if (!value && playResumed_.hasFunction()) {
        paused_ = false;
        stateDispatcher_->setPlayingAudioMsgState(true);
        playResumed_.callOnce(Result::Ok);
    }
}

void AudioRecorderAndPlayerController::setPlayLoudSpeaker(bool val, SpeakerSet set)
{
    audioIO_->setLoudSpeaker(val);
    set(true);
}

void AudioRecorderAndPlayerController::seekPlay(float progress)
{
    DCHECK(playing_) << "Can't seek something that is not playing";
    // progress is a percentage: with a duration of 20000 ms, 25 gives 20000 / 100 * 25 = 5000 ms.
    double ms = double(durationMs_) / 100.0 * double(progress);
    // The duration comes from another user's file: any number, so the time is kept to an int.
    if (!(ms >= 0.0))
        ms = 0.0;
    // Converting a double outside the int range is undefined in C++, so the limit must come before
    // the cast. The negated test above catches NaN as well as negative times, since NaN fails
    // every comparison.
    if (ms > double(INT_MAX))
        ms = double(INT_MAX);
    player_->seek(int(ms));
}

AudioRecorderAndPlayerGeneratedInterface::CurrentPlayingInfo AudioRecorderAndPlayerController::getCurrentPlayingInfo()
{
    CurrentPlayingInfo info;
    // While nothing plays, the info goes back with its defaults and the player is not asked.
    if (playing_) {
        info.fileName = player_->getCurrentPlayingFile();
        info.isPlaying = true;
        info.isPaused = paused_;
        info.progress = player_->getProgress();
    }
    return info;
}

void AudioRecorderAndPlayerController::uninstallRecorder()
{
    // Offering recorder_ again doubles as the ownership test: a call's encoder refuses and stays,
    // otherwise recorder_ is the installed one and null takes it out. An empty place is ruled out
    // first, as it needs no removal.
    if (audioIO_->hasInputProcessor() && audioIO_->setInputProcessor(recorder_, OnReplaceInputProcessor()))
        audioIO_->setInputProcessor(nullptr, OnReplaceInputProcessor());
}

void AudioRecorderAndPlayerController::uninstallPlayer()
{
    if (audioIO_->hasPlayer() && audioIO_->setPlayer(player_, OnReplacePlayer()))
        audioIO_->setPlayer(nullptr, OnReplacePlayer());
}

void AudioRecorderAndPlayerController::switchAudioOffWhenIdle()
{
    // The flags cover this controller's own work, the two queries whatever a call has installed;
    // any one of the four keeps the audio on.
    if (recording_ || playing_ || audioIO_->hasInputProcessor() || audioIO_->hasPlayer())
        return;
    if (audioIO_->isActive())
        audioIO_->setActive(false, false);
}

} // namespace CoreApi

#include "moc_audio_recorder_and_player_controller.cpp"
