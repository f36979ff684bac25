#pragma once

#include "core/api/service_info_api/service_info_api_interface.h"

#include <QLoggingCategory>
#include <QMap>

#include <memory>

class CoreThread;
class FrontendConnectionInterface;
class LocalAnalyticsStorageInterface;

namespace CoreApi {
class AnalyticsInterface;
class ServiceInfoPlatformInterface;
} // namespace CoreApi

Q_DECLARE_LOGGING_CATEGORY(lcServiceInfoApi)

// Puts the service-information requests on the server connection and passes its answers and notices
// on. Requests are queued to the connection's thread and never waited for; answers come back queued.
//
// Core execution thread. Initialized once the server connection is.
class ServiceInfoApi : public ServiceInfoApiInterface
{
    Q_OBJECT
public:
    ServiceInfoApi(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<FrontendConnectionInterface> connection,
                   std::shared_ptr<CoreApi::AnalyticsInterface> analytics,
                   std::shared_ptr<LocalAnalyticsStorageInterface> analyticsStorage,
                   std::shared_ptr<CoreApi::ServiceInfoPlatformInterface> platform);
    ~ServiceInfoApi() override;

    // The analytics event record, filled in with this device's values. The property texts must
    // already be JSON values: they go in unquoted.
    void loadEventString(const QString &eventType, const QString &eventProperties, const QString &userProperties,
                         QByteArray &out);

    // The byte the server knows a token kind by.
    static qint8 wireTokenType(CoreApi::PushTokenType type);

public slots:
    void requestSaveAppleVoipToken(const QByteArray &token, qint64 value) override;
    quint64 requestSaveTokenV2(const QByteArray &token, qint64 value, CoreApi::PushTokenType type) override;
    void didEnterBackground() override;
    void didEnterForeground() override;
    bool getTestMark() override;
    QString getServerTextMark() override;
    void setIosXCodeVersion(bool value) override;
    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                           const QString &userProperties) override;
    void sendSheduledAnalitycsEvents() override;

    // The settings the server pushes at every sign-in: the channels to follow are announced each
    // time, changed or not.
    void onClientSettingsResult(QMap<QString, QString> clientSettings, uchar contourInfo, qulonglong clientSettingsHash,
                                bool changed);

protected:
    bool doInitialize() override;

private:
    // Reads a getter of the connection on the connection's own thread, waiting for it.
    template<typename Result, typename Getter> Result readConnection(Getter getter) const;

    const std::shared_ptr<FrontendConnectionInterface> connection_;
    // Held for the analytics sending to come; never called.
    const std::shared_ptr<CoreApi::AnalyticsInterface> analytics_;
    const std::shared_ptr<LocalAnalyticsStorageInterface> analyticsStorage_;
    const std::shared_ptr<CoreApi::ServiceInfoPlatformInterface> platform_;
};
