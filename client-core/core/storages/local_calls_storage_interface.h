#pragma once

#include "core/storages/abstract_local_storage.h"
#include "core/types/call_types.h"
#include "core/utils/optional.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One call of the call history.
struct CacheCallInfo
{
    // The row id in the calls table; 0 before the record is stored.
    qint64 id = 0;
    qint64 chatId = 0;
    // The chat message that shows the call; 0 for none.
    qint64 messageId = 0;
    // When the call began; kept to the millisecond.
    QDateTime dateTime;
    // Talk time in milliseconds.
    qint32 duration = 0;
    bool isIncoming = false;
    // Set when the call ends; a record of a call still running says it failed.
    CoreApi::CallResult callResult = CoreApi::CallResult::Failed;
    // The call's text id, the same on both ends of the call.
    QString callId;
    // When the call was established; the call's own bookkeeping, not stored.
    utility::optional<QDateTime> establishedTime;
};

Q_DECLARE_METATYPE(CacheCallInfo)

// The call history.
// Storage's thread (CoreExecutionThread).
class LocalCallsStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    LocalCallsStorageInterface(QSqlDatabase database, QString storageName)
        : AbstractLocalStorage(std::move(database), std::move(storageName))
    {
        qRegisterMetaType<CacheCallInfo>("CacheCallInfo");
    }

    // Stores the record as a new row and sets its id. A record without a call id is refused.
    virtual bool insertCall(CacheCallInfo &info) = 0;
    // Each answers whether its statement ran and announces every row it deleted.
    virtual bool deleteCall(qint64 id) = 0;
    virtual bool deleteChatCalls(qint64 chatId) = 0;
    virtual bool deleteAllCalls() = 0;
    // False when there is no such row.
    virtual bool updateCallMessageId(qint64 id, qint64 messageId) = 0;
    // Row ids of the selection, newest start time first, at most `count` of them.
    virtual QList<qint64> getLocalCallIds(CoreApi::CallSelectType selection, int count) = 0;
    // The same, only for rows whose id is below `sinceId`: the next page after that id.
    virtual QList<qint64> getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count) = 0;
    virtual utility::optional<CacheCallInfo> getCallInfoByLocalID(qint64 id) = 0;
    // The first stored call with that call id.
    virtual utility::optional<CacheCallInfo> getCallInfoByInitiatoGeneratedId(const QString &callId) = 0;

signals:
    // Once for each row a delete of this storage removed.
    void callbackCallHistoryRecordDeleted(qint64 id);
};
