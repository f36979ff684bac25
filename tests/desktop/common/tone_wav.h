#pragma once

#include <QDataStream>
#include <QFile>
#include <QString>

#include <cmath>

// The sound a File device captures in the tests: a mono 16-bit WAV file of a steady tone at half the
// full scale -> whether it was written. Test thread.
inline bool writeToneWav(const QString &path, int frequency, int seconds, int rate = 48000)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 dataBytes = quint32(seconds) * quint32(rate) * 2;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (qint64 frame = 0; frame < qint64(seconds) * rate; ++frame)
        out << qint16(std::lround(16384.0 * std::sin(2.0 * M_PI * frequency * double(frame) / rate)));
    return out.status() == QDataStream::Ok;
}
