/*
 * Groups row changes by transaction through SQLite's hooks. The update hook fills open_, a commit
 * moves it into commits_, and a rollback empties it.
 */
#include "commit_watch.h"

#include "core/cryptocontainer/qsqlite_driver.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

CommitWatch::CommitWatch(const QSqlDatabase &database)
{
    // Without an open SQLite connection handle_ stays null, no hook is set and isWatching() is
    // false.
    if (!database.isOpen() || !database.driver())
        return;
    auto *handle = database.driver()->handle().value<sqlite3 *>();
    if (!handle)
        return;
    handle_ = handle;
    // SQLite keeps one hook of each kind per connection, so a second watch on the same connection
    // would replace this one. The hooks hold this pointer until the destructor clears them.
    sqlite3_update_hook(handle, &CommitWatch::onRowChange, this);
    sqlite3_commit_hook(handle, &CommitWatch::onCommit, this);
    sqlite3_rollback_hook(handle, &CommitWatch::onRollback, this);
}

CommitWatch::~CommitWatch()
{
    if (!handle_)
        return;
    auto *handle = static_cast<sqlite3 *>(handle_);
    sqlite3_update_hook(handle, nullptr, nullptr);
    sqlite3_commit_hook(handle, nullptr, nullptr);
    sqlite3_rollback_hook(handle, nullptr, nullptr);
}

void CommitWatch::onRowChange(void *self, int operation, const char *, const char *table, long long)
{
    Commit &open = static_cast<CommitWatch *>(self)->open_;
    const QString name = QString::fromUtf8(table);
    if (operation == SQLITE_INSERT)
        open.inserted.insert(name);
    else if (operation == SQLITE_UPDATE)
        open.updated.insert(name);
    else if (operation == SQLITE_DELETE)
        open.deleted.insert(name);
}

int CommitWatch::onCommit(void *self)
{
    auto *watch = static_cast<CommitWatch *>(self);
    // A transaction that only changes the schema still adds an entry, with all three sets empty.
    watch->commits_.append(watch->open_);
    watch->open_ = Commit();
    // 0 lets the commit go on.
    return 0;
}

void CommitWatch::onRollback(void *self)
{
    static_cast<CommitWatch *>(self)->open_ = Commit();
}
