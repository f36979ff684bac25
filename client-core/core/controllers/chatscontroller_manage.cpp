/*
 * Requests go out through chatsModel_, and the onCallback methods turn its answers into the
 * signals that listeners get. Between the two lie sets of chat ids: a request that needs a special
 * answer notes its chat, and the answer takes the note out again to choose the signal. Adding and
 * removing members share one group of memberChange fields, so a single chain runs at a time,
 * driven forward by its own answers. State has to be recorded before the model is called, since an
 * answer given during the call would otherwise miss it.
 */
#include "core/controllers/chatscontroller.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"

// Opening, creating, closing, leaving and deleting chats, their names, avatars, members and
// per-chat settings. The chats model does the work and decides every result; the controller turns
// the creation forms into one call, remembers which compound request a model answer belongs to,
// and adds or removes the older forms' members one at a time.

namespace CoreApi {

namespace {

// Unscoped with an int base, so a value passes straight into the int state that startMemberChain
// takes. Adding and removing share this state: a running addition also blocks a removal, in
// whatever chat.
enum MemberChangeState : int { MembersIdle = 0, MembersAdding = 1, MembersRemoving = 2 };

// Lifts plain contact ids into the form that createGroupChat and startMemberChain take, with null
// descriptions. Order and duplicates are kept: 5, 8, 5 gives three members.
QList<ContactIdWithDescription> undescribed(const QList<qint64> &contactIds)
{
    QList<ContactIdWithDescription> members;
    members.reserve(contactIds.size());
    for (const qint64 id : contactIds)
        members.append({id, QString()});
    return members;
}

// Five flags are on for both kinds of channel. The argument moves the other two together, so a
// channel made here has both isUnencrypted and isFreeToJoin or neither.
ChatTypeProperties channelProperties(bool unencrypted)
{
    ChatTypeProperties properties;
    properties.flag0 = properties.isChannel = properties.flag2 = properties.flag3 = properties.flag4 = true;
    properties.isUnencrypted = properties.isFreeToJoin = unencrypted;
    return properties;
}

// Sets the same fields as channelProperties(true) except isChannel, flag3 and flag4, which stay at
// their defaults.
ChatTypeProperties freeToJoinGroupProperties()
{
    ChatTypeProperties properties;
    properties.flag0 = properties.flag2 = properties.isUnencrypted = properties.isFreeToJoin = true;
    return properties;
}

} // namespace

// A chat the model already knows is answered on the spot: the signal goes out before the return,
// so a directly connected slot runs before the caller holds the chat id. Otherwise the return
// value is whatever the model's request gives.
qlonglong ChatsController::requestOpenSingleChat(qlonglong contactId)
{
    qint64 chatId = 0;
    if (chatsModel_->getSingleChatId(contactId, chatId) == ChatsModelResult::Ok) {
        emit callbackOpenSingleChatResult(chatId);
        return chatId;
    }
    return chatsModel_->requestOpenSingleChat(contactId);
}

// Same shortcut as requestOpenSingleChat, but the answer goes to the delegate and no signal is
// emitted here. The delegate is either called here or moved into the model, after which this
// method must not touch it.
void ChatsController::requestOpenSingleChatV2(qlonglong contactId, OpenSingleChatResultDelegate delegate)
{
    qint64 chatId = 0;
    if (chatsModel_->getSingleChatId(contactId, chatId) == ChatsModelResult::Ok) {
        delegate.callOnce(OpenSingleChatResult::Ok, chatId);
        return;
    }
    chatsModel_->requestOpenSingleChatV2(contactId, std::move(delegate));
}

// Common exit of the creation forms below. A form that lacks something fills it in: an empty byte
// array for an avatar, default ChatTypeProperties for the properties, null strings for the
// descriptions.
qint64 ChatsController::createGroupChat(const QList<ContactIdWithDescription> &members, const QString &name,
                                        const QByteArray &bigAvatar, const QByteArray &smallAvatar,
                                        const ChatTypeProperties &properties)
{
    return chatsModel_->requestCreateGroupChatV4(members, name, bigAvatar, smallAvatar, properties);
}

qlonglong ChatsController::requestCreateGroupChatV2(QList<qint64> members, QString chatName)
{
    return createGroupChat(undescribed(members), chatName, {}, {}, {});
}

qlonglong ChatsController::requestCreateGroupChatWithAvatarV2(QList<qint64> members, QString chatName,
                                                              QByteArray groupChatBigAvatar,
                                                              QByteArray groupChatSmallAvatar)
{
    return createGroupChat(undescribed(members), chatName, groupChatBigAvatar, groupChatSmallAvatar, {});
}

qlonglong ChatsController::requestCreateGroupChatV3(QList<qint64> members, QString chatName,
                                                    CoreApi::ChatTypeProperties properties)
{
    return createGroupChat(undescribed(members), chatName, {}, {}, properties);
}

qlonglong ChatsController::requestCreateGroupChatWithAvatarV3(QList<qint64> members, QString chatName,
                                                              QByteArray groupChatBigAvatar,
                                                              QByteArray groupChatSmallAvatar,
                                                              CoreApi::ChatTypeProperties properties)
{
    return createGroupChat(undescribed(members), chatName, groupChatBigAvatar, groupChatSmallAvatar, properties);
}

qlonglong ChatsController::requestCreateGroupChatV4(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                                    CoreApi::ChatTypeProperties properties)
{
    return createGroupChat(members, chatName, {}, {}, properties);
}

qlonglong ChatsController::requestCreateGroupChatWithAvatarV4(QList<CoreApi::ContactIdWithDescription> members,
                                                              QString chatName, QByteArray groupChatBigAvatar,
                                                              QByteArray groupChatSmallAvatar,
                                                              CoreApi::ChatTypeProperties properties)
{
    return createGroupChat(members, chatName, groupChatBigAvatar, groupChatSmallAvatar, properties);
}

qlonglong ChatsController::requestCreateGroupChatV5(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                                    CoreApi::ChatProperties properties)
{
    return createGroupChat(members, chatName, {}, {}, properties);
}

qlonglong ChatsController::requestCreateGroupChatWithAvatarV5(QList<CoreApi::ContactIdWithDescription> members,
                                                              QString chatName, QByteArray groupChatBigAvatar,
                                                              QByteArray groupChatSmallAvatar,
                                                              CoreApi::ChatProperties properties)
{
    return createGroupChat(members, chatName, groupChatBigAvatar, groupChatSmallAvatar, properties);
}

qlonglong ChatsController::requestCreateChannelWithAvatar(QList<qint64> members, QString chatName,
                                                          QByteArray groupChatBigAvatar,
                                                          QByteArray groupChatSmallAvatar)
{
    return createGroupChat(undescribed(members), chatName, groupChatBigAvatar, groupChatSmallAvatar,
                           channelProperties(false));
}

// The true also makes the channel free to join, which the method's name does not say.
qlonglong ChatsController::requestCreateUnencryptedChannel(QList<qint64> members, QString chatName,
                                                           QByteArray groupChatBigAvatar,
                                                           QByteArray groupChatSmallAvatar)
{
    return createGroupChat(undescribed(members), chatName, groupChatBigAvatar, groupChatSmallAvatar,
                           channelProperties(true));
}

qlonglong ChatsController::requestCreateUnencryptedFreeToJoinGroupChat(QList<qint64> members, QString chatName,
                                                                       QByteArray groupChatBigAvatar,
                                                                       QByteArray groupChatSmallAvatar)
{
    return createGroupChat(undescribed(members), chatName, groupChatBigAvatar, groupChatSmallAvatar,
                           freeToJoinGroupProperties());
}

// Goes straight to the second step of delete-and-close: the chat is not closed first, yet its note
// in chatsAwaitingDeleteAndClose_ makes the answer to the deletion for everyone go out as
// callbackDeleteAndCloseChatResult.
void ChatsController::requestDeleteChat(qlonglong chatId)
{
    // The messages stay until the chat is gone for everyone: a refused deletion keeps them.
    chatsAwaitingMessagesClear_.insert(chatId);
    chatsAwaitingDeleteAndClose_.insert(chatId);
    chatsModel_->requestDeleteChatForAll(chatId);
}

void ChatsController::requestCloseChat(qlonglong chatId)
{
    chatsModel_->requestCloseChat(chatId);
}

// Two steps: this closes the chat, and onCallbackChatClosedResult asks for the deletion once the
// close has succeeded. The note tells that close answer from one to a plain requestCloseChat.
void ChatsController::requestDeleteAndCloseChat(qlonglong chatId)
{
    chatsAwaitingDeleteAndClose_.insert(chatId);
    chatsModel_->requestCloseChat(chatId);
}

// The note lets a deletion answer that arrives before the leave answer be reported as this leave's
// result.
void ChatsController::requestLeaveChat(qlonglong chatId)
{
    chatsAwaitingLeave_.insert(chatId);
    chatsModel_->requestLeaveChat(chatId);
}

// Makes the same model call as requestLeaveChat; the set differs, and with it the signal.
// callbackDeleteAndLeaveChatResult is sent by the leave answer or by a deletion answer, whichever
// takes the note out first.
void ChatsController::requestDeleteAndLeaveChat(qlonglong chatId)
{
    chatsAwaitingDeleteAndLeave_.insert(chatId);
    chatsModel_->requestLeaveChat(chatId);
}

void ChatsController::requestUpdateChatName(qlonglong chatId, QString groupChatName)
{
    chatsModel_->requestUpdateChatName(chatId, groupChatName);
}

void ChatsController::requestUpdateChatAvatarV2(qlonglong chatId, QByteArray groupChatBigAvatar,
                                                QByteArray groupChatSmallAvatar)
{
    chatsModel_->requestUpdateChatAvatarV2(chatId, groupChatBigAvatar, groupChatSmallAvatar);
}

void ChatsController::requestUpdateChatNameAndAvatarV2(qlonglong chatId, QString groupChatName,
                                                       QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar)
{
    chatsModel_->requestUpdateChatNameAndAvatarV2(chatId, groupChatName, groupChatBigAvatar, groupChatSmallAvatar);
}

void ChatsController::requestSetChatAdmin(qlonglong chatId, qlonglong contactId, bool set)
{
    chatsModel_->requestSetChatAdmin(chatId, contactId, set);
}

void ChatsController::requestAddMembersToChat(qlonglong chatId, QList<qint64> contactIds)
{
    startMemberChain(chatId, MembersAdding, undescribed(contactIds));
}

void ChatsController::requestAddMembersToChatV2(qlonglong chatId, QList<CoreApi::ContactIdWithDescription> members)
{
    startMemberChain(chatId, MembersAdding, members);
}

// Goes round the chain: the model gets the whole list and the delegate, so this form is not
// refused while a chain is running.
void ChatsController::requestAddMembersToChatV3(qlonglong chatId, QList<CoreApi::ContactIdWithDescription> members,
                                                ChatMembersResultDelegate delegate)
{
    chatsModel_->requestAddMembersToChatV3(chatId, members, std::move(delegate));
}

void ChatsController::requestRemoveMembersFromChat(qlonglong chatId, QList<qint64> contactIds)
{
    startMemberChain(chatId, MembersRemoving, undescribed(contactIds));
}

void ChatsController::requestRemoveMembersFromChatV2(qlonglong chatId, QList<qint64> contactIds,
                                                     ChatMembersResultDelegate delegate)
{
    chatsModel_->requestRemoveMembersFromChatV2(chatId, contactIds, std::move(delegate));
}

// Begins a chain for one chat, with state as MembersAdding or MembersRemoving. For contacts 5 and
// 8 the model gets 5, after its Ok it gets 8, and after that Ok one signal goes out for the whole
// list.
void ChatsController::startMemberChain(qint64 chatId, int state, const QList<ContactIdWithDescription> &members)
{
    const bool adding = state == MembersAdding;
    // Nothing to send: done at once, whatever chain runs.
    if (members.isEmpty()) {
        if (adding)
            emit callbackAddMembersToChat(chatId);
        else
            emit callbackRemoveMembersFromChat(chatId);
        return;
    }
    // The memberChange fields hold one chain, and a second would overwrite the members still to be
    // sent. It is dropped with a warning, not queued, and no signal follows.
    if (memberChangeState_ != MembersIdle) {
        qCWarning(lcChatsController).noquote() << objectName()
                                               << (adding ? QStringLiteral("requestAddMembersToChat chatId=")
                                                          : QStringLiteral("requestRemoveMembersFromChat chatId="))
                + QString::number(chatId) + QStringLiteral(" busy!");
        return;
    }
    // All three fields are set before sending: sendMemberChainHead reads them, and
    // onMemberChainAnswer compares with them even if the answer comes during the call.
    memberChangeState_ = state;
    memberChangeChat_ = chatId;
    memberChangeList_ = members;
    sendMemberChainHead();
}

// Sends the first member but leaves it in the list until its answer comes. The list must not be
// empty, as constFirst requires; both callers check that beforehand.
void ChatsController::sendMemberChainHead()
{
    const ContactIdWithDescription &head = memberChangeList_.constFirst();
    if (memberChangeState_ == MembersAdding)
        chatsModel_->requestAddMemberToChat(memberChangeChat_, head);
    else
        chatsModel_->requestRemoveMemberFromChat(memberChangeChat_, head.contactId);
}

// Moves the chain on by one answer. An answer names the chat and not the member, so it is taken to
// be for the head of the list, which holds because the chain has one member under way at a time. A
// failure ends the chain: if 8 is refused out of 5, 8 and 9, then 5 stays changed, 9 is not sent
// and no signal is emitted here.
void ChatsController::onMemberChainAnswer(qint64 chatId, UpdateChatResult result, bool adding)
{
    const QString handler = adding ? QStringLiteral("onCallbackAddMemberToChatResult chatId=")
                                   : QStringLiteral("onCallbackRemoveMemberFromChatResult chatId=");
    const int expected = adding ? MembersAdding : MembersRemoving;
    // Another chat's per-member answer (a list request's) is not this chain's.
    if (memberChangeState_ == expected && chatId != memberChangeChat_) {
        // Left before the result is looked at: a refusal that belongs to another chat would
        // otherwise cancel the running chain.
        qCDebug(lcChatsController).noquote() << objectName() << handler + QString::number(chatId)
                                             << ", not the running chain's chat" << memberChangeChat_;
        return;
    }
    if (result != UpdateChatResult::Ok) {
        // Reset only when a chain of this kind is running. A failed removal that arrives during an
        // addition, or with no chain at all, is just logged.
        if (memberChangeState_ == expected) {
            memberChangeList_.clear();
            memberChangeState_ = MembersIdle;
            memberChangeChat_ = 0;
        }
        qCDebug(lcChatsController).noquote()
            << objectName()
            << handler + QString::number(chatId) + QStringLiteral(", result=") + QString::number(int(result));
        return;
    }
    if (memberChangeState_ != expected) {
        qCWarning(lcChatsController).noquote() << objectName()
                                               << handler + QString::number(chatId)
                + (adding ? QStringLiteral(", not in MembersAdding but result received")
                          : QStringLiteral(", not in MembersRemoving but result received"));
        return;
    }
    if (memberChangeList_.isEmpty()) {
        qCWarning(lcChatsController).noquote()
            << objectName()
            << handler + QString::number(chatId) + QStringLiteral(", addRemoveIdsWithDescription_.empty()");
        return;
    }
    memberChangeList_.removeFirst();
    if (!memberChangeList_.isEmpty()) {
        sendMemberChainHead();
        return;
    }
    // Back to idle before the signal: a slot that starts the next chain at once would otherwise be
    // refused as busy.
    memberChangeState_ = MembersIdle;
    memberChangeChat_ = 0;
    if (adding)
        emit callbackAddMembersToChat(chatId);
    else
        emit callbackRemoveMembersFromChat(chatId);
}

void ChatsController::onCallbackAddMemberToChatResult(qint64 chatId, CoreApi::UpdateChatResult result)
{
    onMemberChainAnswer(chatId, result, true);
}

void ChatsController::onCallbackRemoveMemberFromChatResult(qint64 chatId, CoreApi::UpdateChatResult result)
{
    onMemberChainAnswer(chatId, result, false);
}

bool ChatsController::updateChatSenderDisplayName(qlonglong chatId, QString senderDisplayName)
{
    return chatsModel_->setChatSenderDisplayName(chatId, senderDisplayName);
}

bool ChatsController::updateChatDraftV2Struct(qlonglong chatId, const CoreApi::ChatDraftV2 &draft)
{
    return chatsModel_->setChatDraftV2(chatId, draft);
}

// Clearing is writing a default-constructed draft, through the same model call as an edit.
bool ChatsController::clearChatDraft(qlonglong chatId)
{
    return chatsModel_->setChatDraftV2(chatId, ChatDraftV2 {});
}

bool ChatsController::setChatMuted(qlonglong chatId, bool value)
{
    return chatsModel_->setChatMuted(chatId, value);
}

bool ChatsController::updateChatMissedCallsCount(qlonglong chatId, int count)
{
    return chatsModel_->setChatMissedCalls(chatId, count);
}

// True means that the messages were marked read and the count could be looked up, not that a count
// was written. The count is fetched after the reading: if it is 0 by then, nothing is left to do;
// if it is still 3, it is set to 0 here. Without chatInfo_ that write is skipped and the result is
// still true.
bool ChatsController::clearChatUnreadMessageCount(qlonglong chatId)
{
    if (!messagesModel_->readChatUnreadMessages(chatId))
        return false;
    int count = 0;
    if (chatsModel_->getChatUnreadMessageCount(chatId, count) != ChatsModelResult::Ok)
        return false;
    // At 0 already: nothing is written.
    if (count != 0 && chatInfo_)
        chatInfo_->setChatUnreadMessages(chatId, 0, -1, {});
    return true;
}

// Success uses the same signal as the shortcut in requestOpenSingleChat, so listeners cannot tell
// a newly opened chat from a known one. The signal carries no result, so a failure is only logged.
void ChatsController::onCallbackOpenSingleChatResult(qint64 chatId, CoreApi::NewChatResult result)
{
    if (result == NewChatResult::Ok) {
        emit callbackOpenSingleChatResult(chatId);
        return;
    }
    qCDebug(lcChatsController).noquote() << objectName() << "onCallbackOpenSingleChatResult chatId=" << chatId
                                         << ", result=" << int(result);
}

// Failures are forwarded too, so a listener has to check the result before it uses the chat id.
void ChatsController::onCallbackCreateGroupChatV3Result(qint64 chatId, CoreApi::NewChatResult result)
{
    emit callbackCreateGroupChatV3Result(chatId, result);
}

// Reuses the signal of a successful avatar update, so listeners refresh in the same way.
// callbackUpdateChatAvatarV2Result is not sent, as no update request is being answered.
void ChatsController::onCallbackChatBigAvatarLoaded(qint64 chatId)
{
    emit callbackUpdateChatAvatar(chatId);
}

// Finds the request that a deletion answers. remove both tests and clears a note, and the chain
// stops at the first hit, so one answer gives one signal: a deletion of chat 7 noted only by
// requestLeaveChat goes out as callbackLeaveChatResult, and without a note as
// callbackDeleteChatResult.
void ChatsController::onCallbackChatDeletedResult(qint64 chatId, CoreApi::DeleteChatResult result)
{
    const bool ok = result == DeleteChatResult::Ok;
    // The close and leave signals have result types of their own, so any deletion failure becomes
    // UnknownError there. The exact reason survives only in callbackDeleteChatResult.
    const CloseChatResult closeAnswer = ok ? CloseChatResult::Ok : CloseChatResult::UnknownError;
    const LeaveChatResult leaveAnswer = ok ? LeaveChatResult::Ok : LeaveChatResult::UnknownError;
    if (chatsAwaitingDeleteAndClose_.remove(chatId))
        emit callbackDeleteAndCloseChatResult(chatId, closeAnswer);
    else if (chatsAwaitingDeleteAndLeave_.remove(chatId))
        emit callbackDeleteAndLeaveChatResult(chatId, leaveAnswer);
    else if (chatsAwaitingLeave_.remove(chatId))
        emit callbackLeaveChatResult(chatId, leaveAnswer);
    else
        emit callbackDeleteChatResult(chatId, result);
    if (ok)
        updateTotalUnreadCount();
}

// Answers requestDeleteChat and the second step of requestDeleteAndCloseChat. Without a note for
// the chat no result signal is sent from here, though a success still refreshes the unread total.
void ChatsController::onCallbackChatDeletedForAllResult(qint64 chatId, CoreApi::DeleteChatResult result)
{
    const bool ok = result == DeleteChatResult::Ok;
    // Taken out whatever the result: a note left behind by a refusal would make a later deletion
    // of the same chat clear messages it was not asked to clear.
    const bool clearMessages = chatsAwaitingMessagesClear_.remove(chatId);
    if (ok && clearMessages)
        messagesModel_->clearChatMessages(chatId, false);
    if (chatsAwaitingDeleteAndClose_.remove(chatId))
        emit callbackDeleteAndCloseChatResult(chatId, ok ? CloseChatResult::Ok : CloseChatResult::UnknownError);
    if (ok)
        updateTotalUnreadCount();
}

void ChatsController::onCallbackChatClosedResult(qint64 chatId, CoreApi::CloseChatResult result)
{
    // contains and not remove: after a successful close the note has to stay, because
    // onCallbackChatDeletedForAllResult needs it to report the end of the request.
    if (!chatsAwaitingDeleteAndClose_.contains(chatId)) {
        emit callbackCloseChatResult(chatId, result);
        return;
    }
    // A chat that could not be closed is not deleted. The request ends with the close's own
    // result, and the note goes so that a later close is reported as a plain one.
    if (result != CloseChatResult::Ok) {
        chatsAwaitingDeleteAndClose_.remove(chatId);
        emit callbackDeleteAndCloseChatResult(chatId, result);
        return;
    }
    // Closed: the deletion for everyone is the second step, and its answer the request's.
    chatsModel_->requestDeleteChatForAll(chatId);
}

// The leave result is passed on as it came, so the reason for a failure is kept, unlike in
// onCallbackChatDeletedResult.
void ChatsController::onCallbackLeaveChatResult(qint64 chatId, CoreApi::LeaveChatResult result)
{
    if (chatsAwaitingDeleteAndLeave_.remove(chatId)) {
        emit callbackDeleteAndLeaveChatResult(chatId, result);
        return;
    }
    // Answered: a later deletion of the chat is no longer this leave's.
    chatsAwaitingLeave_.remove(chatId);
    emit callbackLeaveChatResult(chatId, result);
}

void ChatsController::onCallbackUpdateChatNameResult(qint64 chatId, CoreApi::UpdateChatResult result)
{
    answerChatUpdate("onCallbackUpdateChatNameResult", chatId, result, &ChatsGeneratedInterface::callbackUpdateChatName,
                     &ChatsGeneratedInterface::callbackUpdateChatNameResult);
}

void ChatsController::onCallbackUpdateChatAvatarV2Result(qint64 chatId, CoreApi::UpdateChatResult result)
{
    answerChatUpdate("onCallbackUpdateChatAvatarV2Result", chatId, result,
                     &ChatsGeneratedInterface::callbackUpdateChatAvatar,
                     &ChatsGeneratedInterface::callbackUpdateChatAvatarV2Result);
}

void ChatsController::onCallbackUpdateChatNameAndAvatarV2Result(qint64 chatId, CoreApi::UpdateChatResult result)
{
    answerChatUpdate("onCallbackUpdateChatNameAndAvatarV2Result", chatId, result,
                     &ChatsGeneratedInterface::callbackUpdateChatNameAndAvatar,
                     &ChatsGeneratedInterface::callbackUpdateChatNameAndAvatarV2Result);
}

// Shared tail of the three update answers. The changed signal goes out on Ok alone, and before the
// answered one, which goes out for every result: a good name update gives callbackUpdateChatName
// and then callbackUpdateChatNameResult, a failed one a log line and the second signal. emit
// expands to nothing, so calling through the member pointer is an ordinary emission.
void ChatsController::answerChatUpdate(const char *handler, qint64 chatId, UpdateChatResult result,
                                       void (ChatsGeneratedInterface::*changed)(qlonglong),
                                       void (ChatsGeneratedInterface::*answered)(qlonglong, UpdateChatResult))
{
    if (result == UpdateChatResult::Ok)
        emit(this->*changed)(chatId);
    else
        qCDebug(lcChatsController).noquote() << objectName() << QLatin1String(handler) + QLatin1String(" chatId=")
                                             << chatId << ", result=" << int(result);
    emit(this->*answered)(chatId, result);
}

} // namespace CoreApi
