#pragma once

#include <QIODevice>
#include <QNetworkReply>

// A network reply that reads from any device: the icon scheme answers through it with a buffer of
// the recoloured file. Once handed a device the reply owns it, opens itself for reading and reports
// itself finished from the event loop, so a consumer that connects after the request still sees
// it. Without a device it reads nothing. GUI thread, or the thread of the manager that made it.
class NetworkReplyDeviceWrapper : public QNetworkReply
{
    Q_OBJECT

public:
    explicit NetworkReplyDeviceWrapper(QObject *parent = nullptr);

    void setDevice(QIODevice *device);

    // The reply's own set-up, which QNetworkReply keeps protected, for the manager that makes it.
    using QNetworkReply::setError;
    using QNetworkReply::setOperation;
    using QNetworkReply::setRequest;
    using QNetworkReply::setUrl;

    qint64 bytesAvailable() const override;
    bool canReadLine() const override;
    bool isSequential() const override;
    qint64 size() const override;
    bool seek(qint64 position) override;
    void close() override;

public slots:
    void abort() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QIODevice *device_ = nullptr;
};
