/*
 * Wraps preparing and running a query so that a false return comes with its error in lastError_. A
 * later success does not clear it, so it is meaningful only right after a failure.
 */
#include "sql_query_helper.h"

#include <QSqlQuery>

SqlQueryHelper::SqlQueryHelper() : CoreComponent(true)
{ }

bool SqlQueryHelper::prepareQuery(QSqlQuery &query, const QString &statement)
{
    if (query.prepare(statement))
        return true;
    // Qt leaves the error empty when the database is not open.
    lastError_ = query.lastError().isValid()
        ? query.lastError()
        : QSqlError(QString(), QStringLiteral("statement could not be prepared"), QSqlError::ConnectionError);
    return false;
}

bool SqlQueryHelper::execQuery(QSqlQuery &query)
{
    if (query.exec())
        return true;
    lastError_ = query.lastError();
    return false;
}

#include "moc_sql_query_helper.cpp"
