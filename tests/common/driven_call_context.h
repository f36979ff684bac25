#pragma once

// A call context that does nothing by itself: the test moves its states, gives it its server call
// id, its call definition and control code, and its voice objects (a silent encoder and player with
// a call's priority, unless the test takes them away). A dead context holds itself until its
// delayed deInitialize: a test that lets contexts die passes timers it runs past that delay before
// it ends, or the context outlives the process. Made with make_shared_delete_later:
//
//   auto context = DrivenCallContext::make(CallEndPoint(hash), api, CallContextType::Outgoing);
//   context->setCallState(CoreApi::CallState::Established, CoreApi::CalledPartyReturnCode::NoError);
//   emit context->sigRequestAudioDevice();
//
// The test's thread.

#include "core/api/calls/call_context_base.h"
#include "core/rtaudio/audio_interfaces.h"
#include "core/utils/make_shared_delete_later.h"

#include <QDataStream>

class SilentCallEncoder : public AudioInputProcessorInterface
{
public:
    SilentCallEncoder() : AudioInputProcessorInterface(true) { }
    void processFrame(float *, int) override { }
    void processFrame(short *, int) override { }
    void reset() override { }
    int getBitrate() override { return 0; }
    void setDebugPacketsSendDropLevel(int) override { }
};

class SilentCallPlayer : public AudioPlayerInterface
{
public:
    SilentCallPlayer() : AudioPlayerInterface(true), silence_(CoreApi::kEngineFrameSamples, 0) { }
    short *needSamples(int, bool *finished) override
    {
        if (finished)
            *finished = false;
        return silence_.data();
    }
    void addFrameToBuffer(const char *, int, unsigned short) override { }
    void reset() override { }
    void setMinDelay(bool) override { }
    int getCurrentDelay() override { return 0; }
    int getDesiredDelay() override { return 0; }
    int getBitrate() override { return 0; }
    int getLostCount() override { return 0; }
    void setTmpMuteMode(bool) override { }

private:
    std::vector<short> silence_;
};

class DrivenCallContext : public CallContextBase
{
    Q_OBJECT
public:
    using CallContextBase::CallContextBase;
    using CallContextBase::setCallId;
    using CallContextBase::setCallState;
    using CallContextBase::setCallState2;

    static std::shared_ptr<DrivenCallContext>
    make(const CallEndPoint &endPoint, const std::shared_ptr<CallApiInterface> &api, CallContextType type,
         std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers())
    {
        return make_shared_delete_later<DrivenCallContext>(endPoint, api, nullptr, type, std::move(timers));
    }

    void sendToSignalSocket(QByteArray &, QDataStream &) override { }
    std::shared_ptr<AudioInputProcessorInterface> inputProcessor() override { return encoder; }
    std::shared_ptr<AudioPlayerInterface> player() override { return voicePlayer; }
    bool hasCallDefinition() const override { return definition; }
    utility::optional<quint16> controlCode() const override { return code; }

    std::shared_ptr<AudioInputProcessorInterface> encoder = std::make_shared<SilentCallEncoder>();
    std::shared_ptr<AudioPlayerInterface> voicePlayer = std::make_shared<SilentCallPlayer>();
    bool definition = false;
    utility::optional<quint16> code;
};
