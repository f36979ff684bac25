#pragma once

#include "core/components/corecomponent.h"
#include "core/types/service_info_types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The server side of the service information: push tokens, the connection's foreground and background
// reconnect modes, the channels the server asks the client to follow, and analytics events.
// Core execution thread.
class ServiceInfoApiInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

public slots:
    // The answer comes as callbackSaveAppleVoipTokenResult under an id the connection picks.
    virtual void requestSaveAppleVoipToken(const QByteArray &token, qint64 value) = 0;
    // Returns the request id that callbackSaveTokenV2Result carries back.
    virtual quint64 requestSaveTokenV2(const QByteArray &token, qint64 value, CoreApi::PushTokenType type) = 0;
    virtual void didEnterBackground() = 0;
    virtual void didEnterForeground() = 0;
    // True when the server marks this client as a tester.
    virtual bool getTestMark() = 0;
    // The text mark of the last login result; empty when none came.
    virtual QString getServerTextMark() = 0;
    virtual void setIosXCodeVersion(bool value) = 0;
    virtual void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                                   const QString &userProperties)
        = 0;
    virtual void sendSheduledAnalitycsEvents() = 0;

signals:
    void callbackSaveAppleVoipTokenResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackSaveTokenV2Result(qulonglong opaqueData, qulonglong resultCode);
    void callbackFirewallWarning();
    void callbackClientVersionNotSupported();
    void callbackDeviceDeletedByUser();
    void callbackNeedRepeatAuthorization(int reason);
    void callbackChannelsToSubscribeReceived(QStringList channelsUrls);
    // Declared for listeners; nothing emits it yet.
    void callbackConnectionPreempted(QByteArray otherDeviceName);
    void callbackDidEnterForeground();
    void callbackDidEnterBackground();
};
