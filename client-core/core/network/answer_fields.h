#pragma once

#include "core/network/frame_stream_reading.h"

#include <QByteArray>
#include <QDataStream>
#include <QHostAddress>
#include <QList>
#include <QString>

// Reads the fields of one answer in order. Once a field cannot be read whole, the fields after
// it keep their initial values (0, empty): a frame cut short, or one with a length that runs past
// its end, never lends a later field the bytes of an earlier one. Byte arrays and lists are
// bounded by the bytes left before anything is allocated. Any thread; the stream is the caller's.
class AnswerFields
{
public:
    explicit AnswerFields(QDataStream &stream) : stream_(stream) { }

    template<typename T> AnswerFields &operator>>(T &value)
    {
        if (ok())
            stream_ >> value;
        return *this;
    }

    AnswerFields &operator>>(QByteArray &value)
    {
        if (ok())
            FrameStream::readBytes(stream_, value);
        return *this;
    }

    AnswerFields &operator>>(QString &value)
    {
        if (ok())
            FrameStream::readString(stream_, value);
        return *this;
    }

    // Qt's form; a protocol byte Qt does not know stops the reading.
    AnswerFields &operator>>(QHostAddress &value)
    {
        if (ok())
            FrameStream::readHostAddress(stream_, value);
        return *this;
    }

    // Qt's list form: a quint32 count and the arrays; a list that cannot be read whole is empty.
    AnswerFields &operator>>(QList<QByteArray> &value)
    {
        value.clear();
        if (ok()) {
            FrameStream::readList(stream_, value, kMinByteArrayBytes,
                                  [](QDataStream &stream, QByteArray &item) { FrameStream::readBytes(stream, item); });
        }
        return *this;
    }

    // False once a field ran short.
    bool ok() const { return stream_.status() == QDataStream::Ok; }

private:
    // A byte array takes at least its 4-byte length.
    static constexpr qint64 kMinByteArrayBytes = 4;

    QDataStream &stream_;
};
