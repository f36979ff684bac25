#pragma once

#include "core/api/calls/group_call_key_recipients_interface.h"
#include "core/utils/lazy_ptr.h"

#include <QObject>

#include <memory>

class ChatInfoInterface;
class CoreThread;
namespace CoreApi {
class AccountModelInternalInterface;
}

// Who may receive a group call's key, from the chats model: a login that is a member of the
// call's group chat now, or the account's own login (its other devices).
// checkRecipient: any thread; the check and the answer run on the given thread, the chats
// model's.
class ChatGroupCallKeyRecipients : public QObject, public GroupCallKeyRecipientsInterface
{
    Q_OBJECT
public:
    ChatGroupCallKeyRecipients(const std::shared_ptr<CoreThread> &thread, LazyPtr<ChatInfoInterface> chats,
                               std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel);

    void checkRecipient(qint64 groupChatServerId, QByteArray loginHash, std::function<void(bool)> answer) override;

    // The check itself, on the thread.
    bool isRecipient(qint64 groupChatServerId, const QByteArray &loginHash) const;

private:
    LazyPtr<ChatInfoInterface> chats_;
    std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel_;
};
