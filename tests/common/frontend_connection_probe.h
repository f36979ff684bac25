#pragma once

#include "core/network/frontend_connection.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QTimer>
#include <QtTest>

#include <memory>

// A frontend connection without thread, network manager or dispatcher, whose frames are captured
// and which has one request signal of its own for driving the watchdogs.
class FrontendConnectionProbe : public FrontendConnection
{
    Q_OBJECT
public:
    explicit FrontendConnectionProbe(const std::shared_ptr<zorbel::settings::Settings> &settings = {})
        : FrontendConnection(nullptr, nullptr, nullptr, settings)
    {
        setFrameSink([this](const QByteArray &frame) { frames.append(frame); });
    }

    using FrontendConnection::doDeinitialize;
    using FrontendConnection::doInitialize;
    using FrontendConnection::storeClientState;

    BodyHandler bodyHandler() { return static_cast<BodyHandler>(&FrontendConnectionProbe::onBody); }

    // Starts a watched request the way request slots do, its failures reported with fixed extras.
    bool startRequest(quint64 *opaque, int timeoutMs, const QString &name = QStringLiteral("probeRequest"))
    {
        return startDefaultLongCommandWatchDog(opaque, name, timeoutMs, bodyHandler(),
                                               &FrontendConnectionProbe::callbackProbeResult, QByteArray(), qint32(0));
    }

    // Every frame of a known code as the reader hands it to its handler, so tests see what the
    // reader cut out and in which order.
    void frameDispatched(quint16 code, const QByteArray &payload) override { dispatched.append({code, payload}); }
    // Every frame the reader skipped as unknown, with its payload.
    void frameSkipped(quint16 code, const QByteArray &payload) override { skipped.append({code, payload}); }

    // The server's frame with this code and payload, read as if it had just arrived.
    void receive(quint16 code, const QByteArray &payload);

    QList<QByteArray> frames;
    QList<QPair<quint64, QByteArray>> bodies;
    QList<QPair<quint16, QByteArray>> dispatched;
    QList<QPair<quint16, QByteArray>> skipped;

signals:
    void callbackProbeResult(quint64 opaque, quint64 result, QByteArray data, qint32 number);

private:
    void onBody(quint64 opaque, const QByteArray &body) { bodies.append({opaque, body}); }
};

// The payload of one chunk frame, written independently of the client's frame writer.
inline QByteArray chunkPayload(quint64 opaque, quint8 part, const QByteArray &chunk)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << qint64(opaque) << qint8(part) << chunk;
    return payload;
}

// One frame as the server sends it: code and length big-endian, then the payload.
inline QByteArray serverFrame(quint16 code, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(code >> 8)).append(char(code & 0xFF));
    frame.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
    return frame + payload;
}

inline void FrontendConnectionProbe::receive(quint16 code, const QByteArray &payload)
{
    QBuffer socket;
    socket.setData(serverFrame(code, payload));
    socket.open(QIODevice::ReadOnly);
    readFrames(&socket);
}

// A reader over a received payload, as the read path hands it on.
inline std::unique_ptr<QDataStream> payloadStream(const QByteArray &payload)
{
    auto stream = std::make_unique<QDataStream>(payload);
    stream->setVersion(QDataStream::Qt_5_4);
    return stream;
}

// Lets the event loop run for a while, to show that something did not happen meanwhile.
inline void runEventsFor(int ms)
{
    bool passed = false;
    QTimer::singleShot(ms, [&passed] { passed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(passed, ms + 5000);
}
