#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

// Pictures made at test time, encoded as PNG as a sender's client would send them. Any thread.
namespace test_pictures {

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray solidPng(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return pngOf(image);
}

// A square avatar of the colour with a lighter figure in its middle: a head and shoulders, or
// for a group three heads side by side.
inline QByteArray portraitPng(int side, const QColor &colour, bool group)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.lighter(170));
    if (group) {
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QRectF(side * (0.12 + i * 0.27), side * 0.36, side * 0.22, side * 0.22));
    } else {
        painter.drawEllipse(QRectF(side * 0.32, side * 0.18, side * 0.36, side * 0.36));
        painter.drawEllipse(QRectF(side * 0.18, side * 0.6, side * 0.64, side * 0.6));
    }
    painter.end();
    return pngOf(image);
}

// A small PNG whose header claims the given size (its checksum mended): what a reader sees before
// it decodes.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = solidPng(QSize(2, 2), Qt::gray);
    const auto put = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * (3 - i))) & 0xff);
    };
    put(16, width);
    put(20, height);
    // The IHDR chunk's CRC-32 over its type and data.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes.at(i));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return bytes;
}

} // namespace test_pictures
