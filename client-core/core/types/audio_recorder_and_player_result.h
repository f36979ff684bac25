#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>
#include <QtGlobal>

namespace CoreApi {

// The enumerators live in a namespace of their own, so that their short names (Ok, Busy) do not
// meet the other unscoped results of CoreApi: they are named through the type.
namespace audio_recorder_and_player_result {

// The answer of a voice-message recording or playback request.
enum AudioRecorderAndPlayerResult : qint32 {
    Ok = 0,
    // The audio I/O is taken by a call, or a recording runs while playback is asked for.
    Busy = 1,
    // Playback was replaced by a newer one.
    Interrupted = 2,
    // The recorder or the player failed.
    GeneralError = 3,
    // Nothing is recording or playing.
    NotStarted = 4,
    // A resume while playback is not paused.
    NotPaused = 5,
};

inline QDebug operator<<(QDebug debug, AudioRecorderAndPlayerResult result)
{
    static const char *const names[] = {"Ok", "Busy", "Interrupted", "GeneralError", "NotStarted", "NotPaused"};
    return printEnumByName(debug, result, "AudioRecorderAndPlayerResult", names);
}

} // namespace audio_recorder_and_player_result

using audio_recorder_and_player_result::AudioRecorderAndPlayerResult;

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::AudioRecorderAndPlayerResult)
