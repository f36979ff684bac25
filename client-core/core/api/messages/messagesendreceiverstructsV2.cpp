#include "messagesendreceiverstructsV2.h"

#include "core/utils/dcheck.h"

Q_LOGGING_CATEGORY(lcMessageApi, "c.mesgs.ap")

namespace CoreApi {
namespace ApiV2 {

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

} // namespace ApiV2
} // namespace CoreApi
