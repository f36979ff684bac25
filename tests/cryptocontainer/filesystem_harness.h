#pragma once

#include "container_fixture.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/qsqlite_driver.h"

#include <sqlite3.h>

#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// A freshly created container with spies on its file-system signals, and direct access to its
// tables for checks and for fixtures.
class FileSystemHarness
{
public:
    FileSystemHarness()
        : container(std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, fixture.path()))
        , changed(container.get(), &CoreApi::CryptoContainer::callbackFileSystemChanged)
        , dirAdded(container.get(), &CoreApi::CryptoContainer::callbackDirectoryAdded)
        , fileRemoved(container.get(), &CoreApi::CryptoContainer::callbackFileRemoved)
        , fileAdded(container.get(), &CoreApi::CryptoContainer::callbackFileAdded)
    {
        container->createContainer(fixture.path(), QStringLiteral("pw"), 1 << 20);
        database = container->getSqlDatabase();
    }

    void clearSpies()
    {
        changed.clear();
        dirAdded.clear();
        fileRemoved.clear();
        fileAdded.clear();
    }

    qint64 scalar(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(database);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    }

    qint64 dirId(const QString &path) { return scalar(QStringLiteral("SELECT id FROM Dirs WHERE path = ?"), {path}); }

    // A name with its own inode and two block rows, as a writer would have left it.
    qint64 addFile(const QString &dirPath, const QString &name, int refCount = 1)
    {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("INSERT INTO iNodes(refCount) VALUES(?)"));
        query.addBindValue(refCount);
        if (!query.exec())
            return -1;
        const qint64 iNode = query.lastInsertId().toLongLong();
        query.prepare(QStringLiteral("INSERT INTO fileChains(iNode, chainData) VALUES(?, x'01'), (?, x'02')"));
        query.addBindValue(iNode);
        query.addBindValue(iNode);
        if (!query.exec())
            return -1;
        query.prepare(QStringLiteral("INSERT INTO Files(dirsId, fileName, iNode, fileSize, fileType) "
                                     "VALUES(?, ?, ?, 42, 'text/plain')"));
        query.addBindValue(dirId(dirPath));
        query.addBindValue(name);
        query.addBindValue(iNode);
        return query.exec() ? iNode : -1;
    }

    qint64 rows(const char *table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)); }

    bool inTransaction() const { return !sqlite3_get_autocommit(database.driver()->handle().value<sqlite3 *>()); }

    ContainerFixture fixture;
    std::shared_ptr<CoreApi::CryptoContainer> container;
    QSqlDatabase database;
    QSignalSpy changed;
    QSignalSpy dirAdded;
    QSignalSpy fileRemoved;
    QSignalSpy fileAdded;
};

// While it lives, the connection refuses to compile the statements named, as SQL spells them:
// "BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "ROLLBACK TO". They then fail as they
// would on a busy or failing file, while every other statement goes through.
class RefusedTransactionStatements
{
public:
    RefusedTransactionStatements(const QSqlDatabase &database, QStringList refused)
        : handle_(database.driver()->handle().value<sqlite3 *>()), refused_(std::move(refused))
    {
        sqlite3_set_authorizer(handle_, &RefusedTransactionStatements::authorize, this);
    }
    ~RefusedTransactionStatements() { sqlite3_set_authorizer(handle_, nullptr, nullptr); }

    RefusedTransactionStatements(const RefusedTransactionStatements &) = delete;
    RefusedTransactionStatements &operator=(const RefusedTransactionStatements &) = delete;

private:
    static int authorize(void *self, int action, const char *operation, const char *, const char *, const char *)
    {
        QString statement;
        if (action == SQLITE_TRANSACTION)
            statement = QLatin1String(operation);
        else if (action == SQLITE_SAVEPOINT)
            statement = qstrcmp(operation, "BEGIN") == 0 ? QStringLiteral("SAVEPOINT")
                : qstrcmp(operation, "RELEASE") == 0     ? QStringLiteral("RELEASE")
                                                         : QStringLiteral("ROLLBACK TO");
        const auto *refusal = static_cast<const RefusedTransactionStatements *>(self);
        return !statement.isEmpty() && refusal->refused_.contains(statement) ? SQLITE_DENY : SQLITE_OK;
    }

    sqlite3 *handle_;
    QStringList refused_;
};

// Entry names as a listing gives them, directories marked with a trailing "/".
inline QStringList names(const QList<CoreApi::FileInfo> &infos)
{
    QStringList result;
    for (const CoreApi::FileInfo &info : infos)
        result.append(info.name + (info.isFolder ? QStringLiteral("/") : QString()));
    return result;
}
