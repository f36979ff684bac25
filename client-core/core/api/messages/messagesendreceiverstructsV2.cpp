#include "messagesendreceiverstructsV2.h"

#include "core/network/frame_stream_reading.h"
#include "core/utils/crypto/cityhash.h"
#include "core/utils/dcheck.h"

Q_LOGGING_CATEGORY(lcMessageApi, "c.mesgs.ap")

namespace CoreApi {
namespace ApiV2 {

namespace {

constexpr qint8 kAttributesVersion = 1;
constexpr qint8 kDestinationVersion = 2;

QDataStream &readByteList(QDataStream &stream, QList<QByteArray> &list)
{
    return FrameStream::readList(stream, list, sizeof(quint32), FrameStream::readBytes);
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const MessageUploadAttributes &attributes)
{
    stream << kAttributesVersion << attributes.fileName << attributes.mimeType << attributes.senderDisplayName
           << attributes.thumbnail << attributes.content << attributes.messageAttributes << attributes.chatId
           << attributes.senderMessageId << attributes.localChatId << attributes.previewId << attributes.previewData
           << attributes.secretChat << attributes.previewUrl << attributes.isGroupChat;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, MessageUploadAttributes &attributes)
{
    qint8 version = 0;
    stream >> version;
    FrameStream::readBytes(stream, attributes.fileName);
    FrameStream::readBytes(stream, attributes.mimeType);
    FrameStream::readBytes(stream, attributes.senderDisplayName);
    FrameStream::readBytes(stream, attributes.thumbnail);
    FrameStream::readBytes(stream, attributes.content);
    stream >> attributes.messageAttributes >> attributes.chatId >> attributes.senderMessageId >> attributes.localChatId;
    FrameStream::readBytes(stream, attributes.previewId);
    FrameStream::readBytes(stream, attributes.previewData);
    stream >> attributes.secretChat;
    FrameStream::readBytes(stream, attributes.previewUrl);
    stream >> attributes.isGroupChat;
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const MessageDestinationInfo &destination)
{
    // The pair list and the devices are kept in the form for older readers and always written empty.
    stream << kDestinationVersion << destination.senderHash << destination.receivers << qint32(0)
           << destination.targetDeviceId << destination.destinationData << DevicesInfo() << destination.noPush;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, MessageDestinationInfo &destination)
{
    qint8 version = 0;
    stream >> version;
    FrameStream::readBytes(stream, destination.senderHash);
    readByteList(stream, destination.receivers);
    QList<QPair<qint32, QByteArray>> unused;
    FrameStream::readList(stream, unused, sizeof(qint32) + sizeof(quint32),
                          [](QDataStream &s, QPair<qint32, QByteArray> &pair) {
                              s >> pair.first;
                              FrameStream::readBytes(s, pair.second);
                          });
    stream >> destination.targetDeviceId;
    FrameStream::readBytes(stream, destination.destinationData);
    DevicesInfo devices;
    stream >> devices;
    stream >> destination.noPush;
    return stream;
}

qint64 CachedCertificatesInfo::calcCertificatesHash(const QList<QByteArray> &certificates)
{
    quint64 hash = 0;
    for (const QByteArray &certificate : certificates)
        hash ^= cityhash::cityHash64(certificate);
    return qint64(hash);
}

void CachedCertificatesInfo::setCertificates(const QList<QByteArray> &certificates)
{
    knownCertificates = certificates;
    knownCertsHash = calcCertificatesHash(certificates);
}

std::shared_ptr<PendingUpload> PendingUpload::fromAttributes(const MessageUploadAttributes &attributes,
                                                             const MessageDestinationInfo &destination,
                                                             const QString &uploadsPath, int index)
{
    // The upload is made all the same: the checks only point at a caller's mistake.
    DCHECK(attributes.chatId != 0 || !destination.receivers.isEmpty()) << "Receivers list empty";
    DCHECK(!attributes.mimeType.isEmpty()) << "MimeType is empty";
    DCHECK(attributes.senderMessageId != 0) << "SenderMessageId incorrect";

    auto upload = std::make_shared<PendingUpload>();
    upload->destination = destination;
    upload->attributes = attributes;
    upload->blocksPath = uploadsPath + QLatin1Char('/') + QString::number(attributes.senderMessageId) + QLatin1Char('/')
        + QString::number(index);
    upload->editedServerMessageId = attributes.editMessageId;
    upload->mentionList = destination.mentionList;
    return upload;
}

void PendingUpload::markCertsUpdateNeeded()
{
    const bool ownDevicesOnly = !attributes.isGroupChat && destination.receivers.size() == 1
        && destination.receivers.first() == destination.senderHash;
    certificatesInfo.updateNeeded = !ownDevicesOnly;
}

FileInfo PendingUpload::getFileInfo(const QList<QByteArray> &ownCertificates) const
{
    const auto toUnsigned = [](const QList<qint64> &ids) {
        QList<quint64> result;
        result.reserve(ids.size());
        for (const qint64 id : ids)
            result.append(quint64(id));
        return result;
    };

    FileInfo info;
    info.chatId = attributes.chatId;
    info.senderMessageId = attributes.senderMessageId;
    info.certificateListHash = quint64(certificatesInfo.knownCertsHash)
        ^ quint64(CachedCertificatesInfo::calcCertificatesHash(ownCertificates));
    info.fileSize = encryptedSize;
    info.blocksCount = quint16(blocksCount);
    info.macXor = macXor;
    info.headerHash = headerHash;
    info.destination = destination.destinationData;
    info.certificatesTimeStamp = quint64(certificatesInfo.timeStamp);
    info.deviceIds = toUnsigned(certificatesInfo.devicesInfo.ownDeviceIds);
    info.silent = destination.noPush;
    if (attributes.isGroupChat) {
        for (const auto &member : certificatesInfo.devicesInfo.memberDeviceIds)
            info.userDevices.append({member.first, toUnsigned(member.second)});
    } else if (!destination.receivers.isEmpty()) {
        info.userDevices.append(
            {destination.receivers.first(), toUnsigned(certificatesInfo.devicesInfo.receiverDeviceIds)});
    } else {
        qCCritical(lcMessageApi) << "Broken upload, chat id: " << attributes.chatId;
    }
    info.downloadUrl = downloadUrl;
    info.contentHash = fileHash;
    info.fileId = fileId;
    info.editMessageId = editedServerMessageId;
    info.mentionList = mentionList;

    qCDebug(lcMessageApi) << "PendingUpload::getFileInfo"
                          << "msgId:" << attributes.senderMessageId << "groupId:" << attributes.chatId
                          << "certificatesInfo.certsCount" << certificatesInfo.knownCertificates.size()
                          << "ownCerts.count" << ownCertificates.size() << "certsHash:" << info.certificateListHash;
    return info;
}

} // namespace ApiV2
} // namespace CoreApi
