#include "serialization/uuid.h"

#include "core/utils/crypto/cityhash.h"

namespace Messenger {

namespace {

constexpr int textLength = 36;
constexpr int byteCount = 16;

int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

Uuid fromBytes(const unsigned char *b)
{
    const quint64 timeWord = quint64(b[6]) << 56 | quint64(b[7]) << 48 | quint64(b[4]) << 40 | quint64(b[5]) << 32
        | quint64(b[0]) << 24 | quint64(b[1]) << 16 | quint64(b[2]) << 8 | quint64(b[3]);
    quint64 clockWord = 0;
    for (int i = 8; i < byteCount; ++i)
        clockWord = clockWord << 8 | b[i];
    return Uuid(timeWord, clockWord);
}

void writeLittleEndian(unsigned char *out, quint64 word)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(word >> (8 * i));
}

} // namespace

const Uuid Uuid::Invalid;

Uuid::Uuid(const QByteArray &text)
{
    uuidFromString(text.constData(), text.size(), this);
}

bool Uuid::uuidFromString(const char *text, int length, Uuid *uuid)
{
    if (!text || length != textLength)
        return false;

    unsigned char bytes[byteCount];
    int position = 0;
    for (unsigned char &byte : bytes) {
        if (position < textLength && text[position] == '-')
            ++position;
        if (position + 2 > textLength)
            return false;
        const int high = hexValue(text[position]);
        const int low = hexValue(text[position + 1]);
        if (high < 0 || low < 0)
            return false;
        byte = static_cast<unsigned char>(high << 4 | low);
        position += 2;
    }

    if (uuid)
        *uuid = fromBytes(bytes);
    return true;
}

const char *Uuid::decodeUuid(const char *bytes, Uuid *uuid)
{
    *uuid = fromBytes(reinterpret_cast<const unsigned char *>(bytes));
    return bytes + byteCount;
}

QByteArray Uuid::toString() const
{
    // A buffer of its own per call, so concurrent callers never see each other's text.
    static const char digits[] = "0123456789abcdef";
    QByteArray text(textLength, Qt::Uninitialized);
    char *out = text.data();
    const auto putHex = [&out](quint64 value, int digitCount) {
        for (int i = digitCount - 1; i >= 0; --i)
            *out++ = digits[(value >> (4 * i)) & 0xf];
    };
    putHex(timeWord_ & 0xffffffffu, 8);
    *out++ = '-';
    putHex((timeWord_ >> 32) & 0xffffu, 4);
    *out++ = '-';
    putHex(timeWord_ >> 48, 4);
    *out++ = '-';
    putHex(clockWord_ >> 48, 4);
    *out++ = '-';
    putHex(clockWord_ & quint64(0xffffffffffff), 12);
    return text;
}

quint32 keyHash(const Uuid &uuid)
{
    unsigned char bytes[byteCount];
    writeLittleEndian(bytes, uuid.timeWord());
    writeLittleEndian(bytes + 8, uuid.clockWord());
    return cityhash::cityHash32(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

QDataStream &operator<<(QDataStream &stream, const Uuid &uuid)
{
    return stream << quint64(uuid.timeWord()) << quint64(uuid.clockWord());
}

QDataStream &operator>>(QDataStream &stream, Uuid &uuid)
{
    quint64 timeWord = 0;
    quint64 clockWord = 0;
    stream >> timeWord >> clockWord;
    // A truncated stream must not leave a half-read id behind.
    if (stream.status() == QDataStream::Ok)
        uuid = Uuid(timeWord, clockWord);
    return stream;
}

} // namespace Messenger
