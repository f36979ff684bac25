#pragma once

#include "entries/message_entry.h"
#include "records/contact.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QVariantMap>

// Every chat's last message with the contacts its line names, turned on request into the map the
// chat list shows under the chat's name (the keys of LastMessageMap). It never asks the core: the
// message repository reports each chat's last message and every later change of an entry, the
// contact repository every change of a contact, and the provider only says which chat's map must
// be read again. The application root makes one and registers it under this type. GUI thread.
class LastMessageProvider : public QObject
{
    Q_OBJECT

public:
    // What is kept of a chat's last message; each pointer may be null.
    struct LastMessageInfo
    {
        // The entry the message repository handed over, shared.
        QSharedPointer<MessageEntry> message;
        // The cached record of its sender.
        QSharedPointer<Contact> sender;
        // A service notice's second participant.
        QSharedPointer<Contact> targetContact;
    };

    explicit LastMessageProvider(QObject *parent = nullptr);
    ~LastMessageProvider() override;

    // The chat's map as its entry and contacts are now, or LastMessageMap::defaultMap() for a chat
    // without a last message. The entry read is the message repository's for that id, so that an
    // entry it has replaced since is not shown; the one kept here only once the repository has let
    // it go. Reads memory only.
    QVariantMap getLastMessage(qint64 chatId) const;
    // Forgets every chat; announces nothing.
    void clearCache();

signals:
    void lastMessageInfoChanged(qint64 chatId);

public slots:
    // A null message turns the chat's map back to the default one.
    void onLastMessageChanged(qlonglong chatId, QSharedPointer<MessageEntry> message);
    void onMessageChanged(qlonglong messageId);
    void onContactDataChanged(QSharedPointer<Contact> contact);

private:
    void makeConnections();
    // The entry to read for the one kept.
    QSharedPointer<MessageEntry> currentEntry(const QSharedPointer<MessageEntry> &kept) const;

    QHash<qint64, LastMessageInfo> cache_;
};
