#pragma once

#include "core/storages/abstract_local_storage.h"
#include "core/types/cached_certificates_types.h"

#include <QByteArray>
#include <QList>

namespace CoreApi {

// The certificates cache. Its out cache keeps one key set per local chat (chat id 0: the own
// devices' certificates); its in cache keeps the key and AAD of public headers already unwrapped,
// under the header's hash.
// Any thread: the operations run on the storage's thread, and a caller on another thread (the
// crypto thread) waits for them there. They are also invokable by name.
class LocalCachedCertificatesStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    LocalCachedCertificatesStorageInterface(QSqlDatabase database, QString storageName)
        : AbstractLocalStorage(std::move(database), std::move(storageName))
    {
        qRegisterMetaType<CoreApi::ApiV2::CachedCertificatesInfo>();
        qRegisterMetaType<CoreApi::ApiV2::CachedPublicHeaderInfo>();
    }

    // The records are named in full so that callers by name use the names they were registered under.

    // The chat's stored key set; one that is not valid (chat id -1) when none is stored.
    Q_INVOKABLE virtual CoreApi::ApiV2::CachedCertificatesInfo getCachedCertificatesInfoByChatId(qint64 chatId) = 0;
    // Stores the set as its chat's row, replacing the old one. A set that is not valid is refused.
    Q_INVOKABLE virtual bool updateChatCertificatesInfo(const CoreApi::ApiV2::CachedCertificatesInfo &info) = 0;
    // The hash of the own certificates as last learned from the server; 0 when none is stored.
    Q_INVOKABLE virtual quint64 getOwnCertificatesKnownHash() = 0;
    // Replaces the own row (chat id 0) with that hash and list.
    Q_INVOKABLE virtual bool updateOwnCertificatesInfo(quint64 hash, const QList<QByteArray> &certificates) = 0;
    // Forgets every key set, the own row included.
    Q_INVOKABLE virtual bool clearAllOutCache() = 0;
    // The record stored under that 32-byte hash; an empty one (empty bytes, time stamp 0) when
    // none is stored or the hash has another size.
    Q_INVOKABLE virtual CoreApi::ApiV2::CachedPublicHeaderInfo
    getPublicHeaderInfoByHeaderHash(const QByteArray &headerHash)
        = 0;
    // Stores the record under its hash, replacing the old one. A record that is not usable is refused.
    Q_INVOKABLE virtual bool updatePublicHeaderInfo(const CoreApi::ApiV2::CachedPublicHeaderInfo &info) = 0;
};

} // namespace CoreApi
