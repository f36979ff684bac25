#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Small helpers of the encryptor task's tests and of the attachment's road through the service.
namespace encryptor_test {

// Bytes that show where they came from.
inline QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 0x9e3779b9u;
    for (char &byte : bytes) {
        x = x * 1664525u + 1013904223u;
        byte = char(x >> 24);
    }
    return bytes;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace encryptor_test
