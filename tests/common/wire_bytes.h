#pragma once

// Bytes as a peer writes them in Qt's stream form (version 16, big-endian), put together by hand
// so that a test never reads back what the client's own writer wrote.
//
//   const QByteArray payload = WireBytes().bytes(hash).i64(700).text("Team").u32(0);
//
// bytes: a 32-bit length, then the bytes (a null array is the length 0xFFFFFFFF alone); text: a
// 32-bit byte count, then UTF-16 big-endian; u32 doubles as a list's count. Any thread.

#include <QByteArray>
#include <QString>

class WireBytes
{
public:
    WireBytes() = default;
    // Goes on after bytes made before.
    explicit WireBytes(const QByteArray &start) : data_(start) { }

    WireBytes &u8(quint8 value)
    {
        data_.append(char(value));
        return *this;
    }
    WireBytes &boolean(bool value) { return u8(value ? 1 : 0); }
    WireBytes &u32(quint32 value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            data_.append(char((value >> shift) & 0xFF));
        return *this;
    }
    WireBytes &i64(qint64 value)
    {
        const quint64 bits = quint64(value);
        for (int shift = 56; shift >= 0; shift -= 8)
            data_.append(char((bits >> shift) & 0xFF));
        return *this;
    }
    WireBytes &bytes(const QByteArray &value)
    {
        if (value.isNull())
            return u32(0xFFFFFFFF);
        u32(quint32(value.size()));
        data_.append(value);
        return *this;
    }
    WireBytes &text(const QString &value)
    {
        u32(quint32(value.size() * 2));
        for (const QChar c : value) {
            data_.append(char(c.unicode() >> 8));
            data_.append(char(c.unicode() & 0xFF));
        }
        return *this;
    }

    operator QByteArray() const { return data_; }

private:
    QByteArray data_;
};
