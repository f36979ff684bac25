#pragma once

// The messages model's service-message side for the tests of the chats model: the test emits its
// signals, and the four operations are recorded.
//
//   auto serviceMessages = std::make_shared<FakeChatsServiceMessages>();   call initialize()
//   emit serviceMessages->callbackX(...)       a service message's event, from the test
//   serviceMessages->log.callsNamed("sendGroupChatMuted")
//   sendVoiceCallService and sendConferenceCallStarted answer nextMessageId, then count it up.

#include "call_log.h"
#include "core/models/messages/chats_service_messages_interface.h"

class FakeChatsServiceMessages : public ChatsServiceMessagesInterface
{
    Q_OBJECT
public:
    FakeChatsServiceMessages() : ChatsServiceMessagesInterface(false) { }

    CallLog log;
    qint64 nextMessageId = 500;

    void groupChatCreated(qint64 idOnServer, bool created) override;
    qint64 sendVoiceCallService(qint64 chatId, QString data, bool flag) override;
    qint64 sendConferenceCallStarted(qint64 chatId) override;
    void sendGroupChatMuted(qint64 chatIdOnServer, bool muted) override;
};
