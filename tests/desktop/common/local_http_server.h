#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A plain HTTP/1.1 server on 127.0.0.1 with a fixed answer per path: a body, a redirect, or none at
// all (the connection stays open and silent). Each answer closes its connection; unknown paths get
// 404. Test thread.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    bool listening() const;
    // "http://127.0.0.1:<port>" followed by path.
    QUrl url(const QString &path) const;

    void serve(const QString &path, const QByteArray &body, int status = 200);
    void redirect(const QString &path, const QUrl &location);
    void neverAnswer(const QString &path);

    // The paths asked for, in order.
    QStringList requested;

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QUrl location;
        bool silent = false;
    };

    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);

    QTcpServer *server_;
    QHash<QString, Answer> answers_;
    QHash<QTcpSocket *, QByteArray> pending_;
};
