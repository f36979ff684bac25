#pragma once

#include "core/storages/local_cached_certificates_storage_interface.h"

#include <QThread>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>

class CoreThread;
class QSqlQuery;

namespace CoreApi {

// The certificates cache in the container database: tables ChatKeysCacheOut and ChatKeysCacheIn.
// The certificate list and the devices of a key set are each kept in one column as a Qt data
// stream (version Qt_5_15) of the list.
// Any thread (see the interface); the protected and private parts run on the storage's thread.
class LocalCachedCertificatesStorage : public LocalCachedCertificatesStorageInterface
{
    Q_OBJECT
public:
    LocalCachedCertificatesStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~LocalCachedCertificatesStorage() override;

    ApiV2::CachedCertificatesInfo getCachedCertificatesInfoByChatId(qint64 chatId) override;
    bool updateChatCertificatesInfo(const ApiV2::CachedCertificatesInfo &info) override;
    quint64 getOwnCertificatesKnownHash() override;
    bool updateOwnCertificatesInfo(quint64 hash, const QList<QByteArray> &certificates) override;
    bool clearAllOutCache() override;
    ApiV2::CachedPublicHeaderInfo getPublicHeaderInfoByHeaderHash(const QByteArray &headerHash) override;
    bool updatePublicHeaderInfo(const ApiV2::CachedPublicHeaderInfo &info) override;

    static const char *const kOutCacheTable;
    static const char *const kInCacheTable;

protected:
    bool createTables() override;
    int version() const override;
    bool migrate(int storedVersion) override;

private:
    // Runs the operation on the storage's thread and answers its result; `fallback` when the
    // storage's thread did not take the call.
    template<typename Result, typename Operation> Result onStorageThread(Operation &&operation, Result fallback)
    {
        if (QThread::currentThread() == thread())
            return operation();
        Result result = fallback;
        if (!invokeBlockedQueuedConnectionWithoutDeadlock(this, std::forward<Operation>(operation), &result))
            return fallback;
        return result;
    }

    ApiV2::CachedCertificatesInfo readChatCertificatesInfo(qint64 chatId);
    bool writeChatCertificatesInfo(const ApiV2::CachedCertificatesInfo &info);
    quint64 readOwnCertificatesKnownHash();
    bool writeOwnCertificatesInfo(quint64 hash, const QList<QByteArray> &certificates);
    bool deleteOutCache();
    ApiV2::CachedPublicHeaderInfo readPublicHeaderInfo(const QByteArray &headerHash);
    bool writePublicHeaderInfo(const ApiV2::CachedPublicHeaderInfo &info);
};

} // namespace CoreApi
