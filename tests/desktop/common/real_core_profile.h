#pragma once

#include "core/api_generated_interface.h"
#include "core/rtaudio/platform_audio_plug.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The process's one real core, made by the API root on a temporary profile, as the application
// makes it. Its server is a closed port on 127.0.0.1, so an open container's connection is refused
// at once and the tests never leave loopback; or the port of a test service the test started. The destructor releases
// the core: whoever else held it must have let go by then. Test thread.
class RealCoreProfile
{
public:
    // servicePort 0: the closed port. The core's sound device is the plug's, the default without one.
    explicit RealCoreProfile(quint16 servicePort = 0, std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug = nullptr);
    ~RealCoreProfile();

    RealCoreProfile(const RealCoreProfile &) = delete;
    RealCoreProfile &operator=(const RealCoreProfile &) = delete;

    // Made on the first call; the same core afterwards.
    std::shared_ptr<CoreApi::ApiGeneratedInterface> core();
    QString path() const { return directory_.path(); }
    // Starts the core, creates and opens the container with the password, stops the core again:
    // the profile then has a closed container made under it. False when any step failed.
    bool makeContainer(const QString &password);

private:
    QTemporaryDir directory_;
    const std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug_;
    std::shared_ptr<CoreApi::ApiGeneratedInterface> core_;
};
