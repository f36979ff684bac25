#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

// A plain-HTTP stand-in for the message service on loopback, for the transport's own tests: it
// records every request as it came and answers each path as the test scripted it.
class SmapiTestServer : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        bool silent = false; // read the request, never answer
        int delayMs = 0; // before the answer starts
        int chunks = 1; // the body in this many pieces ...
        int chunkIntervalMs = 0; // ... this far apart
        bool withLength = true; // without it the body ends when the connection closes
        bool keepOpen = false; // the connection stays open after the body: an answer without end
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order they came, names lower-cased
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        int headerIndex(const QByteArray &name) const;
    };

    explicit SmapiTestServer(QObject *parent = nullptr);

    QByteArray baseUrl() const;
    void script(const QByteArray &path, const Answer &answer) { answers_.insert(path, answer); }

    QList<Request> requests;

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Answer &answer);

    QTcpServer server_;
    QHash<QByteArray, Answer> answers_;
    QHash<QTcpSocket *, QByteArray> pending_;
};
