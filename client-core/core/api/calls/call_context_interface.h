#pragma once

#include "core/api/calls/call_end_point.h"
#include "core/api/calls/call_enums.h"
#include "core/utils/optional.h"
#include "core/utils/thread_sanitizer.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QDataStream;
class FrontendConnectionInterface;
class AudioInputProcessorInterface;
class AudioPlayerInterface;
namespace CoreApi {
class CoreStateGeneratedInterface;
}

// The server's call id.
using CallId = quint64;

class CallContextInterface;
using CallContextPtr = std::shared_ptr<CallContextInterface>;

// One voice call, one-to-one or group. Always owned through a CallContextPtr made with
// make_shared_delete_later, so it is destroyed on its own thread.
// The context's own thread, except where a group says otherwise.
class CallContextInterface : public QObject, public std::enable_shared_from_this<CallContextInterface>
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallContextInterface() override = default;

    // Sends one relay signalling record that the stream has written into the array.
    virtual void sendToSignalSocket(QByteArray &record, QDataStream &stream) = 0;
    virtual void setOpaque(quint64 opaque) = 0;
    virtual const CallContextType &contextType() const = 0;
    virtual const CallEndPoint &callEndPoint() const = 0;
    virtual utility::optional<CallId> callId() const = 0;
    virtual bool isAudioDeviceSet() const = 0;
    virtual void setAudioDeviceSet() = 0;

    // Any thread: the call API, the call model and the controller call these directly.
    virtual void accept() = 0;
    virtual void reject(CoreApi::CalledPartyReturnCode code) = 0;
    virtual void hangup() = 0;
    virtual CoreApi::CallState state() const = 0;
    virtual CoreApi::CallState2 state2() const = 0;
    virtual void markInitialState(bool silent) = 0;
    virtual bool alive() const = 0;
    virtual void die(CoreApi::CalledPartyReturnCode code) = 0;
    virtual void dieSilent(CoreApi::CalledPartyReturnCode code) = 0;

    virtual void connectToFc(std::shared_ptr<FrontendConnectionInterface> connection) = 0;
    virtual std::shared_ptr<AudioInputProcessorInterface> inputProcessor() = 0;
    virtual std::shared_ptr<AudioPlayerInterface> player() = 0;
    virtual void setLoudspeaker(bool on) = 0;
    virtual bool isLoudspeaker() const = 0;
    virtual void setMicrophoneMute(bool mute) = 0;
    virtual bool isMicrophoneMute() const = 0;
    virtual bool &autoAccept() = 0;
    virtual bool hasCallDefinition() const = 0;
    // Any thread. Who tells the other side that this side gave the call up: the relay, once this
    // side's login has gone to it (the context takes that before each login), or the server (the
    // call API takes that when the context died first). The first one taken stays: the relay's
    // holds for every later login, the server's is had once.
    virtual bool takeEndToRelay() = 0;
    virtual bool takeEndToServer() = 0;
    // Any thread (the call model reads it for the calls controller). The 16-bit code of the agreed
    // call keys that the two users may compare; empty until the keys are agreed, and for a context
    // that agrees none.
    virtual utility::optional<quint16> controlCode() const { return {}; }

public slots:
    virtual void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state) = 0;

public:
    virtual void deInitialize() = 0;
    virtual void initialize() = 0;

signals:
    void callbackStateVoiceChanged(CoreApi::CallState state, CoreApi::CallState prevState,
                                   CoreApi::CalledPartyReturnCode code);
    void callbackStateVoiceChanged2(CoreApi::CallState2 state, CoreApi::CallState2 prevState, CoreApi::CallError code);
    void callbackStartNewVoiceCallResult(CoreApi::StartNewCallResult errorCode);
    void callbackDied(CallContextPtr self, CoreApi::CalledPartyReturnCode code);
    void callbackStartNewVoiceCallCrossCallResult();
    void sigRequestAudioDevice();

protected:
    // Emits sigRequestAudioDevice, which reaches the call model on its own thread through Qt's
    // queue. What this call set up in its audio objects before (the voice ciphers) is released for
    // the thread sanitizer, which does not see that queue; the model acquires it as it installs them.
    void requestAudioDevice()
    {
        zorbel::tsanRelease(this);
        emit sigRequestAudioDevice();
    }
};

Q_DECLARE_METATYPE(CallContextPtr)
