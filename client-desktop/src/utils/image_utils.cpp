/*
 * Reads pictures from local files or bytes and crops, scales and rounds them. Reading goes through
 * pinFormat(), which matches the first bytes against known signatures and binds the reader to that
 * one format before it measures or decodes. The avatar path decodes a file once, then cuts,
 * reduces and encodes it for each of the two sizes. Failures come back as an invalid size, a null
 * image or untouched outputs.
 */
#include "utils/image_utils.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcImageUtils, "com.zorbel.utils.imageUtils", QtWarningMsg)

// Enough for every signature below and for an SVG's prologue (an XML declaration, a comment, a
// doctype) before its root element.
constexpr qint64 kSignatureBytes = 1024;

// Accepts a root element right at the start, or a prologue with "<svg" somewhere after it in head.
// A byte order mark and leading whitespace are skipped first, since either may precede the markup.
bool isSvg(const QByteArray &head)
{
    int start = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < head.size() && QChar::isSpace(uchar(head.at(start))))
        ++start;
    if (head.mid(start, 4) == "<svg")
        return true;
    return (head.mid(start, 5) == "<?xml" || head.mid(start, 4) == "<!--" || head.mid(start, 9) == "<!DOCTYPE")
        && head.contains("<svg");
}

} // namespace

QSize ImageUtils::getImageSize(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // Opened here: a reader given a file it cannot open tries the name with every format's suffix.
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The reader only borrows the file, which is declared first and so outlives it.
    QImageReader reader(&file);
    pinFormat(reader);
    return reader.size();
}

void ImageUtils::getAvatarsFromUrl(const QUrl &url, const QSize &size1, const QSize &size2, QByteArray &avatar1,
                                   QByteArray &avatar2)
{
    if (url.isEmpty())
        return;
    if (!url.isLocalFile()) {
        qCWarning(lcImageUtils) << "getAvatarsFromUrl"
                                << "URL is not local:" << url;
        return;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcImageUtils) << "getAvatarsFromUrl"
                                << "Failed to open avatar file:" << file.fileName();
        return;
    }
    const QImage image = imageFromData(file.readAll());
    if (image.isNull()) {
        qCWarning(lcImageUtils) << "getAvatarsFromUrl"
                                << "Failed to open avatar file as image!";
        return;
    }
    // The outputs are first written here, after the last early return, which is what leaves them
    // unchanged on failure.
    avatar2 = preprocessAvatarImage(image, size2);
    avatar1 = preprocessAvatarImage(image, size1);
}

QByteArray ImageUtils::preprocessAvatarImage(const QImage &image, const QSize &size)
{
    QImage square = image;
    const int w = image.width();
    const int h = image.height();
    // The longer side loses equal parts at both ends: 400 x 300 is cut from x = 200 - 150 = 50 to
    // a 300 x 300 square.
    if (w > h)
        square = image.copy(w / 2 - h / 2, 0, h, h);
    else if (h > w)
        square = image.copy(0, h / 2 - w / 2, w, w);
    // The square is scaled to exactly size, whatever its proportions, so a size that is not square
    // would distort the picture.
    if (size.width() < square.width() || size.height() < square.height())
        square = square.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG", -1);
    return bytes;
}

QImage ImageUtils::scaleKeepAspectRatioByExpandingCropCenter(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.width() <= 0 || size.height() <= 0)
        return {};
    if (image.size() == size)
        return image;
    // The part of the picture that covers size is cut first and only then scaled: scaling the whole
    // picture to cover a long thin size (1 x 10000) would make a picture of 10000 x 10000 on the way.
    const double scale = std::max(double(size.width()) / image.width(), double(size.height()) / image.height());
    // For 400 x 300 into 100 x 100 the scale is max(0.25, 0.333), so the cut is 300 x 300, taken
    // from x = 50. The clamp keeps rounding from leaving an empty cut: 100 x 100 into 1 x 10000
    // has scale 100 and a width of 0.01, which rounds to 0 and is raised to 1.
    const int cutWidth = std::clamp(int(std::lround(size.width() / scale)), 1, image.width());
    const int cutHeight = std::clamp(int(std::lround(size.height() / scale)), 1, image.height());
    const QImage cut
        = image.copy((image.width() - cutWidth) / 2, (image.height() - cutHeight) / 2, cutWidth, cutHeight);
    // At scale 1 the cut already fits, and resampling is skipped.
    if (cut.size() == size)
        return cut;
    return cut.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ImageUtils::makeRoundedImage(const QImage &image, double radius)
{
    if (image.isNull())
        return {};
    // A NaN radius (from a scale factor over a zero width) rounds nothing.
    const double r = std::isnan(radius) ? 0.0 : std::min(std::max(radius, 0.0), image.width() * 0.5);
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the corners outside the rounded shape are never
    // painted, so they must be cleared first.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The picture is the brush of the shape, so antialiasing blends its own pixels along the
    // curve. The rectangle starts at the brush origin, which keeps every pixel in its place.
    painter.setBrush(QBrush(image));
    painter.drawRoundedRect(QRectF(0, 0, image.width(), image.height()), r, r, Qt::AbsoluteSize);
    painter.end();
    return rounded;
}

QByteArray ImageUtils::formatFromSignature(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    // RIFF is a container that other kinds of file use too (WAV audio); the name at bytes 8 to 11,
    // after the four length bytes, tells them apart.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (isSvg(head))
        return QByteArrayLiteral("svg");
    return {};
}

// Has to run before the reader's first size() or read(). When the signature is unknown or the
// device cannot be read, the reader keeps its own detection.
void ImageUtils::pinFormat(QImageReader &reader)
{
    QIODevice *device = reader.device();
    if (device == nullptr || !device->isReadable())
        return;
    // peek() leaves the read position alone, so the decoder still starts at the first byte.
    const QByteArray format = formatFromSignature(device->peek(kSignatureBytes));
    if (format.isEmpty())
        return;
    reader.setFormat(format);
    // With detection left on, the reader could still turn to other formats when the named one
    // fails.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
}

QImage ImageUtils::imageFromData(const QByteArray &bytes)
{
    QBuffer buffer;
    // QBuffer takes new data only while closed, so this comes before open().
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pinFormat(reader);
    return reader.read();
}

#include "moc_image_utils.cpp"
