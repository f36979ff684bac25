#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QMetaType>

namespace Messenger {

// A 128-bit id of the message service. The 16 bytes of the usual text form are kept as two words:
// the time word holds bytes 7-8, 5-6 and 1-4 (from the top bits down, each group big-endian), the
// clock word bytes 9 to 16 as one big-endian number.
class Uuid
{
public:
    // Invalid: all zeros except the version nibble 1.
    constexpr Uuid() = default;
    constexpr Uuid(quint64 timeWord, quint64 clockWord) : timeWord_(timeWord), clockWord_(clockWord) { }
    // Text that does not parse gives Invalid.
    explicit Uuid(const QByteArray &text);

    static const Uuid Invalid;

    constexpr quint64 timeWord() const { return timeWord_; }
    constexpr quint64 clockWord() const { return clockWord_; }

    // Accepts exactly 36 characters holding 32 hexadecimal digits in either case, with at most one
    // hyphen before each byte, wherever it stands. The id is written only on success; a null id just
    // checks the text.
    static bool uuidFromString(const char *text, int length, Uuid *uuid);

    // Reads 16 raw bytes in text order and returns the position just after them.
    static const char *decodeUuid(const char *bytes, Uuid *uuid);

    // The 36-character lower-case 8-4-4-4-12 form. Each call returns its own copy, so the text may be
    // kept and ids may be formatted from any number of threads at once.
    QByteArray toString() const;

private:
    quint64 timeWord_ = quint64(0x1000000000000000);
    quint64 clockWord_ = 0;
};

constexpr bool operator==(const Uuid &left, const Uuid &right)
{
    return left.timeWord() == right.timeWord() && left.clockWord() == right.clockWord();
}

constexpr bool operator!=(const Uuid &left, const Uuid &right)
{
    return !(left == right);
}

constexpr bool operator<(const Uuid &left, const Uuid &right)
{
    return left.timeWord() < right.timeWord()
        || (left.timeWord() == right.timeWord() && left.clockWord() < right.clockWord());
}

constexpr bool operator>(const Uuid &left, const Uuid &right)
{
    return right < left;
}

constexpr bool operator<=(const Uuid &left, const Uuid &right)
{
    return !(right < left);
}

constexpr bool operator>=(const Uuid &left, const Uuid &right)
{
    return !(left < right);
}

// CityHash32 of the two words as they lie in memory on a little-endian machine (time word first);
// the value is shared with other programs, so it is computed the same way on any host.
quint32 keyHash(const Uuid &uuid);

inline uint qHash(const Uuid &uuid, uint seed = 0)
{
    return keyHash(uuid) ^ seed;
}

// Time word, then clock word.
QDataStream &operator<<(QDataStream &stream, const Uuid &uuid);
QDataStream &operator>>(QDataStream &stream, Uuid &uuid);

} // namespace Messenger

Q_DECLARE_METATYPE(Messenger::Uuid)
