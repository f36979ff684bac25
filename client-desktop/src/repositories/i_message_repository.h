#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class MessageEntry;
class MessageProcessor;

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
    // The message is announced with messageChanged once the contact's data has been loaded: once
    // for every call, in the order of the calls.
    virtual void addWaitForContactLoaded(qint64 contactId, qint64 messageId) = 0;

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
