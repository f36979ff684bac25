#include "repositories/audio_device_repository.h"

#include "base/core_post.h"
#include "base/gui_affinity.h"

#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcAudioDeviceRepository, "app.repositories.audioDeviceRepository", QtWarningMsg)

using Result = CoreApi::AudioRecorderAndPlayerResult;

// The core's thread: the root's recorder and player, null with the warning when it has none.
std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> voiceOf(CoreApi::ApiGeneratedInterface &root,
                                                                           const char *warning)
{
    std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> voice = root.audioRecorderAndPlayer();
    if (!voice)
        qCWarning(lcAudioDeviceRepository) << warning;
    return voice;
}

} // namespace

AudioDeviceRepository::AudioDeviceRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : IAudioDeviceRepository(parent), coreApi_(std::move(coreApi))
{
    setObjectName(QStringLiteral("AudioDeviceRepository"));
}

template<typename Work> void AudioDeviceRepository::post(const char *warning, Work work) const
{
    CorePost::toArea(CorePost::weakly(coreApi_), [warning, work = std::move(work)](Root &root) {
        if (const std::shared_ptr<Voice> voice = voiceOf(root, warning))
            work(*voice);
    });
}

template<typename Work> void AudioDeviceRepository::start(const char *warning, ResultDelegate started, Work work) const
{
    // A start that does not reach the recorder and player is answered GeneralError.
    CorePost::toArea(
        CorePost::weakly(coreApi_),
        [warning, work = std::move(work)](Root &root, const auto &answer) {
            if (const std::shared_ptr<Voice> voice = voiceOf(root, warning))
                work(*voice, answer.handOver());
        },
        OnceAnswer<ResultDelegate>(std::move(started), Result::GeneralError));
}

void AudioDeviceRepository::requestStartRecord(const QString &fileName)
{
    GUI_THREAD_ONLY();
    const ResultDelegate started(this, [this, fileName](Result result) { emit recordStarted(fileName, result); });
    const ResultDelegate stopped(this, [this, fileName](Result result) { emit recordStopped(fileName, result); });
    // The presenter tells a cancel from a stop by what it asked for last.
    const ResultDelegate canceled(this, [this, fileName](Result result) { emit recordStopped(fileName, result); });
    start("Start record failed to acquire audio device", started,
          [fileName, stopped, canceled](Voice &voice, const ResultDelegate &handedOver) {
              voice.startRecord(fileName, handedOver, stopped, canceled);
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
    const ResultDelegate started(this, [=](Result result) { emit playStarted(chatId, messageId, fileName, result); });
    const ResultDelegate stopped(this, [=](Result result) { emit playStopped(chatId, messageId, fileName, result); });
    const Delegate<float> progress(this,
                                   [=](float value) { emit playProgressChanged(chatId, messageId, fileName, value); });
    start("Start play failed to acquire audio device", started,
          [fileName, stopped, progress](Voice &voice, const ResultDelegate &handedOver) {
              voice.startPlay(fileName, handedOver, stopped, progress);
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
