/*
 * Accepts local connections, cuts the bytes that arrive into whole HTTP requests and keeps them in
 * order of completion. A request's index in requests() is also the index answer() takes, because
 * its socket is stored at the same position. Everything is driven by socket signals, so the test's
 * thread must keep its event loop running for requests to appear and replies to leave.
 */
#pragma once

// A plain-HTTP stand-in for the message service on 127.0.0.1, for the client component's tests:
// it records each request as it reads it and answers only when the test says so, so a test can
// answer requests in any order or never.
//
//   MessageServiceClientHttpStub stub;                 // listens at once
//   client->setApiEndpointInfo(ApiEndpointInfo(stub.url()));
//   QTRY_COMPARE(stub.requests().size(), 1);
//   stub.answer(0, 200, "application/json+stream", body);

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class MessageServiceClientHttpStub : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order they came
        QByteArray body;

        // The first header of that name, in any letter case; a null array when there is none.
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &header : headers) {
                if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                    return header.second;
            }
            return {};
        }
    };

    MessageServiceClientHttpStub()
    {
        // No port is given, so the system picks a free one; url() has to ask the server for it.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                // Once the socket is deleted its QPointer in sockets_ turns null, and a late
                // answer() to that request does nothing.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    const QList<Request> &requests() const { return requests_; }

    // Each extra header must bring its own line end, as in "X-A: 1\r\n", since the next header is
    // appended directly. Nothing marks a request as answered: a second call with the same index
    // writes a second reply.
    void answer(int index, int status, const QByteArray &contentType, const QByteArray &body,
                const QByteArray &extraHeaders = {})
    {
        QTcpSocket *socket = sockets_.value(index);
        if (!socket)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Stub\r\n";
        if (!contentType.isEmpty())
            reply += "Content-Type: " + contentType + "\r\n";
        reply += extraHeaders;
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket->write(reply);
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = pending_[socket];
        buffer += socket->readAll();
        // One read may hold part of a request or several, so the loop takes out whole ones until
        // the rest is incomplete.
        for (;;) {
            const int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            int length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                const QByteArray name = lines[i].left(colon).trimmed();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toInt();
            }
            // With the blank line at 40 and a length of 10, the request is whole at 54 bytes.
            // Until then nothing is removed, and the next read parses the headers again.
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);
            requests_.append(request);
            sockets_.append(socket);
        }
    }

    QTcpServer server_;
    QList<Request> requests_;
    // Parallel to requests_; a connection that carries several requests appears once for each.
    QList<QPointer<QTcpSocket>> sockets_;
    QHash<QTcpSocket *, QByteArray> pending_;
};
