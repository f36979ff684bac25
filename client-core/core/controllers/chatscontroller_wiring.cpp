#include "core/controllers/chatscontroller.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/storages/storage_packer_interface.h"
#include "core/storages/storage_restorer_interface.h"

namespace CoreApi {

namespace {

// The warm-up touches no more chats than the first screen of the chat list shows.
constexpr int kWarmedUpSingleChats = 10;

} // namespace

void ChatsController::connectForwardedSignals()
{
    ChatsModelInterface *chats = chatsModel_.get();
    UserMessagesModelInterface *messages = messagesModel_.get();
    using Chats = ChatsModelInterface;
    using Messages = UserMessagesModelInterface;
    using Api = ChatsGeneratedInterface;

    connections_ << connect(chats, &Chats::callbackMyChatRoleChanged, this, &Api::callbackMyChatRoleChanged);
    connections_ << connect(chats, &Chats::callbackChatDraftChanged, this, &Api::callbackChatDraftChanged);
    // Before its handler: the application hears of the deletion before the counters change.
    connections_ << connect(chats, &Chats::callbackChatDeletedOnOtherDevice, this,
                            &Api::callbackChatDeletedOnOtherDevice);

    connections_ << connect(messages, &Messages::callbackChatMessagesFromMessageResult, this,
                            &Api::callbackChatMessagesFromMessageResult);
    connections_ << connect(messages, &Messages::callbackChatSendingMessagesResult, this,
                            &Api::callbackChatSendingMessagesResult);
    connections_ << connect(messages, &Messages::callbackChatFirstUnreadMessageResult, this,
                            &Api::callbackChatFirstUnreadMessageResult);
    connections_ << connect(messages, &Messages::callbackMessageResizeStateChanged, this,
                            &Api::callbackMessageResizeStateChanged);
    connections_ << connect(messages, &Messages::callbackMessageResizeProgressChanged, this,
                            &Api::callbackMessageResizeProgressChanged);
    connections_ << connect(messages, &Messages::callbackMessageChanged, this, &Api::callbackMessageChanged);
    connections_ << connect(messages, &Messages::callbackMessageReplyContentChanged, this,
                            &Api::callbackMessageReplyContentChanged);
    connections_ << connect(messages, &Messages::callbackChatLastMessageStatusChanged, this,
                            &Api::callbackChatLastMessageStatusChanged);
    connections_ << connect(messages, &Messages::callbackLastMessageChanged, this, &Api::callbackLastMessageChanged);
    connections_ << connect(messages, &Messages::onlineMessagesModeRestored, this,
                            &Api::callbackOnlineMessagesModeRestored);

    connections_ << connect(storagePacker_.get(), &StoragePackerInterface::progressChanged, this,
                            &Api::callbackSendBackupProgress);
    connections_ << connect(storageRestorer_.get(), &StorageRestorerInterface::progressChanged, this,
                            &Api::callbackRestoreBackupProgress);
}

void ChatsController::connectChatsModel()
{
    ChatsModelInterface *chats = chatsModel_.get();
    using Chats = ChatsModelInterface;
    using Self = ChatsController;

    connections_ << connect(chats, &Chats::callbackOpenSingleChatResult, this, &Self::onCallbackOpenSingleChatResult);
    connections_ << connect(chats, &Chats::callbackCreateGroupChatV3Result, this,
                            &Self::onCallbackCreateGroupChatV3Result, Qt::QueuedConnection);
    connections_ << connect(chats, &Chats::callbackChatBigAvatarLoaded, this, &Self::onCallbackChatBigAvatarLoaded);
    connections_ << connect(chats, &Chats::callbackChatDeletedResult, this, &Self::onCallbackChatDeletedResult);
    connections_ << connect(chats, &Chats::callbackChatDeletedForAllResult, this,
                            &Self::onCallbackChatDeletedForAllResult);
    connections_ << connect(chats, &Chats::callbackChatClosedResult, this, &Self::onCallbackChatClosedResult);
    connections_ << connect(chats, &Chats::callbackLeaveChatResult, this, &Self::onCallbackLeaveChatResult);
    connections_ << connect(chats, &Chats::callbackUpdateChatNameResult, this, &Self::onCallbackUpdateChatNameResult);
    connections_ << connect(chats, &Chats::callbackUpdateChatAvatarV2Result, this,
                            &Self::onCallbackUpdateChatAvatarV2Result);
    connections_ << connect(chats, &Chats::callbackUpdateChatNameAndAvatarV2Result, this,
                            &Self::onCallbackUpdateChatNameAndAvatarV2Result);
    connections_ << connect(chats, &Chats::callbackAddMemberToChatResult, this, &Self::onCallbackAddMemberToChatResult);
    connections_ << connect(chats, &Chats::callbackRemoveMemberFromChatResult, this,
                            &Self::onCallbackRemoveMemberFromChatResult);
    connections_ << connect(chats, &Chats::callbackSetChatAdminResult, this, &Self::onCallbackSetChatAdminResult);
    connections_ << connect(chats, &Chats::callbackChatActivityStatusChanged, this,
                            &Self::onCallbackChatActivityStatusChanged);
    connections_ << connect(chats, &Chats::callbackGroupChatCreated, this, &Self::onCallbackGroupChatCreated);
    connections_ << connect(chats, &Chats::callbackGroupChatAdded, this, &Self::onCallbackGroupChatAdded);
    connections_ << connect(chats, &Chats::callbackChatClosed, this, &Self::onCallbackChatClosed);
    connections_ << connect(chats, &Chats::callbackChatClosedAndDeleted, this, &Self::onCallbackChatClosedAndDeleted);
    connections_ << connect(chats, &Chats::callbackKickedFromChat, this, &Self::onCallbackKickedFromChat);
    connections_ << connect(chats, &Chats::callbackChatMembersUpdated, this, &Self::onCallbackChatMembersUpdated);
    connections_ << connect(chats, &Chats::callbackChatNameUpdated, this, &Self::onCallbackChatNameUpdated);
    connections_ << connect(chats, &Chats::callbackChatAvatarUpdated, this, &Self::onCallbackChatAvatarUpdated);
    connections_ << connect(chats, &Chats::callbackChatUnreadChanged, this, &Self::onChatUnreadChanged);
    connections_ << connect(chats, &Chats::callbackMemberToChatAdded, this, &Self::onCallbackMemberToChatAdded);
    connections_ << connect(chats, &Chats::callbackMemberFromChatRemoved, this, &Self::onCallbackMemberFromChatRemoved);
    connections_ << connect(chats, &Chats::callbackMemberFromChatLeaved, this, &Self::onCallbackMemberFromChatLeaved);
    connections_ << connect(chats, &Chats::callbackMemberJoined, this, &Self::onCallbackMemberJoined);
    connections_ << connect(chats, &Chats::callbackSetChatAdmin, this, &Self::onCallbackSetChatAdmin);
    connections_ << connect(chats, &Chats::callbackChatCreated, this, &Self::onCallbackChatCreated);
    connections_ << connect(chats, &Chats::callbackChatMuteChanged, this, &Self::onChatMuteChanged);
    connections_ << connect(chats, &Chats::callbackChatScreenshotTakenResult, this,
                            &Self::onCallbackChatScreenshotTakenResult);
    // The messages model is the receiver and the context: it forgets the chat's cached messages.
    connections_ << connect(chats, &Chats::chatRemovedInternal, messagesModel_.get(),
                            &UserMessagesModelInterface::removeChatMesagesFromCache);
    connections_ << connect(chats, &Chats::callbackChatDeletedOnOtherDevice, this,
                            &Self::onCallbackChatDeletedOnOtherDevice);
    // Only the core's chats model announces users who joined the service.
    if (auto *chatsModel = qobject_cast<ChatsModel *>(chats))
        connections_ << connect(chatsModel, &ChatsModel::callbackUserJoinedMessengerServiceMessageRecieved, this,
                                &Self::onCallbackUserJoinedMessengerServiceMessageRecieved);
}

void ChatsController::connectMessagesModel()
{
    UserMessagesModelInterface *messages = messagesModel_.get();
    using Messages = UserMessagesModelInterface;
    using Self = ChatsController;

    connections_ << connect(messages, &Messages::callbackChatMessagesResult, this, &Self::onCallbackChatMessagesResult);
    // Queued, like the additions below: the handler reads the message once the model's operation
    // has finished with it.
    connections_ << connect(messages, &Messages::callbackMessageDeliveryStatusChanged, this,
                            &Self::onCallbackMessageDeliveryStatusChanged, Qt::QueuedConnection);
    connections_ << connect(messages, &Messages::callbackMessageContentStateChanged, this,
                            &Self::onCallbackMessageContentStateChanged);
    connections_ << connect(messages, &Messages::callbackMessageContentProgressChanged, this,
                            &Self::onCallbackMessageContentProgressChanged);
    connections_ << connect(messages, &Messages::resizeDownloadingResult, this,
                            &Self::onCallbackResizeDownloadingResult);
    // The count first, at once: a kill between the message's commit and one of its own would keep
    // the message and lose its count.
    connections_ << connect(messages, &Messages::callbackMessageAdded, this, &Self::countAddedMessageIn,
                            Qt::DirectConnection);
    connections_ << connect(messages, &Messages::callbackMessageAdded, this, &Self::onCallbackMessageAdded,
                            Qt::QueuedConnection);
    connections_ << connect(messages, &Messages::callbackMessagesDeleted, this, &Self::onCallbackMessagesDeleted);
    connections_ << connect(messages, &Messages::callbackMessageEdited, this, &Self::onCallbackMessageEdited);
    connections_ << connect(messages, &ChatsServiceMessagesInterface::callbackScreenshotTaken, this,
                            &Self::onCallbackChatScreenshotTaken);
}

void ChatsController::connectOtherDependencies()
{
    connections_ << connect(contactsModel_.get(), &ContactsModelInterface::callbackUserActivityReceived, this,
                            &ChatsController::onCallbackUserActivityReceived);
    connections_ << connect(contactsModel_.get(), &ContactsModelInterface::callbackContactChanged, this,
                            &ChatsController::onCallbackContactChanged);
    if (stateDispatcher_)
        connections_ << stateDispatcher_->connectState(this, &ChatsController::onCoreStateChanged,
                                                       Qt::QueuedConnection);
}

QList<qint64> ChatsController::contactsToWarmUp(const QList<qint64> &chatIds, const SingleChatMate &mateOf)
{
    QList<qint64> contacts;
    for (const qint64 chatId : chatIds) {
        if (contacts.size() == kWarmedUpSingleChats)
            break;
        // The cache is keyed by contact: the chat's other party, never the chat's own id.
        if (const utility::optional<qint64> mate = mateOf(chatId))
            contacts.append(*mate);
    }
    return contacts;
}

void ChatsController::warmUpContactAvatars()
{
    if (!chatInfo_)
        return;
    QList<qint64> chatIds;
    chatsModel_->getChatsList(chatIds);
    const QList<qint64> contacts = contactsToWarmUp(chatIds, [this](qint64 chatId) {
        qint64 contactId = 0;
        if (!chatInfo_->isChatSingle(chatId)
            || chatsModel_->getSingleChatMemberId(chatId, contactId) != ChatsModelResult::Ok)
            return utility::optional<qint64>();
        return utility::optional<qint64>(contactId);
    });
    for (const qint64 contactId : contacts)
        contactsModel_->loadContactBigAvatarToCache(contactId);
}

} // namespace CoreApi
