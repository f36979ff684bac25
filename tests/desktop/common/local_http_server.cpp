/*
 * Answers HTTP requests from a table of canned replies. Each connection's bytes gather in pending_
 * until the request's head is whole; read() then notes the path and answer() looks it up, writes
 * the reply and closes. Replies are looked up when a request comes, so serve(), redirect() or
 * neverAnswer() must name a path before it is asked for.
 */
#include "local_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

LocalHttpServer::LocalHttpServer() : server_(new QTcpServer(this))
{
    // No port is given, so the system picks a free one, which url() reads back.
    server_->listen(QHostAddress::LocalHost);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The entry goes with its socket, so a later socket at the same address starts
                // with an empty head.
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::listening() const
{
    return server_->isListening();
}

QUrl LocalHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path));
}

void LocalHttpServer::serve(const QString &path, const QByteArray &body, int status)
{
    answers_.insert(path, Answer {status, body, {}, false});
}

void LocalHttpServer::redirect(const QString &path, const QUrl &location)
{
    answers_.insert(path, Answer {302, {}, location, false});
}

void LocalHttpServer::neverAnswer(const QString &path)
{
    answers_.insert(path, Answer {0, {}, {}, true});
}

void LocalHttpServer::read(QTcpSocket *socket)
{
    // A head may come in pieces: after "GET /a HT" there is no blank line yet, and the bytes wait
    // here for the next read.
    QByteArray &head = pending_[socket];
    head += socket->readAll();
    // GET requests carry no body: the head is all there is.
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    head.clear();
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    requested << path;
    answer(socket, path);
}

void LocalHttpServer::answer(QTcpSocket *socket, const QString &path)
{
    const auto found = answers_.constFind(path);
    const Answer answer = found != answers_.constEnd() ? *found : Answer {404, "not found", {}, false};
    if (answer.silent)
        return;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
    if (!answer.location.isEmpty())
        response += "Location: " + answer.location.toEncoded() + "\r\n";
    response += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(answer.body.size())
        + "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(response);
    // This closes after the written bytes have gone out, so the reply is not cut short.
    socket->disconnectFromHost();
}

#include "moc_local_http_server.cpp"
