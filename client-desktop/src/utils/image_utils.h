#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

class QImageReader;

// The image steps that the image responses and the avatar uploads share: an image file's size,
// the two avatar images of a picture, crop-to-fill scaling and round corners. Holds no state. QML
// calls getImageSize on the GUI thread; the static members run on any thread.
class ImageUtils : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The size the file's header declares, read without decoding the picture; invalid when the
    // URL is no local file or the file is not an image.
    Q_INVOKABLE static QSize getImageSize(const QUrl &url);

    // avatar1 gets the picture of the local file prepared for size1, avatar2 for size2. An empty
    // URL does nothing; a URL that is not local, a file that cannot be read or is no image only
    // warns, and the outputs stay as they were.
    static void getAvatarsFromUrl(const QUrl &url, const QSize &size1, const QSize &size2, QByteArray &avatar1,
                                  QByteArray &avatar2);
    // The PNG of the picture's centred square, reduced to size when larger (never enlarged).
    static QByteArray preprocessAvatarImage(const QImage &image, const QSize &size);
    // The picture covering size, cut around its centre; null for a null picture or a size with
    // no area.
    static QImage scaleKeepAspectRatioByExpandingCropCenter(const QImage &image, const QSize &size);
    // The picture with corners rounded by radius, held between 0 and half the width; null for a
    // null picture.
    static QImage makeRoundedImage(const QImage &image, double radius);

    // The format that a picture's first bytes show: "png", "jpeg", "gif", "webp", "bmp" or "svg";
    // empty for anything else.
    static QByteArray formatFromSignature(const QByteArray &head);
    // Points the reader, made on an open device, at the format its first bytes show and keeps it
    // from trying any other. Left to find the format itself, a reader asks every image-format
    // plugin installed (each a library loaded for good); a picture of another kind still does.
    static void pinFormat(QImageReader &reader);
    // The picture in bytes, read as pinFormat reads it; null when it is none.
    static QImage imageFromData(const QByteArray &bytes);
};
