#include "entries/attachment_message_entry.h"
#include "messages/message_repository.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"

#include <QDebug>

// The message repository's side of the core's message events: the connections, and the slots that
// read what changed where the chats area emitted and apply it on the GUI thread.

namespace {

using Chats = CoreApi::ChatsGeneratedInterface;
using Ghost = MessageEntry::GhostDataType;

const char *const kName = "MessageRepository";
const char *const kNoChats = "Chat manager is not available!";

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

// A reply worth gathering besides the message: a known id that is not the message's own.
bool repliesElsewhere(const Ghost &ghost)
{
    const qint64 replyId = ghost.replyMessageId.value;
    return ok(ghost.replyMessageId.result) && replyId != 0 && replyId != -1 && replyId != ghost.messageId;
}

void logNoChats(const char *handler)
{
    qCCritical(lcMessageRepository) << QString::fromLatin1(kName) << handler << kNoChats;
}

// An added message and the message it replies to, when that is another one.
struct AddedRead
{
    Ghost ghost;
    std::optional<Ghost> reply;
};

struct DeliveryRead
{
    CoreApi::MessageDeliveryStatusResult status;
    CoreApi::DateTimeResult dateTime;
};

struct ContentRead
{
    CoreApi::MessageContentStateResult state;
    CoreApi::StringResult fileName;
};

struct EditRead
{
    CoreApi::StringResult text;
    CoreApi::ByteArrayResult entities;
    // The whole message: an edit may change its kind (a link's preview comes as an edit).
    MessageEntry::GhostDataType ghost;
};

} // namespace

void MessageRepository::makeConnections()
{
    const auto chats = core_.reach(CoreAreas::chats);
    if (!chats) {
        qCCritical(lcMessageRepository) << objectName() << "makeConnections" << kNoChats;
    } else {
        using R = MessageRepository;
        const Chats *sender = chats.get();
        // The slots run inside the emission on the chats area's thread, under the repository's
        // lifetime token, so the connections' context is the sender itself.
        const auto direct = [this, sender](auto signal, void (R::*slot)(qint64, qint64)) {
            connections_ += connect(sender, signal, sender, core_.guard(this, slot), Qt::DirectConnection);
        };
        direct(&Chats::callbackMessageAdded3, &R::onMessageAdded_nonGUI);
        direct(&Chats::callbackMessageDeliveryStatusChanged2, &R::onMessageDeliveryStatusChanged_nonGUI);
        direct(&Chats::callbackMessageContentStateChanged2, &R::onMessageContentStateChanged_nonGUI);
        direct(&Chats::callbackMessageContentProgressChanged2, &R::onMessageContentProgressChanged_nonGUI);
        direct(&Chats::callbackMessageChanged, &R::onMessageChanged_nonGUI);
        connections_
            += connect(sender, &Chats::callbackMessagesDeleted2, this, &R::onMessagesRemoved, Qt::QueuedConnection);
        direct(&Chats::callbackLastMessageChanged, &R::onLastChatMessageChanged_nonGUI);
        direct(&Chats::callbackChatLastMessageStatusChanged, &R::onLastChatMessageChanged_nonGUI);
        direct(&Chats::callbackMessageEdited2, &R::onMessageEdited_nonGUI);
        // Queued here: the refresh starts on the GUI thread and reads on the chats area's.
        connections_ += connect(sender, &Chats::callbackMessageResizeStateChanged, this,
                                &R::onMessageResizeStateChanged, Qt::AutoConnection);
        connections_ += connect(sender, &Chats::callbackMessageResizeProgressChanged, this,
                                &R::onMessageResizeProgressChanged, Qt::AutoConnection);
    }
    if (auto *contacts = Registry::object<ContactRepository>())
        connect(contacts, &ContactRepository::contactDataChanged, this, &MessageRepository::onContactLoaded);
    else
        qCCritical(lcMessageRepository) << objectName() << "makeConnections"
                                        << "Contact repository is not available!";
}

void MessageRepository::onMessageAdded_nonGUI(qint64 chatId, qint64 messageId)
{
    core_.readNow(
        CoreAreas::chats,
        [core = core_, messageId](Chats *chats) -> std::optional<AddedRead> {
            if (chats == nullptr) {
                logNoChats("onMessageAdded_nonGUI");
                return std::nullopt;
            }
            AddedRead read {fetchMessageGhostData_nonGUI(messageId, *chats, core), std::nullopt};
            if (repliesElsewhere(read.ghost))
                read.reply = fetchMessageGhostData_nonGUI(read.ghost.replyMessageId.value, *chats, core);
            return read;
        },
        [chatId, messageId](MessageRepository &repository, const AddedRead &read) {
            if (auto *chatRepository = Registry::object<ChatRepository>()) {
                // The chat gets a record if it had none, and a record never loaded is fetched once; one
                // loaded already is left as it stands.
                if (const QSharedPointer<Chat> chat = chatRepository->getChatById(chatId))
                    chatRepository->load(chat);
            } else {
                qCritical() << repository.objectName() << "onMessageAdded_nonGUI"
                            << "Chat repository is not available!";
            }
            repository.cacheEntry(read.ghost);
            if (read.reply)
                repository.cacheEntry(*read.reply);
            emit repository.messageAdded(chatId, messageId);
        });
}

void MessageRepository::onMessageChanged_nonGUI(qint64, qint64 messageId)
{
    core_.readNow(CoreAreas::chats, onlyWithArea([core = core_, messageId](Chats &chats) {
                      return fetchMessageGhostData_nonGUI(messageId, chats, core);
                  }),
                  [](MessageRepository &repository, const Ghost &ghost) {
                      if (!repository.findMessage(ghost.messageId))
                          return;
                      // A message the core no longer knows keeps its last entry until its removal comes.
                      MessageEntry *entry = repository.createEntry(ghost);
                      if (entry == nullptr)
                          return;
                      repository.addMessage(entry);
                      emit repository.messageChanged(ghost.messageId);
                  });
}

void MessageRepository::onMessageDeliveryStatusChanged_nonGUI(qint64, qint64 messageId)
{
    core_.readNow(
        CoreAreas::chats,
        [messageId](Chats *chats) -> std::optional<DeliveryRead> {
            if (chats == nullptr) {
                logNoChats("onMessageDeliveryStatusChanged_nonGUI");
                return std::nullopt;
            }
            return DeliveryRead {chats->getMessageDeliveryStatus(messageId), chats->getMessageDateTime(messageId)};
        },
        [messageId](MessageRepository &repository, const DeliveryRead &read) {
            const QSharedPointer<MessageEntry> entry = repository.findMessage(messageId);
            if (!entry)
                return;
            // Uploaded is the first status of a sent message, and its time is the server's from then on.
            if (ok(read.status.result) && read.status.value == CoreApi::MessageDeliveryStatus::Uploaded)
                entry->updateDateTime(read.dateTime);
            entry->updateDeliveryStatus(read.status);
            emit repository.messageChanged(messageId);
        });
}

void MessageRepository::onMessageContentStateChanged_nonGUI(qint64, qint64 messageId)
{
    core_.readNow(
        CoreAreas::chats,
        [messageId](Chats *chats) -> std::optional<ContentRead> {
            if (chats == nullptr) {
                logNoChats("onMessageContentStateChanged_nonGUI");
                return std::nullopt;
            }
            return ContentRead {chats->getMessageContentState(messageId), chats->getMessageContentFileName(messageId)};
        },
        [messageId](MessageRepository &repository, const ContentRead &read) {
            const QSharedPointer<MessageEntry> entry = repository.findMessage(messageId);
            auto *attachment = dynamic_cast<AttachmentMessageEntry *>(entry.data());
            if (attachment == nullptr)
                return;
            const QUrl voiceUrlBefore = MessageRepository::loadedVoiceUrl(attachment);
            // The path first: the state's change points the image and voice URLs at it.
            attachment->updateFilePath(read.fileName);
            attachment->updateState(read.state);
            repository.readArrivedVoiceFile(entry, voiceUrlBefore);
            emit repository.messageChanged(messageId);
        });
}

void MessageRepository::onMessageContentProgressChanged_nonGUI(qint64, qint64 messageId)
{
    core_.readNow(
        CoreAreas::chats,
        [messageId](Chats *chats) -> std::optional<CoreApi::Int64Result> {
            if (chats == nullptr) {
                logNoChats("onMessageContentProgressChanged_nonGUI");
                return std::nullopt;
            }
            return chats->getMessageFileProgress(messageId);
        },
        [messageId](MessageRepository &repository, const CoreApi::Int64Result &progress) {
            const QSharedPointer<MessageEntry> entry = repository.findMessage(messageId);
            if (!entry)
                return;
            if (auto *attachment = dynamic_cast<AttachmentMessageEntry *>(entry.data()))
                attachment->updateProgressPercents(progress);
            // Any other entry is repainted all the same.
            emit repository.messageChanged(messageId);
        });
}

void MessageRepository::onLastChatMessageChanged_nonGUI(qint64 chatId, qint64 messageId)
{
    core_.readNow(CoreAreas::chats,
                  // A chat left without messages has none to gather.
                  onlyWithArea([core = core_, messageId](Chats &chats) {
                      return messageId != 0 ? std::make_optional(fetchMessageGhostData_nonGUI(messageId, chats, core))
                                            : std::nullopt;
                  }),
                  [chatId, messageId](MessageRepository &repository, const std::optional<Ghost> &ghost) {
                      if (ghost)
                          repository.cacheEntry(*ghost);
                      emit repository.lastChatMessageChanged(
                          chatId, messageId != 0 ? repository.findMessage(messageId) : nullptr);
                  });
}

void MessageRepository::onMessageEdited_nonGUI(qint64, qint64 messageId)
{
    core_.readNow(CoreAreas::chats, onlyWithArea([core = core_, messageId](Chats &chats) {
                      return EditRead {chats.getMessageText(messageId), chats.getMessageTextEntities(messageId),
                                       fetchMessageGhostData_nonGUI(messageId, chats, core)};
                  }),
                  [messageId](MessageRepository &repository, const EditRead &read) {
                      const QSharedPointer<MessageEntry> entry = repository.findMessage(messageId);
                      if (!entry)
                          return;
                      // A text that became a link preview is another kind of entry: built anew.
                      if (read.ghost.type != entry->type()) {
                          if (MessageEntry *rebuilt = repository.createEntry(read.ghost)) {
                              repository.addMessage(rebuilt)->setEdited();
                              emit repository.messageChanged(messageId);
                              return;
                          }
                      }
                      entry->updateText(read.text, read.entities);
                      entry->setEdited();
                      emit repository.messageChanged(messageId);
                  });
}
