/*
 * Stands in for the service-information API by writing down what it is asked. Calls without a
 * result, such as the background and analytics ones, become one text line each in a shared list,
 * so their relative order can be compared; token saves that return an id are kept apart as
 * structured entries. The two getters answer from public fields and leave no trace, and no method
 * emits a signal itself.
 */
#pragma once

#include "core/api/service_info_api/service_info_api_interface.h"

#include <QList>
#include <QStringList>

// The service-information API as the model sees it: records what the model asks of it and hands
// out request ids from 100 on. The test emits its signals. Test's thread.
class ServiceInfoModelFakeApi : public ServiceInfoApiInterface
{
    Q_OBJECT
public:
    struct TokenRequest
    {
        QByteArray token;
        qint64 value = 0;
        CoreApi::PushTokenType type = CoreApi::PushTokenType::Default;
        quint64 opaque = 0;
    };

    ServiceInfoModelFakeApi() : ServiceInfoApiInterface(false) { }

    void requestSaveAppleVoipToken(const QByteArray &token, qint64 value) override
    {
        calls << QStringLiteral("requestSaveAppleVoipToken %1 %2").arg(QString::fromUtf8(token)).arg(value);
    }
    quint64 requestSaveTokenV2(const QByteArray &token, qint64 value, CoreApi::PushTokenType type) override
    {
        // The id is recorded before it is advanced, so the entry's opaque equals the returned one:
        // 100 for the first call, 101 for the second.
        tokenRequests.append({token, value, type, nextOpaque});
        return nextOpaque++;
    }
    void didEnterBackground() override { calls << QStringLiteral("didEnterBackground"); }
    void didEnterForeground() override { calls << QStringLiteral("didEnterForeground"); }
    bool getTestMark() override { return testMark; }
    QString getServerTextMark() override { return serverTextMark; }
    void setIosXCodeVersion(bool value) override { calls << QStringLiteral("setIosXCodeVersion %1").arg(value); }
    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                           const QString &userProperties) override
    {
        // Both property strings go in through one arg call, which fills its markers in a single
        // pass, so a percent marker inside the event properties is left as text.
        calls << QStringLiteral("addAnalyticsEvent %1 %2 [%3]").arg(int(type)).arg(eventProperties, userProperties);
    }
    void sendSheduledAnalitycsEvents() override { calls << QStringLiteral("sendSheduledAnalitycsEvents"); }

    QStringList calls;
    QList<TokenRequest> tokenRequests;
    quint64 nextOpaque = 100;
    bool testMark = false;
    QString serverTextMark;
};
