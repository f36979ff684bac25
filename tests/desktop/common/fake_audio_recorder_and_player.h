#pragma once

#include "fake_core_object.h"

#include "core/controllers/api/audio_recorder_and_player_generated_interface.h"

#include <mutex>

// The voice-message recorder and player as the desktop sees it. Every operation is recorded with
// its arguments (a continuation as whether it has a function, a seek's position as its float).
// Told nothing, a start answers Ok and, answered Ok, keeps its later continuations as the core
// does: a stop or a cancel of the recording answers the kept one (told values or Ok), a second
// start of playback answers the first one's stopped Interrupted, and the test reports progress or
// ends a playback itself. Pause and resume answer Ok. Lives on the kit's worker thread.
class FakeAudioRecorderAndPlayer : public CoreApi::AudioRecorderAndPlayerGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeAudioRecorderAndPlayer();

    CurrentPlayingInfo getCurrentPlayingInfo() override;

    // Any thread: the kept progress continuation of the playback gets the value, or the kept stopped
    // one the result (after which both are dropped), on the fake's thread. False when none is kept.
    bool reportProgress(float progress);
    bool endPlay(CoreApi::AudioRecorderAndPlayerResult result);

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

private:
    using Result = CoreApi::AudioRecorderAndPlayerResult;
    // The kept continuation of name answered with the told result, or Ok, and every one dropped.
    void answerKept(const QString &name, Delegate<Result> kept);
    // A start's responder: the start answered with the told result, and keep() run under the lock
    // first when that is Ok.
    Responder keptOnOk(Delegate<Result> started, std::function<void()> keep);

    mutable std::mutex keptLock_;
    RecordStoped recordStopped_;
    RecordCanceled recordCanceled_;
    PlayStoped playStopped_;
    ProgressChanged playProgress_;
};
