#include "fake_service_info_manager.h"

#include <QCoreApplication>
#include <QThread>

FakeServiceInfoManager::FakeServiceInfoManager() : CoreApi::ServiceInfoGeneratedInterface(false), FakeCoreObject(this)
{
    registerMetaTypes();
}

void FakeServiceInfoManager::setPushToken(const QString &token, CoreApi::PushTokenType type)
{
    record(QStringLiteral("setPushToken"), {token, int(type)});
}

bool FakeServiceInfoManager::setPinCode(const QString &pin)
{
    return recordAnswer(QStringLiteral("setPinCode"), {pin.isEmpty()}, true);
}

bool FakeServiceInfoManager::checkPinCode(const QString &pin)
{
    return recordAnswer(QStringLiteral("checkPinCode"), {pin.isEmpty()}, false);
}

bool FakeServiceInfoManager::setBiometricKey(const QString &key)
{
    return recordAnswer(QStringLiteral("setBiometricKey"), {key.isEmpty()}, true);
}

void FakeServiceInfoManager::didEnterBackground(DidEnterBackgroundResultDelegate delegate)
{
    record(QStringLiteral("didEnterBackground"), {}, respond(delegate), {true});
}

void FakeServiceInfoManager::didEnterForeground(DidEnterForegroundResultDelegate delegate)
{
    record(QStringLiteral("didEnterForeground"), {}, respond(delegate), {true});
}

void FakeServiceInfoManager::addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &properties)
{
    record(QStringLiteral("addAnalyticsEvent"),
           {int(type), properties, QThread::currentThread() == QCoreApplication::instance()->thread()});
}

#include "moc_fake_service_info_manager.cpp"
