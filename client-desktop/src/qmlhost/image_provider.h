#pragma once

#include <QImage>
#include <QQuickImageProvider>

// Serves "image://provider/thumbnail?id=<message id>": the thumbnail the message repository holds
// in the message's entry, decoded on the calling thread. Holds no state. The engine calls
// requestImage on its image-loading thread (or the GUI thread for a synchronous image); the bytes
// are read on the GUI thread, waited for at most kGuiWaitMs.
class ImageProvider : public QQuickImageProvider
{
public:
    static constexpr int kGuiWaitMs = 200;

    ImageProvider();

    static QString name() { return QStringLiteral("provider"); }

    // Null for no id or id 0, a kind other than "thumbnail", a message with no cached thumbnail, or
    // bytes that are no picture. Scaled into a requested size that has both sides above 0.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    // The decoded thumbnail of the message's cached entry; the size is not used.
    QImage requestMessageThumbnail(qint64 id, QSize *size);
};
