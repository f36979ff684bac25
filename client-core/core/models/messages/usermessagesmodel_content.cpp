#include "core/models/messages/usermessagesmodel.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_data_codec.h"
#include "core/models/messages/message_mime_type_names.h"
#include "core/utils/text/stringutils.h"
#include "core/utils/text/text_entity_utils.h"

#include <QSize>

#include <memory>

// Messages that carry a file of the container: files and voice messages as they are, images as
// the reduced copies planned here and rendered by the desktop. A forwarded file gets a second name
// in the target chat's directory; a forwarded image waits until its source's resizes are all here.

namespace {

const QString kResizesDirectory = QStringLiteral("/.resizes");

// Each reduced copy by its longer side, smallest first.
struct ResizeRow
{
    int side;
    char letter;
    qint8 quality;
};
constexpr ResizeRow kResizeRows[] = {{144, 's', 50}, {320, 'm', 70}, {800, 'x', 70}, {1280, 'y', 70}};
constexpr int kLargestResizeSide = 1280;
// An image with an alpha channel larger than every copy is sent whole as PNG as well, while it
// stays this small decoded.
constexpr qint64 kFullSizePngLimit = 409600;
constexpr qint8 kPngQuality = 70;

// A container file open for reading; empty when it does not open or there is no container.
std::unique_ptr<CoreApi::FileGeneratedInterface> openForReading(CryptoContainerInterface *container,
                                                                const QString &path)
{
    if (!container)
        return nullptr;
    std::unique_ptr<CoreApi::FileGeneratedInterface> file = container->getFileDescriptor(path);
    if (!file || file->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess)
        return nullptr;
    return file;
}

} // namespace

QString UserMessagesModel::chatDirectory(qint64 chatId)
{
    return QStringLiteral("/.chats/") + QString::number(chatId);
}

QString UserMessagesModel::freeFileName(QString path)
{
    if (!cryptoContainer_)
        return path;
    while (cryptoContainer_->fileExist(path))
        path = stringutils::nextSuitableNameForFile(path);
    return path;
}

bool UserMessagesModel::ensureDirectory(const QString &path)
{
    return cryptoContainer_ && (cryptoContainer_->pathExist(path) || cryptoContainer_->createDirectory(path));
}

UserMessagesModel::UploadRoute UserMessagesModel::uploadRoute(qint64 chatId)
{
    UploadRoute route;
    const auto chatInfo = chatInfo_.get();
    if (!chatInfo)
        return route;
    route.chatIdOnServer = chatInfo->getChatIdOnServer(chatId);
    route.isGroupChat = !chatInfo->isChatSingle(chatId) && !chatInfo->isChatPrivate(chatId);
    if (!route.isGroupChat)
        route.receivers = chatInfo->getMembersHashes(chatId);
    route.senderDisplayName = chatInfo->getSenderDisplayName(chatId).toUtf8();
    return route;
}

void UserMessagesModel::getNeededImageResizes(qint64 chatId, const ContentImageInfo &image,
                                              QList<CoreApi::ResizeInfoForSend> &resizes)
{
    const int longer = qMax(image.width, image.height);
    const QString directory = chatDirectory(chatId);
    // The desktop's write into a missing directory fails on its own; nothing more to do here.
    for (const QString &path : {directory, directory + kResizesDirectory}) {
        if (!ensureDirectory(path))
            qCCritical(lcUserMessagesModel).noquote() << logName() << "Failed to create directory:" << path;
    }

    QString name = messagedata::plainFileName(image.fileName);
    if (name.isEmpty())
        name = image.hasAlpha ? QStringLiteral("image.png") : QStringLiteral("image.jpg");
    QString base = directory + kResizesDirectory + QLatin1Char('/') + name;

    const qint32 format = image.hasAlpha ? 0 : 1;
    for (const ResizeRow &row : kResizeRows) {
        CoreApi::ResizeInfoForSend resize;
        resize.format = format;
        resize.quality = row.quality;
        resize.path = freeFileName(stringutils::appendPostfix(base, row.letter));
        const bool smaller = row.side < longer;
        const QSize size = smaller
            ? QSize(image.width, image.height).scaled(QSize(row.side, row.side), Qt::KeepAspectRatio)
            : QSize(image.width, image.height);
        resize.width = size.width();
        resize.height = size.height();
        resizes.append(resize);
        if (!smaller)
            return;
    }

    if (longer > kLargestResizeSide && image.format == CoreApi::SendImageFormat::WithAlpha
        && image.size <= kFullSizePngLimit) {
        CoreApi::ResizeInfoForSend whole;
        whole.width = image.width;
        whole.height = image.height;
        whole.format = 0;
        whole.quality = kPngQuality;
        whole.path = freeFileName(base);
        resizes.append(whole);
    }
}

UserMessagesModel::SendResult UserMessagesModel::sendChatImageMessage(qint64 chatId, const QString &text,
                                                                      QString fileName,
                                                                      const QList<CoreApi::ResizeInfoForSend> &resizes,
                                                                      qint64 forwardedMessageId,
                                                                      qint64 replyToMessageId)
{
    if (resizes.isEmpty())
        return SendResult::NoUsableResizes;

    ContentFileInfo content;
    for (const CoreApi::ResizeInfoForSend &resize : resizes) {
        const auto file = openForReading(cryptoContainer_.get(), resize.path);
        if (!file) {
            qCDebug(lcUserMessagesModel).noquote()
                << logName() << "sendChatImageMessage, file not found:" << resize.path;
            return SendResult::NoUsableResizes;
        }
        ResizeInfoInternal stored;
        stored.width = resize.width;
        stored.height = resize.height;
        stored.format = qint8(resize.format);
        stored.path = resize.path;
        stored.state = int(CoreApi::MessageResizeState::Present);
        stored.downloadSize = file->size().value;
        stored.fileSize = stored.downloadSize;
        content.resizes.append(stored);
    }
    if (const auto smallest = openForReading(cryptoContainer_.get(), resizes.first().path)) {
        const qint64 size = smallest->size().value;
        if (size > 0 && size <= std::numeric_limits<int>::max()) {
            const CoreApi::FileByteArrayResult bytes = smallest->read(int(size));
            if (bytes.result == CoreApi::FileSuccess)
                content.thumbnail = bytes.data;
        }
    }

    // The whole image is the largest copy, under the name the caller gave it in the chat itself;
    // linked only once every copy opened, so that a refused image leaves no file behind.
    QString name = messagedata::plainFileName(fileName);
    if (name.isEmpty())
        name = messagedata::plainFileName(resizes.last().path);
    const QString path = freeFileName(chatDirectory(chatId) + QLatin1Char('/') + name);
    cryptoContainer_->makeHardLink(resizes.last().path, path);

    content.contentFileName = path;
    content.displayName = fileName;
    content.contentFileSize = content.resizes.last().fileSize;
    content.fileMimeType = kImageMessage;
    return sendChatMessageWithContent(chatId, text, content, forwardedMessageId, replyToMessageId);
}

UserMessagesModel::SendResult UserMessagesModel::sendChatMessageWithContent(qint64 chatId, const QString &text,
                                                                            const ContentFileInfo &content,
                                                                            qint64 forwardedMessageId,
                                                                            qint64 replyToMessageId)
{
    const auto chatInfo = chatInfo_.get();
    if (!chatInfo)
        return SendResult::NotStored;
    const bool forwarded = forwardedMessageId != 0;
    ContentFileInfo copy = content;
    if (forwarded && copy.resizes.isEmpty() && !makeHardLinks(chatId, copy))
        return SendResult::NotStored;

    const QByteArray myHash = contactIdHashConverter_->getMyHash();
    LocalMessagesStorageInterface::_MessageData row;
    row.chatId = chatId;
    row.contactId = contactIdHashConverter_->getMyId();
    row.text = text;
    row.textEntities = TextEntity::listToJson(TextEntityUtils::detectEntities(text, {}), TextEntity::Compact);
    row.type = CoreApi::MessageType::Sent;
    row.dateTime = QDateTime::currentDateTime().addMSecs(-messageSendReceiverApi_->getTimeDelta());
    row.senderHash = myHash;
    row.attributes = forwarded ? 1 : 0;
    // Not on the server yet.
    row.serverMessageId = 0;
    const UploadRoute route = uploadRoute(chatId);
    row.serverChatId = route.chatIdOnServer;
    // A chat the server does not know yet is still sent to: its member receives it.
    if (route.chatIdOnServer == 0) {
        const QList<QByteArray> members = chatInfo->getMembersHashes(chatId);
        if (!members.isEmpty())
            row.receiverHash = members.first();
    }
    if (replyToMessageId != 0) {
        if (const MessagePtr replied = getMessageById(replyToMessageId)) {
            row.replyMessageId = replied->senderMessageId;
            row.replyMessageSenderHash = replied->senderHash;
        } else {
            qCWarning(lcUserMessagesModel).noquote()
                << logName()
                << "sendChatMessageWithContent, replyToMessageId passed but message not found, replyToMessageId="
                << replyToMessageId;
        }
    }

    // A forwarded image goes out once its source's copies are all here; linking them is a
    // transaction of the container's own, so it is done before the message's.
    const bool forwardedImage = forwarded && !copy.resizes.isEmpty();
    const MessagePtr source = forwardedImage ? getMessageById(forwardedMessageId) : nullptr;
    const ResizesDownloaded sourceCopies = source ? checkResizesDownloaded(source) : ResizesFailed;
    ForwardedCopies linked;
    if (sourceCopies == ResizesReady)
        linked = linkForwardedCopies(chatId, source);

    // The row, its statuses and the service's upload record land together or not at all: a
    // process killed between them would keep a message that shows as uploading for ever.
    if (!localMessagesStorage_->beginTransaction())
        return SendResult::NotStored;
    qint64 id = 0;
    qint64 thumbnailId = 0;
    if (!localMessagesStorage_->addNewMessageWithContent(row, copy, id, thumbnailId, false)) {
        localMessagesStorage_->rollbackTransaction();
        return SendResult::NotStored;
    }
    copy.thumbnailId = thumbnailId;
    if (cryptoContainer_)
        cryptoContainer_->setExtAttributes(copy.contentFileName, QString::fromLatin1(CoreApi::kMessageIdAttribute),
                                           QString::number(id));

    const MessagePtr message = makeMessage(id, row, copy);
    message->deliveryStatus = CoreApi::MessageDeliveryStatus::Uploading;
    message->contentState = CoreApi::MessageContentState::Uploading;
    message->progress = 0;
    const QDateTime now = QDateTime::currentDateTime();
    if (!forwardedImage)
        localMessagesStorage_->updateDeliveryStatus(id, myHash, now, CoreApi::MessageDeliveryStatus::Uploading);
    localMessagesStorage_->updateContentState(id, myHash, now, CoreApi::MessageContentState::Uploading);
    appendMessage(message);

    CoreApi::ApiV2::MessageUploadAttributes attributes;
    attributes.fileName = !copy.displayName.isEmpty() ? copy.displayName.toUtf8()
                                                      : messagedata::plainFileName(copy.contentFileName).toUtf8();
    attributes.mimeType = copy.fileMimeType;
    attributes.thumbnail = copy.thumbnail;
    attributes.senderDisplayName = route.senderDisplayName;
    attributes.messageAttributes = qint64(row.attributes);
    attributes.chatId = route.chatIdOnServer;
    attributes.isGroupChat = route.isGroupChat;
    attributes.senderMessageId = id;
    attributes.localChatId = chatId;
    CoreApi::ApiV2::MessageDestinationInfo destination;
    destination.senderHash = myHash;
    destination.receivers = route.receivers;
    destination.noPush = isNoPush(copy.fileMimeType);

    if (copy.resizes.isEmpty()) {
        attributes.content = makeMessageData(text, row.replyMessageSenderHash, row.replyMessageId, row.textEntities,
                                             QByteArray(), nullptr);
        messageSendReceiverApi_->requestSendFileMessage(attributes, destination, copy.contentFileName, forwarded);
    } else if (!forwarded) {
        const ResizesData resizes = getResizesData(copy);
        attributes.content = makeMessageData(text, row.replyMessageSenderHash, row.replyMessageId, row.textEntities,
                                             resizes.description, nullptr);
        messageSendReceiverApi_->requestSendImageMessage(attributes, destination, resizes.paths, copy.displayName,
                                                         resizes.totalSize);
    } else if (sourceCopies == ResizesReady) {
        sendForwardedImage(message, linked, attributes, destination);
    }
    if (!commitSend(id, "sendChatMessageWithContent"))
        return SendResult::NotStored;
    emit callbackMessageAdded(chatId, id);

    // A forwarded image still waiting for its source is stored without an upload: should the
    // process end before the source's copies arrive, the next start shows it failed.
    if (!forwardedImage)
        return SendResult::Sent;
    if (!source) {
        setDeliveryStatus(message, CoreApi::MessageDeliveryStatus::Error);
        return SendResult::ForwardedMessageGone;
    }
    switch (sourceCopies) {
    case ResizesFailed:
        setDeliveryStatus(message, CoreApi::MessageDeliveryStatus::Error);
        break;
    case ResizesReady:
        break;
    case ResizesWaiting:
        waitForForwardedResizes(message, source, attributes, destination);
        break;
    }
    return SendResult::Sent;
}

// Listens to the model's own resize results until the source's resizes are all here or one of
// them failed; nothing else ends the wait.
void UserMessagesModel::waitForForwardedResizes(const MessagePtr &message, const MessagePtr &source,
                                                const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                                const CoreApi::ApiV2::MessageDestinationInfo &destination)
{
    const qint64 messageId = message->id;
    const qint64 sourceId = source->id;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        this, &UserMessagesModelInterface::resizeDownloadingResult, this,
        [this, connection, messageId, sourceId, attributes, destination](qlonglong resultMessageId, qint8,
                                                                         MessagesResult result) {
            if (resultMessageId != sourceId)
                return;
            // The records are looked up again: the cache may have let the kept ones go meanwhile.
            const MessagePtr waiting = getMessageById(messageId);
            const MessagePtr forwardedSource = getMessageById(sourceId);
            if (result != Done) {
                disconnect(*connection);
                setDeliveryStatus(waiting, CoreApi::MessageDeliveryStatus::Error);
            }
            if (!waiting || !forwardedSource) {
                disconnect(*connection);
                setDeliveryStatus(waiting, CoreApi::MessageDeliveryStatus::Error);
                return;
            }
            switch (checkResizesDownloaded(forwardedSource)) {
            case ResizesReady: {
                disconnect(*connection);
                const ForwardedCopies linked = linkForwardedCopies(waiting->chatId, forwardedSource);
                // The new names and the upload record together, as for any other send.
                if (!localMessagesStorage_->beginTransaction()) {
                    setDeliveryStatus(waiting, CoreApi::MessageDeliveryStatus::Error);
                    break;
                }
                sendForwardedImage(waiting, linked, attributes, destination);
                if (!localMessagesStorage_->commitTransaction()) {
                    qCWarning(lcUserMessagesModel).noquote()
                        << logName() << "sendChatMessageWithContent, commit failed, id=" << messageId;
                    localMessagesStorage_->rollbackTransaction();
                }
                break;
            }
            case ResizesFailed:
                disconnect(*connection);
                setDeliveryStatus(waiting, CoreApi::MessageDeliveryStatus::Error);
                break;
            case ResizesWaiting:
                break;
            }
        },
        Qt::DirectConnection);
}

// The source's copies under second names in the target chat. The container links each in a
// transaction of its own, so this runs outside the message's.
UserMessagesModel::ForwardedCopies UserMessagesModel::linkForwardedCopies(qint64 chatId, const MessagePtr &source)
{
    ForwardedCopies copies;
    copies.content = source->content;
    copies.linked = makeHardLinks(chatId, copies.content);
    return copies;
}

// The forwarded image's resizes are all here: the new message takes the second names of them.
void UserMessagesModel::sendForwardedImage(const MessagePtr &message, const ForwardedCopies &copies,
                                           CoreApi::ApiV2::MessageUploadAttributes attributes,
                                           const CoreApi::ApiV2::MessageDestinationInfo &destination)
{
    const qint64 thumbnailId = message->content.thumbnailId;
    message->content = copies.content;
    message->content.thumbnailId = thumbnailId;
    if (copies.linked)
        localMessagesStorage_->updateFileName(message->id, message->content.contentFileName);
    localMessagesStorage_->updateResizes(message->id, message->content.resizes);
    const ResizesData resizes = getResizesData(message->content);
    attributes.content = makeMessageData(message->text, message->replyMessageSenderHash, message->replyMessageId,
                                         message->textEntities, resizes.description, nullptr);
    messageSendReceiverApi_->requestSendImageMessage(attributes, destination, resizes.paths,
                                                     message->content.displayName, resizes.totalSize);
}

bool UserMessagesModel::makeHardLinks(qint64 chatId, ContentFileInfo &content)
{
    if (!cryptoContainer_)
        return true;
    const QString directory = chatDirectory(chatId);
    if (!ensureDirectory(directory)) {
        qCDebug(lcUserMessagesModel).noquote() << logName() << "makeHardLinks"
                                               << "failed to create directory:" << directory;
        return false;
    }
    const QString resizesDirectory = directory + kResizesDirectory;
    if (!ensureDirectory(resizesDirectory)) {
        qCCritical(lcUserMessagesModel).noquote() << logName() << "Failed to create directory:" << resizesDirectory;
        return false;
    }

    // Links already made stay, as do the paths already rewritten to them.
    const auto link = [this](QString &entry, const QString &targetDirectory) {
        const QString target = freeFileName(targetDirectory + QLatin1Char('/') + messagedata::plainFileName(entry));
        if (!cryptoContainer_->makeHardLink(entry, target)) {
            qCDebug(lcUserMessagesModel).noquote() << logName() << "makeHardLinks"
                                                   << "failed to create hardlink" << target;
            return false;
        }
        entry = target;
        return true;
    };
    if (!link(content.contentFileName, directory))
        return false;
    for (ResizeInfoInternal &resize : content.resizes) {
        if (!link(resize.path, resizesDirectory))
            return false;
    }
    return true;
}

UserMessagesModel::ResizesData UserMessagesModel::getResizesData(const ContentFileInfo &content)
{
    ResizesData data;
    data.description = messagedata::encodeResizes(content.displayName, content.resizes);
    for (const ResizeInfoInternal &resize : content.resizes) {
        data.paths.append(resize.path);
        if (cryptoContainer_)
            data.totalSize += cryptoContainer_->getFileInfo(resize.path).size;
    }
    return data;
}

// The first resize not yet here decides; one never asked for is asked for now.
UserMessagesModel::ResizesDownloaded UserMessagesModel::checkResizesDownloaded(const MessagePtr &message)
{
    using State = CoreApi::MessageResizeState;
    for (int i = 0; i < message->content.resizes.size(); ++i) {
        switch (State(message->content.resizes.at(i).state)) {
        case State::Failed:
            return ResizesFailed;
        case State::Downloading:
            return ResizesWaiting;
        case State::NotDownloaded:
            startResizeDownloading(message->id, i);
            return ResizesWaiting;
        case State::Present:
            break;
        }
    }
    return ResizesReady;
}
