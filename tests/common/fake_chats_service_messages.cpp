/*
 * Logs each operation with its arguments and sends nothing. Both call operations draw from one
 * counter, so a voice call followed by a conference start return 500 and 501 unless the test
 * changes it.
 */
#include "fake_chats_service_messages.h"

void FakeChatsServiceMessages::groupChatCreated(qint64 idOnServer, bool created)
{
    log.record("groupChatCreated", {idOnServer, created}, true);
}

qint64 FakeChatsServiceMessages::sendVoiceCallService(qint64 chatId, QString data, bool flag)
{
    log.record("sendVoiceCallService", {chatId, data, flag}, true);
    return nextMessageId++;
}

qint64 FakeChatsServiceMessages::sendConferenceCallStarted(qint64 chatId)
{
    log.record("sendConferenceCallStarted", {chatId}, true);
    return nextMessageId++;
}

void FakeChatsServiceMessages::sendGroupChatMuted(qint64 chatIdOnServer, bool muted)
{
    log.record("sendGroupChatMuted", {chatIdOnServer, muted}, true);
}

#include "moc_fake_chats_service_messages.cpp"
