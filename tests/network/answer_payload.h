#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

// Bytes written out in hexadecimal, as frame tables give them.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// An answer's payload as the server writes it: the opaque, the 64-bit result, then the rest.
inline QByteArray answerPayload(quint64 opaque, quint64 result, const QByteArray &rest = {})
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << opaque << result;
    return payload + rest;
}
