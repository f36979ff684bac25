#pragma once

#include "base/int64.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

// What QML asks about files, avatar colours, URL queries, file dialogs, images, media and the
// container; the desktop code calls the same static members. Holds no state. GUI thread for the
// QML object; the static members from any thread.
class AppUtils : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 invalidId READ invalidId CONSTANT)
    Q_PROPERTY(QString allFilesFilter READ allFilesFilter CONSTANT)

public:
    enum FileMimeType : int { Text = 0, Video = 1, Audio = 2, Image = 3, Document = 4, Unknown = 5, Invalid = 6 };
    Q_ENUM(FileMimeType)

    // How a thumbnail of an image of some format is stored.
    struct ThumbnailFormat
    {
        QByteArray format;
        // -1: the encoder's default.
        int quality;
    };

    using QObject::QObject;

    // The interface's value for no id.
    static Int64 invalidId() { return 0; }
    static QString allFilesFilter();

    // 0 for text that is not a decimal number.
    Q_INVOKABLE static Int64 toInt64(const QString &text);
    // The extension in lower case when it has at most maxCount characters, else shortened
    // ("t..t"); "xxx" without one.
    Q_INVOKABLE static QString getContentFileType(const QString &fileName, int maxCount = 4);
    // The host without a leading "www.".
    Q_INVOKABLE static QString getDomain(const QString &url);
    Q_INVOKABLE static QString getTempDirectoryLocation();
    Q_INVOKABLE static QString getImageProviderName();
    // A colour index of 1 to range - 1 that stays the same for the same text; 0 for no text or a
    // range below 2.
    Q_INVOKABLE static uint getRandomIndex(const QString &text, uint range);
    // The FileMimeType of an extension in any case; Unknown for none of the five lists.
    Q_INVOKABLE static uint getFileThumnainColorIndex(const QString &extension);
    // Appends key=value (an item of the same key stays); the URL unchanged when it is empty or
    // key or value is.
    Q_INVOKABLE static QUrl addUrlQueryItem(const QUrl &url, const QString &key, const QString &value);
    // Removes the first item of the key.
    Q_INVOKABLE static QUrl removeUrlQueryItem(const QUrl &url, const QString &key);
    // The decoded value of the first item of the key; empty when absent.
    Q_INVOKABLE static QString getUrlQueryItem(const QUrl &url, const QString &key);
    // The save dialog's filter for a file of this name; empty when its type is not known.
    Q_INVOKABLE static QString getFileFilter(const QString &fileName);
    // The folder a file dialog starts in: the user's "home", "documents", "pictures" or "downloads"
    // folder (any other name is home), or the home folder where that one is not there, for a dialog
    // given a missing folder opens in the program's working folder.
    Q_INVOKABLE static QUrl dialogFolder(const QString &name);
    // Where the main window goes: the wanted rectangle's top left corner where it lies on one of the
    // screens there are now, a place the user chose (`whole` false) while a grip of its top edge
    // does, one the program picks (`whole` true) while the whole window does; else the primary
    // screen's top left corner. GUI thread.
    Q_INVOKABLE static QPoint placeOnScreen(const QRectF &wanted, bool whole);
    // The file dialogs' answer for GUI tests: the file URLs of ZORBEL_TEST_FILE_DIALOG_ANSWER (paths
    // or URLs, one a line); empty when it is unset, and then the dialogs show themselves.
    Q_INVOKABLE static QList<QUrl> testFileDialogAnswer();
    // The container file's size in bytes, as the root's container service tells it; -1 when the
    // core cannot tell, 0 without an application root or its container service. GUI thread.
    Q_INVOKABLE static Int64 getContainerSize();
    Q_INVOKABLE static QUrl getContainerChatDirectory(Int64 chatId);
    // By suffix, in any case, against supportedImageFormats().
    Q_INVOKABLE static bool isSupportedImage(const QString &fileName);
    Q_INVOKABLE static QStringList imagesFileFilter();
    Q_INVOKABLE static bool isSupportedMultimedia(const QString &fileName);
    Q_INVOKABLE static QString composeExportKeysFileName();

    // The asynchronous image provider's URL of a chat's, contact's or file's picture ("chat",
    // "contact", "file"). Its "unique" item (milliseconds since the epoch, raised past the last
    // one given) differs at every call, so a view that gets it loads the image again.
    static QUrl makeAvatarUrl(const QString &kind, qint64 id);
    // The picture of an image message: the asynchronous provider's "/imageMessage" with the items
    // "messageId", "chatId" and "filePath" (the container path, as it stands), in this order.
    static QUrl makeImageMessageUrl(qint64 messageId, qint64 chatId, const QString &filePath);
    // A message's thumbnail: "/thumbnail" with the item "id". With hasData the synchronous provider
    // ("provider") serves the bytes the entry holds; without, the asynchronous one ("zorbel") reads
    // them through the message repository.
    static QUrl makeMessageThumbnailUrl(qint64 messageId, bool hasData);
    // The picture of a chat invitation card: the thumbnail of the message that carries it.
    static QUrl makeMiniBubbleAvatarUrl(qint64 messageId);

    // The formats the application reads and writes images in (not every image extension it knows).
    static QStringList supportedImageFormats();
    static ThumbnailFormat getThumbnailFormatForFileFormat(const QByteArray &fileFormat);
};
