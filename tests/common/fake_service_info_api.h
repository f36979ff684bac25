#pragma once

// The service-information API for the tests of the services that hold it: it counts the calls for
// the scheduled analytics events, notes each analytics event in `log` ("addAnalyticsEvent" with the
// type as an int and both texts) and does nothing else. The test emits its signals
// (callbackChannelsToSubscribeReceived and the others).

#include "call_log.h"
#include "core/api/service_info_api/service_info_api_interface.h"

#include <atomic>

class FakeServiceInfoApi : public ServiceInfoApiInterface
{
    Q_OBJECT
public:
    FakeServiceInfoApi() : ServiceInfoApiInterface(false) { }

    std::atomic<int> analyticsSends {0};
    CallLog log;

    void requestSaveAppleVoipToken(const QByteArray &, qint64) override { }
    quint64 requestSaveTokenV2(const QByteArray &, qint64, CoreApi::PushTokenType) override { return 0; }
    void didEnterBackground() override { }
    void didEnterForeground() override { }
    bool getTestMark() override { return false; }
    QString getServerTextMark() override { return {}; }
    void setIosXCodeVersion(bool) override { }
    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                           const QString &userProperties) override
    {
        log.record("addAnalyticsEvent", {int(type), eventProperties, userProperties}, true);
    }
    void sendSheduledAnalitycsEvents() override { ++analyticsSends; }
};
