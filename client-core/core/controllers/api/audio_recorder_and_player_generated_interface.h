#pragma once

#include "core/components/corecomponent.h"
#include "core/types/audio_recorder_and_player_result.h"
#include "core/utils/delegate.h"

#include <QMetaType>
#include <QString>

namespace CoreApi {

// The public voice-message API: records a voice message into a container file and plays one,
// with the state flags RecordingAudioMsg and PlayingAudioMsg following what runs. Every request
// answers its continuation at most once; a newer request of the same kind replaces an unanswered
// continuation, which is then never called.
//
// Lives on the core execution thread; the slots run there (the application queues them).
class AudioRecorderAndPlayerGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using RecordStarted = Delegate<CoreApi::AudioRecorderAndPlayerResult>;
    using RecordStoped = Delegate<CoreApi::AudioRecorderAndPlayerResult>;
    using RecordCanceled = Delegate<CoreApi::AudioRecorderAndPlayerResult>;
    using PlayStarted = Delegate<CoreApi::AudioRecorderAndPlayerResult>;
    using PlayStoped = Delegate<CoreApi::AudioRecorderAndPlayerResult>;
    using PlayPaused = Delegate<CoreApi::AudioRecorderAndPlayerResult>;
    using PlayResumed = Delegate<CoreApi::AudioRecorderAndPlayerResult>;
    using ProgressChanged = Delegate<float>;
    using SpeakerSet = Delegate<bool>;

    struct CurrentPlayingInfo
    {
        QString fileName;
        bool isPlaying = false;
        bool isPaused = false;
        // The fraction of the message played, from 0 up.
        float progress = 0.0f;
    };

    using CoreComponent::CoreComponent;

    // Any thread: registers the continuation types under the names the slots spell them with.
    static void registerMetaTypes();

    // The core execution thread.
    virtual CurrentPlayingInfo getCurrentPlayingInfo() = 0;

public slots:
    // Completes a running recording first (its stoped continuation answers Ok). started answers
    // Busy while a call holds the audio I/O, and no file is left then.
    virtual void startRecord(const QString &fileName, RecordStarted started, RecordStoped stoped,
                             RecordCanceled canceled)
        = 0;
    virtual void stopRecord() = 0;
    // The recording's file is removed.
    virtual void cancelRecord() = 0;
    // A playing message is stopped first (its stoped continuation answers Interrupted). started
    // answers Busy while a recording runs or a call holds the audio I/O.
    virtual void startPlay(const QString &fileName, PlayStarted started, PlayStoped stoped, ProgressChanged progress)
        = 0;
    virtual void stopPlay() = 0;
    virtual void pausePlay(PlayPaused paused) = 0;
    virtual void resumePlay(PlayResumed resumed) = 0;
    virtual void setPlayLoudSpeaker(bool val, SpeakerSet set) = 0;
    // progress: in percent of the message's duration, 0 to 100.
    virtual void seekPlay(float progress) = 0;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::AudioRecorderAndPlayerGeneratedInterface::CurrentPlayingInfo)
