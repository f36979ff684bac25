#pragma once

#include "core/storages/local_calls_storage_interface.h"

#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>

class CoreThread;
class QSqlQuery;

// The call history in the container database, table Calls.
// Storage's thread (CoreExecutionThread).
class LocalCallsStorage : public LocalCallsStorageInterface
{
    Q_OBJECT
public:
    LocalCallsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~LocalCallsStorage() override;

    bool insertCall(CacheCallInfo &info) override;
    bool deleteCall(qint64 id) override;
    bool deleteChatCalls(qint64 chatId) override;
    bool deleteAllCalls() override;
    bool updateCallMessageId(qint64 id, qint64 messageId) override;
    QList<qint64> getLocalCallIds(CoreApi::CallSelectType selection, int count) override;
    QList<qint64> getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count) override;
    utility::optional<CacheCallInfo> getCallInfoByLocalID(qint64 id) override;
    utility::optional<CacheCallInfo> getCallInfoByInitiatoGeneratedId(const QString &callId) override;

    static const char *const kTableName;

protected:
    bool createTables() override;
    int version() const override;

private:
    // The database has no change notifications: the deleted rows' ids are read and the rows
    // deleted in one savepoint, and announced once it is released.
    bool deleteRows(const char *operation, const QString &where, const Bindings &values);
    // Without `belowId`, every row of the selection.
    QList<qint64> selectIds(const char *operation, utility::optional<qint64> belowId, CoreApi::CallSelectType selection,
                            int count);
    utility::optional<CacheCallInfo> selectOne(const char *operation, const QString &where, const Bindings &values);
};
