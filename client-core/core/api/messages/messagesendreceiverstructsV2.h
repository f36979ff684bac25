#pragma once

#include "core/network/http/message_service_types.h"
#include "core/types/cached_certificates_types.h"
#include "core/types/message_types.h"
#include "core/utils/crypto/x509_utils.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QPair>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcMessageApi)

// The records of outgoing and incoming messages shared by the send and receive service, the
// encryption tasks and the message-service client. Plain values: any thread, one user at a time;
// uploads and download items travel between threads through std::shared_ptr only.
//
// Byte forms: QDataStream, big-endian. The row forms are written and read at stream version 16;
// every reader refuses (nullptr, or a stream status other than Ok) what does not read cleanly,
// and checks each count against the bytes left before it allocates, since rows come from disk
// and inline bodies and previews from peers.

namespace CoreApi {

// The link preview's form inside an upload's preview data. The reader stops before the signature:
// the messages model reads it next and checks it against the bytes before it.
QDataStream &operator<<(QDataStream &stream, const MessagePreviewInfo &preview);
QDataStream &operator>>(QDataStream &stream, MessagePreviewInfo &preview);

namespace ApiV2 {

// An outgoing message as the messages model describes it.
struct MessageUploadAttributes
{
    QByteArray fileName; // UTF-8; empty without a file
    QByteArray mimeType; // the message type or the file's MIME type; never empty
    QByteArray senderDisplayName;
    QByteArray thumbnail;
    QByteArray content; // the message body built by the messages model
    QList<QByteArray> receivers; // kept and copied; sending uses the destination's list
    qint64 messageAttributes = 0;
    qint64 chatId = 0; // on the server; 0 for a single chat
    bool isGroupChat = false;
    qint64 senderMessageId = 0;
    qint64 localChatId = 0; // the key of the chat's certificate set
    QByteArray previewId;
    QByteArray previewData;
    QByteArray previewUrl;
    bool secretChat = true;
    qint64 editMessageId = 0;
};

// receivers and editMessageId are not streamed.
QDataStream &operator<<(QDataStream &stream, const MessageUploadAttributes &attributes);
QDataStream &operator>>(QDataStream &stream, MessageUploadAttributes &attributes);

// Where an outgoing message goes.
struct MessageDestinationInfo
{
    QByteArray senderHash;
    qint64 destinationRef = 0;
    QList<SharedX509> ownCerts;
    QList<QByteArray> receivers; // login hashes of a single chat's receivers; empty for a group
    QByteArray destinationData;
    qint64 targetDeviceId = 0;
    bool noPush = false;
    QList<QByteArray> mentionList;
};

// destinationRef, ownCerts and mentionList are not streamed.
QDataStream &operator<<(QDataStream &stream, const MessageDestinationInfo &destination);
QDataStream &operator>>(QDataStream &stream, MessageDestinationInfo &destination);

// One file of an outgoing message, from its attributes to its posted form.
struct PendingUpload
{
    enum State : qint32 { New = 0, Encrypted = 1, Stopped = 2, UploadPrepared = 3 };

    // The upload's progress. The service may ask for a stop from its own thread while a task on
    // the crypto thread ends a job on the same upload, so every access is atomic and a task's
    // update can never overwrite a stop; a copy of the record takes a snapshot.
    class AtomicState
    {
    public:
        AtomicState(State value = New) noexcept : value_(value) { }
        AtomicState(const AtomicState &other) noexcept : value_(other.load()) { }
        AtomicState &operator=(const AtomicState &other) noexcept
        {
            value_.storeRelease(other.load());
            return *this;
        }
        AtomicState &operator=(State value) noexcept
        {
            value_.storeRelease(value);
            return *this;
        }
        operator State() const noexcept { return load(); }
        State load() const noexcept { return State(value_.loadAcquire()); }
        // Sets the value unless a stop was requested, in one compare-and-set; true when set.
        bool setUnlessStopped(State value) noexcept
        {
            for (;;) {
                const qint32 current = value_.loadAcquire();
                if (current == Stopped)
                    return false;
                if (value_.testAndSetOrdered(current, value))
                    return true;
            }
        }

    private:
        QAtomicInteger<qint32> value_;
    };

    static constexpr int kMacSize = 16;
    // The row form written; every older one back to 2 is still read.
    static constexpr qint8 kRowVersion = 7;

    qint64 sourceSize = 0;
    qint64 encryptedSize = 0; // ciphertext bytes of the content
    qint16 blocksCount = 0;
    qint64 messageFilesSize = 0;
    qint64 messageFilesSent = 0;
    quint16 retryCount = 0;
    quint16 uploadRestartCount = 0;
    qint64 rowId = 0;
    // The id of the upload's first row, kept by every later row: a save writes a new row, and the
    // queues take uploads back in the order they were queued, not in the order of their last save.
    // 0 while the first row is the only one written; its own id stands for it then.
    qint64 firstRowId = 0;
    QString filePath; // the content file in the container
    QByteArray headerHash; // SHA-256 of the public header
    QString blocksPath; // directory of the block files on the local disk
    MessageUploadAttributes attributes;
    MessageDestinationInfo destination;
    AtomicState state;
    CachedCertificatesInfo certificatesInfo;
    qint64 uploadedBytes = 0;
    QByteArray fileHash; // SHA-256 of the content block file
    std::shared_ptr<QFile> file;
    QByteArray fileId;
    QByteArray uploadUrl;
    QByteArray downloadUrl;
    QByteArray inlineMessage;
    bool certsMismatchReceived = false;
    qint64 editedServerMessageId = 0;
    qint64 serverMessageId = 0;
    bool priority = false;
    QList<QByteArray> mentionList;
    qint64 encryptedHeaderSize = 0; // block file "1" without its tag
    QByteArray macXor; // exclusive-or of every tag the split wrote

    // The upload's block directory is uploadsPath/<senderMessageId>/<index>; it is made by the
    // encryptor.
    static std::shared_ptr<PendingUpload> fromAttributes(const MessageUploadAttributes &attributes,
                                                         const MessageDestinationInfo &destination,
                                                         const QString &uploadsPath, int index);

    // A message for the sender's own devices alone needs no write-back of its certificate set.
    void markCertsUpdateNeeded();

    // Where the upload stands among the queued ones, restart after restart.
    qint64 queueOrder() const { return firstRowId != 0 ? firstRowId : rowId; }

    // The row kept in the cached-requests storage.
    QByteArray toByteArray() const;
    // nullptr for a row that does not read cleanly; the caller drops it. Fields the row does not
    // carry keep their start values.
    static std::shared_ptr<PendingUpload> fromByteArray(qint64 rowId, const QByteArray &bytes);

    // The record posted to the message service.
    FileInfo getFileInfo(const QList<QByteArray> &ownCertificates) const;
};

// The inline body: the message in clear, for a service message or a chat that is not secret.
QByteArray writeInlineMessage(const PendingUpload &upload);

// The download records are also declared, with other members, by the frontend protocol's records;
// the inline namespace keeps the two apart at link time while both exist.
inline namespace sendreceive {

// The per-device record of a message to download.
struct FileForDeviceEx2
{
    qint64 serverMessageId = 0;
    qint64 chatId = 0; // on the message service; 0 for a single chat
    qint64 downloadId = 0; // names the block directory, in decimal
    qint64 fileSize = 0;
    QByteArray opaqueBytes1;
    qint32 opaqueInt1 = 0;
    QByteArray senderHash;
    qint64 senderDevHash = 0;
    qint64 senderMessageId = 0;
    QHostAddress storageAddr;
    qint64 storageDevId = 0;
    qint32 opaqueInt2 = 0;
    qint32 opaqueInt3 = 0;
    QByteArray headerHash; // the public header hash to look up, or to fetch when block "0" is missing
    qint16 partNumber = 0;
    qint16 opaqueShort = 0;
    // The body of a message in clear kept until the messages model has stored it: inside the row,
    // so that it stays in the encrypted container. Empty for every other item.
    QByteArray clearBody;
};

// A download item of the download queues.
struct FileForDeviceExInternal2 : FileForDeviceEx2
{
    qint64 rowId = 0;
    qint16 partCount = 0;
    bool stopped = false;
    qint32 retryCount = 0;
    qint32 rowFlags = 0;
    bool headerRequested = true;
    QString blockDir;
    bool fullMessage = false;
    bool fullAtDecryption = false;
    QString downloadUrl;
    QDateTime messageTime;
    QList<QPair<QByteArray, qint64>> files;
    QString extraText1;
    QString extraText2;
    qint8 resizeNumber = -1;
    quint32 origin = 0;
    quint64 getChatMessagesAptiCallOpaueData = 0;
    quint16 blocksCount = 0;
    // State per block file number; 0 asks for the block to be fetched again.
    QHash<unsigned char, unsigned short> blockStates;
    quint16 downloadedBlocks = 0;
    // The cached key of the public header, when the service found a usable one for this attempt;
    // never in the row.
    CachedPublicHeaderInfo cachedHeader;

    // The row form written; 1 is still read.
    static constexpr qint8 kRowVersion = 2;

    // The row kept in the cached-requests storage.
    QByteArray toByteArray() const;
    // nullptr for a row that does not read cleanly; the caller drops it. Fields the row does not
    // carry keep their start values.
    static std::shared_ptr<FileForDeviceExInternal2> fromByteArray(qint64 rowId, const QByteArray &bytes);
};

} // namespace sendreceive

// What the encrypted header of a received message says.
struct MessageDownloadAttributes
{
    QByteArray fileName;
    QByteArray mimeType;
    QByteArray senderDisplayName;
    QByteArray thumbnail;
    QByteArray content;
    QList<QByteArray> receivers;
    qint64 messageAttributes = 0;
    qint64 chatId = 0;
    qint64 senderMessageId = 0;
    qint64 extraId = 0;
    QByteArray previewId;
    QByteArray previewData;
    // The link preview's URL as the sender's header carries it.
    QByteArray previewUrl;
};

// A download item's per-device information, carried into a received message.
struct MessageMetaInfo
{
    MessageMetaInfo() = default;
    explicit MessageMetaInfo(const FileForDeviceExInternal2 &item);

    qint64 serverMessageId = 0;
    qint64 downloadId = 0;
    qint64 fileSize = 0;
    qint64 storageDevId = 0;
    qint64 senderMessageId = 0;
    qint64 chatId = 0;
    qint64 senderDevHash = 0;
    qint16 partNumber = 0;
    QByteArray senderHash;
    QHostAddress storageAddr;
    qint64 metaReserved = 0;
    QString downloadUrl;
    QList<QPair<QByteArray, qint64>> files;
    QString extraText1;
    QString extraText2;
    qint8 resizeNumber = -1;
};

// One received message as the messages model stores it.
struct DownloadedMessage
{
    DownloadedMessage() = default;
    DownloadedMessage(const MessageDownloadAttributes &attributes, const MessageMetaInfo &meta, const QString &filePath,
                      bool complete, const QList<QByteArray> &receivers);

    // From the encrypted header.
    QByteArray fileName;
    QByteArray mimeType;
    QByteArray senderDisplayName;
    QByteArray thumbnail;
    QByteArray content;
    QList<QByteArray> receivers;
    qint64 messageAttributes = 0;
    qint64 chatId = 0;
    qint64 senderMessageId = 0;
    qint64 extraId = 0;
    QByteArray previewId;
    QByteArray previewData;
    // From the download item.
    qint64 serverMessageId = 0;
    qint64 downloadId = 0;
    qint64 fileSize = 0;
    qint64 storageDevId = 0;
    qint64 metaSenderMessageId = 0;
    qint64 metaChatId = 0;
    qint64 senderDevHash = 0;
    qint16 partNumber = 0;
    QByteArray senderHash;
    QHostAddress storageAddr;
    qint64 metaReserved = 0;
    QString downloadUrl;
    QList<QPair<QByteArray, qint64>> files;
    QString extraText1;
    QString extraText2;
    qint8 resizeNumber = 0;
    // The receive road's own.
    QString filePath; // the decrypted content file; empty without one
    QByteArray inlineExtra;
    bool nonSecret = false; // arrived in clear
    bool complete = false; // every part is present
    QList<QByteArray> receiversCopy;
    qint64 serverMessageIdOnServer = -1;
    bool reservedFlag = false;
    QString serviceMessageId;
    QDateTime messageTime; // the edit time of a history or edited message
    bool pushFlag1 = false;
    bool pushFlag2 = false;
};

// Reads an inline body. A body that does not read cleanly leaves the stream's status other than
// Ok; the fields read so far are then not to be used.
QDataStream &operator>>(QDataStream &stream, DownloadedMessage &message);

} // namespace ApiV2
} // namespace CoreApi

Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::ApiV2::PendingUpload>)
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>)
Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageDownloadAttributes)
Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageMetaInfo)
Q_DECLARE_METATYPE(CoreApi::ApiV2::DownloadedMessage)
