/*
 * Implements the push interface over a SQL table; the thread given to the constructor is the one
 * the object's queued slots run on.
 */
#pragma once

#include "core/storages/push_messages_storage_interface.h"

#include <memory>

class CoreThread;

// Storage's thread (CoreExecutionThread).
class PushMessagesStorage : public PushMessagesStorageInterface
{
    Q_OBJECT
public:
    PushMessagesStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~PushMessagesStorage() override;

    QList<PushMessage> getReceivedPushMessages() override;
    bool removeAll() override;

protected:
    bool createTables() override;
};
