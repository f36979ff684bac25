#include "fake_audio_recorder_and_player.h"

#include "core/utils/async_utils.h"

using CoreApi::AudioRecorderAndPlayerResult;

FakeAudioRecorderAndPlayer::FakeAudioRecorderAndPlayer()
    : AudioRecorderAndPlayerGeneratedInterface(false), FakeCoreObject(this)
{
    registerMetaTypes();
}

CoreApi::AudioRecorderAndPlayerGeneratedInterface::CurrentPlayingInfo
FakeAudioRecorderAndPlayer::getCurrentPlayingInfo()
{
    record(QStringLiteral("getCurrentPlayingInfo"), {});
    return {};
}

bool FakeAudioRecorderAndPlayer::reportProgress(float progress)
{
    std::lock_guard<std::mutex> locker(keptLock_);
    if (!playProgress_.hasFunction())
        return false;
    zorbel::invokeMethod(
        this, [progressed = playProgress_, progress] { progressed(progress); }, Qt::QueuedConnection);
    return true;
}

bool FakeAudioRecorderAndPlayer::endPlay(AudioRecorderAndPlayerResult result)
{
    std::lock_guard<std::mutex> locker(keptLock_);
    if (!playStopped_.hasFunction())
        return false;
    const PlayStoped stopped = playStopped_;
    playStopped_ = {};
    playProgress_ = {};
    zorbel::invokeMethod(
        this, [stopped, result] { stopped(result); }, Qt::QueuedConnection);
    return true;
}

void FakeAudioRecorderAndPlayer::answerKept(const QString &name, Delegate<Result> kept)
{
    const Result result = recordAnswer(name, {}, AudioRecorderAndPlayerResult::Ok);
    kept(result);
}

FakeCoreObject::Responder FakeAudioRecorderAndPlayer::keptOnOk(Delegate<Result> started, std::function<void()> keep)
{
    return [this, started, keep](const QVariantList &values) {
        const auto result = qvariant_cast<Result>(values.value(0));
        if (result == AudioRecorderAndPlayerResult::Ok) {
            std::lock_guard<std::mutex> locker(keptLock_);
            keep();
        }
        started(result);
    };
}

void FakeAudioRecorderAndPlayer::startRecord(const QString &fileName, RecordStarted started, RecordStoped stoped,
                                             RecordCanceled canceled)
{
    record(QStringLiteral("startRecord"),
           {fileName, started.hasFunction(), stoped.hasFunction(), canceled.hasFunction()},
           keptOnOk(started,
                    [this, stoped, canceled] {
                        recordStopped_ = stoped;
                        recordCanceled_ = canceled;
                    }),
           {QVariant::fromValue(AudioRecorderAndPlayerResult::Ok)});
}

void FakeAudioRecorderAndPlayer::stopRecord()
{
    RecordStoped stopped;
    {
        std::lock_guard<std::mutex> locker(keptLock_);
        stopped = recordStopped_;
        recordStopped_ = {};
        recordCanceled_ = {};
    }
    answerKept(QStringLiteral("stopRecord"), stopped);
}

void FakeAudioRecorderAndPlayer::cancelRecord()
{
    RecordCanceled canceled;
    {
        std::lock_guard<std::mutex> locker(keptLock_);
        canceled = recordCanceled_;
        recordStopped_ = {};
        recordCanceled_ = {};
    }
    answerKept(QStringLiteral("cancelRecord"), canceled);
}

void FakeAudioRecorderAndPlayer::startPlay(const QString &fileName, PlayStarted started, PlayStoped stoped,
                                           ProgressChanged progress)
{
    PlayStoped interrupted;
    {
        std::lock_guard<std::mutex> locker(keptLock_);
        interrupted = playStopped_;
        playStopped_ = {};
        playProgress_ = {};
    }
    interrupted(AudioRecorderAndPlayerResult::Interrupted);
    record(QStringLiteral("startPlay"), {fileName, started.hasFunction(), stoped.hasFunction(), progress.hasFunction()},
           keptOnOk(started,
                    [this, stoped, progress] {
                        playStopped_ = stoped;
                        playProgress_ = progress;
                    }),
           {QVariant::fromValue(AudioRecorderAndPlayerResult::Ok)});
}

void FakeAudioRecorderAndPlayer::stopPlay()
{
    PlayStoped stopped;
    {
        std::lock_guard<std::mutex> locker(keptLock_);
        stopped = playStopped_;
        playStopped_ = {};
        playProgress_ = {};
    }
    answerKept(QStringLiteral("stopPlay"), stopped);
}

void FakeAudioRecorderAndPlayer::pausePlay(PlayPaused paused)
{
    record(QStringLiteral("pausePlay"), {paused.hasFunction()}, respond(paused),
           {QVariant::fromValue(AudioRecorderAndPlayerResult::Ok)});
}

void FakeAudioRecorderAndPlayer::resumePlay(PlayResumed resumed)
{
    record(QStringLiteral("resumePlay"), {resumed.hasFunction()}, respond(resumed),
           {QVariant::fromValue(AudioRecorderAndPlayerResult::Ok)});
}

void FakeAudioRecorderAndPlayer::setPlayLoudSpeaker(bool val, SpeakerSet set)
{
    record(QStringLiteral("setPlayLoudSpeaker"), {val}, respond(set), {true});
}

void FakeAudioRecorderAndPlayer::seekPlay(float progress)
{
    record(QStringLiteral("seekPlay"), {progress});
}

#include "moc_fake_audio_recorder_and_player.cpp"
