#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/messages/message_repository.h"

#include <QDebug>

// The message repository's side of the core's message events: the connections, the core steps
// that read what changed where the chats area emitted, and their GUI steps.

namespace {

const char *const kName = "MessageRepository";
const char *const kNoChats = "Chat manager is not available!";

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

// A reply worth gathering besides the message: a known id that is not the message's own.
bool repliesElsewhere(const MessageEntry::GhostDataType &ghost)
{
    const qint64 replyId = ghost.replyMessageId.value;
    return ok(ghost.replyMessageId.result) && replyId != 0 && replyId != -1 && replyId != ghost.messageId;
}

void logNoChats(const char *handler)
{
    qCCritical(lcMessageRepository) << QString::fromLatin1(kName) << handler << kNoChats;
}

} // namespace

void MessageRepository::makeConnections()
{
    const auto chats = this->chats();
    if (!chats) {
        qCCritical(lcMessageRepository) << objectName() << "makeConnections" << kNoChats;
    } else {
        using C = CoreApi::ChatsGeneratedInterface;
        const C *sender = chats.get();
        const CoreSide side = coreSide();
        // The core steps run inside the emission on the chats area's thread and reach this object
        // only through the lifetime token, so the connections' context is the sender itself.
        const auto direct = [this, sender, side](auto signal, void (*step)(const CoreSide &, qint64, qint64)) {
            connections_ += connect(
                sender, signal, sender,
                [side, step](qlonglong chatId, qlonglong messageId) { step(side, chatId, messageId); },
                Qt::DirectConnection);
        };
        connections_ += connect(
            sender, &C::callbackMessageAdded3, sender,
            [side](qlonglong chatId, qlonglong messageId, bool) { onMessageAdded_nonGUI(side, chatId, messageId); },
            Qt::DirectConnection);
        direct(&C::callbackMessageDeliveryStatusChanged2, &MessageRepository::onMessageDeliveryStatusChanged_nonGUI);
        direct(&C::callbackMessageContentStateChanged2, &MessageRepository::onMessageContentStateChanged_nonGUI);
        direct(&C::callbackMessageContentProgressChanged2, &MessageRepository::onMessageContentProgressChanged_nonGUI);
        direct(&C::callbackMessageChanged, &MessageRepository::onMessageChanged_nonGUI);
        connections_ += connect(sender, &C::callbackMessagesDeleted2, this, &MessageRepository::onMessagesRemoved,
                                Qt::QueuedConnection);
        direct(&C::callbackLastMessageChanged, &MessageRepository::onLastChatMessageChanged_nonGUI);
        direct(&C::callbackChatLastMessageStatusChanged, &MessageRepository::onLastChatMessageChanged_nonGUI);
        direct(&C::callbackMessageEdited2, &MessageRepository::onMessageEdited_nonGUI);
    }
    if (auto *contacts = Registry::object<ContactRepository>())
        connect(contacts, &ContactRepository::contactDataChanged, this, &MessageRepository::onContactLoaded);
    else
        qCCritical(lcMessageRepository) << objectName() << "makeConnections"
                                        << "Contact repository is not available!";
}

void MessageRepository::onMessageAdded_nonGUI(const CoreSide &side, qint64 chatId, qint64 messageId)
{
    const auto chats = side.chats();
    if (!chats) {
        logNoChats("onMessageAdded_nonGUI");
        return;
    }
    const MessageEntry::GhostDataType ghost = fetchMessageGhostData_nonGUI(messageId, *chats);
    std::optional<MessageEntry::GhostDataType> reply;
    if (repliesElsewhere(ghost))
        reply = fetchMessageGhostData_nonGUI(ghost.replyMessageId.value, *chats);
    side.post([chatId, messageId, ghost, reply](MessageRepository &repository) {
        if (auto *chatRepository = Registry::object<ChatRepository>()) {
            // The chat's record refreshes for its last message and counts.
            if (const QSharedPointer<Chat> chat = chatRepository->getChatById(chatId))
                chatRepository->load(chat);
        } else {
            qCritical() << repository.objectName() << "onMessageAdded_nonGUI"
                        << "Chat repository is not available!";
        }
        repository.cacheEntry(ghost);
        if (reply)
            repository.cacheEntry(*reply);
        emit repository.messageAdded(chatId, messageId);
    });
}

void MessageRepository::onMessageChanged_nonGUI(const CoreSide &side, qint64, qint64 messageId)
{
    const auto chats = side.chats();
    if (!chats)
        return;
    const MessageEntry::GhostDataType ghost = fetchMessageGhostData_nonGUI(messageId, *chats);
    side.post([ghost](MessageRepository &repository) {
        if (!repository.findMessage(ghost.messageId))
            return;
        // A message the core no longer knows keeps its last entry until its removal comes.
        MessageEntry *entry = createEntry(ghost);
        if (entry == nullptr)
            return;
        repository.addMessage(entry);
        emit repository.messageChanged(ghost.messageId);
    });
}

void MessageRepository::onMessageDeliveryStatusChanged_nonGUI(const CoreSide &side, qint64, qint64 messageId)
{
    const auto chats = side.chats();
    if (!chats) {
        logNoChats("onMessageDeliveryStatusChanged_nonGUI");
        return;
    }
    const CoreApi::MessageDeliveryStatusResult status = chats->getMessageDeliveryStatus(messageId);
    const CoreApi::DateTimeResult dateTime = chats->getMessageDateTime(messageId);
    side.post([messageId, status, dateTime](MessageRepository &repository) {
        const QSharedPointer<MessageEntry> entry = repository.findMessage(messageId);
        if (!entry)
            return;
        // Uploaded is the first status of a sent message, and its time is the server's from then on.
        if (ok(status.result) && status.value == CoreApi::MessageDeliveryStatus::Uploaded)
            entry->updateDateTime(dateTime);
        entry->updateDeliveryStatus(status);
        emit repository.messageChanged(messageId);
    });
}

void MessageRepository::onMessageContentStateChanged_nonGUI(const CoreSide &side, qint64, qint64)
{
    if (!side.chats())
        logNoChats("onMessageContentStateChanged_nonGUI");
    // Only attachment entries take a content state, and none is built before their own class is.
}

void MessageRepository::onMessageContentProgressChanged_nonGUI(const CoreSide &side, qint64, qint64 messageId)
{
    if (!side.chats()) {
        logNoChats("onMessageContentProgressChanged_nonGUI");
        return;
    }
    side.post([messageId](MessageRepository &repository) {
        // Attachment entries take the progress once they have their class; any entry is repainted.
        if (repository.findMessage(messageId))
            emit repository.messageChanged(messageId);
    });
}

void MessageRepository::onLastChatMessageChanged_nonGUI(const CoreSide &side, qint64 chatId, qint64 messageId)
{
    const auto chats = side.chats();
    if (!chats)
        return;
    std::optional<MessageEntry::GhostDataType> ghost;
    if (messageId != 0)
        ghost = fetchMessageGhostData_nonGUI(messageId, *chats);
    side.post(
        [chatId, messageId, ghost](MessageRepository &repository) {
            if (ghost)
                repository.cacheEntry(*ghost);
            emit repository.lastChatMessageChanged(chatId,
                                                   messageId != 0 ? repository.findMessage(messageId) : nullptr);
        },
        kName);
}

void MessageRepository::onMessageEdited_nonGUI(const CoreSide &side, qint64, qint64 messageId)
{
    const auto chats = side.chats();
    if (!chats)
        return;
    const CoreApi::StringResult text = chats->getMessageText(messageId);
    const CoreApi::ByteArrayResult entities = chats->getMessageTextEntities(messageId);
    side.post([messageId, text, entities](MessageRepository &repository) {
        const QSharedPointer<MessageEntry> entry = repository.findMessage(messageId);
        if (!entry)
            return;
        entry->updateText(text, entities);
        entry->setEdited();
        emit repository.messageChanged(messageId);
    });
}
