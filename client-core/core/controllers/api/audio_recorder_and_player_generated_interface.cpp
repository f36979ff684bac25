#include "core/controllers/api/audio_recorder_and_player_generated_interface.h"

#include <mutex>

namespace CoreApi {

void AudioRecorderAndPlayerGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using I = AudioRecorderAndPlayerGeneratedInterface;
        // The seven result continuations are one type: registered once, under the name of each.
        for (const char *name : {"RecordStarted", "RecordStoped", "RecordCanceled", "PlayStarted", "PlayStoped",
                                 "PlayPaused", "PlayResumed"})
            qRegisterMetaType<I::RecordStarted>(name);
        qRegisterMetaType<I::ProgressChanged>("ProgressChanged");
        qRegisterMetaType<I::SpeakerSet>("SpeakerSet");
        qRegisterMetaType<I::CurrentPlayingInfo>(
            "CoreApi::AudioRecorderAndPlayerGeneratedInterface::CurrentPlayingInfo");
        qRegisterMetaType<CoreApi::AudioRecorderAndPlayerResult>("CoreApi::AudioRecorderAndPlayerResult");
    });
}

} // namespace CoreApi

#include "moc_audio_recorder_and_player_generated_interface.cpp"
