#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decoded pictures held in memory for the media viewer and the sharing helper, so decrypted images
// never touch the disk. Keys are namespaced by their owner: "msg:" and a message id for the viewer,
// "share:" and a file name for sharing. Any thread: the implementation locks.
class IImageCache
{
public:
    enum class AddResult : int {
        Added = 0,
        // Bytes that are no picture of a supported format; a null image is kept under the key.
        NotAnImage = 1,
        // A picture beyond the bounds below; a null image is kept under the key.
        TooLarge = 2,
    };

    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = 64LL * 1000 * 1000;

    virtual ~IImageCache() = default;

    // Whether an image (null included) is held under the key; the order of use stays.
    virtual bool contains(const QString &key) const = 0;
    // Reads the header first and decodes only a picture within the bounds; replaces an image of the
    // same key and evicts the least recently used beyond the cache's size.
    virtual AddResult addImage(const QString &key, const QByteArray &bytes) = 0;
    // A shared copy of the image, null when none; it becomes the most recently used.
    virtual QImage getImage(const QString &key) = 0;

    static QString messageKey(qint64 messageId) { return QStringLiteral("msg:") + QString::number(messageId); }
    static QString shareKey(const QString &fileName) { return QStringLiteral("share:") + fileName; }
};
