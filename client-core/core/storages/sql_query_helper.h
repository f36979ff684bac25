#pragma once

#include "core/components/corecomponent.h"

#include <QSqlError>

class QSqlQuery;

// Runs statements for a storage and keeps the error of the last one that failed.
// Storage's thread.
class SqlQueryHelper : public CoreComponent
{
    Q_OBJECT
public:
    SqlQueryHelper();

    QSqlError lastError() const { return lastError_; }

protected:
    // Each records the query's error when it fails. True on success.
    bool prepareQuery(QSqlQuery &query, const QString &statement);
    bool execQuery(QSqlQuery &query);
    // For failures of statements run elsewhere on the storage's behalf.
    void recordError(const QSqlError &error) { lastError_ = error; }

private:
    QSqlError lastError_;
};
