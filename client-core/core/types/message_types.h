#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace CoreApi {

// Who wrote a message and where: it decides which read pointers cover it.
enum class MessageType : int {
    Incoming = 0,
    Sent = 1, // from this device
    SentFromOtherDevice = 2, // the user's own message, written on another device
    Service = 3,
};

enum class MessageDeliveryStatus : int {
    Uploaded = 0,
    Delivered = 1,
    Read = 2,
    Uploading = 3,
    Error = 4,
};

enum class MessageContentState : int {
    Uploading = 0,
    AvailableForDownload = 1,
    Downloading = 2,
    Available = 3,
    Absent = 4,
    Canceled = 5,
    DownloadError = 6,
    AvailableForUpload = 7,
};

// The state of one reduced copy of an image.
enum class MessageResizeState : int {
    NotDownloaded = 0,
    Downloading = 1,
    Present = 2,
    Failed = 3,
};

// A link preview of a message.
struct MessagePreviewInfo
{
    QString url;
    QString normalizedUrl;
    QString title;
    QByteArray scaledImage;
    qint32 imageWidth = 0;
    qint32 imageHeight = 0;
    qint32 imageParam = 0;
    QString imageUrl;
    QString description;
    bool valid = false; // the signature was verified
    QByteArray sign; // the server's signature over the preview

    bool operator==(const MessagePreviewInfo &other) const
    {
        return url == other.url && normalizedUrl == other.normalizedUrl && title == other.title
            && scaledImage == other.scaledImage && imageWidth == other.imageWidth && imageHeight == other.imageHeight
            && imageParam == other.imageParam && imageUrl == other.imageUrl && description == other.description
            && valid == other.valid && sign == other.sign;
    }
    bool operator!=(const MessagePreviewInfo &other) const { return !(*this == other); }
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::MessageType)
Q_DECLARE_METATYPE(CoreApi::MessageDeliveryStatus)
Q_DECLARE_METATYPE(CoreApi::MessageContentState)
Q_DECLARE_METATYPE(CoreApi::MessageResizeState)
Q_DECLARE_METATYPE(CoreApi::MessagePreviewInfo)
