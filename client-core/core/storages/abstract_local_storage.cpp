/*
 * Gives SQL storages their shared machinery: table creation at start, statements with named
 * values, transactions, and schema migration. The transaction calls may come from other threads;
 * onStorageThread carries them to the storage's thread, where the do... methods use the
 * connection. A deferred commit leaves the writes with the container's driver and starts a timer
 * that commits them if it runs out. Failures are recorded for lastError() and answered with false.
 */
#include "abstract_local_storage.h"

#include "core/cryptocontainer/qsqlite_driver.h"
#include "core/cryptocontainer/schema_migration.h"
#include "core/utils/dcheck.h"

#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

Q_LOGGING_CATEGORY(lcLocalStorage, "c.other.st")

const char *const AbstractLocalStorage::kMigrationVersionsTable = schemamigration::kVersionsTable;

AbstractLocalStorage::AbstractLocalStorage(QSqlDatabase database, QString storageName)
    : database_(std::move(database)), storageName_(std::move(storageName))
{ }

AbstractLocalStorage::~AbstractLocalStorage() = default;

bool AbstractLocalStorage::doInitialize()
{
    if (!database_.isOpen()) {
        qCDebug(lcLocalStorage) << objectName() << "doInitialize" << storageName_ << ": database is not open.";
        return false;
    }
    // The tables come before the base's own initialization, so a storage that cannot make them
    // does not get that far.
    if (!createTables())
        return false;
    return SqlQueryHelper::doInitialize();
}

// The timer is stopped first so it cannot fire later, and the writes are committed while the
// storage is still initialized. The timer is null if nothing was ever deferred.
void AbstractLocalStorage::doDeinitialize()
{
    if (deferredCommitTimer_)
        deferredCommitTimer_->stop();
    commitDeferred();
    SqlQueryHelper::doDeinitialize();
}

// Unlike run, reports nothing itself; the caller has to look at the answer.
bool AbstractLocalStorage::exec(const QString &statement)
{
    DCHECK(database_.isOpen()) << "Must be opened";
    QSqlQuery query(database_);
    return prepareQuery(query, statement) && execQuery(query);
}

bool AbstractLocalStorage::run(QSqlQuery &query, const char *operation, const QString &statement,
                               const Bindings &bindings)
{
    if (prepareQuery(query, statement)) {
        // Values are bound after the prepare, which is what makes the placeholders known to the
        // query.
        bindValues(query, bindings);
        if (execQuery(query))
            return true;
    }
    logFailedStatement(operation);
    return false;
}

bool AbstractLocalStorage::run(const char *operation, const QString &statement, const Bindings &bindings)
{
    QSqlQuery query(database_);
    return run(query, operation, statement, bindings);
}

void AbstractLocalStorage::bindValues(QSqlQuery &query, const Bindings &bindings)
{
    for (auto binding = bindings.cbegin(); binding != bindings.cend(); ++binding)
        query.bindValue(binding.key(), binding.value());
}

void AbstractLocalStorage::logFailedStatement(const char *operation)
{
    qCDebug(lcLocalStorage) << objectName() << operation << lastError().text();
}

bool AbstractLocalStorage::beginTransaction()
{
    return onStorageThread(&AbstractLocalStorage::doBeginTransaction);
}

bool AbstractLocalStorage::commitTransaction()
{
    return onStorageThread(&AbstractLocalStorage::doCommitTransaction);
}

bool AbstractLocalStorage::rollbackTransaction()
{
    return onStorageThread(&AbstractLocalStorage::doRollbackTransaction);
}

bool AbstractLocalStorage::deferCommitTransaction(Deferral deferral)
{
    // The move to the storage's thread matters for the timer too: a QTimer has to be created,
    // started and stopped on the thread it lives on.
    return onStorageThread([this, deferral] { return doDeferCommitTransaction(deferral); });
}

zorbel::sql::QSQLiteDriver *AbstractLocalStorage::containerDriver() const
{
    return qobject_cast<zorbel::sql::QSQLiteDriver *>(database_.driver());
}

bool AbstractLocalStorage::transactionStillOpen() const
{
    const zorbel::sql::QSQLiteDriver *driver = containerDriver();
    // On another driver the answer is a plain true, so it is no proof there that a transaction is
    // open.
    return !driver || driver->inTransaction();
}

bool AbstractLocalStorage::doDeferCommitTransaction(Deferral deferral)
{
    zorbel::sql::QSQLiteDriver *driver = containerDriver();
    // Another driver, or one that declines to defer, commits now, and the caller gets that
    // commit's result.
    if (!driver || !driver->deferCommit())
        return doCommitTransaction();
    if (!deferredCommitTimer_) {
        deferredCommitTimer_ = new QTimer(this);
        deferredCommitTimer_->setSingleShot(true);
        connect(deferredCommitTimer_, &QTimer::timeout, this, &AbstractLocalStorage::commitDeferred);
    }
    // A window set longer than the bound, as tests do, is its own bound.
    const int longest = qMax(kLongestDeferralMs, deferredCommitMs_);
    // With the default times, a first MoreFollow at 0 ms sets the timer to 1000 and a first plain
    // deferral sets it to 100.
    if (!deferredCommitTimer_->isActive()) {
        deferredSince_.start();
        deferredCommitTimer_->start(deferral == Deferral::MoreFollow ? longest : deferredCommitMs_);
    } else if (deferral == Deferral::MoreFollow) {
        // Restarts with what is left of the bound: at 300 ms that is 1000 - 300 = 700, so the end
        // stays at 1000. After a plain deferral has shortened the wait this lengthens it again, up
        // to the same end. Past the bound it is 0, and the timer fires on the next turn of the
        // event loop.
        deferredCommitTimer_->start(int(qMax<qint64>(0, longest - deferredSince_.elapsed())));
    } else {
        // The last of a run waits no longer than a deferral of its own would.
        deferredCommitTimer_->start(qMin(deferredCommitTimer_->remainingTime(), deferredCommitMs_));
    }
    return true;
}

void AbstractLocalStorage::setDeferredCommitMs(int milliseconds)
{
    deferredCommitMs_ = milliseconds;
    if (deferredCommitTimer_ && deferredCommitTimer_->isActive())
        deferredCommitTimer_->start(milliseconds);
}

// Runs from the timer and from doDeinitialize, where nobody waits for a result, so a failure is
// left in the recorded error.
void AbstractLocalStorage::commitDeferred()
{
    zorbel::sql::QSQLiteDriver *driver = containerDriver();
    if (driver && !driver->commitDeferred())
        recordError(driver->lastError());
}

bool AbstractLocalStorage::onStorageThread(bool (AbstractLocalStorage::*operation)())
{
    return onStorageThread([this, operation] { return (this->*operation)(); });
}

bool AbstractLocalStorage::onStorageThread(const std::function<bool()> &operation)
{
    // A blocking queued call to one's own thread would wait for itself, so here the operation is
    // called directly.
    if (QThread::currentThread() == thread())
        return operation();
    bool result = false;
    // Both the hand-over and the operation must succeed. The result starts as false, so an
    // operation that did not run counts as failed.
    return invokeBlockedQueuedConnectionWithoutDeadlock(this, operation, &result) && result;
}

bool AbstractLocalStorage::doBeginTransaction()
{
    if (database_.transaction())
        return true;
    // No query carries this failure, so the error is taken from the connection and recorded by
    // hand.
    recordError(database_.lastError());
    qCDebug(lcLocalStorage) << objectName() << storageName_ << "beginTransaction" << database_.lastError().text();
    return false;
}

bool AbstractLocalStorage::doCommitTransaction()
{
    if (database_.commit())
        return true;
    recordError(database_.lastError());
    qCDebug(lcLocalStorage) << objectName() << storageName_ << "commitTransaction" << database_.lastError().text();
    return false;
}

bool AbstractLocalStorage::doRollbackTransaction()
{
    if (database_.rollback())
        return true;
    recordError(database_.lastError());
    qCDebug(lcLocalStorage) << objectName() << storageName_ << "rollbackTransaction" << database_.lastError().text();
    return false;
}

// A storage that raises version() must override this, or the new version is recorded with its
// tables unchanged.
bool AbstractLocalStorage::migrate(int)
{
    return true;
}

bool AbstractLocalStorage::migrateIfNeeded()
{
    DCHECK(database_.isOpen()) << "Must be opened";
    schemamigration::Schema schema;
    // The version row is found by this name, so a renamed storage would start again from version
    // 0.
    schema.key = storageName_;
    schema.currentVersion = version();
    // One step from whatever version is stored straight to the current one.
    schema.steps = {{version(), [this](QSqlDatabase &, int storedVersion) { return migrate(storedVersion); }}};
    const schemamigration::Outcome outcome = schemamigration::migrate(database_, schema);
    // A newer stored version is answered with false, without an error recorded or a line logged
    // here.
    if (outcome.succeeded() || outcome.status == schemamigration::Status::Newer)
        return outcome.succeeded();
    if (outcome.error.isValid()) {
        recordError(outcome.error);
        qCCritical(lcLocalStorage) << objectName() << "migrateIfNeeded" << outcome.error.text();
    } else if (outcome.status == schemamigration::Status::NotANumber) {
        qCCritical(lcLocalStorage) << objectName() << "migrateIfNeeded"
                                   << "the stored version is not a number";
    }
    return false;
}

#include "moc_abstract_local_storage.cpp"
