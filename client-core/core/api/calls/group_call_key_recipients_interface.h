#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// Who may receive a group call's session key: a current member of the call's group chat, or the
// account itself (its other devices). A group-call context asks before it wraps the key for a
// request of the server, which alone does not prove either.
// Any thread; answer runs once, on the checker's thread.
class GroupCallKeyRecipientsInterface
{
public:
    virtual ~GroupCallKeyRecipientsInterface() = default;
    virtual void checkRecipient(qint64 groupChatServerId, QByteArray loginHash, std::function<void(bool)> answer) = 0;
};
