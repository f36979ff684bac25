#pragma once

#include "core/storages/abstract_local_storage.h"

#include <QDateTime>
#include <QList>
#include <QString>

// A push that arrived before its message was downloaded, as the platform stored it.
struct PushMessage
{
    qint64 id = 0;
    // The chat's and the message's ids on the server.
    qint64 chatId = 0;
    qint64 messageId = 0;
    QDateTime timestamp;
    // The encrypted payload, Base64.
    QString data;
};

// The pushes waiting in the unencrypted database. The platform writes them; the core only reads and
// empties the table.
// Storage's thread.
class PushMessagesStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    using AbstractLocalStorage::AbstractLocalStorage;

    // Empty also when the query fails.
    virtual QList<PushMessage> getReceivedPushMessages() = 0;
    virtual bool removeAll() = 0;
};
