#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/received_message_fields.h"
#include "core/models/messages/service_payloads_events.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/types/message_api_types.h"
#include "core/utils/text/text_entity.h"

#include <QDataStream>

#include <QHash>
#include <QString>

Q_LOGGING_CATEGORY(lcUserMessagesModelServiceMessageHelper, "c.mesgs.md")

namespace {

QHash<QString, int> makeServiceMessageTypes()
{
    // Peers compare the identifiers byte for byte, misspellings included: never correct one.
    // No type has the number 30.
    static const struct
    {
        const char *suffix;
        int type;
    } kTypes[] = {
        {"profileupdated.v2", 1},
        {"contactlist.updated.v1", 2},
        {"contactlist.imported.v1", 3},
        {"sync.contacts", 4},
        {"screenshot.taken", 5},
        {"chat.messagesdeleted", 6},
        {"chat.messagesdeleted.v2", 7},
        {"chat.signlechatmessagesdeleted.v1", 8},
        {"user.joined.messenger", 9},
        {"editmessage", 10},
        {"newdeviceauthorized", 11},
        {"groupchat.created.v4", 12},
        {"groupchat.useradded.v2", 13},
        {"groupchat.userexcluded.v2", 14},
        {"groupchat.youareadded.v3", 15},
        {"groupchat.youareexcluded.v2", 16},
        {"groupchat.accepted", 17},
        {"groupchat.userexit.v2", 18},
        {"groupchat.admin.assigned", 19},
        {"groupchat.admin.unassigned", 20},
        {"groupchat.closed.v2", 21},
        {"groupchat.deleted", 22},
        {"groupchat.deletedbyadmin", 23},
        {"groupchat.mutechanged", 24},
        {"groupchat.namechanged.v2", 25},
        {"groupchat.avatarchanged.v2", 26},
        {"missedcall", 27},
        {"conferencecall.started", 28},
        {"groupchat.callended", 29},
        {"groupchat.joined", 31},
        {"import.contacts.from.addressbook", 32},
        {"editmessage.v2", 33},
    };
    const QString prefix = QStringLiteral("com.zorbel.service.");
    QHash<QString, int> types;
    for (const auto &entry : kTypes)
        types.insert(prefix + QLatin1String(entry.suffix), entry.type);
    return types;
}

const QHash<QString, int> serviceMessageTypeByMimeType = makeServiceMessageTypes();

} // namespace

const QByteArray kEmptyTextEntitiesJson = TextEntity::listToJson({}, TextEntity::Compact);

UserMessagesModelServiceMessageHelper::UserMessagesModelServiceMessageHelper(
    const LazyPtr<ChatInfoInterface> &chatInfo, std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter,
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> api, UserMessagesModel &model)
    : chatInfo_(chatInfo)
    , contactIdHashConverter_(std::move(contactIdHashConverter))
    , messageSendReceiverApi_(std::move(api))
    , model_(model)
{ }

void UserMessagesModelServiceMessageHelper::processServiceMessage(const DownloadedMessage &message, bool *handled,
                                                                  bool addToChat, bool announce, bool emitSignals)
{
    const int end = message.mimeType.indexOf('\0');
    Event event(message);
    event.typeText = message.mimeType.isNull()
        ? QString()
        : QString::fromLatin1(end < 0 ? message.mimeType : message.mimeType.left(end));
    event.messageType
        = message.senderHash == myHash() ? CoreApi::MessageType::SentFromOtherDevice : CoreApi::MessageType::Incoming;
    event.date = QDateTime::fromMSecsSinceEpoch(qint64(quint64(received::storageFileName(message)) / 1000));
    event.payload = received::data(message);
    if (event.payload.size() == 1 && event.payload.at(0) == '\0')
        event.payload.clear();
    event.announce = announce;
    event.emitSignals = emitSignals;
    event.handled = handled;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "UserMessagesModelServiceMessageHelper::processServiceMessage" << message.senderHash.toHex()
        << event.typeText;
    setHandled(event, true);

    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    if (addToChat) {
        event.record = std::make_shared<SeviceMessageData>();
        event.record->senderHash = message.senderHash;
        event.record->senderMessageId = received::senderMessageId(message);
        event.record->serverMessageId = received::serverMessageId(message);
        event.record->serviceMessageId = message.serviceMessageId;
        if (chatInfo && chatInfo->isChatHidden(chatInfo->getGroupChatId(received::serverChatId(message))))
            event.record->serverMessageId = 0;
    }

    dispatch(getServiceMessageType(message.mimeType), event);
    if (!event.exitWorkDeferred)
        finishServiceMessage(message);
}

// The next fetch of unread service messages starts after this one, whatever became of it.
void UserMessagesModelServiceMessageHelper::finishServiceMessage(const DownloadedMessage &message)
{
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    if (!message.serviceMessageId.isEmpty() && chatInfo)
        chatInfo->setChatLastServiceMessageId(chatInfo->getGroupChatId(received::serverChatId(message)),
                                              message.serviceMessageId);
}

void UserMessagesModelServiceMessageHelper::dispatch(int type, const Event &event)
{
    switch (type) {
    case 1:
        return onProfileUpdated(event);
    case 2:
        return onContactListUpdated(event);
    case 3:
        return onContactListImported(event);
    case 4: // contacts are synchronised by other means
    case 10: // the first form of an edit carries nothing the client can apply
        return;
    case 5:
        return onScreenshotTaken(event);
    case 6:
        return onMessagesDeleted(event);
    case 7:
        return onMessagesDeletedV2(event);
    case 8:
        return onSingleChatMessagesDeleted(event);
    case 9:
        return onUserJoinedMessenger(event);
    case 11:
        return onNewDeviceAuthorized(event);
    case 12:
        return onGroupCreated(event);
    case 13:
        return onUserAdded(event);
    case 14:
        return onUserExcluded(event);
    case 15:
        return onYouAdded(event);
    case 16:
        return onYouExcluded(event);
    case 17:
        return onInvitationAccepted(event);
    case 18:
        return onUserExit(event);
    case 19:
        return onRightsChanged(event, true);
    case 20:
        return onRightsChanged(event, false);
    case 21:
        return onGroupClosed(event);
    case 22:
        return onGroupDeleted(event);
    case 23:
        return onGroupDeletedByAdmin(event);
    case 24:
        return onMuteChanged(event);
    case 25:
        return onNameChanged(event);
    case 26:
        return onAvatarChanged(event);
    case 27:
        return onMissedCall(event);
    case 28:
        return onConferenceCallStarted(event);
    case 29:
        return onGroupCallEnded(event);
    case 31:
        return onGroupJoined(event);
    case 32:
        return onImportContactsFromAddressbook(event);
    case 33:
        return onMessageEditedV2(event);
    default:
        qCCritical(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << ">>>>>>>>> Unknown service message! mimeType:" << event.typeText;
    }
}

void UserMessagesModelServiceMessageHelper::setHandled(const Event &event, bool value)
{
    if (event.handled)
        *event.handled = value;
}

bool UserMessagesModelServiceMessageHelper::cameThroughNamedChat(const Event &event, qint64 idOnServer)
{
    const qint64 cameThrough = received::serverChatId(event.message);
    if (cameThrough == 0) {
        // Through no group come the server's notices and the user's other devices, both under the
        // user's own hash; anyone else would reach every group from a single chat with the user.
        if (fromUser(event))
            return true;
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << "skipped: through no group chat only the user's own account sends it; it names server chat"
            << idOnServer;
        return false;
    }
    if (cameThrough == idOnServer)
        return true;
    qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "skipped: it came through server chat"
        << cameThrough << "and names" << idOnServer;
    return false;
}

bool UserMessagesModelServiceMessageHelper::senderMay(const Event &event, qint64 idOnServer,
                                                      ServiceMessageChange change)
{
    const QByteArray &sender = event.message.senderHash;
    const bool senderIsUser = fromUser(event);
    utility::optional<CoreApi::ChatMemberRole> senderRole;
    if (const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get())
        senderRole = chatInfo->getMemberRole(chatInfo->getGroupChatId(idOnServer), sender);
    if (::senderMayChange(change, senderIsUser, senderRole))
        return true;
    qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText
        << "skipped: its sender holds no right for it in server chat" << idOnServer;
    return false;
}

bool UserMessagesModelServiceMessageHelper::fromUser(const Event &event)
{
    return !event.message.senderHash.isEmpty() && event.message.senderHash == myHash();
}

bool UserMessagesModelServiceMessageHelper::sentByUser(const Event &event)
{
    if (fromUser(event))
        return true;
    qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "skipped: only the user's own devices send it";
    return false;
}

qint64 UserMessagesModelServiceMessageHelper::store(const Record &record, qint64 chatId, const QString &text,
                                                    const QString &mimeType, const QByteArray &creditedHash,
                                                    const QDateTime &date, bool announce)
{
    if (!record)
        return 0;
    record->chatId = chatId;
    record->payload = text;
    record->mimeType = mimeType;
    record->contactId = contactIdHashConverter_->getId(creditedHash);
    record->dateTime = date;
    record->announce = announce;
    return model_.addChatServiceMessage(*record);
}

QString UserMessagesModelServiceMessageHelper::contactText(const QByteArray &hash)
{
    return QString::number(contactIdHashConverter_->getId(hash));
}

qint64 UserMessagesModelServiceMessageHelper::groupChatId(qint64 idOnServer)
{
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    return chatInfo ? chatInfo->getGroupChatId(idOnServer) : 0;
}

QByteArray UserMessagesModelServiceMessageHelper::myHash()
{
    return contactIdHashConverter_->getMyHash();
}

int UserMessagesModelServiceMessageHelper::getServiceMessageType(const QByteArray &mimeType)
{
    const int end = mimeType.indexOf('\0');
    const QByteArray identifier = end < 0 ? mimeType : mimeType.left(end);
    return serviceMessageTypeByMimeType.value(QString::fromLatin1(identifier), 0);
}

bool UserMessagesModelServiceMessageHelper::getMessageNewDeviceInfo(const QByteArray &data,
                                                                    CoreApi::MessageNewDeviceInfo *info)
{
    if (!info)
        return false;
    *info = servicepayload::readNewDevice(data);
    return true;
}

#include "moc_usermessagesmodelservicemessagehelper.cpp"
