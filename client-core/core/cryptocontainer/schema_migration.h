#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Schema versions and the steps that bring an older schema up to date: the container's file system
// and every storage keep one row each, (key, version), in one shared version table.
// Runs on the thread that owns the connection.
namespace schemamigration {

extern const char kVersionsTable[];
extern const char kCreateVersionsTable[];

struct Step
{
    // The schema's version once the step has run.
    int version = 0;
    // Gets the version stored before the migration began, 0 when none was. The step reports its
    // own failures; the migration only rolls it back.
    std::function<bool(QSqlDatabase &database, int storedVersion)> run;
    // A step that drops and recreates tables needs foreign-key enforcement off, or dropping a
    // parent table would cascade into every table that refers to it. SQLite cannot switch
    // enforcement inside a transaction, so such a step is refused inside a caller's transaction.
    bool rebuildsTables = false;
};

struct Schema
{
    // The schema's row in the version table.
    QString key;
    int currentVersion = 0;
    // In ascending order of version; the last one brings the schema to currentVersion.
    std::vector<Step> steps;
    // Called before each step that runs, with the step's version.
    std::function<void(int version)> beforeStep;
};

enum class Status {
    UpToDate,
    Migrated,
    // The version could not be read; nothing was written.
    ReadFailed,
    // The stored value is not a number; nothing was written.
    NotANumber,
    // The stored version is newer than the code knows; nothing was written.
    Newer,
    // A step answered false, or could not get enforcement switched off.
    StepFailed,
    // After a step a row refers to a row that does not exist.
    ForeignKeyViolation,
    // The savepoint could not begin, or the version row or the step could not be committed.
    WriteFailed,
};

struct Outcome
{
    Status status = Status::ReadFailed;
    // The version the schema's row holds afterwards; -1 when there is no row.
    int version = -1;
    QSqlError error;

    bool succeeded() const { return status == Status::UpToDate || status == Status::Migrated; }
};

// Reads the schema's row; without the table or the row every step runs, with a row every step
// whose version is above the stored one. A stored version above currentVersion is a failed check
// ("Wrong migration version, previous is greater than current") and changes nothing. Each step
// runs in a savepoint of its own: after the step, PRAGMA foreign_key_check must find nothing, then
// the row gets the step's version and the savepoint is released. A failed step is rolled back
// alone; the steps before it stay, committed each when no transaction of the caller is open.
Outcome migrate(QSqlDatabase &database, const Schema &schema);

// SQLite's documented order for changing a table: create it anew under a temporary name from
// `createTemplate` (which names it "%1"), copy the rows `copySelect` gives, drop the old table and
// rename the new one into place. Renaming the old table instead would make SQLite rewrite the
// foreign keys of every table that refers to it, onto the table that is then dropped. The old
// table's indexes go with it; the caller creates them again.
QStringList tableRebuild(const QString &table, const QString &createTemplate, const QString &copySelect);

// A savepoint: nested inside a caller's transaction, or a transaction of its own when none is
// open. Rolled back when it is destroyed before it is released.
class Savepoint
{
public:
    Savepoint(QSqlDatabase database, QString name);
    ~Savepoint();

    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    bool isActive() const { return active_; }
    // At the outermost level releasing is the commit. A release that fails (another connection
    // holds the file) rolls back everything since the savepoint began and answers false, so
    // nothing of the work stays pending on the connection.
    bool release();
    void rollback();
    // The first statement of the savepoint that failed.
    QSqlError lastError() const { return lastError_; }

private:
    bool run(const QString &statement);

    QSqlDatabase database_;
    QString name_;
    bool active_ = false;
    QSqlError lastError_;
};

} // namespace schemamigration
