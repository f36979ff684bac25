/*
 * Backs the chat repository's tests with two kinds of answers. Reads come from a table that the
 * test fills through the setters, while actions are written to the call record and answered with
 * told values or the defaults passed alongside. Both the test's thread and the fake's own thread
 * reach the table, so tableLock_ guards it on each side. Actions never write back to the table:
 * after a recorded rename or mute the getters still answer the old row until the test sets a new
 * one. Calls are recorded before the lock is taken, so no recording happens while it is held.
 */
#include "fake_chats_manager.h"

#include <QThread>

// Adds a chat or replaces its row whole; nothing is merged with the earlier row, so a test
// changing one field must pass the others again.
void FakeChatsManager::setChat(qint64 chatId, const ChatRow &row)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    // The id joins the order only the first time. Setting chats 7, 9 and then 7 again leaves the
    // order 7, 9 with the new row for 7, so an update neither duplicates a chat nor moves it. This
    // must be checked before the insert below, after which the id would be found every time.
    if (!chats_.contains(chatId))
        order_.append(chatId);
    chats_.insert(chatId, row);
}

// The answer is kept as given, result code included, so a test can make the lookup fail as well as
// succeed. The id is not checked against the chats in the table.
void FakeChatsManager::setDeviceBotChatId(const CoreApi::Int64Result &answer)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    deviceBotChatId_ = answer;
}

void FakeChatsManager::setMessageDateTime(qint64 messageId, const QDateTime &dateTime)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    messageDateTimes_.insert(messageId, dateTime);
}

// Returns a copy, so the getters read their field after the lock is released and a concurrent
// setChat cannot change it under them. The mutex is not recursive: a method already holding
// tableLock_ must not call this.
FakeChatsManager::ChatRow FakeChatsManager::row(qint64 chatId) const
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    // For an id not in the table, value() yields a default-made ChatRow, and this is where the
    // getters' unknown-id answers come from. It does not insert the id, so asking about a chat
    // never adds it.
    return chats_.value(chatId);
}

CoreApi::ChatTypeResultV2 FakeChatsManager::getChatTypeV2(qlonglong chatId)
{
    record(QStringLiteral("getChatTypeV2"), {chatId});
    return row(chatId).type;
}

CoreApi::StringResult FakeChatsManager::getChatIVTitle(qlonglong chatId)
{
    record(QStringLiteral("getChatIVTitle"), {chatId});
    return row(chatId).ivTitle;
}

CoreApi::StringResult FakeChatsManager::getChatName(qlonglong chatId)
{
    record(QStringLiteral("getChatName"), {chatId});
    return row(chatId).name;
}

// Answers without recording the call, as do the muted, joined, draft, members list, creation date
// and last message id getters. A test cannot count on seeing these reads among the recorded calls.
CoreApi::BoolResult FakeChatsManager::isChatSmallAvatarEmpty(qlonglong chatId)
{
    return row(chatId).avatarEmpty;
}

CoreApi::IntResult FakeChatsManager::getChatUnreadMessageCount(qlonglong chatId)
{
    record(QStringLiteral("getChatUnreadMessageCount"), {chatId});
    return row(chatId).unreadMessageCount;
}

CoreApi::IntResult FakeChatsManager::getChatUnreadMentionCount(qlonglong chatId)
{
    record(QStringLiteral("getChatUnreadMentionCount"), {chatId});
    return row(chatId).unreadMentionCount;
}

CoreApi::BoolResult FakeChatsManager::getChatMuted(qlonglong chatId)
{
    return row(chatId).muted;
}

CoreApi::BoolResult FakeChatsManager::getChatJoined(qlonglong chatId)
{
    return row(chatId).joined;
}

CoreApi::ChatDraftV2Result FakeChatsManager::getChatDraftV2Struct(qlonglong chatId)
{
    return row(chatId).draft;
}

CoreApi::Int64ListResult FakeChatsManager::getChatMembersList(qlonglong chatId)
{
    return row(chatId).members;
}

CoreApi::ChatMemberInfoResult FakeChatsManager::getChatMemberInfo(qlonglong chatId, qlonglong contactId)
{
    record(QStringLiteral("getChatMemberInfo"), {chatId, contactId});
    // Two lookups that both tolerate a miss: an unknown chat gives a row with no member infos, and
    // an unknown contact in a known chat gives a default-made result. The caller gets the same
    // answer in both cases.
    return row(chatId).memberInfos.value(contactId);
}

CoreApi::DateTimeResult FakeChatsManager::getChatCreationDate(qlonglong chatId)
{
    return row(chatId).creationDateTime;
}

CoreApi::Int64Result FakeChatsManager::getChatLastMessageId(qlonglong chatId)
{
    return row(chatId).lastMessageId;
}

QList<qint64> FakeChatsManager::getChatsList()
{
    // Whether the caller asked on the core's thread, as it should.
    record(QStringLiteral("getChatsList"), {QThread::currentThread() == thread()});
    // Locked only for copying the list out; the caller's copy is unaffected by chats set later.
    const std::lock_guard<std::mutex> locker(tableLock_);
    return order_;
}

// Walks the chats in the order they were first set, so the matches keep the relative order of
// getChatsList.
QList<qint64> FakeChatsManager::getChatsListFiltered2(QString filter, QString privateChatName)
{
    record(QStringLiteral("getChatsListFiltered2"), {filter, privateChatName});
    const std::lock_guard<std::mutex> locker(tableLock_);
    QList<qint64> found;
    for (qint64 chatId : qAsConst(order_)) {
        // setChat puts an id in both containers under one lock, so this finds an existing row and
        // operator[] inserts nothing. The reference is good only while the lock is held.
        const ChatRow &chat = chats_[chatId];
        // A private chat is matched by the caller's name for it, and its row's own name is
        // ignored. With filter "sav" and privateChatName "Saved", the private chat is found even
        // if its row is named "Notes".
        const QString name = chat.type.type == CoreApi::ChatType::Private ? privateChatName : chat.name.value;
        // An empty filter is contained in any name, so it finds all the chats.
        if (name.contains(filter, Qt::CaseInsensitive))
            found.append(chatId);
    }
    return found;
}

CoreApi::Int64Result FakeChatsManager::getDeviceBotChatId()
{
    record(QStringLiteral("getDeviceBotChatId"), {});
    const std::lock_guard<std::mutex> locker(tableLock_);
    return deviceBotChatId_;
}

CoreApi::DateTimeResult FakeChatsManager::getMessageDateTime(qlonglong messageId)
{
    record(QStringLiteral("getMessageDateTime"), {messageId});
    const std::lock_guard<std::mutex> locker(tableLock_);
    // Searching with an iterator tells a message that was never set from one set with an invalid
    // date-time: the first answers InvalidId, the second Ok with that date-time.
    const auto found = messageDateTimes_.constFind(messageId);
    if (found == messageDateTimes_.constEnd())
        return {CoreApi::APIResult::InvalidId, QDateTime()};
    // The value is copied into the result before the lock is released, so the iterator is never
    // used unguarded.
    return {CoreApi::APIResult::Ok, *found};
}

// The draft goes to the record only. getChatDraftV2Struct keeps answering the row's draft,
// whichever value is returned here.
bool FakeChatsManager::updateChatDraftV2Struct(qlonglong chatId, const CoreApi::ChatDraftV2 &draft)
{
    record(QStringLiteral("updateChatDraftV2Struct"), {chatId, QVariant::fromValue(draft)});
    const std::lock_guard<std::mutex> locker(tableLock_);
    return storesDrafts_;
}

void FakeChatsManager::setStoresDrafts(bool stores)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    storesDrafts_ = stores;
}

int FakeChatsManager::getTotalUnreadMessagesCount()
{
    record(QStringLiteral("getTotalUnreadMessagesCount"), {});
    const std::lock_guard<std::mutex> locker(tableLock_);
    // A number of its own, not a sum over the rows: two chats with 3 and 4 unread messages still
    // total 0 until setTotalUnreadMessagesCount is called.
    return totalUnreadMessagesCount_;
}

void FakeChatsManager::setTotalUnreadMessagesCount(int count)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    totalUnreadMessagesCount_ = count;
}

CoreApi::ByteArrayResult FakeChatsManager::getChatSmallAvatarV2(qlonglong chatId)
{
    record(QStringLiteral("getChatSmallAvatarV2"), {chatId});
    return row(chatId).smallAvatar;
}

CoreApi::ByteArrayResult FakeChatsManager::getChatBigAvatarV2(qlonglong chatId)
{
    record(QStringLiteral("getChatBigAvatarV2"), {chatId});
    return row(chatId).bigAvatar;
}

void FakeChatsManager::requestOpenSingleChatV2(qlonglong contactId, OpenSingleChatResultDelegate delegate)
{
    // The defaults stand in the order result, then chat id. The id is written as qint64 so that
    // the variant holds a 64-bit integer like a real id.
    record(QStringLiteral("requestOpenSingleChatV2"), {contactId}, respond(delegate),
           {QVariant::fromValue(CoreApi::OpenSingleChatResult(1)), qint64(0)});
}

QByteArray FakeChatsManager::findTextEntitiesV2(const QString &text, const QByteArray &textEntities)
{
    record(QStringLiteral("findTextEntitiesV2"), {text, textEntities});
    return textEntities;
}

void FakeChatsManager::sendChatMessageV2(qlonglong chatId, QString messageText, QByteArray textEntities,
                                         qlonglong replyMessageId)
{
    record(QStringLiteral("sendChatMessageV2"), {chatId, messageText, textEntities, replyMessageId});
}

void FakeChatsManager::editMessageV2(qlonglong messageId, QString messageText, QByteArray textEntities)
{
    record(QStringLiteral("editMessageV2"), {messageId, messageText, textEntities});
}

void FakeChatsManager::setMessageReadStatus(qlonglong messageId, bool read)
{
    record(QStringLiteral("setMessageReadStatus"), {messageId, read});
}

// Reports success for any id, even one not in the table, and leaves the row's unread count as it
// was. A test that expects the count to drop must set the row again.
bool FakeChatsManager::clearChatUnreadMessageCount(qlonglong chatId)
{
    record(QStringLiteral("clearChatUnreadMessageCount"), {chatId});
    return true;
}

// Turns the record's continuation into a plain return value: the continuation writes into a local
// variable, which is then returned.
QVariantList FakeChatsManager::recordReturning(const QString &name, const QVariantList &arguments,
                                               const QVariantList &defaults)
{
    // Starting from the defaults gives a sound answer even if the continuation has not run by the
    // time of the return.
    QVariantList answer = defaults;
    // The lambda holds a reference to the local answer, so it must run before this method returns.
    // Run later, it would write to a variable that no longer exists, which is why these calls
    // cannot be held.
    record(
        name, arguments, [&answer](const QVariantList &told) { answer = told; }, defaults);
    return answer;
}

// Shared by the four creations, which differ only in the recorded name. The id returned is not
// added to the table; a test that goes on to read the new chat must also call setChat with the
// same id.
qlonglong FakeChatsManager::created(const QString &operation, const QList<qint64> &members, const QString &chatName,
                                    const QByteArray &bigAvatar, const QByteArray &smallAvatar)
{
    // QVariant has no implicit conversion from a list of ids, so the list is wrapped explicitly. A
    // test reads it back as QList<qint64>.
    const QVariantList arguments {QVariant::fromValue(members), chatName, bigAvatar, smallAvatar};
    // value(0) on an empty list gives an invalid variant, which converts to 0, the same as the
    // default.
    return recordReturning(operation, arguments, {qint64(0)}).value(0).toLongLong();
}

// Compares the calling thread with the one this object lives on at that moment, so the result
// follows the object if it is moved. It is recorded as an argument instead of being asserted,
// leaving the check to the test.
bool FakeChatsManager::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

qlonglong FakeChatsManager::requestCreateGroupChatWithAvatarV2(QList<qint64> members, QString chatName,
                                                               QByteArray bigAvatar, QByteArray smallAvatar)
{
    return created(QStringLiteral("requestCreateGroupChatWithAvatarV2"), members, chatName, bigAvatar, smallAvatar);
}

qlonglong FakeChatsManager::requestCreateUnencryptedFreeToJoinGroupChat(QList<qint64> members, QString chatName,
                                                                        QByteArray bigAvatar, QByteArray smallAvatar)
{
    return created(QStringLiteral("requestCreateUnencryptedFreeToJoinGroupChat"), members, chatName, bigAvatar,
                   smallAvatar);
}

qlonglong FakeChatsManager::requestCreateChannelWithAvatar(QList<qint64> members, QString chatName,
                                                           QByteArray bigAvatar, QByteArray smallAvatar)
{
    return created(QStringLiteral("requestCreateChannelWithAvatar"), members, chatName, bigAvatar, smallAvatar);
}

qlonglong FakeChatsManager::requestCreateUnencryptedChannel(QList<qint64> members, QString chatName,
                                                            QByteArray bigAvatar, QByteArray smallAvatar)
{
    return created(QStringLiteral("requestCreateUnencryptedChannel"), members, chatName, bigAvatar, smallAvatar);
}

// Only recorded: the chat stays in the table, and getChatsList goes on listing it.
void FakeChatsManager::requestDeleteChat(qlonglong chatId)
{
    record(QStringLiteral("requestDeleteChat"), {chatId});
}

void FakeChatsManager::requestCloseChat(qlonglong chatId)
{
    record(QStringLiteral("requestCloseChat"), {chatId});
}

void FakeChatsManager::requestDeleteAndCloseChat(qlonglong chatId)
{
    record(QStringLiteral("requestDeleteAndCloseChat"), {chatId});
}

void FakeChatsManager::requestLeaveChat(qlonglong chatId)
{
    record(QStringLiteral("requestLeaveChat"), {chatId});
}

void FakeChatsManager::requestDeleteAndLeaveChat(qlonglong chatId)
{
    record(QStringLiteral("requestDeleteAndLeaveChat"), {chatId});
}

void FakeChatsManager::requestChatInfoUpdate(qlonglong chatId)
{
    record(QStringLiteral("requestChatInfoUpdate"), {chatId});
}

void FakeChatsManager::requestUpdateChatName(qlonglong chatId, QString groupChatName)
{
    record(QStringLiteral("requestUpdateChatName"), {chatId, groupChatName});
}

void FakeChatsManager::requestUpdateChatAvatarV2(qlonglong chatId, QByteArray groupChatBigAvatar,
                                                 QByteArray groupChatSmallAvatar)
{
    record(QStringLiteral("requestUpdateChatAvatarV2"), {chatId, groupChatBigAvatar, groupChatSmallAvatar});
}

void FakeChatsManager::requestUpdateChatNameAndAvatarV2(qlonglong chatId, QString groupChatName,
                                                        QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar)
{
    record(QStringLiteral("requestUpdateChatNameAndAvatarV2"),
           {chatId, groupChatName, groupChatBigAvatar, groupChatSmallAvatar});
}

void FakeChatsManager::requestSetChatAdmin(qlonglong chatId, qlonglong contactId, bool set)
{
    record(QStringLiteral("requestSetChatAdmin"), {chatId, contactId, set});
}

void FakeChatsManager::requestAddMembersToChat(qlonglong chatId, QList<qint64> contactIds)
{
    record(QStringLiteral("requestAddMembersToChat"), {chatId, QVariant::fromValue(contactIds)});
}

void FakeChatsManager::requestRemoveMembersFromChat(qlonglong chatId, QList<qint64> contactIds)
{
    record(QStringLiteral("requestRemoveMembersFromChat"), {chatId, QVariant::fromValue(contactIds)});
}

bool FakeChatsManager::clearChatMessages(qlonglong chatId)
{
    // Without told values the answer is true. If an empty list comes back instead, the invalid
    // variant reads as false.
    return recordReturning(QStringLiteral("clearChatMessages"), {chatId}, {true}).value(0).toBool();
}

void FakeChatsManager::removeChatMessages(qlonglong chatId, QList<qint64> messagesIds,
                                          RemoveChatMessagesResultDelegate delegate)
{
    // The second default is an empty list of the exact type the continuation takes, wrapped so
    // that the type is kept in the variant.
    record(QStringLiteral("removeChatMessages"), {chatId, QVariant::fromValue(messagesIds)}, respond(delegate),
           {QVariant::fromValue(CoreApi::RemoveChatMessagesResult::Ok),
            QVariant::fromValue(QList<CoreApi::MessageRemoveResultStruct>())});
}

// Always reports success; getChatMuted still answers from the row.
bool FakeChatsManager::setChatMuted(qlonglong chatId, bool value)
{
    record(QStringLiteral("setChatMuted"), {chatId, value});
    return true;
}

void FakeChatsManager::sendChatContactMessage(qlonglong chatId, qlonglong contactId)
{
    record(QStringLiteral("sendChatContactMessage"), {chatId, contactId});
}

QList<CoreApi::MessageForwardResult> FakeChatsManager::forwardMessages(QList<qint64> messageIds,
                                                                       QList<qint64> toChatIds)
{
    QVariantList everyOk;
    // One Ok for each pair of message and chat: 2 messages to 3 chats give 6. If either list is
    // empty there are no results.
    for (int i = 0; i < messageIds.size() * toChatIds.size(); ++i)
        everyOk.append(int(CoreApi::MessageForwardResult::Ok));
    // Told values replace the defaults as a whole, so a test that tells one failure must spell out
    // the results of the other pairs too.
    const QVariantList told = recordReturning(
        QStringLiteral("forwardMessages"), {QVariant::fromValue(messageIds), QVariant::fromValue(toChatIds)}, everyOk);
    QList<CoreApi::MessageForwardResult> results;
    // The ints are cast in order without a range check, and the result has as many entries as the
    // list received.
    for (const QVariant &result : told)
        results.append(CoreApi::MessageForwardResult(result.toInt()));
    return results;
}

void FakeChatsManager::requestGetChatByParentUrl(QString normalizedUrl, QString referrerUrl, bool join,
                                                 GetChatByParentUrlResultDelegate delegate)
{
    // onOwnThread() is evaluated as the arguments are built, so it describes the thread of the
    // request, not the one on which the delegate is answered.
    record(QStringLiteral("requestGetChatByParentUrl"), {normalizedUrl, referrerUrl, join, onOwnThread()},
           respond(delegate), {QVariant::fromValue(CoreApi::GetChatResult::NotFound), qint64(0)});
}

void FakeChatsManager::requestJoinChatByChatId(qlonglong chatId, JoinChatByChatIdResultDelegate delegate)
{
    record(QStringLiteral("requestJoinChatByChatId"), {chatId, onOwnThread()}, respond(delegate),
           {QVariant::fromValue(CoreApi::GetChatResult::NotFound), qint64(0)});
}

void FakeChatsManager::requestChatJoinUrl(qlonglong chatId, ChatJoinUrlResultDelegate delegate)
{
    record(QStringLiteral("requestChatJoinUrl"), {chatId, onOwnThread()}, respond(delegate),
           {QVariant::fromValue(CoreApi::ChatJoinUrlResult::ChatNotFound), QString()});
}

void FakeChatsManager::requestIVForCommentsChat(qlonglong chatId, IVForCommentsChatResultDelegate delegate)
{
    record(
        QStringLiteral("requestIVForCommentsChat"), {chatId, onOwnThread()}, respond(delegate),
        {QVariant::fromValue(CoreApi::IVForCommentsChatResult::InvalidId), QVariant::fromValue(CoreApi::IVUrlInfo())});
}

void FakeChatsManager::requestProcessUrl(QString url, ProcessUrlResultDelegate delegate)
{
    // Both link fields repeat the url received, so by default the caller sees a link that
    // processing left unchanged.
    record(QStringLiteral("requestProcessUrl"), {url, onOwnThread()}, respond(delegate),
           {QVariant::fromValue(CoreApi::ProcessUrlResult::Ok),
            QVariant::fromValue(CoreApi::ProcessUrlInfo {url, url, 0, 0})});
}

void FakeChatsManager::requestGetChatByJoinUrl(QString internalUrl, QString referrerUrl, bool join,
                                               GetChatByJoinUrlResultDelegate delegate)
{
    record(QStringLiteral("requestGetChatByJoinUrl"), {internalUrl, referrerUrl, join, onOwnThread()},
           respond(delegate), {QVariant::fromValue(CoreApi::GetChatResult::NotFound), 0LL});
}

void FakeChatsManager::requestIVForMessage(qlonglong messageId, IVForMessageResultDelegate delegate)
{
    record(QStringLiteral("requestIVForMessage"), {messageId, onOwnThread()}, respond(delegate),
           {QVariant::fromValue(CoreApi::IVForMessageResult::Failed), QVariant::fromValue(CoreApi::IVUrlInfo())});
}

int FakeChatsManager::getSendChatAttachCountMax()
{
    return recordAnswer<int>(QStringLiteral("getSendChatAttachCountMax"), {}, 0);
}

int FakeChatsManager::getSendChatAttachSizeMax()
{
    return recordAnswer<int>(QStringLiteral("getSendChatAttachSizeMax"), {}, 0);
}

CoreApi::Int64ListResult FakeChatsManager::getChatSuggestedContacts(qlonglong chatId, QString partOfName)
{
    // partOfName is recorded but not used for matching. The fake does no search, so a test tells
    // the contacts it wants found.
    return recordAnswer<CoreApi::Int64ListResult>(QStringLiteral("getChatSuggestedContacts"), {chatId, partOfName},
                                                  CoreApi::Int64ListResult {});
}

#include "moc_fake_chats_manager.cpp"
