#include "local_cached_certificates_storage.h"

#include "core/utils/builtin_values.h"
#include "core/utils/corethread.h"

#include <QIODevice>
#include <QSqlQuery>

namespace CoreApi {

const char *const LocalCachedCertificatesStorage::kOutCacheTable = "ChatKeysCacheOut";
const char *const LocalCachedCertificatesStorage::kInCacheTable = "ChatKeysCacheIn";

namespace {

constexpr QDataStream::Version kColumnStreamVersion = QDataStream::Qt_5_15;

QString outTable()
{
    return QLatin1String(LocalCachedCertificatesStorage::kOutCacheTable);
}

QString inTable()
{
    return QLatin1String(LocalCachedCertificatesStorage::kInCacheTable);
}

template<typename Value> QByteArray toColumn(const Value &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kColumnStreamVersion);
    stream << value;
    return bytes;
}

// A damaged column reads as an empty value: the key set is then not valid and is made anew.
template<typename Value> Value fromColumn(const QByteArray &bytes)
{
    Value value;
    QDataStream stream(bytes);
    stream.setVersion(kColumnStreamVersion);
    stream >> value;
    if (stream.status() != QDataStream::Ok)
        return Value();
    return value;
}

} // namespace

LocalCachedCertificatesStorage::LocalCachedCertificatesStorage(const std::shared_ptr<CoreThread> &thread,
                                                               QSqlDatabase database)
    : LocalCachedCertificatesStorageInterface(std::move(database), QStringLiteral("LocalCachedCertificatesStorage"))
{
    if (thread)
        moveToThread(thread.get());
}

LocalCachedCertificatesStorage::~LocalCachedCertificatesStorage() = default;

bool LocalCachedCertificatesStorage::createTables()
{
    // minVersion is kept for the schema's sake; nothing reads it and new rows carry 0.
    return run("createTables",
               QStringLiteral("CREATE TABLE IF NOT EXISTS ") + outTable()
                   + QStringLiteral(" (chatId INTEGER PRIMARY KEY, knownCertsHash INTEGER, key BLOB, aad BLOB,"
                                    " timeStamp INTEGER, minVersion INTEGER DEFAULT 0, encodedPublicHeader BLOB,"
                                    " knownCertificates BLOB, devicesInfo BLOB)"))
        && run("createTables",
               QStringLiteral("CREATE TABLE IF NOT EXISTS ") + inTable()
                   + QStringLiteral(" (headerHash VARCHAR(32) PRIMARY KEY, key VARCHAR(32), aad VARCHAR(16),"
                                    " timeStamp INTEGER)"))
        && migrateIfNeeded();
}

int LocalCachedCertificatesStorage::version() const
{
    return builtin_values::local_cached_certificates_storage::version;
}

bool LocalCachedCertificatesStorage::migrate(int storedVersion)
{
    // Key sets of older schemas are made anew rather than converted.
    if (builtin_values::local_cached_certificates_storage::migrateClearsOutCache(storedVersion))
        clearAllOutCache();
    return true;
}

ApiV2::CachedCertificatesInfo LocalCachedCertificatesStorage::getCachedCertificatesInfoByChatId(qint64 chatId)
{
    return onStorageThread([this, chatId] { return readChatCertificatesInfo(chatId); },
                           ApiV2::CachedCertificatesInfo());
}

bool LocalCachedCertificatesStorage::updateChatCertificatesInfo(const ApiV2::CachedCertificatesInfo &info)
{
    return onStorageThread([this, &info] { return writeChatCertificatesInfo(info); }, false);
}

quint64 LocalCachedCertificatesStorage::getOwnCertificatesKnownHash()
{
    return onStorageThread([this] { return readOwnCertificatesKnownHash(); }, quint64(0));
}

bool LocalCachedCertificatesStorage::updateOwnCertificatesInfo(quint64 hash, const QList<QByteArray> &certificates)
{
    return onStorageThread([this, hash, &certificates] { return writeOwnCertificatesInfo(hash, certificates); }, false);
}

bool LocalCachedCertificatesStorage::clearAllOutCache()
{
    return onStorageThread([this] { return deleteOutCache(); }, false);
}

ApiV2::CachedPublicHeaderInfo
LocalCachedCertificatesStorage::getPublicHeaderInfoByHeaderHash(const QByteArray &headerHash)
{
    return onStorageThread([this, &headerHash] { return readPublicHeaderInfo(headerHash); },
                           ApiV2::CachedPublicHeaderInfo());
}

bool LocalCachedCertificatesStorage::updatePublicHeaderInfo(const ApiV2::CachedPublicHeaderInfo &info)
{
    return onStorageThread([this, &info] { return writePublicHeaderInfo(info); }, false);
}

ApiV2::CachedCertificatesInfo LocalCachedCertificatesStorage::readChatCertificatesInfo(qint64 chatId)
{
    ApiV2::CachedCertificatesInfo info;
    QSqlQuery query(database_);
    if (!run(query, "getCachedCertificatesInfoByChatId",
             QStringLiteral("SELECT knownCertsHash, key, aad, timeStamp, encodedPublicHeader, knownCertificates,"
                            " devicesInfo FROM ")
                 + outTable() + QStringLiteral(" WHERE chatId = :chatId"),
             {{QStringLiteral(":chatId"), chatId}})
        || !query.next())
        return info;
    info.chatId = chatId;
    info.knownCertsHash = query.value(0).toLongLong();
    info.key = query.value(1).toByteArray();
    info.aad = query.value(2).toByteArray();
    info.timeStamp = query.value(3).toLongLong();
    info.encodedPublicHeader = query.value(4).toByteArray();
    info.knownCertificates = fromColumn<QList<QByteArray>>(query.value(5).toByteArray());
    info.devicesInfo = fromColumn<ApiV2::DevicesInfo>(query.value(6).toByteArray());
    return info;
}

bool LocalCachedCertificatesStorage::writeChatCertificatesInfo(const ApiV2::CachedCertificatesInfo &info)
{
    if (!info.isValid()) {
        qCCritical(lcLocalStorage) << "ERROR: certs info not valided";
        return false;
    }
    QSqlQuery query(database_);
    return run(query, "updateChatCertificatesInfo",
               QStringLiteral("INSERT OR REPLACE INTO ") + outTable()
                   + QStringLiteral(" (chatId, knownCertsHash, key, aad, timeStamp, minVersion, encodedPublicHeader,"
                                    " knownCertificates, devicesInfo) VALUES(:chatId, :knownCertsHash, :key, :aad,"
                                    " :timeStamp, 0, :encodedPublicHeader, :knownCertificates, :devicesInfo)"),
               {{QStringLiteral(":chatId"), info.chatId},
                {QStringLiteral(":knownCertsHash"), info.knownCertsHash},
                {QStringLiteral(":key"), info.key},
                {QStringLiteral(":aad"), info.aad},
                {QStringLiteral(":timeStamp"), info.timeStamp},
                {QStringLiteral(":encodedPublicHeader"), info.encodedPublicHeader},
                {QStringLiteral(":knownCertificates"), toColumn(info.knownCertificates)},
                {QStringLiteral(":devicesInfo"), toColumn(info.devicesInfo)}});
}

quint64 LocalCachedCertificatesStorage::readOwnCertificatesKnownHash()
{
    QSqlQuery query(database_);
    if (!run(query, "getOwnCertificatesKnownHash",
             QStringLiteral("SELECT knownCertsHash FROM ") + outTable() + QStringLiteral(" WHERE chatId = 0"))
        || !query.next())
        return 0;
    // The hash is unsigned; the column keeps its bits as a signed 64-bit integer.
    return quint64(query.value(0).toLongLong());
}

bool LocalCachedCertificatesStorage::writeOwnCertificatesInfo(quint64 hash, const QList<QByteArray> &certificates)
{
    // The own row holds only the own certificates: a key set made for the old ones goes with them.
    QSqlQuery query(database_);
    return run(query, "updateOwnCertificatesInfo",
               QStringLiteral("INSERT OR REPLACE INTO ") + outTable()
                   + QStringLiteral(" (chatId, knownCertsHash, timeStamp, minVersion, knownCertificates)"
                                    " VALUES(0, :knownCertsHash, 0, 0, :knownCertificates)"),
               {{QStringLiteral(":knownCertsHash"), qint64(hash)},
                {QStringLiteral(":knownCertificates"), toColumn(certificates)}});
}

bool LocalCachedCertificatesStorage::deleteOutCache()
{
    QSqlQuery query(database_);
    return run(query, "clearAllOutCache", QStringLiteral("DELETE FROM ") + outTable());
}

ApiV2::CachedPublicHeaderInfo LocalCachedCertificatesStorage::readPublicHeaderInfo(const QByteArray &headerHash)
{
    ApiV2::CachedPublicHeaderInfo info;
    if (headerHash.size() != ApiV2::CachedPublicHeaderInfo::kHeaderHashSize) {
        qCCritical(lcLocalStorage) << "ERROR: bad header hash size:" << headerHash.size();
        return info;
    }
    QSqlQuery query(database_);
    if (!run(query, "getPublicHeaderInfoByHeaderHash",
             QStringLiteral("SELECT key, aad, timeStamp FROM ") + inTable()
                 + QStringLiteral(" WHERE headerHash = :headerHash"),
             {{QStringLiteral(":headerHash"), headerHash}})
        || !query.next())
        return info;
    info.headerHash = headerHash;
    info.key = query.value(0).toByteArray();
    info.aad = query.value(1).toByteArray();
    info.timeStamp = query.value(2).toLongLong();
    return info;
}

bool LocalCachedCertificatesStorage::writePublicHeaderInfo(const ApiV2::CachedPublicHeaderInfo &info)
{
    if (!info.isUsable()) {
        qCCritical(lcLocalStorage) << "ERROR: public header info not valided";
        return false;
    }
    QSqlQuery query(database_);
    return run(query, "updatePublicHeaderInfo",
               QStringLiteral("INSERT OR REPLACE INTO ") + inTable()
                   + QStringLiteral(" (headerHash, key, aad, timeStamp) VALUES(:headerHash, :key, :aad, :timeStamp)"),
               {{QStringLiteral(":headerHash"), info.headerHash},
                {QStringLiteral(":key"), info.key},
                {QStringLiteral(":aad"), info.aad},
                {QStringLiteral(":timeStamp"), info.timeStamp}});
}

} // namespace CoreApi

#include "moc_local_cached_certificates_storage.cpp"
