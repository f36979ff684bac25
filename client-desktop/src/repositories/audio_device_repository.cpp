#include "repositories/audio_device_repository.h"

#include "base/gui_affinity.h"

#include "core/utils/async_utils.h"

#include <QLoggingCategory>

#include <string>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcAudioDeviceRepository, "app.repositories.audioDeviceRepository", QtWarningMsg)

using Result = CoreApi::AudioRecorderAndPlayerResult;
using ResultDelegate = Delegate<CoreApi::AudioRecorderAndPlayerResult>;

// A start's first continuation, answered GeneralError unless it reached the recorder and player:
// when the work that carries it ends without, or is dropped unrun (the root's object went first,
// or the core's stop cancelled what was posted to it). So a caller never waits on a start for good.
// Made on the GUI thread; handed over or answered on the core's thread.
class StartAnswer
{
public:
    explicit StartAnswer(ResultDelegate started) : started_(std::move(started)) { }
    ~StartAnswer()
    {
        if (!handedOver_)
            started_(Result::GeneralError);
    }

    StartAnswer(const StartAnswer &) = delete;
    StartAnswer &operator=(const StartAnswer &) = delete;

    // The continuation for the core, which answers it from now on.
    ResultDelegate handOver()
    {
        handedOver_ = true;
        return started_;
    }

private:
    const ResultDelegate started_;
    bool handedOver_ = false;
};

} // namespace

AudioDeviceRepository::AudioDeviceRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : IAudioDeviceRepository(parent), coreApi_(std::move(coreApi))
{
    setObjectName(QStringLiteral("AudioDeviceRepository"));
}

template<typename Work> void AudioDeviceRepository::post(const char *warning, Work work) const
{
    const std::shared_ptr<Root> root = coreApi_.lock();
    if (!root)
        return;
    postCall(
        root.get(),
        [weakRoot = coreApi_, warning, work = std::move(work)]() mutable {
            const std::shared_ptr<Root> locked = weakRoot.lock();
            if (!locked)
                return;
            const std::shared_ptr<Voice> voice = locked->audioRecorderAndPlayer();
            if (!voice) {
                qCWarning(lcAudioDeviceRepository) << warning;
                return;
            }
            work(*voice);
        },
        std::string());
}

void AudioDeviceRepository::requestStartRecord(const QString &fileName)
{
    GUI_THREAD_ONLY();
    auto started = std::make_shared<StartAnswer>(
        ResultDelegate(this, [this, fileName](Result result) { emit recordStarted(fileName, result); }));
    const ResultDelegate stopped(this, [this, fileName](Result result) { emit recordStopped(fileName, result); });
    // The presenter tells a cancel from a stop by what it asked for last.
    const ResultDelegate canceled(this, [this, fileName](Result result) { emit recordStopped(fileName, result); });
    post("Start record failed to acquire audio device", [fileName, started, stopped, canceled](Voice &voice) {
        voice.startRecord(fileName, started->handOver(), stopped, canceled);
    });
}

void AudioDeviceRepository::requestStopRecord()
{
    GUI_THREAD_ONLY();
    post("Stop record failed to acquire audio device", [](Voice &voice) { voice.stopRecord(); });
}

void AudioDeviceRepository::requestCancelRecord()
{
    GUI_THREAD_ONLY();
    post("Cancel record failed to acquire audio device", [](Voice &voice) { voice.cancelRecord(); });
}

void AudioDeviceRepository::requestStartPlay(long long chatId, long long messageId, const QString &fileName)
{
    GUI_THREAD_ONLY();
    auto started = std::make_shared<StartAnswer>(
        ResultDelegate(this, [=](Result result) { emit playStarted(chatId, messageId, fileName, result); }));
    const ResultDelegate stopped(this, [=](Result result) { emit playStopped(chatId, messageId, fileName, result); });
    const Delegate<float> progress(this,
                                   [=](float value) { emit playProgressChanged(chatId, messageId, fileName, value); });
    post("Start play failed to acquire audio device", [fileName, started, stopped, progress](Voice &voice) {
        voice.startPlay(fileName, started->handOver(), stopped, progress);
    });
}

void AudioDeviceRepository::requestStopPlay()
{
    GUI_THREAD_ONLY();
    post("Stop play failed to acquire audio device", [](Voice &voice) { voice.stopPlay(); });
}

void AudioDeviceRepository::requestPausePlay(long long chatId, long long messageId, const QString &fileName)
{
    GUI_THREAD_ONLY();
    const ResultDelegate paused(this, [=](Result result) { emit playPaused(chatId, messageId, fileName, result); });
    post("Pause play failed to acquire audio device", [paused](Voice &voice) { voice.pausePlay(paused); });
}

void AudioDeviceRepository::requestResumePlay(long long chatId, long long messageId, const QString &fileName)
{
    GUI_THREAD_ONLY();
    const ResultDelegate resumed(this, [=](Result result) { emit playResumed(chatId, messageId, fileName, result); });
    post("Resume play failed to acquire audio device", [resumed](Voice &voice) { voice.resumePlay(resumed); });
}

void AudioDeviceRepository::requestSeekPlay(float position)
{
    GUI_THREAD_ONLY();
    post("Seek play failed to acquire audio device", [position](Voice &voice) { voice.seekPlay(position); });
}
