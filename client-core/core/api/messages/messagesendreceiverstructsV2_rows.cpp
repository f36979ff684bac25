/*
 * Turns pending uploads and downloads into byte rows and back, so that the queues survive a
 * restart. A row is a version byte and then bare fields in a fixed order, so each toByteArray and
 * its fromByteArray have to change together. Reading picks the fields by version, and a final
 * readCleanly decides whether the result counts at all. The row's id is not in the bytes, because
 * storage gives it out only after they are written; the caller passes it in.
 */
#include "messagesendreceiverstructsV2.h"

#include "core/network/frame_stream_reading.h"

#include <QDir>

// The queue rows kept in the cached-requests storage between runs.

namespace CoreApi {
namespace ApiV2 {

namespace {

// Pins QDataStream's encoding, so that a row written under one Qt release reads the same under
// another. Writers and readers both set it before the first item.
constexpr int kRowStreamVersion = 16;
constexpr qint8 kOldestUploadRow = 2;

// A row reads cleanly when every item it promises is there and nothing follows.
bool readCleanly(const QDataStream &stream)
{
    // Bytes left over mean that the row was read under the wrong layout, so even the fields that
    // seemed to read well may be shifted.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

// Rows of the first upload form kept no header hash; their block directory was named after it,
// unless it was named after the message.
QByteArray headerHashFromBlocksPath(const QString &blocksPath, qint64 senderMessageId)
{
    if (blocksPath.contains(QString::number(senderMessageId)))
        return QByteArray();
    // The directory's name is the hash in hex: "a1b2" gives the two bytes A1 and B2.
    return QByteArray::fromHex(QDir(blocksPath).dirName().toUtf8());
}

// Both forms of the download row start with these fields, so one added here would make older rows
// unreadable. New fields belong at the end of FileForDeviceExInternal2::toByteArray, under a new
// version.
void writeDeviceFile(QDataStream &stream, const FileForDeviceEx2 &file)
{
    stream << file.serverMessageId << file.chatId << file.downloadId << file.fileSize << file.opaqueBytes1
           << file.opaqueInt1 << file.senderHash << file.senderDevHash << file.senderMessageId << file.storageAddr
           << file.storageDevId << file.opaqueInt2 << file.opaqueInt3 << file.headerHash << file.partNumber
           << file.opaqueShort << file.clearBody;
}

void readDeviceFile(QDataStream &stream, FileForDeviceEx2 &file)
{
    stream >> file.serverMessageId >> file.chatId >> file.downloadId >> file.fileSize;
    FrameStream::readBytes(stream, file.opaqueBytes1);
    stream >> file.opaqueInt1;
    FrameStream::readBytes(stream, file.senderHash);
    stream >> file.senderDevHash >> file.senderMessageId;
    FrameStream::readHostAddress(stream, file.storageAddr);
    stream >> file.storageDevId >> file.opaqueInt2 >> file.opaqueInt3;
    FrameStream::readBytes(stream, file.headerHash);
    stream >> file.partNumber >> file.opaqueShort;
    FrameStream::readBytes(stream, file.clearBody);
}

// A null time is kept as such, so an item without one does not come back at the epoch.
void writeTime(QDataStream &stream, const QDateTime &time)
{
    // Both items are written even for a null time, as false and 0, so a time takes nine bytes
    // whatever it holds.
    stream << time.isValid() << qint64(time.isValid() ? time.toMSecsSinceEpoch() : 0);
}

void readTime(QDataStream &stream, QDateTime &time)
{
    bool valid = false;
    qint64 msecs = 0;
    stream >> valid >> msecs;
    // The flag decides, not the number, since 0 is also a real time. The instant is kept, but it
    // comes back in UTC whatever zone it was written from.
    time = valid ? QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC) : QDateTime();
}

} // namespace

QByteArray PendingUpload::toByteArray() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kRowStreamVersion);
    stream << kRowVersion << attributes << destination << filePath << blocksPath << headerHash << encryptedSize
           << sourceSize << blocksCount << uploadedBytes << fileHash << editedServerMessageId << priority
           << messageFilesSize << messageFilesSent << mentionList << firstRowId;
    return bytes;
}

// QueueManager erases a row for which this gives null, so raising kOldestUploadRow would drop the
// uploads still stored in that older form.
std::shared_ptr<PendingUpload> PendingUpload::fromByteArray(qint64 rowId, const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kRowStreamVersion);
    auto upload = std::make_shared<PendingUpload>();
    qint8 version = 0;
    stream >> version;
    if (stream.status() != QDataStream::Ok || version < kOldestUploadRow || version > kRowVersion)
        return nullptr;
    stream >> upload->attributes >> upload->destination;
    FrameStream::readString(stream, upload->filePath);
    FrameStream::readString(stream, upload->blocksPath);
    // The hash sits in the middle of the row, and its fallback needs the path and the message id,
    // so both must be read before this point.
    if (version >= 3)
        FrameStream::readBytes(stream, upload->headerHash);
    else
        upload->headerHash = headerHashFromBlocksPath(upload->blocksPath, upload->attributes.senderMessageId);
    stream >> upload->encryptedSize >> upload->sourceSize >> upload->blocksCount >> upload->uploadedBytes;
    FrameStream::readBytes(stream, upload->fileHash);
    stream >> upload->editedServerMessageId;
    // Fields of later forms keep their defaults: a version 4 row brings a priority, but no file
    // totals, mentions or firstRowId.
    if (version >= 4)
        stream >> upload->priority;
    if (version >= 5)
        stream >> upload->messageFilesSize >> upload->messageFilesSent;
    if (version >= 6)
        FrameStream::readList(stream, upload->mentionList, sizeof(quint32), FrameStream::readBytes);
    if (version >= 7)
        stream >> upload->firstRowId;
    // One check at the end is enough: QDataStream keeps its first error, and a half-filled upload
    // is dropped here.
    if (!readCleanly(stream))
        return nullptr;
    upload->rowId = rowId;
    return upload;
}

inline namespace sendreceive {

QByteArray FileForDeviceExInternal2::toByteArray() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kRowStreamVersion);
    stream << kRowVersion;
    writeDeviceFile(stream, *this);
    stream << rowFlags << partCount << retryCount << blockDir << origin;
    // The current form begins to differ here: rows of the first form end with origin.
    stream << fullMessage << resizeNumber << downloadUrl << files << extraText1 << extraText2;
    writeTime(stream, messageTime);
    return bytes;
}

std::shared_ptr<FileForDeviceExInternal2> FileForDeviceExInternal2::fromByteArray(qint64 rowId, const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kRowStreamVersion);
    auto item = std::make_shared<FileForDeviceExInternal2>();
    qint8 version = 0;
    stream >> version;
    // The first form's mark was never read, so any value below the current one stands for it.
    if (stream.status() != QDataStream::Ok || version > kRowVersion)
        return nullptr;
    readDeviceFile(stream, *item);
    stream >> item->rowFlags >> item->partCount >> item->retryCount;
    FrameStream::readString(stream, item->blockDir);
    stream >> item->origin;
    // Raising kRowVersion needs a branch for today's value too. Otherwise today's rows would be
    // read as the first form, leave bytes over and be refused below, and QueueManager would erase
    // them.
    if (version == kRowVersion) {
        stream >> item->fullMessage >> item->resizeNumber;
        FrameStream::readString(stream, item->downloadUrl);
        // A file takes at least 4 + 8 = 12 bytes: the length word of its byte array and the 64-bit
        // number.
        FrameStream::readList(stream, item->files, sizeof(quint32) + sizeof(qint64),
                              [](QDataStream &s, QPair<QByteArray, qint64> &file) {
                                  FrameStream::readBytes(s, file.first);
                                  s >> file.second;
                              });
        FrameStream::readString(stream, item->extraText1);
        FrameStream::readString(stream, item->extraText2);
        readTime(stream, item->messageTime);
    }
    if (!readCleanly(stream))
        return nullptr;
    item->rowId = rowId;
    return item;
}

} // namespace sendreceive

} // namespace ApiV2
} // namespace CoreApi
