#include "platform/audio_device.h"

namespace desktop {

std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlugFromEnvironment(const QProcessEnvironment &environment)
{
    const QString capture = environment.value(QStringLiteral("ZORBEL_AUDIO_IN"));
    const QString playback = environment.value(QStringLiteral("ZORBEL_AUDIO_OUT"));
    if (capture.isEmpty() && playback.isEmpty())
        return std::make_shared<CoreApi::PlatformAudioPlug>();
    return fileAudioPlug(capture, playback);
}

std::shared_ptr<CoreApi::PlatformAudioPlug> fileAudioPlug(const QString &captureFile, const QString &playbackFile)
{
    auto plug = std::make_shared<CoreApi::PlatformAudioPlug>();
    plug->device = CoreApi::PlatformAudioPlug::Device::File;
    plug->captureFile = captureFile;
    plug->playbackFile = playbackFile;
    return plug;
}

} // namespace desktop
