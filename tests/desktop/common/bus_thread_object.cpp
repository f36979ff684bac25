#include "bus_thread_object.h"

#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QUuid>

BusThreadObject::BusThreadObject(QString service, QString path)
    : service_(std::move(service))
    , path_(std::move(path))
    , connectionName_(QStringLiteral("zorbel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

BusThreadObject::~BusThreadObject()
{
    stop();
}

void BusThreadObject::onServiceThread(const std::function<void()> &work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        invokeBlocking(this, work);
}

bool BusThreadObject::start(const QString &address)
{
    if (thread_.isRunning())
        return true;
    thread_.start();
    moveToThread(&thread_);
    bool registered = false;
    onServiceThread([this, &address, &registered] {
        connection_ = QDBusConnection::connectToBus(address, connectionName_);
        registered = connection_.isConnected()
            && connection_.registerObject(path_, this,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                              | QDBusConnection::ExportAllProperties)
            && connection_.registerService(service_);
    });
    if (!registered)
        stop();
    return registered;
}

void BusThreadObject::stop()
{
    if (!thread_.isRunning())
        return;
    QThread *home = QCoreApplication::instance()->thread();
    onServiceThread([this, home] {
        connection_.unregisterService(service_);
        connection_.unregisterObject(path_);
        connection_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(connectionName_);
        moveToThread(home);
    });
    thread_.quit();
    thread_.wait();
}

#include "moc_bus_thread_object.cpp"
