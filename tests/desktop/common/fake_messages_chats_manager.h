#pragma once

#include "fake_chats_manager.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <mutex>

// The chats area with messages, as the message repository reads it: the per-message getters (the
// information, text, content state, file name, progress, thumbnail and resizes) answer from a table
// of messages the test fills (the core's unknown-id answer for a message not in it); the content
// and resize signals come with emitCallback; requestChatMessagesFromMessageV5 pages each chat's ids around the anchor
// as the core does; a held page answers on releaseHeld. The chat getters are FakeChatsManager's. Lives on the kit's
// worker thread, where the kit's API root hands it out once setChatsManager names it; the table
// methods are for any thread.
class FakeMessagesChatsManager : public FakeChatsManager
{
    Q_OBJECT

public:
    struct MessageRow
    {
        CoreApi::MessageInfo info;
        CoreApi::BoolResult edited {CoreApi::APIResult::Ok, false};
        CoreApi::Int64Result sharedContactId {CoreApi::APIResult::Ok, 0};
        CoreApi::StringResult referrer {CoreApi::APIResult::Ok, QString()};
        // The content state, file name and progress are the info's own.
        CoreApi::ByteArrayResult thumbnail {CoreApi::APIResult::Ok, QByteArray()};
        CoreApi::ImageMessageResizesResult resizes {CoreApi::APIResult::Ok, {}};
    };

    // An incoming text of the chat, delivered, at a fixed time a second per id.
    static MessageRow text(qint64 messageId, qint64 chatId, const QString &text, qint64 replyId = 0);
    // An incoming file, image or voice message (by its mime type) of the chat at the container
    // path, its content in the core's state.
    static MessageRow file(qint64 messageId, qint64 chatId, CoreApi::MessageMimeType mime, const QString &path,
                           qint64 size, CoreApi::MessageContentState state);

    // Any thread.
    void setMessage(const MessageRow &row);
    void removeMessage(qint64 messageId);
    // The chat's message ids, oldest first.
    void setChatMessages(qint64 chatId, const QList<qint64> &ids);
    // Where FirstUnreadMessage and FistUnreadMentionMessage anchor; without one, at the last message.
    void setUnreadAnchor(qint64 chatId, qint64 messageId);
    // The first-unread page is around the message but names no place in it, as the core answers
    // when the message after the last read one is the user's own or not stored.
    void setUnplacedUnreadAnchor(qint64 chatId, qint64 messageId);
    // What getMessageNewDeviceInfo answers for the message (the unknown-id answer without one).
    void setNewDeviceInfo(qint64 messageId, const CoreApi::MessageNewDeviceInfoResult &info);

    CoreApi::MessageInfoResult getMessageInfo(qlonglong messageId) override;
    CoreApi::StringResult getMessageText(qlonglong messageId) override;
    CoreApi::ByteArrayResult getMessageTextEntities(qlonglong messageId) override;
    CoreApi::MessageDeliveryStatusResult getMessageDeliveryStatus(qlonglong messageId) override;
    CoreApi::DateTimeResult getMessageDateTime(qlonglong messageId) override;
    CoreApi::BoolResult getMessageEditedFlag(qlonglong messageId) override;
    CoreApi::Int64Result getContactMessageContactId(qlonglong messageId) override;
    CoreApi::StringResult getReferrerToMessage(qlonglong messageId) override;
    CoreApi::MessageContentStateResult getMessageContentState(qlonglong messageId) override;
    CoreApi::StringResult getMessageContentFileName(qlonglong messageId) override;
    CoreApi::Int64Result getMessageFileProgress(qlonglong messageId) override;
    // Both recorded.
    CoreApi::ByteArrayResult getMessageThumbnail(qlonglong messageId) override;
    CoreApi::ImageMessageResizesResult getImageMessageResizes(qlonglong messageId) override;
    // Recorded.
    CoreApi::MessageNewDeviceInfoResult getMessageNewDeviceInfo(qlonglong messageId) override;
    // Recorded with the request id, chat, anchor kind, anchor id, offset and count. A told or
    // released {code} (a CoreApi::GetChatMessagesResult) answers with that outcome: the page
    // itself for Ok and ErrorResultFromCache, else the core's failed answer.
    void requestChatMessagesFromMessageV5(qlonglong requestId, qlonglong chatId,
                                          CoreApi::RelativeMessageType relativeMessage, qlonglong messageId, int offset,
                                          int count, ChatMessagesResultDelegateV4 delegate) override;

    // Both recorded with the chat, the text (V2: the filter's text and kind), from id and limit;
    // they answer the ids of the chat's messages, oldest first, after the from id and at most limit:
    // those whose text holds the search text in any case, else (V2 with no text) those of the
    // kind. A chat with no message list is unknown (InvalidId, no ids), as the core answers. Told
    // or released values {code, QList<qint64> ids} answer in their place.
    void requestSearchChatMessages(qlonglong chatId, QString searchText, qlonglong fromMsgId, qlonglong limit,
                                   SearchChatMessagesDelegate delegate) override;
    void requestSearchChatMessagesV2(qlonglong chatId, const CoreApi::SearchFilter &filter, qlonglong fromMsgId,
                                     qlonglong limit, SearchChatMessagesDelegate delegate) override;

private:
    struct SearchAnswer
    {
        CoreApi::IntResult result;
        QList<qint64> ids;
    };
    SearchAnswer search(qint64 chatId, const CoreApi::SearchFilter &filter, qint64 fromMsgId, qint64 limit) const;

    // The row and whether there is one.
    bool find(qint64 messageId, MessageRow *row) const;
    // What read answers of the message's row, or the unknown-id answer without a row.
    template<typename Read> auto field(qint64 messageId, Read read) const
    {
        MessageRow row;
        return find(messageId, &row) ? read(row) : decltype(read(row)) {};
    }
    CoreApi::MessagesIdsResultV2 page(qint64 requestId, qint64 chatId, CoreApi::RelativeMessageType relativeMessage,
                                      qint64 messageId, int offset, int count) const;

    mutable std::mutex messagesLock_;
    QHash<qint64, MessageRow> messages_;
    QHash<qint64, QList<qint64>> chatMessages_;
    QHash<qint64, qint64> unreadAnchors_;
    QSet<qint64> unplacedAnchors_;
    QHash<qint64, CoreApi::MessageNewDeviceInfoResult> newDeviceInfos_;
};
