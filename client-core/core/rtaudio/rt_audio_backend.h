#pragma once

#include "core/rtaudio/audio_interfaces.h"

#include <memory>

namespace CoreApi {

class PlatformAudioPlug;

// The core's one audio I/O, on the device the plug chooses (the default when it is empty).
// The caller's thread; with the default device it waits up to the plug's time-out for the server.
std::shared_ptr<AudioInputOutputInterface> createRtAudioBackend(std::shared_ptr<PlatformAudioPlug> plug);

// The platform's device file: the system's audio I/O, or empty when the system has no sound
// server to offer within the plug's time-out.
std::shared_ptr<AudioInputOutputInterface> createSystemAudioInputOutput(const PlatformAudioPlug &plug);

} // namespace CoreApi
