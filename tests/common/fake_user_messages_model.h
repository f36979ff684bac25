/*
 * Stands in for the messages model with two working operations: a chat lookup that reads a public
 * table, and a removal that writes to a public log. The two don't affect each other, so a message
 * logged as removed is still found by the lookup. The remaining overrides are there to make the
 * class concrete; they return fixed values at once, leave their output arguments alone and drop
 * the delegates they are given. Nothing here takes a lock around the table, so the test should
 * fill it on the thread that does the lookups.
 */
#pragma once

// The messages model as the calls controller asks it: the chats of the messages the test
// declares, and the removals it is asked for. Every other operation answers nothing, false or
// NoMessage.
//
//   auto messages = std::make_shared<FakeUserMessagesModel>();   call initialize()
//   messages->messageChats.insert(900, 5)     getMessageChatId(900) answers chat 5
//   messages->log                             each markMessagesRemoved (chat, the ids as a QVariantList)
// The test's thread, which the controller shares.

#include "call_log.h"
#include "core/models/messages/usermessagesmodel_interface.h"

#include <QHash>

// Both data members are public on purpose of use: the test edits the table and reads the log
// directly, with no setters between.
class FakeUserMessagesModel : public UserMessagesModelInterface
{
    Q_OBJECT
public:
    FakeUserMessagesModel() : UserMessagesModelInterface(false) { }

    // Receives markMessagesRemoved calls only; the other overrides leave no trace here.
    CallLog log;
    // Maps a message id to its chat id. Inserting the same message again replaces its chat, and
    // changes take effect at the next lookup.
    QHash<qint64, qint64> messageChats;

    // Returns Done and sets chatId for a declared message, otherwise NoMessage. A chat id of 0 in
    // the table still counts as found, because the answer depends on the key alone.
    MessagesResult getMessageChatId(qint64 messageId, qint64 &chatId) override;
    // Logs one entry per call, even for an empty id list, and does not check the ids against
    // messageChats.
    void markMessagesRemoved(qint64 chatId, const QList<qint64> &messagesIds) override;

    // Not asked by the calls controller.
    qint64 addChatServiceMessage(const SeviceMessageData &) override { return 0; }
    // The two batch calls answer differently: beginning one returns false, ending one returns
    // true, and no state links them.
    bool beginSendBatch() override { return false; }
    bool endSendBatch() override { return true; }
    // The send and forward overrides report Sent although nothing is stored or logged. The pointer
    // argument is not written, so a caller that reads a message id through it sees its own earlier
    // value.
    SendResult sendChatMessage(qint64, const QString &, const QString &, const CoreApi::SendOptions &,
                               qint64 *) override
    {
        return SendResult::Sent;
    }
    SendResult sendChatMessageWithContent(qint64, const QString &, const ContentFileInfo &, qint64, qint64) override
    {
        return SendResult::Sent;
    }
    SendResult sendChatImageMessage(qint64, const QString &, QString, const QList<CoreApi::ResizeInfoForSend> &, qint64,
                                    qint64) override
    {
        return SendResult::Sent;
    }
    // The resize list stays as passed in, so an empty one remains empty.
    void getNeededImageResizes(qint64, const ContentImageInfo &, QList<CoreApi::ResizeInfoForSend> &) override { }
    SendResult forwardMessage(qint64, qint64) override { return SendResult::Sent; }
    SendResult forwardFile(const QString &, qint64) override { return SendResult::Sent; }
    QList<qint64> getChatMessages(qint64, int, int) override { return {}; }
    // The delegates of these requests are dropped without being called. Code that waits for such
    // an answer would wait forever, so a test that needs one has to override the method.
    void requestChatMessagesFromMessageV4(qint64, qint64, qint64, int, int, MessagesIdsDelegate) override { }
    void requestChatMessagesFromLastV2(qint64, qint64, int, int, MessagesIdsDelegate) override { }
    void requestChatMessagesFromFirstUnread(qint64, qint64, int, int, MessagesIdsDelegate) override { }
    void requestChatMessagesFromFirstUnreadMention(qint64, qint64, int, int, MessagesIdsDelegate) override { }
    void cancelChatMessagesRequest(qint64) override { }
    void cancelAllChatMessagesRequests() override { }
    void setMessagesCacheMode(bool) override { }
    void setRetryGetMessagesOnNetworkError(bool) override { }
    int getRetryGetMessagesTimerValue() override { return 0; }
    QHash<qint64, qint64> previousMessageIds(qint64, const QList<qint64> &) override { return {}; }
    // Returns no messages and leaves the int reference unwritten; a caller must have initialized
    // it.
    QList<qint64> getChatMessagesFromMessage(qint64, qint64, int, int, int &) override { return {}; }
    void requestChatSendingMessages(qint64) override { }
    void getChatSendingMessages(qint64, QList<qint64> &) override { }
    void requestChatFirstUnreadMessage(qint64) override { }
    // This delegate is never called either, unlike an answer that says there is no unread message.
    void requestChatFirstUnreadMessageV2(qint64, FirstUnreadDelegate) override { }
    // Zero stands in the place of a message id here; no lookup is made.
    qint64 getChatFirstUnreadMessage(qint64) override { return 0; }
    // From here on the per-message getters answer NoMessage even for ids declared in messageChats,
    // since that table serves getMessageChatId alone. Their output arguments keep the caller's
    // values, so the result has to be checked before they are read.
    MessagesResult getMessageType(qint64, CoreApi::MessageType &) override { return NoMessage; }
    MessagesResult getMessageText(qint64, QString &) override { return NoMessage; }
    MessagesResult getMessageTextEntities(qint64, QByteArray &) override { return NoMessage; }
    MessagesResult getMessageDateTime(qint64, QDateTime &) override { return NoMessage; }
    MessagesResult getMessageDestructionDateTime(qint64, QDateTime &) override { return NoMessage; }
    MessagesResult getMessageContentFileName(qint64, QString &) override { return NoMessage; }
    MessagesResult getMessageContentFileSize(qint64, unsigned long long &) override { return NoMessage; }
    MessagesResult getMessageMimeType(qint64, QByteArray &) override { return NoMessage; }
    MessagesResult getMessageFileProgress(qint64, int &) override { return NoMessage; }
    MessagesResult getMessageContactId(qint64, qint64 &) override { return NoMessage; }
    MessagesResult getMessageDeliveryStatus(qint64, CoreApi::MessageDeliveryStatus &) override { return NoMessage; }
    MessagesResult getMessageContentState(qint64, CoreApi::MessageContentState &) override { return NoMessage; }
    MessagesResult getMessageEditedFlag(qint64, bool &) override { return NoMessage; }
    MessagesResult getMessageEditedDateTime(qint64, QDateTime &) override { return NoMessage; }
    MessagesResult getMessageForwardedFlag(qint64, bool &) override { return NoMessage; }
    MessagesResult getMessageReplyId(qint64, qint64 &) override { return NoMessage; }
    MessagesResult getContactMessageContactId(qint64, qint64 &) override { return NoMessage; }
    MessagesResult getMessageThumbnail(qint64, QByteArray &) override { return NoMessage; }
    MessagesResult getMessageInfo(qint64, CoreApi::MessageInfo &, QByteArray &) override { return NoMessage; }
    MessagesResult getImageMessageResizes(qint64, QList<CoreApi::ResizeInfo> &) override { return NoMessage; }
    MessagesResult getMessageNewDeviceInfo(qint64, CoreApi::MessageNewDeviceInfo &) override { return NoMessage; }
    MessagesResult getMessagePreviewInfo(qint64, CoreApi::MessagePreviewInfo &) override { return NoMessage; }
    MessagesResult getMessagePreviewImage(qint64, QByteArray &, QString &) override { return NoMessage; }
    // A setter, yet it answers like the getters: the picture is dropped and NoMessage returned.
    MessagesResult setMessagePreviewImage(qint64, const QByteArray &) override { return NoMessage; }
    MessagesResult getMessageSenderId(qint64, qint64 &) override { return NoMessage; }
    MessagesResult getMessageMentionedFlag(qint64, bool &) override { return NoMessage; }
    MessagesResult getMessageServerId(qint64, qint64 &) override { return NoMessage; }
    // These requests all return the same 0, so their results can't be used to tell one request
    // from another.
    quint64 requestUrlIV(const QString &) override { return 0; }
    quint64 requestUrlIV(const QByteArray &, const QByteArray &) override { return 0; }
    quint64 requestMessageIV(qint64) override { return 0; }
    // Returns without calling the delegate.
    void requestMessageMiniBubbleInfo(qint64, MiniBubbleDelegate) override { }
    void clearChatMessages(qint64, bool) override { }
    // Not the removal that gets logged: calls to this one vanish, while markMessagesRemoved is
    // recorded.
    void removeChatMessages(qint64, const QList<qint64> &) override { }
    int editMessage(qint64, const QString &, const QByteArray &) override { return 0; }
    int setMessageReadStatus(qint64, bool) override { return 0; }
    void startContentUploading(qint64) override { }
    void stopContentUploading(qint64) override { }
    void startContentDownloading(qint64, int) override { }
    int startResizeDownloading(qint64, int) override { return 0; }
    void stopContentDownloading(qint64) override { }
    bool readChatUnreadMessages(qint64) override { return false; }
    // False comes with the output id unwritten.
    bool getLastMessageId(qint64, qint64 &) override { return false; }
    // The reference is both input and output in its type; it keeps the id the caller put in.
    bool getIncomingMessageIdBeforeThisMessageId(qint64 &) override { return false; }
    bool isPackInProgress() override { return false; }
    // The result list is not cleared, so ids already in it survive a search that answers false.
    bool searchChatMessages(qint64, const QString &, qint64, qint64, QList<qint64> &) override { return false; }
    bool getChatMessagesWithMimeType(qint64, const QByteArray &, qint64, qint64, QList<qint64> &) override
    {
        return false;
    }
    void removeChatMesagesFromCache(qint64, qint64) override { }
    void processPushMessages() override { }
    // Returns 0 and records nothing, so a test can't see from the log that a call message was
    // sent.
    qint64 sendVoiceCallService(qint64, QString, bool) override { return 0; }
    qint64 sendConferenceCallStarted(qint64) override { return 0; }
    void sendGroupChatMuted(qint64, bool) override { }
    void groupChatCreated(qint64, bool) override { }
};
