#include "container_schema.h"

#include "core/utils/dcheck.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

Q_LOGGING_CATEGORY(lcContainerSchema, "c.files.cr")

namespace containerschema {
namespace {

const char kCreateVersionTable[] = "CREATE TABLE IF NOT EXISTS storageMigrationVersionsTable (key TEXT NOT NULL "
                                   "PRIMARY KEY, value INTEGER NOT NULL)";
const char kCreateThumbnails[]
    = "CREATE TABLE IF NOT EXISTS thumbnails ( Id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
      "thumbnail BLOB, refcount INTEGER)";
const char kCreateINodes[] = "CREATE TABLE IF NOT EXISTS iNodes ( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                             "refCount INTEGER NOT NULL DEFAULT 1, startChain INTEGER NOT NULL DEFAULT 0, "
                             "thumbnailId INTEGER, FOREIGN KEY(thumbnailId) REFERENCES thumbnails(id) "
                             "ON UPDATE CASCADE ON DELETE CASCADE)";
const char kCreateXAttr[]
    = "CREATE TABLE IF NOT EXISTS xAttr ( iNodeId INTEGER NOT NULL, Attribute TEXT NOT NULL, "
      "Value TEXT, FOREIGN KEY(iNodeId) REFERENCES iNodes(id) ON UPDATE CASCADE ON DELETE CASCADE, "
      "CONSTRAINT unique_xattr UNIQUE (iNodeId, Attribute))";
const char kCreateFileChains[]
    = "CREATE TABLE IF NOT EXISTS fileChains ( id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
      "iNode INTEGER NOT NULL, chainData BLOB, "
      "nextChain INTEGER NOT NULL DEFAULT 0x7fffffffffffffff)";
const char kCreateFiles[] = "CREATE TABLE IF NOT EXISTS Files ( id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                            "dirsId INTEGER NOT NULL, fileName TEXT(255) NOT NULL COLLATE NOCASE, "
                            "iNode INTEGER NOT NULL, fileSize INTEGER NOT NULL DEFAULT -1, "
                            "fileType TEXT(255) DEFAULT NULL, "
                            "dateTimeCreate BIGINT NOT NULL DEFAULT (datetime('now','localtime')), "
                            "FOREIGN KEY(dirsId) REFERENCES Dirs(id) ON UPDATE CASCADE ON DELETE CASCADE, "
                            "FOREIGN KEY(iNode) REFERENCES iNodes(id) ON UPDATE CASCADE ON DELETE CASCADE, "
                            "CONSTRAINT unique_name UNIQUE (fileName, dirsId))";
const char kCreateDirs[] = "CREATE TABLE IF NOT EXISTS Dirs ( id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                           "path TEXT(255) NOT NULL COLLATE NOCASE, parentDirId INTEGER NOT NULL, "
                           "dateTimeCreate BIGINT NOT NULL DEFAULT (datetime('now','localtime')), "
                           "CONSTRAINT unique_path UNIQUE (path))";

const char kFilesDirsIdIndex[] = "CREATE INDEX IF NOT EXISTS FilesDirsIdIndex ON Files (dirsId)";
const char kFilesINodeIndex[] = "CREATE INDEX IF NOT EXISTS FilesINodeIndex ON Files (iNode)";
const char kDirsParentDirIdIndex[] = "CREATE INDEX IF NOT EXISTS DirsParentDirIdIndex ON Dirs (parentDirId)";
const char kINodesThumbnailIdIndex[] = "CREATE INDEX IF NOT EXISTS iNodesThumbnailIdIndex ON iNodes (thumbnailId)";
const char kXAttrINodesIdIndex[] = "CREATE INDEX IF NOT EXISTS xAttrINodesIdIndex ON xAttr (iNodeId)";
const char kFileChainsINodeIndex[] = "CREATE INDEX IF NOT EXISTS FileChainsINodeIndex ON fileChains (iNode)";

bool exec(QSqlDatabase &database, const QString &statement, QString *error = nullptr)
{
    QSqlQuery query(database);
    if (query.exec(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool execAll(QSqlDatabase &database, const QStringList &statements)
{
    for (const QString &statement : statements) {
        if (!exec(database, statement))
            return false;
    }
    return true;
}

bool createSchema(QSqlDatabase &database, const DirectoryMaker &createDirectory)
{
    const QStringList statements = {
        QLatin1String(kCreateVersionTable),
        QStringLiteral("INSERT INTO storageMigrationVersionsTable(key, value) VALUES('%1', %2)")
            .arg(QLatin1String(kVersionKey))
            .arg(kCurrentVersion),
        QLatin1String(kCreateThumbnails),
        QLatin1String(kCreateINodes),
        QLatin1String(kCreateXAttr),
        QLatin1String(kCreateFileChains),
        QLatin1String(kCreateFiles),
        QLatin1String(kCreateDirs),
        QLatin1String(kFilesDirsIdIndex),
        QLatin1String(kFilesINodeIndex),
        QLatin1String(kDirsParentDirIdIndex),
        QLatin1String(kINodesThumbnailIdIndex),
        QLatin1String(kXAttrINodesIdIndex),
        QLatin1String(kFileChainsINodeIndex),
    };
    return execAll(database, statements) && createDirectory(QStringLiteral("/"))
        && createDirectory(QStringLiteral("/.chats"));
}

bool step3(QSqlDatabase &database, const QString &objectName)
{
    const QStringList statements = {
        QStringLiteral("ALTER TABLE iNodes RENAME TO old_inodes;"),
        QStringLiteral("ALTER TABLE Files RENAME TO old_files;"),
        QLatin1String(kCreateThumbnails),
        QLatin1String(kCreateINodes),
        QLatin1String(kCreateFiles),
        QLatin1String(kCreateXAttr),
        QStringLiteral("INSERT INTO iNodes SELECT id, refCount,startChain, NULL FROM old_inodes;"),
        QStringLiteral("CREATE TABLE thumbnails_from_inodes (  Id  INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,  "
                       "iNode_id  INTEGER,  thumbnail BLOB);"),
        QStringLiteral("INSERT INTO thumbnails_from_inodes SELECT null, id, thumbnail FROM old_inodes WHERE "
                       "old_inodes.thumbnail is not null;"),
        QStringLiteral("INSERT INTO thumbnails SELECT id, thumbnail, 1 FROM thumbnails_from_inodes;"),
        QStringLiteral("UPDATE iNodes SET  thumbnailId = (SELECT thumbnails_from_inodes.Id FROM thumbnails_from_inodes "
                       "WHERE thumbnails_from_inodes.iNode_id = iNodes.id);"),
        QStringLiteral("INSERT INTO Files SELECT * FROM old_files;"),
        QLatin1String(kXAttrINodesIdIndex),
        QLatin1String(kINodesThumbnailIdIndex),
        QStringLiteral("CREATE INDEX IF NOT EXISTS FilesDirsIdIndex_2 ON Files (dirsId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS FilesINodesIndex_2 ON Files (iNode)"),
        QStringLiteral("DELETE FROM old_inodes;"),
        QStringLiteral("DELETE FROM old_files;"),
        QStringLiteral("DELETE FROM thumbnails_from_inodes;"),
        QStringLiteral("DROP TABLE IF EXISTS old_inodes;"),
        QStringLiteral("DROP TABLE old_files;"),
        QStringLiteral("DROP TABLE thumbnails_from_inodes;"),
        QStringLiteral("DROP INDEX IF EXISTS FilesINodeIndex;"),
        QStringLiteral("DROP INDEX IF EXISTS FilesDirsIdIndex;"),
    };
    for (const QString &statement : statements) {
        qCDebug(lcContainerSchema) << objectName << "migrate"
                                   << "Exec migration query:" << statement;
        QString error;
        if (!exec(database, statement, &error)) {
            qCDebug(lcContainerSchema) << objectName << "migrate"
                                       << "Failed to execute:" << error;
            return false;
        }
    }
    return true;
}

bool runStep(QSqlDatabase &database, int version, const QString &objectName)
{
    switch (version) {
    case 1:
        return exec(database, QStringLiteral("ALTER TABLE iNodes add column thumbnail BLOB"));
    case 2:
        return exec(database, QLatin1String(kFilesDirsIdIndex)) && exec(database, QLatin1String(kDirsParentDirIdIndex));
    case 3:
        return step3(database, objectName);
    case 4:
        return exec(database, QLatin1String(kFileChainsINodeIndex));
    default:
        return false;
    }
}

} // namespace

bool initDatabaseStructure(QSqlDatabase &database, bool create, const QString &objectName,
                           const DirectoryMaker &createDirectory)
{
    database.transaction();
    if ((create && !createSchema(database, createDirectory)) || !migrateIfNeeded(database, objectName)) {
        database.rollback();
        // A failed migration step leaves enforcement off; the connection goes on with it on.
        exec(database, QStringLiteral("PRAGMA foreign_keys=on"));
        return false;
    }
    database.commit();
    return true;
}

bool migrateIfNeeded(QSqlDatabase &database, const QString &objectName)
{
    QSqlQuery query(database);
    // A container from before the version table has no table at all: version 0 as well.
    exec(database, QLatin1String(kCreateVersionTable));
    if (!query.exec(QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = '%1'")
                        .arg(QLatin1String(kVersionKey)))) {
        qCCritical(lcContainerSchema) << objectName << "migrateIfNeeded"
                                      << "failed:" << query.lastError().text();
        return false;
    }
    if (!query.next())
        return migrate(database, 0, objectName);
    bool isNumber = false;
    const int stored = query.value(0).toInt(&isNumber);
    query.finish();
    if (!isNumber)
        return false;
    if (stored == kCurrentVersion)
        return true;
    if (stored > kCurrentVersion) {
        DCHECK(false) << "Wrong migration version, previous is greater than current";
        return false;
    }
    return migrate(database, stored, objectName);
}

bool migrate(QSqlDatabase &database, int previousVersion, const QString &objectName)
{
    for (int version = previousVersion + 1; version <= kCurrentVersion; ++version) {
        qCInfo(lcContainerSchema) << objectName << "CryptoContainer migration to version:" << version;
        database.commit();
        exec(database, QStringLiteral("PRAGMA foreign_keys=off"));
        database.transaction();
        if (!runStep(database, version, objectName))
            return false;
        if (!exec(database,
                  QStringLiteral("INSERT OR REPLACE INTO storageMigrationVersionsTable(key, value) VALUES('%1', '%2')")
                      .arg(QLatin1String(kVersionKey))
                      .arg(version)))
            return false;
        database.commit();
        exec(database, QStringLiteral("PRAGMA foreign_keys=on"));
    }
    return true;
}

} // namespace containerschema
