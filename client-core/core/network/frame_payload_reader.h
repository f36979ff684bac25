#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <memory>

// Hands each received frame's payload to its handler as a QDataStream in the protocol's form
// (version 16, big-endian). One array, one QBuffer and one stream serve every frame: making a
// QBuffer, a QObject, for each small answer cost more than reading it. A handler that reads
// frames again before it returns (a nested event loop) gets a stream of its own for those.
// Runs on the thread that reads the frames.
class FramePayloadReader
{
public:
    // Reads `length` bytes from the device and calls handle(const QByteArray &payload,
    // QDataStream &stream) with the stream at the payload's start.
    template<typename Handle> void read(QIODevice *device, quint16 length, Handle handle)
    {
        if (busy_) {
            const QByteArray payload = length != 0 ? device->read(length) : QByteArray();
            QDataStream stream(payload);
            useProtocolForm(stream);
            handle(payload, stream);
            return;
        }
        QDataStream &stream = prepare(device, length);
        busy_ = true;
        handle(static_cast<const QByteArray &>(bytes_), stream);
        busy_ = false;
    }

private:
    static void useProtocolForm(QDataStream &stream);
    QDataStream &prepare(QIODevice *device, quint16 length);

    QByteArray bytes_;
    std::unique_ptr<QBuffer> device_;
    std::unique_ptr<QDataStream> stream_;
    bool busy_ = false;
};
