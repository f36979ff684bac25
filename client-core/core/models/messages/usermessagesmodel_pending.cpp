#include "core/models/messages/usermessagesmodel.h"

// The operations the model is still to grow: present in the interface, answering nothing (or the
// least answer) until their part of the model is built.

qint64 UserMessagesModel::sendVoiceCallService(qint64, QString, bool)
{
    return 0;
}

qint64 UserMessagesModel::sendConferenceCallStarted(qint64)
{
    return 0;
}

void UserMessagesModel::sendGroupChatMuted(qint64, bool) { }

void UserMessagesModel::groupChatCreated(qint64, bool) { }

qint64 UserMessagesModel::addChatServiceMessage(const SeviceMessageData &)
{
    return 0;
}

int UserMessagesModel::sendChatMessageWithContent(qint64, const QString &, const ContentFileInfo &, qint64, qint64)
{
    return 3;
}

int UserMessagesModel::sendChatImageMessage(qint64, const QString &, QString, const QList<CoreApi::ResizeInfoForSend> &,
                                            qint64, qint64)
{
    return 3;
}

void UserMessagesModel::getNeededImageResizes(qint64, const ContentImageInfo &, QList<CoreApi::ResizeInfoForSend> &) { }

int UserMessagesModel::forwardMessage(qint64, qint64)
{
    return 1;
}

int UserMessagesModel::forwardFile(const QString &, qint64)
{
    return 1;
}

QList<qint64> UserMessagesModel::getChatMessages(qint64, int, int)
{
    return {};
}

void UserMessagesModel::requestChatMessagesFromMessageV4(qint64, qint64, qint64, int, int, MessagesIdsDelegate) { }

void UserMessagesModel::requestChatMessagesFromLastV2(qint64, qint64, int, int, MessagesIdsDelegate) { }

void UserMessagesModel::requestChatMessagesFromFirstUnread(qint64, qint64, int, int, MessagesIdsDelegate) { }

void UserMessagesModel::requestChatMessagesFromFirstUnreadMention(qint64, qint64, int, int, MessagesIdsDelegate) { }

void UserMessagesModel::cancelChatMessagesRequest(qint64) { }

void UserMessagesModel::cancelAllChatMessagesRequests() { }

QList<qint64> UserMessagesModel::getChatMessagesFromMessage(qint64, qint64, int, int, int &position)
{
    position = -1;
    return {};
}

void UserMessagesModel::requestChatSendingMessages(qint64) { }

void UserMessagesModel::getChatSendingMessages(qint64, QList<qint64> &) { }

void UserMessagesModel::requestChatFirstUnreadMessage(qint64) { }

void UserMessagesModel::requestChatFirstUnreadMessageV2(qint64, FirstUnreadDelegate) { }

qint64 UserMessagesModel::getChatFirstUnreadMessage(qint64)
{
    return 0;
}

#define ZORBEL_PENDING_ACCESSOR(name, type)                                                                            \
    UserMessagesModel::MessagesResult UserMessagesModel::name(qint64, type)                                           \
    {                                                                                                                  \
        return NoMessage;                                                                                              \
    }

ZORBEL_PENDING_ACCESSOR(getMessageType, CoreApi::MessageType &)
ZORBEL_PENDING_ACCESSOR(getMessageText, QString &)
ZORBEL_PENDING_ACCESSOR(getMessageTextEntities, QByteArray &)
ZORBEL_PENDING_ACCESSOR(getMessageDateTime, QDateTime &)
ZORBEL_PENDING_ACCESSOR(getMessageDestructionDateTime, QDateTime &)
ZORBEL_PENDING_ACCESSOR(getMessageContentFileName, QString &)
ZORBEL_PENDING_ACCESSOR(getMessageContentFileSize, unsigned long long &)
ZORBEL_PENDING_ACCESSOR(getMessageMimeType, QByteArray &)
ZORBEL_PENDING_ACCESSOR(getMessageFileProgress, int &)
ZORBEL_PENDING_ACCESSOR(getMessageChatId, qint64 &)
ZORBEL_PENDING_ACCESSOR(getMessageContactId, qint64 &)
ZORBEL_PENDING_ACCESSOR(getMessageDeliveryStatus, CoreApi::MessageDeliveryStatus &)
ZORBEL_PENDING_ACCESSOR(getMessageContentState, CoreApi::MessageContentState &)
ZORBEL_PENDING_ACCESSOR(getMessageEditedFlag, bool &)
ZORBEL_PENDING_ACCESSOR(getMessageEditedDateTime, QDateTime &)
ZORBEL_PENDING_ACCESSOR(getMessageForwardedFlag, bool &)
ZORBEL_PENDING_ACCESSOR(getMessageReplyId, qint64 &)
ZORBEL_PENDING_ACCESSOR(getContactMessageContactId, qint64 &)
ZORBEL_PENDING_ACCESSOR(getMessageThumbnail, QByteArray &)
ZORBEL_PENDING_ACCESSOR(getImageMessageResizes, QList<CoreApi::ResizeInfo> &)
ZORBEL_PENDING_ACCESSOR(getMessageNewDeviceInfo, CoreApi::MessageNewDeviceInfo &)
ZORBEL_PENDING_ACCESSOR(getMessagePreviewInfo, CoreApi::MessagePreviewInfo &)
ZORBEL_PENDING_ACCESSOR(setMessagePreviewImage, const QByteArray &)
ZORBEL_PENDING_ACCESSOR(getMessageSenderId, qint64 &)
ZORBEL_PENDING_ACCESSOR(getMessageMentionedFlag, bool &)
ZORBEL_PENDING_ACCESSOR(getMessageServerId, qint64 &)

#undef ZORBEL_PENDING_ACCESSOR

UserMessagesModel::MessagesResult UserMessagesModel::getMessageInfo(qint64, CoreApi::MessageInfo &, QByteArray &)
{
    return NoMessage;
}

UserMessagesModel::MessagesResult UserMessagesModel::getMessagePreviewImage(qint64, QByteArray &, QString &)
{
    return NoMessage;
}

void UserMessagesModel::requestUrlIV(const QString &) { }

quint64 UserMessagesModel::requestUrlIV(const QByteArray &, const QByteArray &)
{
    return 0;
}

void UserMessagesModel::requestMessageIV(qint64) { }

void UserMessagesModel::requestMessageMiniBubbleInfo(qint64, MiniBubbleDelegate) { }

void UserMessagesModel::clearChatMessages(qint64, bool) { }

void UserMessagesModel::removeChatMessages(qint64, const QList<qint64> &) { }

void UserMessagesModel::markMessagesRemoved(qint64, const QList<qint64> &) { }

int UserMessagesModel::editMessage(qint64, const QString &, const QByteArray &)
{
    return 1;
}

int UserMessagesModel::setMessageReadStatus(qint64, bool)
{
    return 0;
}

void UserMessagesModel::startContentUploading(qint64) { }

void UserMessagesModel::stopContentUploading(qint64) { }

void UserMessagesModel::startContentDownloading(qint64, int) { }

int UserMessagesModel::startResizeDownloading(qint64, int)
{
    return 1;
}

void UserMessagesModel::stopContentDownloading(qint64) { }

bool UserMessagesModel::readChatUnreadMessages(qint64)
{
    return false;
}

bool UserMessagesModel::getLastMessageId(qint64, qint64 &)
{
    return false;
}

bool UserMessagesModel::getIncomingMessageIdBeforeThisMessageId(qint64 &)
{
    return false;
}

bool UserMessagesModel::searchChatMessages(qint64, const QString &, qint64, qint64, QList<qint64> &)
{
    return false;
}

bool UserMessagesModel::getChatMessagesWithMimeType(qint64, const QByteArray &, qint64, qint64, QList<qint64> &)
{
    return false;
}

void UserMessagesModel::processPushMessages() { }

void UserMessagesModel::onUploadingComplete(qulonglong, const QDateTime &) { }

void UserMessagesModel::onErrorOccurred(Api::OperationType, qulonglong, Api::Result, const QByteArray &) { }

void UserMessagesModel::onMessageStatusesReceivedNotify(const QList<_MessageStatusV2> &) { }

void UserMessagesModel::onServerMessageIdRecieved(qlonglong, qlonglong) { }

void UserMessagesModel::updateStatusesByReadPointerData(const ReadPointerData &readPointerData)
{
    updateStatusesByReadPointerDataInternal(readPointerData, nullptr);
}

void UserMessagesModel::updateStatusesByReadPointerDataInternal(const ReadPointerData &, bool *currentUpdated)
{
    if (currentUpdated)
        *currentUpdated = false;
}

void UserMessagesModel::onDownloaderProgressChanged(qulonglong, uchar, const QByteArray &, qint8) { }

void UserMessagesModel::onUploaderProgressChanged(qulonglong, uchar) { }

void UserMessagesModel::onPreviewForUrlResult(qulonglong, Api::PreviewForUrlResult, const QByteArray &) { }

void UserMessagesModel::onIVResult(qulonglong, Api::IVResult, const CoreApi::IVUrlInfo &) { }

void UserMessagesModel::onMiniBubbleInfoResult(qulonglong, Api::MiniBubbleResult, const QString &, const QString &,
                                               const QByteArray &)
{ }

void UserMessagesModel::onModifiedChatsInfo(Api::ChatMessagesApiResult, const QList<CoreApi::ApiV2::ChatChangesInfo> &)
{ }

void UserMessagesModel::onCallbackChatsWithUnreadServiceMessageForDeviceResult(Api::ChatMessagesApiResult,
                                                                               const QList<qint64> &)
{ }

void UserMessagesModel::onCallbackGetChatMessagesResult(qulonglong, Api::ChatMessagesApiResult,
                                                        const QList<std::shared_ptr<DownloadedMessage>> &)
{ }

void UserMessagesModel::onGetServiceMessagesResult(Api::ChatMessagesApiResult,
                                                   const QList<std::shared_ptr<DownloadedMessage>> &)
{ }

void UserMessagesModel::onChatMessageEdited(const std::shared_ptr<DownloadedMessage> &) { }
