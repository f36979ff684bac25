/*
 * Answers the chat queries from the `chats` map and opens single chats on demand. Both open
 * requests go through singleChatOf, which declares a chat for a contact that has none, so a later
 * query about that chat finds it. V2 requests are answered at once or queued for answerOpens,
 * depending on `openMode`.
 */
#include "fake_chats_model.h"

// Replaces a chat already declared under this id, so its name goes back to empty. Only a single
// chat with exactly one member is indexed by contact.
void FakeChatsModel::addChat(qint64 id, CoreApi::ChatType type, const QList<qint64> &members)
{
    Chat chat;
    chat.type = type;
    chat.members = members;
    chats.insert(id, chat);
    if (type == CoreApi::Single && members.size() == 1)
        singleChats.insert(members.first(), id);
}

qint64 FakeChatsModel::singleChatOf(qint64 contactId)
{
    // With nextChatId at 2000, a first request for contact 7 declares chat 2000 and moves the
    // counter to 2001; a second request returns 2000 again. addChat fills singleChats, which the
    // return below relies on.
    if (!singleChats.contains(contactId)) {
        const qint64 id = nextChatId++;
        addChat(id, CoreApi::Single, {contactId});
    }
    return singleChats.value(contactId);
}

qint64 FakeChatsModel::requestOpenSingleChat(qint64 contactId)
{
    log.record("requestOpenSingleChat", {contactId}, true);
    return singleChatOf(contactId);
}

void FakeChatsModel::requestOpenSingleChatV2(qint64 contactId, Delegate<CoreApi::OpenSingleChatResult, qint64> delegate)
{
    log.record("requestOpenSingleChatV2", {contactId}, true);
    // The chat is opened before the mode or result is looked at, so it exists even while the
    // answer waits or when the answer is a failure.
    const qint64 chatId = singleChatOf(contactId);
    if (openMode == OpenMode::Later) {
        waitingOpens_.append({chatId, delegate});
        return;
    }
    delegate(openResult, openResult == CoreApi::OpenSingleChatResult::Ok ? chatId : 0);
}

void FakeChatsModel::answerOpens()
{
    // The queue is emptied before any delegate runs, so a delegate that opens another chat adds to
    // a fresh list, not the one being walked. That new request waits for the next answerOpens.
    const auto waiting = std::move(waitingOpens_);
    waitingOpens_.clear();
    // The result is read here, not when the request was made, so a test can set openResult in
    // between. Any result but Ok passes chat id 0.
    for (const auto &open : waiting)
        open.second(openResult, openResult == CoreApi::OpenSingleChatResult::Ok ? open.first : 0);
}

ChatsModelResult FakeChatsModel::getChatMembersList(qint64 chatId, QList<qint64> &members)
{
    const auto found = chats.constFind(chatId);
    if (found == chats.constEnd())
        return ChatsModelResult::ChatNotFound;
    // Appends, so whatever the caller's list already held stays in front.
    members.append(found->members);
    return ChatsModelResult::Ok;
}

ChatsModelResult FakeChatsModel::getSingleChatMemberId(qint64 chatId, qint64 &contactId)
{
    const auto found = chats.constFind(chatId);
    // An unknown chat, a chat of another type and a single chat without members all give the same
    // answer, and contactId is left as it was.
    if (found == chats.constEnd() || found->type != CoreApi::Single || found->members.isEmpty())
        return ChatsModelResult::NoSingleChatMember;
    contactId = found->members.first();
    return ChatsModelResult::Ok;
}

ChatsModelResult FakeChatsModel::getChatType(qint64 chatId, CoreApi::ChatType &type,
                                             CoreApi::ChatTypeProperties &properties)
{
    Q_UNUSED(properties)
    const auto found = chats.constFind(chatId);
    if (found == chats.constEnd())
        return ChatsModelResult::ChatNotFound;
    type = found->type;
    return ChatsModelResult::Ok;
}

ChatsModelResult FakeChatsModel::getChatName(qint64 chatId, QString &name)
{
    const auto found = chats.constFind(chatId);
    if (found == chats.constEnd())
        return ChatsModelResult::ChatNotFound;
    name = found->name;
    return ChatsModelResult::Ok;
}

ChatsModelResult FakeChatsModel::sendChatCallService(qint64 chatId, QString data, bool flag, qint64 &messageId)
{
    // Recorded before the chat is looked up, so a call refused with ChatNotFound is in the log
    // too.
    log.record("sendChatCallService", {chatId, data, flag}, true);
    if (!chats.contains(chatId))
        return ChatsModelResult::ChatNotFound;
    messageId = nextMessageId_++;
    return ChatsModelResult::Ok;
}

ChatsModelResult FakeChatsModel::sendConferenceCallStarted(qint64 chatId, qint64 &messageId)
{
    log.record("sendConferenceCallStarted", {chatId}, true);
    if (!chats.contains(chatId))
        return ChatsModelResult::ChatNotFound;
    messageId = nextMessageId_++;
    return ChatsModelResult::Ok;
}

#include "moc_fake_chats_model.cpp"
