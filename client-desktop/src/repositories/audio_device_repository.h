#pragma once

#include "interfaces/i_audio_device_repository.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/audio_recorder_and_player_generated_interface.h"

#include <memory>

// The core's voice-message recorder and player on the GUI side. Every request is posted to the API
// root's thread, so the core sees them in the order they were made; the recorder and player is
// asked for there at each use, and the posted work touches only what it carries. The core's answers
// come back through continuations bound to this object, posted to the GUI thread while it lives.
// A start is always answered: without the root or the recorder and player it is answered
// GeneralError on a later turn. Warnings go to "app.repositories.audioDeviceRepository". GUI thread.
class AudioDeviceRepository : public IAudioDeviceRepository
{
public:
    explicit AudioDeviceRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent = nullptr);

    void requestStartRecord(const QString &fileName) override;
    void requestStopRecord() override;
    void requestCancelRecord() override;
    void requestStartPlay(long long chatId, long long messageId, const QString &fileName) override;
    void requestStopPlay() override;
    void requestPausePlay(long long chatId, long long messageId, const QString &fileName) override;
    void requestResumePlay(long long chatId, long long messageId, const QString &fileName) override;
    void requestSeekPlay(float position) override;

private:
    using Root = CoreApi::ApiGeneratedInterface;
    using Voice = CoreApi::AudioRecorderAndPlayerGeneratedInterface;
    using ResultDelegate = Delegate<CoreApi::AudioRecorderAndPlayerResult>;

    // Posts work(voice) to the root's thread. When the root is gone, here or there, nothing runs;
    // without the recorder and player the warning is written there and nothing runs either.
    template<typename Work> void post(const char *warning, Work work) const;
    // The same for a start, whose first continuation work(voice, started) hands to the core; a
    // start that does not get there is answered GeneralError, once.
    template<typename Work> void start(const char *warning, ResultDelegate started, Work work) const;

    const std::weak_ptr<Root> coreApi_;
};
