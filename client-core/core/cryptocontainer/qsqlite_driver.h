#pragma once

#include "core/cryptocontainer/securefs.h"

#include <QMetaType>
#include <QMultiHash>
#include <QSet>
#include <QSqlDriver>

class QSqlQuery;
struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;
struct sqlite3_value;

Q_DECLARE_OPAQUE_POINTER(sqlite3 *)
Q_DECLARE_METATYPE(sqlite3 *)
Q_DECLARE_OPAQUE_POINTER(sqlite3_stmt *)
Q_DECLARE_METATYPE(sqlite3_stmt *)

// Qt's own SQLite plugin has a class of the same name; ours lives in a namespace of its own so that
// both can be loaded into one process without their symbols interposing.
namespace zorbel::sql {

class QSQLiteResult;

// A Qt SQL driver for databases inside encrypted containers: every connection is opened on the
// "securefs" VFS, keeps the bytes the page checksums need and enforces foreign keys.
//
// The database name is a URI that carries the container password, so it never appears in errors
// or log lines. Connect options: QSQLITE_OPEN_URI, QSQLITE_OPEN_READONLY,
// QSQLITE_ENABLE_SHARED_CACHE, QSQLITE_BUSY_TIMEOUT=<ms>.
//
// Named placeholders are not reported as a feature: QSqlResult then rewrites ":name" into "?" and
// maps every occurrence of a name onto its positions.
class QSQLiteDriver : public QSqlDriver
{
    Q_OBJECT

public:
    QSQLiteDriver();
    ~QSQLiteDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &connectOptions) override;
    void close() override;
    QSqlResult *createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QVariant handle() const override;

    // Ends the open transaction without committing it yet, for writes that a kill may take back
    // without harm because they are made again: the next transaction begun on this connection
    // takes them into its own commit, so that one commit and its syncs stand for both. They are
    // committed on their own before any statement that writes or controls a transaction outside
    // such a begin, at close, and by commitDeferred(). A rollback of the transaction that took
    // them undoes its own writes only. False, changing nothing, when no transaction is open.
    // The connection's thread, as every call of the driver.
    bool deferCommit();
    // Commits what deferCommit() left open; true when nothing was left or the commit succeeded.
    bool commitDeferred();
    bool hasDeferredCommit() const { return deferred_; }
    // Whether a transaction is open on the connection. An I/O error inside one may end it without
    // a word to the caller: the engine rolls it back, and what follows would commit on its own.
    bool inTransaction() const;

signals:
    // Steps of filling a new or growing container of this driver's connection, up to 100. Emitted
    // on the thread that runs the fill.
    void callbackContainerCreationProgressChanged(int val);

private:
    friend class QSQLiteResult;

    static int progressCallback(void *userData, uint32_t step);
    bool runTransactionStatement(const char *statement, const char *failureText);

    sqlite3 *db_ = nullptr;
    // A transaction left open by deferCommit(), not yet taken by a begin.
    bool deferred_ = false;
    // The open transaction began by taking deferred writes, which a savepoint keeps apart.
    bool adopted_ = false;
    // This driver's own progress hook, which its opens name: their fills report here, on the
    // thread that fills, and never after the destructor has withdrawn it.
    uint64_t progressToken_ = 0;
    // A compiled statement of the given text left by a query before, or null.
    sqlite3_stmt *takeIdleStatement(const QByteArray &text) const;
    // Keeps a finished query's statement for the next query of the same text, or finalizes it.
    void parkStatement(const QByteArray &text, sqlite3_stmt *statement) const;
    void finalizeIdleStatements() const;

    // Results prepared on this connection: close() releases their compiled statements.
    mutable QSet<QSQLiteResult *> results_;
    // Storages run the same few statements over and over, each from a query made for the call:
    // compiling them once saves the parse and plan of every later run.
    mutable QMultiHash<QByteArray, sqlite3_stmt *> idleStatements_;
};

// The values of the row a query stands on, each converted as QSqlQuery::value() and QVariant's
// conversion of the same name would give it. On a forward-only query of this driver the values are
// read straight from the compiled statement, and one of the kind asked for makes no QVariant; any
// other query is read through value(). Made for one row: the query must not move while it lives,
// and it holds the connection's lock meanwhile.
class RowReader
{
public:
    explicit RowReader(const QSqlQuery &query);
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    bool isNull(int column) const;
    qlonglong toLongLong(int column) const;
    int toInt(int column) const;
    uint toUInt(int column) const;
    bool toBool(int column) const;
    QString toString(int column) const;
    QByteArray toByteArray(int column) const;

private:
    // The column's value and its kind; a column out of range reads as null.
    sqlite3_value *value(int column, int &type) const;
    // An integer column through `fromInteger`, null as zero, any other kind as its QVariant
    // through `converted`.
    template<typename T, typename FromInteger, typename Converted>
    T number(int column, FromInteger fromInteger, Converted converted) const;

    const QSqlQuery &query_;
    sqlite3_stmt *statement_ = nullptr;
    sqlite3_mutex *lock_ = nullptr;
    int columnCount_ = 0;
};

} // namespace zorbel::sql
