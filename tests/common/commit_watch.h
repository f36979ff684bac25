#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// Records, for every commit of one SQLite connection, which tables its rows were inserted into,
// updated in and deleted from: what a kill right after that commit keeps together. A rolled back
// transaction records nothing. Made, read and destroyed on the connection's thread.
class CommitWatch
{
public:
    struct Commit
    {
        QSet<QString> inserted;
        QSet<QString> updated;
        QSet<QString> deleted;
    };

    explicit CommitWatch(const QSqlDatabase &database);
    ~CommitWatch();

    CommitWatch(const CommitWatch &) = delete;
    CommitWatch &operator=(const CommitWatch &) = delete;

    bool isWatching() const { return handle_ != nullptr; }
    QList<Commit> commits() const { return commits_; }

private:
    static void onRowChange(void *self, int operation, const char *database, const char *table, long long rowId);
    static int onCommit(void *self);
    static void onRollback(void *self);

    void *handle_ = nullptr;
    Commit open_;
    QList<Commit> commits_;
};
