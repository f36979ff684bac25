#pragma once

#include "interfaces/comments_info.h"

#include "core/types/chat_api_results.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class MessageEntry;
class MessageProcessor;
struct AttachmentData;

// One page of a chat's timeline to ask for: count ids from offset around the anchor (0 the anchor,
// negative older, positive newer). In an answer referenceMessageId is the anchor the core found.
// A value; any thread.
struct FetchOptions
{
    // The anchor when relativeMessage is MessageId.
    qint64 referenceMessageId = 0;
    CoreApi::RelativeMessageType relativeMessage = CoreApi::RelativeMessageType::MessageId;
    // The caller's own marker, carried back unread.
    int flags = 0;
    // Above 0.
    int count = 0;
    int offset = 0;
};

// One answered page: the ids oldest first, and whether older and newer messages exist beyond it.
// A value; any thread.
struct FetchResult
{
    QList<qint64> ids;
    bool hasPrevious = false;
    bool hasNext = false;
    // The core refused or could not read the page (a bad anchor, a cancellation, a service
    // error): no ids, and the two flags say nothing of what lies beyond it.
    bool failed = false;
};

Q_DECLARE_METATYPE(FetchOptions)
Q_DECLARE_METATYPE(FetchResult)

// The GUI side's store of message entries as its users see it: entries by message id, the one
// processor of message text, the second loading step of an entry, and the signals of every change,
// which the list models and presenters follow. The application registers one under this type in
// the Registry, and users look it up there at each use. Every operation and signal: GUI thread.
class IMessageRepository : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The cached entry, or null; a lookup makes the entry the most recently used one.
    virtual QSharedPointer<MessageEntry> findMessage(qint64 messageId) const = 0;
    // Empties the entry cache; entries still held elsewhere stay alive.
    virtual void clearCache() = 0;
    // The processor that makes the HTML form of every entry's text.
    virtual const MessageProcessor &messageProcessor() = 0;
    // Starts the second loading step of a cached entry that is not loaded yet; for an entry that is
    // loading or loaded, or an id not cached, nothing.
    virtual void requestLoadEntry(qint64 messageId) = 0;
    // (chat id, the options with the anchor found, the page, the request id)
    using FetchDelegate = Delegate<long long, const FetchOptions &, const FetchResult &, long long>;
    // Asks for a page of the chat's ids; the delegate gets it once every entry of the page (and of
    // the messages its messages reply to) is cached. The request's id, or 0 when it is refused (a
    // count not above 0, no core): then the delegate is never called.
    virtual qint64 requestFetchChatMessages(qint64 chatId, const FetchOptions &options, const FetchDelegate &delegate)
        = 0;
    using MessageDelegate = Delegate<long long, const QSharedPointer<MessageEntry> &>;
    // Reads the message from the core anew and caches its entry (not loaded yet); the delegate gets
    // (id, entry), with a null entry at once when there is no core.
    virtual void requestMessage(qint64 messageId, const MessageDelegate &delegate) = 0;
    // The message's thumbnail bytes as they are now, read anew at each request: the delegate gets
    // (id, bytes) once, from the chats area's thread, with empty bytes when the core has none.
    // Without a core it is never called.
    virtual void requestMessageThumbnailData(qint64 messageId,
                                             const Delegate<long long, const QByteArray &> &delegate) const = 0;
    // The file data of an attachment message: the delegate gets the record once, from the chats
    // area's thread, whatever the core answered (the record's codes tell). Without a core it is
    // never called.
    virtual void requestAttachmentData(qint64 messageId, const Delegate<const AttachmentData &> &delegate) const = 0;
    // Asks the core for the sign-in details of a new-device notice; they go into its cached entry,
    // which is then announced with messageChanged. Details the core cannot read leave it as it is.
    virtual void requestNewDeviceInfo(qint64 messageId) = 0;
    using CommentsInfoDelegate = Delegate<const QString &, const CommentsInfo &>;
    // The comments of the chat the reference URL names: the delegate gets (url, info) once, always
    // on a later turn of the GUI thread's event loop, with whatever count the core reports, also
    // for a failure. Without a core it is never called.
    virtual void requestCommentsInfo(const QString &url, const CommentsInfoDelegate &delegate) = 0;
    // Asks the core again for what the cached message shows of another object (the chat of an
    // invitation card); the change is announced with messageChanged. Other messages: nothing.
    virtual void requestUpdateMessage(qint64 messageId) = 0;
    // The message is announced with messageChanged once the contact's data has been loaded: once
    // for every call, in the order of the calls.
    virtual void addWaitForContactLoaded(qint64 contactId, qint64 messageId) = 0;
    // (chat id, from-message id, limit, the found ids): the request's values as the core echoes them.
    using SearchMessagesDelegate = Delegate<long long, long long, long long, const QList<long long> &>;
    // Finds up to limit messages of the chat whose text holds searchText, in the core's order; the
    // delegate gets them once every found message is cached, also after a failure (then as a rule
    // none). A limit below 1 or no core: the delegate is never called.
    virtual void requestMessagesSearch(qint64 chatId, const QString &searchText, qint64 fromMsgId, qint64 limit,
                                       const SearchMessagesDelegate &delegate)
        = 0;
    // The ids of the chat's messages that match the filter (its text, else its kind), at most 999
    // from the first; nothing is cached. The delegate gets (chat id, 0, 999, ids) on success only.
    virtual void requestAttachmentsByType(qint64 chatId, const CoreApi::SearchFilter &filter,
                                          const SearchMessagesDelegate &delegate)
        = 0;

signals:
    // A cached entry was replaced or updated.
    void messageChanged(qint64 messageId);
    // A new message's entry has been cached.
    void messageAdded(qint64 chatId, qint64 messageId);
    // The core deleted the messages; their entries are already out of the cache.
    void messagesRemoved(qint64 chatId, QList<qint64> messagesIds);
    // The chat's last message changed; message is its cached entry, null when the chat has none.
    void lastChatMessageChanged(qint64 chatId, QSharedPointer<MessageEntry> message);
};
