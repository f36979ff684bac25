#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QPair>
#include <QtEndian>

#include <memory>

class QBuffer;

// The writer of one frontend frame: a 4-byte header (command and payload length, both 16 bits,
// big-endian) and the payload in the protocol's QDataStream form (version 16, big-endian). The
// sender streams the payload fields into it with the ordinary operators, reads the frame out once
// and discards the writer. Integers, bools and byte arrays, nearly all that requests carry, are
// appended by hand: a QDataStream needs a QBuffer, a QObject made and destroyed for every frame.
// Any other value goes through a QDataStream made on first need, and from then on every field
// does, so the bytes keep their order. Any thread; one writer belongs to one thread.
class CommandStream
{
public:
    // The largest payload the 16-bit length field can describe.
    static constexpr int kMaxPayloadSize = 65535;
    static constexpr int kHeaderSize = 4;

    // A sender that knows its payload size passes it; one that does not passes 0, and data()
    // writes the real size.
    CommandStream(quint16 command, quint16 length);
    ~CommandStream();
    CommandStream(const CommandStream &) = delete;
    CommandStream &operator<<(const CommandStream &) = delete;
    CommandStream &operator=(const CommandStream &) = delete;

    CommandStream &operator<<(qint8 value) { return appendInteger(value); }
    CommandStream &operator<<(quint8 value) { return appendInteger(value); }
    CommandStream &operator<<(qint16 value) { return appendInteger(value); }
    CommandStream &operator<<(quint16 value) { return appendInteger(value); }
    CommandStream &operator<<(qint32 value) { return appendInteger(value); }
    CommandStream &operator<<(quint32 value) { return appendInteger(value); }
    CommandStream &operator<<(qint64 value) { return appendInteger(value); }
    CommandStream &operator<<(quint64 value) { return appendInteger(value); }
    CommandStream &operator<<(bool value) { return appendInteger(qint8(value ? 1 : 0)); }
    CommandStream &operator<<(const QByteArray &value);
    // Whatever else QDataStream writes, written by it.
    template<typename T> CommandStream &operator<<(const T &value)
    {
        stream() << value;
        return *this;
    }
    // The bytes as they are, without a length.
    void writeRawData(const char *data, int length);

    // The payload as a QDataStream, for writers of a whole record; fields streamed into it follow
    // the ones streamed before.
    QDataStream &stream();

    // The whole frame. The length field is rewritten when the payload written differs from the
    // declared one. A payload over kMaxPayloadSize would come out with a wrapped length: check
    // payloadSize first.
    QByteArray data();

    // The command and the payload without the header, for records that embed whole commands.
    QPair<quint16, QByteArray> toPair() const;

    quint16 command() const { return command_; }
    // The payload bytes streamed so far, not truncated.
    int payloadSize() const { return buffer_.size() - kHeaderSize; }
    bool fitsFrame() const { return payloadSize() <= kMaxPayloadSize; }

private:
    template<typename T> CommandStream &appendInteger(T value)
    {
        if (stream_) {
            *stream_ << value;
            return *this;
        }
        uchar bytes[sizeof(T)];
        qToBigEndian(value, bytes);
        buffer_.append(reinterpret_cast<const char *>(bytes), int(sizeof(T)));
        return *this;
    }

    QByteArray buffer_;
    std::unique_ptr<QBuffer> device_;
    std::unique_ptr<QDataStream> stream_;
    quint16 command_;
    quint16 length_;
};
