#pragma once

#include "container_database_fixture.h"

#include <QString>
#include <QVariant>

// The row a storage keeps in the shared version table, for tests that start from an older schema.
namespace stored_version {

// True when the row was written; the table is made when the container has none yet.
inline bool write(ContainerDatabaseFixture &fixture, const QString &storage, int version)
{
    return fixture.run(QStringLiteral("CREATE TABLE IF NOT EXISTS storageMigrationVersionsTable "
                                      "(key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)"))
        && fixture.run(QStringLiteral("INSERT OR REPLACE INTO storageMigrationVersionsTable(key, value) VALUES(?, ?)"),
                       {storage, version});
}

// -1 when the storage has no row.
inline int read(ContainerDatabaseFixture &fixture, const QString &storage)
{
    const QVariant value
        = fixture.scalar(QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = ?"), {storage});
    return value.isValid() ? value.toInt() : -1;
}

} // namespace stored_version
