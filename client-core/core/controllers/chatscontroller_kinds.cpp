#include "core/controllers/chatscontroller.h"

#include "core/models/chats/chatsmodel_interface.h"

#include <QHash>
#include <QMultiHash>

namespace CoreApi {

// For the kind table's keys; found by argument-dependent lookup.
static uint qHash(MessageMimeType value, uint seed = 0)
{
    return ::qHash(int(value), seed);
}

namespace {

const QByteArray kKindPrefix = QByteArrayLiteral("com.zorbel");
const QByteArray kServicePrefix = QByteArrayLiteral("com.zorbel.service");

using KindTable = QHash<MessageMimeType, QByteArray>;
using ServiceTable = QMultiHash<QByteArray, ServiceMessageType>;

// Built once for the process, on first use; never changed after.
const KindTable &kindTable()
{
    static const KindTable table {
        {MessageMimeType::TextMessage, QByteArrayLiteral("com.zorbel.textmessage")},
        {MessageMimeType::VoiceMessage, QByteArrayLiteral("com.zorbel.voicemessage")},
        {MessageMimeType::FileMessage, QByteArray()},
        // The bare prefix, which no stored message carries.
        {MessageMimeType::ServiceMessage, kKindPrefix},
        {MessageMimeType::ImageMessage, QByteArrayLiteral("com.zorbel.imagemessage")},
        {MessageMimeType::StickerMessage, QByteArrayLiteral("com.zorbel.stickermessage")},
        {MessageMimeType::BackupMessage, QByteArrayLiteral("com.zorbel.backup")},
        {MessageMimeType::ContactMessage, QByteArrayLiteral("com.zorbel.contactmessage")},
        {MessageMimeType::TextMessageWithPreview, QByteArrayLiteral("com.zorbel.textmessagewithpreview")},
        {MessageMimeType::MiniBubbleMessage, QByteArrayLiteral("com.zorbel.minibubble")},
        {MessageMimeType::RemovedMessage, QByteArrayLiteral("com.zorbel.removedmessage")},
        {MessageMimeType::UnknownMessage, QByteArray()},
    };
    return table;
}

struct ServiceEvent
{
    const char *suffix;
    ServiceMessageType groupValue;
    // UnknownServiceMessage: the event has no channel form.
    ServiceMessageType channelValue;
};

const ServiceTable &serviceTable()
{
    using T = ServiceMessageType;
    static const ServiceTable table = [] {
        const ServiceEvent events[] = {
            {"missedcall", T::MissedCall, T::UnknownServiceMessage},
            {"singlechat.created", T::SingleChatCreated, T::UnknownServiceMessage},
            {"groupchat.created", T::GroupChatCreated, T::ChannelCreated},
            {"groupchat.useradded", T::GroupChatUserAdded, T::ChannelUserAdded},
            {"groupchat.useradded.v2", T::GroupChatUserAdded, T::ChannelUserAdded},
            {"groupchat.userexcluded", T::GroupChatUserExcluded, T::ChannelUserExcluded},
            {"groupchat.userexcluded.v2", T::GroupChatUserExcluded, T::ChannelUserExcluded},
            {"groupchat.userexit", T::GroupChatUserExit, T::ChannelUserExit},
            {"groupchat.userexit.v2", T::GroupChatUserExit, T::ChannelUserExit},
            {"groupchat.namechanged", T::GroupChatNameChanged, T::ChannelNameChanged},
            {"groupchat.namechanged.v2", T::GroupChatNameChanged, T::ChannelNameChanged},
            {"groupchat.avatarchanged", T::GroupChatAvatarChanged, T::ChannelAvatarChanged},
            {"groupchat.avatarchanged.v2", T::GroupChatAvatarChanged, T::ChannelAvatarChanged},
            {"groupchat.admin.assigned", T::GroupChatAdminAssigned, T::ChannelAdminAssigned},
            {"groupchat.closed", T::GroupChatClosed, T::ChannelClosed},
            {"groupchat.closed.v2", T::GroupChatClosed, T::ChannelClosed},
            {"groupchat.youareexcluded", T::GroupChatYouAreExcluded, T::ChannelYouAreExcluded},
            {"groupchat.youareexcluded.v2", T::GroupChatYouAreExcluded, T::ChannelYouAreExcluded},
            {"groupchat.accepted", T::GroupChatAccepted, T::ChannelAccepted},
            {"conferencecall.started", T::ConferenceCallStarted, T::UnknownServiceMessage},
            {"groupchat.callended", T::GroupChatCallEnded, T::UnknownServiceMessage},
            {"chat.messagesdeleted", T::ChatMessagesDeleted, T::UnknownServiceMessage},
            {"groupchat.admin.unassigned", T::GroupChatAdminUnassigned, T::ChannelAdminUnassigned},
            {"user.joined.messenger", T::UserJoinedMessenger, T::UnknownServiceMessage},
            {"screenshot.taken", T::ScreenshotTaken, T::UnknownServiceMessage},
            {"newdeviceauthorized", T::NewDeviceAuthorized, T::UnknownServiceMessage},
        };
        const auto identifier = [](const char *suffix) { return kServicePrefix + '.' + suffix; };
        ServiceTable built;
        // Every group value first, every channel value after: the lookup takes the most recently
        // inserted value of an identifier as its channel form.
        for (const ServiceEvent &event : events)
            built.insert(identifier(event.suffix), event.groupValue);
        for (const ServiceEvent &event : events) {
            if (event.channelValue != T::UnknownServiceMessage)
                built.insert(identifier(event.suffix), event.channelValue);
        }
        return built;
    }();
    return table;
}

} // namespace

QByteArray ChatsController::getMessageMimeType(MessageMimeType mimeType)
{
    return kindTable().value(mimeType);
}

MessageMimeType ChatsController::getMessageMimeType(const QByteArray &mimeType)
{
    // In this order: the service prefix is tested before the exact kinds that share its stem.
    const KindTable &kinds = kindTable();
    if (mimeType == kinds.value(MessageMimeType::TextMessage))
        return MessageMimeType::TextMessage;
    if (mimeType == kinds.value(MessageMimeType::TextMessageWithPreview))
        return MessageMimeType::TextMessageWithPreview;
    if (mimeType == kinds.value(MessageMimeType::VoiceMessage))
        return MessageMimeType::VoiceMessage;
    if (mimeType.startsWith(kServicePrefix))
        return MessageMimeType::ServiceMessage;
    for (const MessageMimeType exact :
         {MessageMimeType::ImageMessage, MessageMimeType::StickerMessage, MessageMimeType::BackupMessage,
          MessageMimeType::ContactMessage, MessageMimeType::RemovedMessage, MessageMimeType::MiniBubbleMessage}) {
        if (mimeType == kinds.value(exact))
            return exact;
    }
    if (mimeType.startsWith(kKindPrefix))
        return MessageMimeType::UnknownMessage;
    return MessageMimeType::FileMessage;
}

ServiceMessageType ChatsController::getServiceMessageType(const QByteArray &mimeType, bool isChannel)
{
    // Most recently inserted first.
    const QList<ServiceMessageType> values = serviceTable().values(mimeType);
    if (values.size() >= 2)
        return isChannel ? values.at(0) : values.at(1);
    if (values.size() == 1)
        return values.first();
    return ServiceMessageType::UnknownServiceMessage;
}

MessageMimeTypeResult ChatsController::getMessageMimeTypeEnum(qlonglong messageId)
{
    QByteArray mimeType;
    const APIResult result = messagesResultToApiResult(messagesModel_->getMessageMimeType(messageId, mimeType));
    if (result != APIResult::Ok)
        return {result, MessageMimeType::TextMessage};
    return {APIResult::Ok, getMessageMimeType(mimeType)};
}

ServiceMessageTypeResult ChatsController::getServiceMessageTypeEnum(qlonglong messageId)
{
    QByteArray mimeType;
    qint64 chatId = 0;
    ChatType type = Single;
    ChatTypeProperties properties;
    if (messagesModel_->getMessageMimeType(messageId, mimeType) != UserMessagesModelInterface::Done
        || messagesModel_->getMessageChatId(messageId, chatId) != UserMessagesModelInterface::Done
        || chatsModel_->getChatType(chatId, type, properties) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, ServiceMessageType::UnknownServiceMessage};
    return {APIResult::Ok, getServiceMessageType(mimeType, type == Channel)};
}

} // namespace CoreApi
