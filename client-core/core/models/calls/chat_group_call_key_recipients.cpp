/*
 * Compares a login hash with the account's own login first and with the group's member list after
 * that. The public call only posts the work to the object's thread; isRecipient does the comparing
 * there, where the chats model may be called directly.
 */
#include "core/models/calls/chat_group_call_key_recipients.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"

#include <QCryptographicHash>

ChatGroupCallKeyRecipients::ChatGroupCallKeyRecipients(
    const std::shared_ptr<CoreThread> &thread, LazyPtr<ChatInfoInterface> chats,
    std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel)
    : chats_(std::move(chats)), accountModel_(std::move(accountModel))
{
    if (thread)
        moveToThread(thread.get());
}

void ChatGroupCallKeyRecipients::checkRecipient(qint64 groupChatServerId, QByteArray loginHash,
                                                std::function<void(bool)> answer)
{
    // The arguments are captured by value because the caller may have returned long before the
    // check runs.
    postCall(
        this,
        [this, groupChatServerId, loginHash, answer = std::move(answer)] {
            answer(isRecipient(groupChatServerId, loginHash));
        },
        "ChatGroupCallKeyRecipients::checkRecipient");
}

bool ChatGroupCallKeyRecipients::isRecipient(qint64 groupChatServerId, const QByteArray &loginHash) const
{
    // Refused up front, so an empty entry in a member list can never match.
    if (loginHash.isEmpty())
        return false;
    if (accountModel_) {
        const QString origin = accountModel_->currentCredOrigin();
        // The login is hashed as written and in lower case: for "Ann", the hashes of "Ann" and
        // "ann" both match.
        if (!origin.isEmpty()
            && (loginHash == QCryptographicHash::hash(origin.toUtf8(), QCryptographicHash::Sha256)
                || loginHash == QCryptographicHash::hash(origin.toLower().toUtf8(), QCryptographicHash::Sha256)))
            return true;
    }
    const std::shared_ptr<ChatInfoInterface> chats = chats_.get();
    if (!chats)
        return false;
    const qint64 chatId = chats->getGroupChatId(groupChatServerId);
    // 0 means the group is unknown here, and its members are not asked for.
    return chatId != 0 && chats->getMembersHashes(chatId).contains(loginHash);
}

#include "moc_chat_group_call_key_recipients.cpp"
