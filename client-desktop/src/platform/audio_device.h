#pragma once

#include "core/rtaudio/platform_audio_plug.h"

#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace desktop {

// The sound device the core is made with. ZORBEL_AUDIO_IN names a WAV file to capture from (from
// its beginning at each start of the device) and ZORBEL_AUDIO_OUT one to append what is played to;
// either set, with a non-empty value, chooses the File device, in real time at 48000 Hz, for the
// tests and for scripts/run under Xvfb. Neither set: the system's default device. Any thread.
std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlugFromEnvironment(const QProcessEnvironment &environment
                                                                     = QProcessEnvironment::systemEnvironment());

// The File device over those two files; an empty name leaves that side out. Any thread.
std::shared_ptr<CoreApi::PlatformAudioPlug> fileAudioPlug(const QString &captureFile, const QString &playbackFile);

} // namespace desktop
