/*
 * Turns the plug's device choice into one audio I/O object. The file and null choices share a
 * class: the null device is the file device with both file names left empty. The default choice
 * tries the system's sound server first and falls back to the null device.
 */
#include "core/rtaudio/rt_audio_backend.h"

#include "core/rtaudio/audio_input_output_file_device.h"
#include "core/rtaudio/platform_audio_plug.h"

#include <QDebug>

namespace CoreApi {

std::shared_ptr<AudioInputOutputInterface> createRtAudioBackend(std::shared_ptr<PlatformAudioPlug> plug)
{
    const PlatformAudioPlug defaults;
    const PlatformAudioPlug &choice = plug ? *plug : defaults;
    AudioInputOutputFileDevice::Config files;
    files.sampleRate = choice.sampleRate;
    files.paced = choice.paced;
    switch (choice.device) {
    case PlatformAudioPlug::Device::File: {
        files.captureFile = choice.captureFile;
        files.playbackFile = choice.playbackFile;
        auto device = std::make_shared<AudioInputOutputFileDevice>(files);
        // The captured pointer keeps the plug alive as long as the notice exists. It cannot be
        // empty here, because an empty plug selects Default.
        device->setStartNotice([plug](qint64 monotonicMs, qint64 playbackFramesBefore) {
            plug->fileDeviceStarted(monotonicMs, playbackFramesBefore);
        });
        return device;
    }
    case PlatformAudioPlug::Device::Null:
        return std::make_shared<AudioInputOutputFileDevice>(files);
    case PlatformAudioPlug::Device::Default:
        break;
    }
    if (auto system = createSystemAudioInputOutput(choice))
        return system;
    qWarning() << "No sound server answered: voice runs on the null device";
    return std::make_shared<AudioInputOutputFileDevice>(files);
}

} // namespace CoreApi
