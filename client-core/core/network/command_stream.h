#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QPair>

// Keeps the frame's bytes alive before the stream that writes into them is built.
struct CommandStreamBuffer
{
    QByteArray buffer_;
};

// The writer of one frontend frame: a 4-byte header (command and payload length, both 16 bits,
// big-endian) and the payload in the protocol's QDataStream form (version 16, big-endian). The
// sender streams the payload fields into it with the ordinary operators, reads the frame out once
// and discards the writer. Any thread; one writer belongs to one thread.
class CommandStream : private CommandStreamBuffer, public QDataStream
{
public:
    // The largest payload the 16-bit length field can describe.
    static constexpr int kMaxPayloadSize = 65535;
    static constexpr int kHeaderSize = 4;

    // A sender that knows its payload size passes it; one that does not passes 0, and data()
    // writes the real size.
    CommandStream(quint16 command, quint16 length);

    // The whole frame. The length field is rewritten when the payload written differs from the
    // declared one; the stream then stands at byte 4, so nothing may be streamed afterwards.
    // A payload over kMaxPayloadSize would come out with a wrapped length: check payloadSize first.
    QByteArray data();

    // The command and the payload without the header, for records that embed whole commands.
    QPair<quint16, QByteArray> toPair() const;

    quint16 command() const { return command_; }
    // The payload bytes streamed so far, not truncated.
    int payloadSize() const { return buffer_.size() - kHeaderSize; }
    bool fitsFrame() const { return payloadSize() <= kMaxPayloadSize; }

private:
    quint16 command_;
    quint16 length_;
};
