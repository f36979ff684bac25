#pragma once

#include "core/storages/local_cached_requests_storage_interface.h"

#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>

class CoreThread;
class QSqlQuery;

// The cached requests in the container database, table CachedRequests.
// Storage's thread (CoreExecutionThread), except where the interface says otherwise.
class LocalCachedRequestsStorage : public LocalCachedRequestsStorageInterface
{
    Q_OBJECT
public:
    LocalCachedRequestsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~LocalCachedRequestsStorage() override;

    qint64 addNewRequest(CachedRequestTags tag, const QByteArray &request) override;
    bool removeRequestById(qint64 id) override;
    QList<CachedRequest> getRequestsByTag(CachedRequestTags tag) override;
    bool isRequestExist(qint64 id) override;
    std::optional<QSet<qint64>> existingRequests(const QList<qint64> &ids) override;
    bool removeRequestsByTag(CachedRequestTags tag) override;

    static const char *const kTableName;

protected:
    bool createTables() override;
    int version() const override;
    bool migrate(int storedVersion) override;

private:
    // Row ids double as request ids of the frontend connection, whose own counter starts at small
    // numbers: the table's first id is a random r << 32 (0 < r < 2^31), chosen once per table.
    bool genInitialSequence();
};
