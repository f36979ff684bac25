#include "cryptocontainer.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QVariant>

namespace CoreApi {
namespace {

const char kInsertINode[] = "INSERT INTO iNodes DEFAULT VALUES";
const char kUpdateFileSize[] = "UPDATE Files SET fileSize = :fileSize WHERE iNode = :iNode";
const char kSelectStartBlock[] = "SELECT startChain FROM iNodes WHERE id = :iNode";
const char kUpdateStartBlock[] = "UPDATE iNodes SET startChain = :startChain WHERE id = :id";
const char kInsertChain[] = "INSERT INTO fileChains(iNode, chainData) VALUES(:iNode, :chainData)";
const char kInsertLinkedChain[]
    = "INSERT INTO fileChains(iNode, chainData, nextChain) VALUES(:iNode, :chainData, :nextChain)";
const char kNextChainId[] = "SELECT seq + 1 FROM sqlite_sequence WHERE name = 'fileChains'";
const char kUpdatePrevBlock[] = "UPDATE fileChains SET nextChain = :nextChain WHERE id = :id";
const char kUpdateChain[] = "UPDATE fileChains SET chainData = :chainData WHERE id = :id";
const char kReadChain[] = "SELECT chainData, nextChain FROM fileChains WHERE id = :id";
const char kChainLength[] = "SELECT COALESCE(SUM(LENGTH(chainData)), 0) FROM fileChains WHERE iNode = :iNode";

// An update by id that reaches no row would leave a chain pointing nowhere: it counts as failed.
bool execUpdateOfOneRow(QSqlQuery &query)
{
    const bool done = query.exec() && query.numRowsAffected() == 1;
    query.finish();
    return done;
}

// The one number a statement selects for an inode, or the fallback when there is none.
qint64 numberOfInode(QSqlQuery &query, qint64 iNode, qint64 fallback)
{
    query.bindValue(QStringLiteral(":iNode"), iNode);
    const qint64 number = query.exec() && query.next() ? query.value(0).toLongLong() : fallback;
    query.finish();
    return number;
}

} // namespace

bool CryptoContainer::insertInodeInternal(qint64 &id)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(insertINode_, kInsertINode);
    const bool inserted = query.exec();
    if (inserted)
        id = query.lastInsertId().toLongLong();
    query.finish();
    return inserted;
}

bool CryptoContainer::updateFileSizeInternal(qint64 iNode, qint64 size)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(updateFileSize_, kUpdateFileSize);
    query.bindValue(QStringLiteral(":fileSize"), size);
    query.bindValue(QStringLiteral(":iNode"), iNode);
    const bool done = query.exec();
    query.finish();
    return done;
}

qint64 CryptoContainer::getStartBlockInternal(qint64 iNode)
{
    QMutexLocker locker(&lockMutex_);
    return numberOfInode(prepared(selectStartBlock_, kSelectStartBlock), iNode, 0);
}

bool CryptoContainer::updateStartBlockInternal(qint64 iNode, qint64 blockId)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(updateStartBlock_, kUpdateStartBlock);
    query.bindValue(QStringLiteral(":startChain"), blockId);
    query.bindValue(QStringLiteral(":id"), iNode);
    return execUpdateOfOneRow(query);
}

bool CryptoContainer::insertFileChainInternal(qint64 iNode, const QByteArray &data, qint64 &id)
{
    QSqlQuery &query = prepared(insertChain_, kInsertChain);
    query.bindValue(QStringLiteral(":iNode"), iNode);
    query.bindValue(QStringLiteral(":chainData"), data);
    return execChainInsert(query, id);
}

bool CryptoContainer::insertLinkedFileChainInternal(qint64 iNode, const QByteArray &data, qint64 nextBlockId,
                                                    qint64 &id)
{
    QSqlQuery &query = prepared(insertLinkedChain_, kInsertLinkedChain);
    query.bindValue(QStringLiteral(":iNode"), iNode);
    query.bindValue(QStringLiteral(":chainData"), data);
    query.bindValue(QStringLiteral(":nextChain"), nextBlockId);
    return execChainInsert(query, id);
}

bool CryptoContainer::execChainInsert(QSqlQuery &query, qint64 &id)
{
    const bool inserted = query.exec();
    if (inserted)
        id = query.lastInsertId().toLongLong();
    else
        qCDebug(lcCryptoContainer) << objectName() << "insertFileChainInternal error: " << query.lastError().text();
    query.finish();
    return inserted;
}

qint64 CryptoContainer::nextFileChainIdInternal()
{
    QSqlQuery &query = prepared(nextChainId_, kNextChainId);
    // Before the first block ever stored the table has no counter yet: its first id is 1.
    qint64 next = 0;
    if (query.exec())
        next = query.next() ? query.value(0).toLongLong() : 1;
    query.finish();
    return next;
}

bool CryptoContainer::updatePrevBlockInternal(qint64 nextBlockId, qint64 blockId)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(updatePrevBlock_, kUpdatePrevBlock);
    query.bindValue(QStringLiteral(":nextChain"), nextBlockId);
    query.bindValue(QStringLiteral(":id"), blockId);
    return execUpdateOfOneRow(query);
}

bool CryptoContainer::updateFileChainInternal(const QByteArray &data, qint64 &blockId)
{
    QSqlQuery &query = prepared(updateChain_, kUpdateChain);
    query.bindValue(QStringLiteral(":chainData"), data);
    query.bindValue(QStringLiteral(":id"), blockId);
    const bool done = query.exec() && query.numRowsAffected() == 1;
    if (!done)
        qCDebug(lcCryptoContainer) << objectName() << "updateFileChainInternal error: " << query.lastError().text();
    query.finish();
    return done;
}

FileByteArrayResult CryptoContainer::readFileChainInternal(qint64 &blockId)
{
    FileByteArrayResult result {FileFailure, QByteArray()};
    QSqlQuery &query = prepared(readChain_, kReadChain);
    query.bindValue(QStringLiteral(":id"), blockId);
    if (query.exec() && query.next()) {
        result = {FileSuccess, query.value(0).toByteArray()};
        blockId = query.value(1).toLongLong();
    } else {
        qCDebug(lcCryptoContainer) << objectName() << "error:" << query.lastError().text() << "nextblock:" << blockId;
    }
    query.finish();
    return result;
}

bool CryptoContainer::seekFileInternal(qint64 offset, qint64 &block, qint64 &current, QByteArray &data)
{
    QSqlQuery &query = prepared(seekChain_, kReadChain);
    qint64 sum = 0;
    while (sum <= offset) {
        query.bindValue(QStringLiteral(":id"), block);
        const bool read = query.exec() && query.next();
        if (read) {
            data = query.value(0).toByteArray();
            current = block;
            block = query.value(1).toLongLong();
        }
        query.finish();
        if (!read)
            break;
        sum += data.size();
        if (block == CHAIN_EOF) {
            block = 0;
            break;
        }
    }
    return sum >= offset;
}

bool CryptoContainer::removeFileChainInternal(qint64 iNode)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(deleteChains_, "DELETE FROM fileChains WHERE iNode = :iNode");
    query.bindValue(QStringLiteral(":iNode"), iNode);
    const bool done = query.exec();
    query.finish();
    return done;
}

qint64 CryptoContainer::chainLengthInternal(qint64 iNode)
{
    QMutexLocker locker(&lockMutex_);
    return numberOfInode(prepared(chainLength_, kChainLength), iNode, -1);
}

} // namespace CoreApi
