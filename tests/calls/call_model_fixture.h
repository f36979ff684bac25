#pragma once

// The call model over its real neighbours where they are cheap (the calls and settings storages
// in a temporary container, the state dispatcher, the null sound device stepped by nobody) and
// fakes of the two call APIs and the service-information API, all on the test's thread. Time is
// the fake timers' clock, which also stamps the settings.
//
//   CallModelFixture f;                            model up, container open, offline
//   auto call = f.startOutgoing(chat, hashA);      startNewVoiceCall, then the API's context
//   auto call = f.ringIncoming(chat, hashA, id);   the API's incoming context, then its ringing
//   f.advance(5000);                               moves the clock, fires due timers

#include "account_storages_fixture.h"
#include "core/models/calls/call_model.h"
#include "core/rtaudio/audio_input_output_file_device.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_calls_storage.h"
#include "core/storages/local_settings_storage.h"
#include "driven_call_context.h"
#include "fake_call_apis.h"
#include "fake_call_timers.h"
#include "fake_service_info_api.h"

#include <QCoreApplication>

#include <memory>

// The null device, which also notes each microphone and loudspeaker switch it is given.
class NotingNullDevice : public CoreApi::AudioInputOutputFileDevice
{
public:
    NotingNullDevice() : AudioInputOutputFileDevice(Config {QString(), QString(), 48000, false}) { }
    void setMicMuted(bool muted) override
    {
        micMuted.append(muted);
        AudioInputOutputFileDevice::setMicMuted(muted);
    }
    void setLoudSpeaker(bool on) override
    {
        loudSpeaker.append(on);
        AudioInputOutputFileDevice::setLoudSpeaker(on);
    }

    QList<bool> micMuted;
    QList<bool> loudSpeaker;
};

class CallModelFixture
{
public:
    struct Options
    {
        bool withCallApi = true;
        bool withGroupCallApi = true;
    };

    CallModelFixture() : CallModelFixture(Options()) { }

    explicit CallModelFixture(Options options)
        : calls(std::make_shared<LocalCallsStorage>(nullptr, storages.database()))
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , api(options.withCallApi ? std::make_shared<FakeCallApi>() : nullptr)
        , groupApi(options.withGroupCallApi ? std::make_shared<FakeGroupCallApi>() : nullptr)
        , audio(std::make_shared<NotingNullDevice>())
        , serviceInfo(std::make_shared<FakeServiceInfoApi>())
        , timers(std::make_shared<FakeCallTimers>())
    {
        std::static_pointer_cast<LocalSettingsStorage>(storages.settings)->setClock([timers = timers] {
            return QDateTime::fromMSecsSinceEpoch(timers->nowMs());
        });
        model = makeModel();
        ready = storages.isReady() && calls->initialize() && dispatcher->initialize() && (!api || api->initialize())
            && (!groupApi || groupApi->initialize()) && model->initialize();
        dispatcher->setContainerOpenState(true);
    }

    ~CallModelFixture()
    {
        model->deinitialize();
        calls->deinitialize();
        // The contexts that died hold themselves until their delayed deInitialize.
        contextTimers->advance(CallContextIntervals().deInitializeDelayMs);
    }

    std::shared_ptr<CallModel> makeModel()
    {
        auto made = std::make_shared<CallModel>(nullptr, dispatcher, api, groupApi, calls, storages.settings, audio,
                                                serviceInfo);
        made->setTimers(timers);
        return made;
    }

    void advance(qint64 ms)
    {
        timers->advance(ms);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<DrivenCallContext> context(const CallEndPoint &endPoint, CallContextType type)
    {
        const std::shared_ptr<CallApiInterface> owner = endPoint.kind() == GroupCall
            ? std::static_pointer_cast<CallApiInterface>(groupApi)
            : std::static_pointer_cast<CallApiInterface>(api);
        return DrivenCallContext::make(endPoint, owner, type, contextTimers);
    }

    // Our call to the peer: the model starts it and the call API answers with its context.
    std::shared_ptr<DrivenCallContext> startOutgoing(qint64 chatId, const CallEndPoint &endPoint)
    {
        model->startNewVoiceCall(chatId, endPoint);
        auto made = context(endPoint, CallContextType::Outgoing);
        announce(made);
        return made;
    }

    // The peer's call: the chat was paired by the controller, the API makes the context and then
    // tells of the ringing.
    std::shared_ptr<DrivenCallContext> ringIncoming(qint64 chatId, const CallEndPoint &endPoint, CallId callId)
    {
        model->cacheIncomingCall(chatId, callId, endPoint);
        auto made = context(endPoint, CallContextType::Incoming);
        made->setCallId(callId);
        announce(made);
        ring(endPoint, callId);
        return made;
    }

    void announce(const std::shared_ptr<DrivenCallContext> &made)
    {
        if (made->callEndPoint().kind() == GroupCall)
            groupApi->announce(made);
        else
            api->announce(made);
    }

    void ring(const CallEndPoint &endPoint, CallId callId)
    {
        if (endPoint.kind() == GroupCall)
            groupApi->ring(endPoint, callId);
        else
            api->ring(endPoint, callId);
    }

    std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state() const { return dispatcher->getCurrentState(); }

    AccountStoragesFixture storages;
    std::shared_ptr<LocalCallsStorage> calls;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<FakeCallApi> api;
    std::shared_ptr<FakeGroupCallApi> groupApi;
    std::shared_ptr<NotingNullDevice> audio;
    std::shared_ptr<FakeServiceInfoApi> serviceInfo;
    std::shared_ptr<FakeCallTimers> timers;
    // The contexts' own clock, apart from the model's, so that moving the model's time does not
    // move a dead context's teardown under the test.
    std::shared_ptr<FakeCallTimers> contextTimers = std::make_shared<FakeCallTimers>();
    std::shared_ptr<CallModel> model;
    bool ready = false;
};
