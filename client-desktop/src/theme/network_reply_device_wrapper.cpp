/*
 * Presents a device as the body of a network reply. setDevice() must come first; reads and size
 * then go to the device, until close() or abort() destroys it and reads give -1 again.
 */
#include "theme/network_reply_device_wrapper.h"

#include <QMetaObject>

NetworkReplyDeviceWrapper::NetworkReplyDeviceWrapper(QObject *parent) : QNetworkReply(parent)
{ }

void NetworkReplyDeviceWrapper::setDevice(QIODevice *device)
{
    device_ = device;
    if (device_)
        device_->setParent(this);
    // Opens the reply alone: the device must come already open for reading, since readData() reads
    // from it directly.
    open(QIODevice::ReadOnly);
    QMetaObject::invokeMethod(this, &QNetworkReply::finished, Qt::QueuedConnection);
}

qint64 NetworkReplyDeviceWrapper::bytesAvailable() const
{
    // Of a device that seeks, the reply's own count is already what is left of it.
    if (!device_ || !device_->isSequential())
        return QNetworkReply::bytesAvailable();
    return QNetworkReply::bytesAvailable() + device_->bytesAvailable();
}

bool NetworkReplyDeviceWrapper::canReadLine() const
{
    return QNetworkReply::canReadLine() || (device_ && device_->canReadLine());
}

bool NetworkReplyDeviceWrapper::isSequential() const
{
    // Without a device there is nothing to seek in.
    return device_ ? device_->isSequential() : true;
}

qint64 NetworkReplyDeviceWrapper::size() const
{
    return device_ ? device_->size() : -1;
}

bool NetworkReplyDeviceWrapper::seek(qint64 position)
{
    if (!device_)
        return false;
    // Both positions move: the base call shifts the reply's own position and buffer, the device's
    // own decides where the next readData() starts.
    QNetworkReply::seek(position);
    return device_->seek(position);
}

void NetworkReplyDeviceWrapper::close()
{
    QNetworkReply::close();
    if (!device_)
        return;
    device_->close();
    delete device_;
    // Cleared so that a repeated close(), or abort() after it, deletes nothing twice.
    device_ = nullptr;
}

void NetworkReplyDeviceWrapper::abort()
{
    close();
}

qint64 NetworkReplyDeviceWrapper::readData(char *data, qint64 maxSize)
{
    if (!device_)
        return -1;
    if (maxSize == 0)
        return 0;
    return device_->read(data, maxSize);
}

#include "moc_network_reply_device_wrapper.cpp"
