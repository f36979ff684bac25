#include "core/controllers/chatscontroller.h"

#include "core/models/chats/chatsmodel_interface.h"
#include "core/utils/text/text_entity.h"
#include "core/utils/text/text_entity_utils.h"

#include <algorithm>

namespace CoreApi {

namespace {

const QString kReplyStickerMimeType = QStringLiteral("com.zorbel.stickermessage");

constexpr int kSendChatAttachCountMax = 50;
// 200 MiB.
constexpr int kSendChatAttachSizeMax = 209715200;

// A message whose content is one of these can be forwarded without resizes: it is on this device,
// it has none, or it is to be uploaded from here.
bool contentForwardable(MessageContentState state)
{
    switch (state) {
    case MessageContentState::Available:
    case MessageContentState::Absent:
    case MessageContentState::Canceled:
    case MessageContentState::AvailableForUpload:
        return true;
    default:
        return false;
    }
}

} // namespace

utility::optional<qint64> ChatsController::replyTargetChat(const char *operation, qint64 messageId, bool warning)
{
    qint64 chatId = 0;
    if (messagesModel_->getMessageChatId(messageId, chatId) == UserMessagesModelInterface::Done)
        return chatId;
    if (warning)
        qCWarning(lcChatsController).noquote()
            << objectName() << QLatin1String(operation) << "unexist messageId=" << messageId;
    else
        qCDebug(lcChatsController).noquote()
            << objectName() << QLatin1String(operation) << "unexist messageId=" << messageId;
    return {};
}

void ChatsController::replyWithChatMessage(qlonglong messageId, QString messageText)
{
    const utility::optional<qint64> chatId = replyTargetChat("replyWithChatMessage", messageId, true);
    if (chatId)
        sendChatMessageV2(*chatId, messageText, QByteArray(), messageId);
}

void ChatsController::replyWithChatMessageWithFile(qlonglong messageId, QString fileName, QString messageText)
{
    const utility::optional<qint64> chatId = replyTargetChat("replyWithChatMessageWithFile", messageId, false);
    if (!chatId || !mayPostInto(*chatId, "replyWithChatMessageWithFile"))
        return;
    sendContent("replyWithChatMessageWithFile", *chatId, messageText, fileContent(fileName), messageId);
}

void ChatsController::replyWithChatVoiceMessage(qlonglong messageId, QString fileName, QString messageText)
{
    const utility::optional<qint64> chatId = replyTargetChat("replyWithChatVoiceMessage", messageId, true);
    if (!chatId || !mayPostInto(*chatId, "replyWithChatVoiceMessage"))
        return;
    sendContent("replyWithChatVoiceMessage", *chatId, messageText, voiceContent(fileName), messageId);
}

void ChatsController::replyWithChatImageMessage(qlonglong messageId, QString fileName, QString messageText)
{
    const utility::optional<qint64> chatId = replyTargetChat("replyWithChatImageMessage", messageId, true);
    if (!chatId || !mayPostInto(*chatId, "replyWithChatImageMessage"))
        return;
    sendContent("replyWithChatImageMessage", *chatId, messageText, imageContent(fileName), messageId);
}

void ChatsController::replyWithChatSticker(qlonglong messageId, QString stickerData)
{
    const utility::optional<qint64> chatId = replyTargetChat("replyWithChatSticker", messageId, true);
    if (!chatId || !mayPostInto(*chatId, "replyWithChatSticker"))
        return;
    sendDataAsText("replyWithChatSticker", *chatId, stickerData, kReplyStickerMimeType, messageId);
}

MessageForwardResult ChatsController::forwardMessage(qlonglong messageId, qlonglong toChatId)
{
    MessageContentState state = MessageContentState::Absent;
    if (messagesModel_->getMessageContentState(messageId, state) == UserMessagesModelInterface::NoMessage)
        return MessageForwardResult::ForwardFailed;
    // The copy shares the resizes, so an image whose full size is still on its way can go.
    QList<ResizeInfo> resizes;
    messagesModel_->getImageMessageResizes(messageId, resizes);
    if (resizes.isEmpty() && !contentForwardable(state))
        return MessageForwardResult::ContentNotAvailable;
    if (!chatExists(toChatId) || userExcludedFrom(toChatId))
        return MessageForwardResult::ChatUnavailable;
    return messagesModel_->forwardMessage(messageId, toChatId) == UserMessagesModelInterface::SendResult::Sent
        ? MessageForwardResult::Ok
        : MessageForwardResult::ForwardFailed;
}

QList<MessageForwardResult> ChatsController::forwardMessages(QList<qint64> messageIds, QList<qint64> toChatIds)
{
    QList<MessageForwardResult> results;
    results.reserve(messageIds.size() * toChatIds.size());
    for (const qint64 chatId : qAsConst(toChatIds)) {
        for (const qint64 messageId : qAsConst(messageIds))
            results.append(forwardMessage(messageId, chatId));
    }
    return results;
}

void ChatsController::editMessage(qlonglong messageId, QString messageText)
{
    editMessageV2(messageId, messageText, QByteArray());
}

void ChatsController::editMessageV2(qlonglong messageId, QString messageText, QByteArray textEntities)
{
    const int result = messagesModel_->editMessage(messageId, messageText, textEntities);
    if (result != 0)
        qCWarning(lcChatsController).noquote()
            << objectName() << "editMessage failed, messageId=" << messageId << ", result=" << result;
}

QByteArray ChatsController::findTextEntities(const QString &text)
{
    return TextEntity::listToJson(TextEntityUtils::detectEntities(text, {}), TextEntity::Compact);
}

QByteArray ChatsController::findTextEntitiesV2(const QString &text, const QByteArray &textEntities)
{
    // A list that does not parse reads as no entities at all; a range beyond the text is dropped.
    QList<TextEntity> known = TextEntity::listFromJson(textEntities);
    known.erase(std::remove_if(known.begin(), known.end(),
                               [&text](const TextEntity &entity) { return !entity.fitsText(text.size()); }),
                known.end());
    TextEntity::sort(&known);
    return TextEntity::listToJson(TextEntityUtils::detectEntities(text, known), TextEntity::Compact);
}

int ChatsController::getSendChatAttachCountMax()
{
    return kSendChatAttachCountMax;
}

int ChatsController::getSendChatAttachSizeMax()
{
    return kSendChatAttachSizeMax;
}

} // namespace CoreApi
