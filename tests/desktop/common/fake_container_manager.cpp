/*
 * Plays the container manager without any storage behind it: state queries read flags the test
 * sets, and the create and open calls hand their delegate a fixed result. The flags are atomics
 * because the test may set them while the worker reads them. They are independent of the calls, so
 * a successful create or open does not change what the state queries answer.
 */
#include "fake_container_manager.h"

bool FakeContainerManager::isContainerExists()
{
    record(QStringLiteral("isContainerExists"), {});
    return exists_.load();
}

bool FakeContainerManager::isContainerOpened()
{
    record(QStringLiteral("isContainerOpened"), {});
    return opened_.load();
}

bool FakeContainerManager::canBeOpenedByPinCode()
{
    return recordAnswer(QStringLiteral("canBeOpenedByPinCode"), {}, false);
}

bool FakeContainerManager::needRecreateContainer()
{
    record(QStringLiteral("needRecreateContainer"), {});
    return needRecreate_.load();
}

qint64 FakeContainerManager::getContainerSize()
{
    // The cast sets the answer's type; a bare 0 would be an int.
    return recordAnswer(QStringLiteral("getContainerSize"), {}, qint64(0));
}

bool FakeContainerManager::isContainerPasswordValid(const QString &password)
{
    return recordAnswer(QStringLiteral("isContainerPasswordValid"), {password}, false);
}

bool FakeContainerManager::changePassword(const QString &oldPassword, const QString &newPassword)
{
    return recordAnswer(QStringLiteral("changePassword"), {oldPassword, newPassword}, false);
}

void FakeContainerManager::createContainer(const QString &password, qint64 initialSize,
                                           CoreApi::CreateContainerDelegate result, CoreApi::ContainerProgressDelegate)
{
    // The size is only recorded, and the progress delegate is left unnamed because it is never
    // called.
    record(QStringLiteral("createContainer"), {password, initialSize}, respond(result),
           {QVariant::fromValue(CoreApi::Created)});
}

void FakeContainerManager::openContainer(const QString &password, CoreApi::OpenContainerDelegate result)
{
    // The result is Ok for any password; it is not checked against isContainerPasswordValid.
    record(QStringLiteral("openContainer"), {password}, respond(result), {QVariant::fromValue(CoreApi::Ok)});
}

void FakeContainerManager::openContainerByPinCode(const QString &pin, CoreApi::OpenContainerDelegate result)
{
    record(QStringLiteral("openContainerByPinCode"), {pin}, respond(result), {QVariant::fromValue(CoreApi::WrongPass)});
}

#include "moc_fake_container_manager.cpp"
