#pragma once

#include "container_fixture.h"
#include "core/cryptocontainer/securefs.h"

#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

// Databases as older programs left them: built statement by statement, from the SQL texts under
// fixtures/ or from statements a test keeps.
namespace schemafixture {

// The statements of an SQL text: each ends with ";" at the end of a line; "--" lines are comments.
inline QStringList statements(const QString &text)
{
    QStringList result;
    QString current;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
            continue;
        current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + trimmed;
        if (current.endsWith(QLatin1Char(';'))) {
            current.chop(1);
            result.append(current);
            current.clear();
        }
    }
    return result;
}

inline QStringList fixtureFile(const QString &name)
{
    QFile file(QStringLiteral(ZORBEL_TEST_DATA_DIR "/../cryptocontainer/fixtures/") + name);
    return file.open(QIODevice::ReadOnly) ? statements(QString::fromUtf8(file.readAll())) : QStringList();
}

// The file system of a container at `version` (0 to 3), with a few files, thumbnails and attributes.
// Version 0 had no version table; version 2 only added indexes to version 1.
inline QStringList containerVersion(int version)
{
    QStringList result = fixtureFile(QStringLiteral("container-v%1.sql").arg(version));
    if (version == 2)
        result = fixtureFile(QStringLiteral("container-v1.sql")) + result;
    if (version > 0) {
        result += QStringLiteral("CREATE TABLE storageMigrationVersionsTable (key TEXT NOT NULL PRIMARY KEY, "
                                 "value INTEGER NOT NULL)");
        result += QStringLiteral("INSERT INTO storageMigrationVersionsTable(key, value) "
                                 "VALUES('ContainerVersionKey', %1)")
                      .arg(version);
    }
    return result;
}

// A database on the layer with the container's own parameters.
inline bool buildContainer(const QString &path, const QString &password, const QStringList &statements)
{
    const QByteArray uri = ContainerFixture::uri(path,
                                                 {{QStringLiteral("sfs_pass"), password},
                                                  {QStringLiteral("sfs_checksums"), QStringLiteral("1")},
                                                  {QStringLiteral("sfs_stepsize"), QStringLiteral("52428800")}});
    sqlite3 *db = nullptr;
    // The layer is registered by the first container that opens; a fixture may come before it.
    if (!sqlite3_vfs_find(securefs::kVfsName) && sfs_register(nullptr) != SQLITE_OK)
        return false;
    if (statements.isEmpty() || ContainerFixture::open(uri, &db) != SQLITE_OK)
        return false;
    bool ok = ContainerFixture::reserveChecksumBytes(db) == SQLITE_OK;
    for (const QString &statement : statements)
        ok = ok && ContainerFixture::exec(db, statement.toUtf8().constData()) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

inline bool execAll(QSqlDatabase &database, const QStringList &statements)
{
    for (const QString &statement : statements) {
        if (!QSqlQuery(database).exec(statement))
            return false;
    }
    return true;
}

// Every table and index as sqlite_master holds it, sorted, without what a table rebuild changes in
// spelling only: the quotes around a renamed table's name, blanks, and the names of indexes.
inline QStringList normalizedSchema(QSqlDatabase &database)
{
    QStringList result;
    QSqlQuery query(database);
    query.exec(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL"));
    while (query.next()) {
        QString sql = query.value(1).toString();
        sql.remove(QLatin1Char('"'));
        sql.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        sql.replace(QStringLiteral("( "), QStringLiteral("("));
        sql.replace(QStringLiteral(" )"), QStringLiteral(")"));
        sql.replace(QRegularExpression(QStringLiteral("^CREATE INDEX \\S+ ON")), QStringLiteral("CREATE INDEX ON"));
        result.append(query.value(0).toString() + QStringLiteral(": ") + sql);
    }
    result.sort();
    return result;
}

} // namespace schemafixture
