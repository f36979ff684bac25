#pragma once

#include "core/storages/sql_query_helper.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QSqlQuery;
class QTimer;

namespace zorbel::sql {
class QSQLiteDriver;
}

Q_DECLARE_LOGGING_CATEGORY(lcLocalStorage)

// The base of every SQL storage: its tables are made when the component is initialized on an open
// database, and its schema version is kept as one row of the shared version table.
// Storage's thread.
class AbstractLocalStorage : public SqlQueryHelper
{
    Q_OBJECT
public:
    AbstractLocalStorage(QSqlDatabase database, QString storageName);
    ~AbstractLocalStorage() override;

    const QString &storageName() const { return storageName_; }

    // Brings the stored schema up to version(): migrate() runs once with the stored version (0
    // when none is stored), and the new version is recorded only when it answers true and no row
    // is left referring to a missing one. The whole step is one savepoint, so a failed step leaves
    // the tables and the recorded version as they were. A stored version above version(), or one
    // that is not a number, is refused and left as it is.
    bool migrateIfNeeded();

    static const char *const kMigrationVersionsTable;

    // One transaction on the storage's database. Any thread: from another thread the call runs on
    // the storage's thread and waits for it. True when the statement succeeded.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    // Ends the open transaction without its commit, for writes that a kill may take back without
    // harm because they are made again: the next transaction begun on the database takes them into
    // its own commit, and they are committed on their own before anything else writes and at the
    // latest the deferral window after the first of them was deferred. Commits at once on a driver
    // that cannot defer. True when the writes are kept.
    // With Deferral::MoreFollow the caller expects more such writes shortly (the answers of a run
    // of posts): they wait for the rest of the run, and commit with the writes of its end (plain
    // deferrals, which wait no longer than their window) or kLongestDeferralMs after the first.
    enum class Deferral { FromFirst, MoreFollow };
    bool deferCommitTransaction(Deferral deferral = Deferral::FromFirst);
    // The deferral window: how long deferred writes may wait for a transaction to take them;
    // tests change it.
    static constexpr int kDeferredCommitMs = 100;
    // How long a run of deferrals that expect more may hold its first writes back: what a kill
    // takes back is made again, so the bound is on how much is made again, a second of answers.
    static constexpr int kLongestDeferralMs = 1000;
    // Writes waiting already wait the new time from now.
    void setDeferredCommitMs(int milliseconds);
    // Storage's thread. False once the open transaction has ended under its owner, as an I/O
    // error makes the engine roll it back: writes after that would each commit on their own.
    // True on a driver that cannot tell.
    bool transactionStillOpen() const;

protected:
    bool doInitialize() override;
    // Commits writes still deferred; the timer goes with the thread that runs it.
    void doDeinitialize() override;

    virtual bool createTables() = 0;
    virtual QStringList tablesDefinitions() const { return {}; }
    virtual bool migrate(int storedVersion);
    virtual int version() const { return 1; }

    // Prepares and executes one statement on the storage's database.
    bool exec(const QString &statement);

    // Values by placeholder name (":name").
    using Bindings = QVariantMap;

    // Prepares the statement on `query`, binds the values by name and executes it; the rows are
    // left in `query`. A failure is left in lastError() and reported by logFailedStatement().
    bool run(QSqlQuery &query, const char *operation, const QString &statement, const Bindings &bindings = {});
    // The same for a statement whose rows are not read.
    bool run(const char *operation, const QString &statement, const Bindings &bindings = {});
    // For a statement prepared once and executed later.
    static void bindValues(QSqlQuery &query, const Bindings &bindings);

    // The line a failed statement leaves: the operation and lastError() at debug level. A storage
    // whose failures matter more may say it louder.
    virtual void logFailedStatement(const char *operation);

    // Storage's thread. What the transaction operations run; a storage that batches its writes
    // may answer them itself.
    virtual bool doBeginTransaction();
    virtual bool doCommitTransaction();
    virtual bool doRollbackTransaction();

    QSqlDatabase database_;

private:
    bool onStorageThread(bool (AbstractLocalStorage::*operation)());
    bool onStorageThread(const std::function<bool()> &operation);
    // The container's driver of the storage's connection; null on any other driver.
    zorbel::sql::QSQLiteDriver *containerDriver() const;
    bool doDeferCommitTransaction(Deferral deferral);
    void commitDeferred();

    QString storageName_;
    int deferredCommitMs_ = kDeferredCommitMs;
    QTimer *deferredCommitTimer_ = nullptr;
    // Since the first deferral the timer waits for.
    QElapsedTimer deferredSince_;
};
