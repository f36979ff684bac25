/*
 * Relays service traffic between the application and the server connection: push tokens going out,
 * and answers, warnings and settings coming back. Once doInitialize has hooked up the connection's
 * signals, most of them pass through unchanged as this object's own, while client settings are
 * first reduced to a list of channels. Requests are handed to the connection to run, whereas reads
 * of its state wait for the value. Calls that need the connection tolerate its absence by doing
 * nothing or returning an empty value. The analytics text is built separately, from the platform
 * object's answers.
 */
#include "core/api/service_info_api/service_info_api.h"

#include "core/api/service_info_api/service_info_platform_interface.h"
#include "core/network/frontend_connection_interface.h"
#include "core/storages/local_analytics_storage_interface.h"
#include "core/types/analytics_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QThread>

Q_LOGGING_CATEGORY(lcServiceInfoApi, "c.srinf.ap")

namespace {

// Keys into the client settings map; the value under either one is a list of channel names
// separated by single spaces.
const QString kChannelsKey = QStringLiteral("channelsToSubscribe");
const QString kTestersChannelsKey = QStringLiteral("channelsToSubscribeTesting");
// The contour byte of a client the server treats as a tester.
constexpr uchar kTestersContour = 1;

// The placeholders for event and user properties stand outside quotes, unlike the others, because
// whole JSON values go there, not strings.
const char kEventTemplate[]
    = R"({"api_key": "", "events" : [{"user_id" : "", "device_id" : "%device_id", "event_type" : "%event_type", )"
      R"("event_properties" : %event_properties, "user_properties" : %user_properties, "ip" : "", )"
      R"("app_version": "%app_version", "platform": "%platform", "os_version": "%os_version"}]})";

} // namespace

// Only stores the dependencies and picks the thread; no signal of the connection is listened to
// until doInitialize.
ServiceInfoApi::ServiceInfoApi(const std::shared_ptr<CoreThread> &thread,
                               std::shared_ptr<FrontendConnectionInterface> connection,
                               std::shared_ptr<CoreApi::AnalyticsInterface> analytics,
                               std::shared_ptr<LocalAnalyticsStorageInterface> analyticsStorage,
                               std::shared_ptr<CoreApi::ServiceInfoPlatformInterface> platform)
    : ServiceInfoApiInterface(true)
    , connection_(std::move(connection))
    , analytics_(std::move(analytics))
    , analyticsStorage_(std::move(analyticsStorage))
    , platform_(std::move(platform))
{
    // Qt has to know these types by name before it can copy them into a queued call, which is how
    // arguments travel between threads.
    qRegisterMetaType<CoreApi::PushTokenType>("CoreApi::PushTokenType");
    qRegisterMetaType<CoreApi::AnalyticsEventType>("CoreApi::AnalyticsEventType");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    // Without a thread the object stays on the one that created it, and its slots run there.
    if (thread)
        moveToThread(thread.get());
}

ServiceInfoApi::~ServiceInfoApi() = default;

// Returns false before any signal is connected when the connection is not ready, so a failed
// attempt leaves no partial wiring behind.
bool ServiceInfoApi::doInitialize()
{
    if (!dependenciesReady(connection_))
        return false;
    FrontendConnectionInterface *const connection = connection_.get();
    // The handles are collected in connections_. All but the last of these link signal to signal,
    // so the arguments need no handling here; client settings go to a slot because a key must be
    // chosen and its value split first.
    connections_ << connect(connection, &FrontendConnectionInterface::callbackFirewallWarning, this,
                            &ServiceInfoApiInterface::callbackFirewallWarning)
                 << connect(connection, &FrontendConnectionInterface::callbackSaveAppleVoipTokenResult, this,
                            &ServiceInfoApiInterface::callbackSaveAppleVoipTokenResult)
                 << connect(connection, &FrontendConnectionInterface::callbackSaveTokenV2Result, this,
                            &ServiceInfoApiInterface::callbackSaveTokenV2Result)
                 << connect(connection, &FrontendConnectionInterface::callbackClientVersionNotSupported, this,
                            &ServiceInfoApiInterface::callbackClientVersionNotSupported)
                 << connect(connection, &FrontendConnectionInterface::callbackDeviceDeletedByUser, this,
                            &ServiceInfoApiInterface::callbackDeviceDeletedByUser)
                 << connect(connection, &FrontendConnectionInterface::callbackNeedRepeatAuthorization, this,
                            &ServiceInfoApiInterface::callbackNeedRepeatAuthorization)
                 << connect(connection, &FrontendConnectionInterface::callbackClientSettingsResult, this,
                            &ServiceInfoApi::onClientSettingsResult);
    // The base class finishes initialization last, when the connection's signals are already
    // wired.
    return ServiceInfoApiInterface::doInitialize();
}

// The caller casts this byte back to EPushTokenType, so whatever is returned here must remain a
// value of that enum.
qint8 ServiceInfoApi::wireTokenType(CoreApi::PushTokenType type)
{
    // Only Huawei has a byte of its own; the server takes every other kind as the common one.
    return type == CoreApi::PushTokenType::Huawei ? qint8(FrontendConnectionInterface::PushTokenHuawei)
                                                  : qint8(FrontendConnectionInterface::PushTokenVoip);
}

// Fire and forget: no id is returned, and without a connection the token is dropped silently. The
// lambda copies its arguments because it may run after this method has returned.
void ServiceInfoApi::requestSaveAppleVoipToken(const QByteArray &token, qint64 value)
{
    qCDebug(lcServiceInfoApi) << objectName() << "requestSaveAppleVoipToken";
    FrontendConnectionInterface *const connection = connection_.get();
    if (!connection)
        return;
    // Id 0: the connection gives the request an id of its own, which the answer carries.
    zorbel::invokeMethod(connection,
                         [connection, token, value] { connection->sendSaveAppleVoipToken(0, token, value); });
}

// Returns the id the request is sent under, or 0 when there is no connection and nothing was sent.
quint64 ServiceInfoApi::requestSaveTokenV2(const QByteArray &token, qint64 value, CoreApi::PushTokenType type)
{
    qCDebug(lcServiceInfoApi) << objectName() << "requestSaveTokenV2" << type;
    FrontendConnectionInterface *const connection = connection_.get();
    if (!connection)
        return 0;
    const auto wireType = FrontendConnectionInterface::EPushTokenType(wireTokenType(type));
    // Taken before the send is handed over, since the caller gets the id at once while the send
    // itself may run later.
    const quint64 opaque = connection->getUniqueOpaque();
    zorbel::invokeMethod(connection, [connection, opaque, wireType, token, value] {
        connection->sendSaveDeviceTokenV2(opaque, wireType, token, value);
    });
    return opaque;
}

// Listeners connected directly hear of the change before the connection is told to switch its
// reconnecting mode.
void ServiceInfoApi::didEnterBackground()
{
    qCDebug(lcServiceInfoApi) << objectName() << "virtual void ServiceInfoApi::didEnterBackground()";
    emit callbackDidEnterBackground();
    if (FrontendConnectionInterface *const connection = connection_.get())
        QMetaObject::invokeMethod(connection, &FrontendConnectionInterface::backgroundReconnectiongMode);
}

void ServiceInfoApi::didEnterForeground()
{
    qCDebug(lcServiceInfoApi) << objectName() << "virtual void ServiceInfoApi::didEnterForeground()";
    emit callbackDidEnterForeground();
    if (FrontendConnectionInterface *const connection = connection_.get())
        QMetaObject::invokeMethod(connection, &FrontendConnectionInterface::connectAndStartReconnectingIfNeed);
    addAnalyticsEvent(CoreApi::AnalyticsEventType::ApplicationForeground, QString(), QString());
}

// Runs the getter against the connection and returns its answer, blocking the caller if another
// thread owns the connection. With no connection the result is value-initialized: false for a
// bool, an empty string for a QString.
template<typename Result, typename Getter> Result ServiceInfoApi::readConnection(Getter getter) const
{
    FrontendConnectionInterface *const connection = connection_.get();
    if (!connection)
        return Result {};
    // A blocking queued call to one's own thread would wait for itself forever, so here the getter
    // is called directly.
    if (connection->thread() == QThread::currentThread())
        return getter(connection);
    // The connection's fields belong to its thread: they are read there, not across threads.
    Result result {};
    // The call writes into a local variable that is returned on the next line, so it has to block;
    // a plain queued call would write to a dead stack frame.
    invokeBlockedQueuedConnectionWithoutDeadlock(
        connection, [connection, getter] { return getter(connection); }, &result);
    return result;
}

// False also stands for a missing connection, so it does not prove that the mark is absent.
bool ServiceInfoApi::getTestMark()
{
    return readConnection<bool>(
        [](FrontendConnectionInterface *connection) { return connection->isTestMarkInstalled(); });
}

QString ServiceInfoApi::getServerTextMark()
{
    return readConnection<QString>(
        [](FrontendConnectionInterface *connection) { return connection->getServerTextMark(); });
}

// The value is not kept here: a call made without a connection has no effect on one.
void ServiceInfoApi::setIosXCodeVersion(bool value)
{
    if (FrontendConnectionInterface *const connection = connection_.get())
        zorbel::invokeMethod(connection, [connection, value] { connection->setIosXcodeVersion(value); });
}

void ServiceInfoApi::addAnalyticsEvent(CoreApi::AnalyticsEventType, const QString &, const QString &)
{ }

void ServiceInfoApi::sendSheduledAnalitycsEvents()
{ }

// Picks one key by the contour byte and announces its channels. With byte 1 the testers' key is
// read, with any other the common one, and there is no fallback between them. A value of "a b" is
// announced as two channels, "a" and "b".
void ServiceInfoApi::onClientSettingsResult(QMap<QString, QString> clientSettings, uchar contourInfo, qulonglong, bool)
{
    const QString &key = contourInfo == kTestersContour ? kTestersChannelsKey : kChannelsKey;
    // Looking the key up, rather than asking for its value, tells a missing key, which announces
    // nothing, from one that is present but empty.
    const auto found = clientSettings.constFind(key);
    if (found == clientSettings.constEnd())
        return;
    // Empty parts stay: a present but empty value still announces one (empty) channel.
    const QStringList channels = found.value().split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (!channels.isEmpty())
        emit callbackChannelsToSubscribeReceived(channels);
}

// Fills the event template and overwrites `out` with the result in UTF-8. Both property arguments
// must already be JSON text, such as {"a":1}, because they are inserted without quotes.
void ServiceInfoApi::loadEventString(const QString &eventType, const QString &eventProperties,
                                     const QString &userProperties, QByteArray &out)
{
    QString event = QString::fromUtf8(kEventTemplate);
    // A null platform object is allowed; the fields it would supply are then filled from empty
    // strings.
    const QString deviceId = platform_ ? platform_->getUniqueDeviceIdentifier() : QString();
    const QString appVersion = platform_ ? platform_->getAppVersion() : QString();
    const QString platformName = platform_ ? platform_->getPlatformName() : QString();
    const QString osVersion = platform_ ? platform_->getDeviceOsVersionString() : QString();
    // No placeholder is the beginning of another, so none is cut apart by an earlier replacement;
    // a new one starting with "%platform" would have to be replaced before it. The system version
    // is prefixed with the platform name: "abc" and "12" give "abc 12".
    event.replace(QStringLiteral("%device_id"), deviceId)
        .replace(QStringLiteral("%event_type"), eventType)
        .replace(QStringLiteral("%event_properties"), eventProperties)
        .replace(QStringLiteral("%user_properties"), userProperties)
        .replace(QStringLiteral("%app_version"), appVersion)
        .replace(QStringLiteral("%platform"), platformName)
        .replace(QStringLiteral("%os_version"), platformName + QLatin1Char(' ') + osVersion);
    out = event.toUtf8();
}

#include "moc_service_info_api.cpp"
