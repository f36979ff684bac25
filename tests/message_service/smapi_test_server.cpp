#include "smapi_test_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

QByteArray SmapiTestServer::Request::header(const QByteArray &name) const
{
    const int at = headerIndex(name);
    return at < 0 ? QByteArray() : headers.at(at).second;
}

int SmapiTestServer::Request::headerIndex(const QByteArray &name) const
{
    for (int i = 0; i < headers.size(); ++i) {
        if (headers.at(i).first == name.toLower())
            return i;
    }
    return -1;
}

SmapiTestServer::SmapiTestServer(QObject *parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &SmapiTestServer::onConnection);
    server_.listen(QHostAddress::LocalHost);
}

QByteArray SmapiTestServer::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(server_.serverPort());
}

void SmapiTestServer::onConnection()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SmapiTestServer::onReadable(QTcpSocket *socket)
{
    QByteArray &buffer = pending_[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.path = start.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.append(
                    {lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed()});
        }
        const int length = request.header("content-length").toInt();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests.append(request);
        const Answer scripted = answers_.value(request.path);
        if (scripted.silent)
            continue;
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(scripted.delayMs, this, [this, guard, scripted]() {
            if (guard)
                answer(guard, scripted);
        });
    }
}

void SmapiTestServer::answer(QTcpSocket *socket, const Answer &scripted)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(scripted.status) + " Scripted\r\n";
    if (!scripted.contentType.isEmpty())
        head += "Content-Type: " + scripted.contentType + "\r\n";
    if (scripted.withLength)
        head += "Content-Length: " + QByteArray::number(scripted.body.size()) + "\r\n";
    if (scripted.status / 100 == 3)
        head += "Location: /elsewhere\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    const int pieces = qMax(1, scripted.chunks);
    const int pieceSize = (scripted.body.size() + pieces - 1) / pieces;
    QPointer<QTcpSocket> guard(socket);
    for (int i = 0; i < pieces; ++i) {
        const QByteArray piece = scripted.body.mid(i * pieceSize, pieceSize);
        const bool last = i == pieces - 1;
        const bool close = last && !scripted.keepOpen;
        QTimer::singleShot(i * scripted.chunkIntervalMs, this, [guard, piece, close]() {
            if (!guard)
                return;
            guard->write(piece);
            if (close)
                guard->disconnectFromHost();
        });
    }
}

#include "moc_smapi_test_server.cpp"
