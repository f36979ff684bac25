#include "container_schema.h"

#include "core/cryptocontainer/schema_migration.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

Q_LOGGING_CATEGORY(lcContainerSchema, "c.files.cr")

namespace containerschema {
namespace {

// Column lists of the tables that migration step 3 rebuilds, so that a rebuilt table has the very
// definition a new container gets.
const char kINodesColumns[] = "( id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                              "refCount INTEGER NOT NULL DEFAULT 1, startChain INTEGER NOT NULL DEFAULT 0, "
                              "thumbnailId INTEGER, FOREIGN KEY(thumbnailId) REFERENCES thumbnails(id) "
                              "ON UPDATE CASCADE ON DELETE CASCADE)";
const char kFilesColumns[] = "( id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                             "dirsId INTEGER NOT NULL, fileName TEXT(255) NOT NULL COLLATE NOCASE, "
                             "iNode INTEGER NOT NULL, fileSize INTEGER NOT NULL DEFAULT -1, "
                             "fileType TEXT(255) DEFAULT NULL, "
                             "dateTimeCreate BIGINT NOT NULL DEFAULT (datetime('now','localtime')), "
                             "FOREIGN KEY(dirsId) REFERENCES Dirs(id) ON UPDATE CASCADE ON DELETE CASCADE, "
                             "FOREIGN KEY(iNode) REFERENCES iNodes(id) ON UPDATE CASCADE ON DELETE CASCADE, "
                             "CONSTRAINT unique_name UNIQUE (fileName, dirsId))";

const char kCreateThumbnails[]
    = "CREATE TABLE IF NOT EXISTS thumbnails ( Id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
      "thumbnail BLOB, refcount INTEGER)";
const char kCreateXAttr[]
    = "CREATE TABLE IF NOT EXISTS xAttr ( iNodeId INTEGER NOT NULL, Attribute TEXT NOT NULL, "
      "Value TEXT, FOREIGN KEY(iNodeId) REFERENCES iNodes(id) ON UPDATE CASCADE ON DELETE CASCADE, "
      "CONSTRAINT unique_xattr UNIQUE (iNodeId, Attribute))";
const char kCreateFileChains[]
    = "CREATE TABLE IF NOT EXISTS fileChains ( id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
      "iNode INTEGER NOT NULL, chainData BLOB, "
      "nextChain INTEGER NOT NULL DEFAULT 0x7fffffffffffffff)";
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

const char kSchemaSavepoint[] = "container_schema";

QString createTable(const char *table, const char *columns)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 %2").arg(QLatin1String(table), QLatin1String(columns));
}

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
        QLatin1String(schemamigration::kCreateVersionsTable),
        QStringLiteral("INSERT INTO storageMigrationVersionsTable(key, value) VALUES('%1', %2)")
            .arg(QLatin1String(kVersionKey))
            .arg(kCurrentVersion),
        QLatin1String(kCreateThumbnails),
        createTable("iNodes", kINodesColumns),
        QLatin1String(kCreateXAttr),
        QLatin1String(kCreateFileChains),
        createTable("Files", kFilesColumns),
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

// Moves the thumbnails out of iNodes into their own table and gives iNodes and Files their foreign
// keys. xAttr may already refer to iNodes: both tables are rebuilt in SQLite's documented order, so
// that its key still names the table that stays.
bool step3(QSqlDatabase &database, const QString &objectName)
{
    QStringList statements = {
        QLatin1String(kCreateThumbnails),
        QStringLiteral("CREATE TABLE thumbnails_from_inodes (  Id  INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,  "
                       "iNode_id  INTEGER,  thumbnail BLOB);"),
        QStringLiteral("INSERT INTO thumbnails_from_inodes SELECT null, id, thumbnail FROM iNodes WHERE "
                       "iNodes.thumbnail is not null;"),
        QStringLiteral("INSERT INTO thumbnails SELECT id, thumbnail, 1 FROM thumbnails_from_inodes;"),
    };
    statements += schemamigration::tableRebuild(
        QStringLiteral("iNodes"), QStringLiteral("CREATE TABLE %1 ") + QLatin1String(kINodesColumns),
        QStringLiteral("SELECT id, refCount, startChain, (SELECT thumbnails_from_inodes.Id FROM "
                       "thumbnails_from_inodes WHERE thumbnails_from_inodes.iNode_id = iNodes.id) FROM iNodes"));
    statements += schemamigration::tableRebuild(QStringLiteral("Files"),
                                                QStringLiteral("CREATE TABLE %1 ") + QLatin1String(kFilesColumns),
                                                QStringLiteral("SELECT * FROM Files"));
    statements += {
        QLatin1String(kCreateXAttr),
        QLatin1String(kXAttrINodesIdIndex),
        QLatin1String(kINodesThumbnailIdIndex),
        QStringLiteral("CREATE INDEX IF NOT EXISTS FilesDirsIdIndex_2 ON Files (dirsId)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS FilesINodesIndex_2 ON Files (iNode)"),
        // The old Files table took FilesDirsIdIndex and FilesINodeIndex with it.
        QStringLiteral("DROP TABLE thumbnails_from_inodes;"),
    };
    for (const QString &statement : qAsConst(statements)) {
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

schemamigration::Schema containerSchema(const QString &objectName)
{
    schemamigration::Schema schema;
    schema.key = QLatin1String(kVersionKey);
    schema.currentVersion = kCurrentVersion;
    schema.steps = {
        {1,
         [](QSqlDatabase &database, int) {
             return exec(database, QStringLiteral("ALTER TABLE iNodes add column thumbnail BLOB"));
         }},
        {2,
         [](QSqlDatabase &database, int) {
             return exec(database, QLatin1String(kFilesDirsIdIndex))
                 && exec(database, QLatin1String(kDirsParentDirIdIndex));
         }},
        {3, [objectName](QSqlDatabase &database, int) { return step3(database, objectName); }, true},
        {4, [](QSqlDatabase &database, int) { return exec(database, QLatin1String(kFileChainsINodeIndex)); }},
    };
    schema.beforeStep = [objectName](int version) {
        qCInfo(lcContainerSchema) << objectName << "CryptoContainer migration to version:" << version;
    };
    return schema;
}

} // namespace

bool initDatabaseStructure(QSqlDatabase &database, bool create, const QString &objectName,
                           const DirectoryMaker &createDirectory)
{
    if (create) {
        schemamigration::Savepoint savepoint(database, QLatin1String(kSchemaSavepoint));
        if (!savepoint.isActive() || !createSchema(database, createDirectory))
            return false;
        if (!savepoint.release()) {
            qCCritical(lcContainerSchema) << objectName << "initDatabaseStructure"
                                          << "failed:" << savepoint.lastError().text();
            return false;
        }
    }
    return migrateIfNeeded(database, objectName);
}

bool migrateIfNeeded(QSqlDatabase &database, const QString &objectName)
{
    const schemamigration::Outcome outcome = schemamigration::migrate(database, containerSchema(objectName));
    switch (outcome.status) {
    case schemamigration::Status::UpToDate:
    case schemamigration::Status::Migrated:
        return true;
    case schemamigration::Status::NotANumber:
    case schemamigration::Status::Newer:
    case schemamigration::Status::StepFailed:
        return false;
    case schemamigration::Status::ReadFailed:
    case schemamigration::Status::ForeignKeyViolation:
    case schemamigration::Status::WriteFailed:
        qCCritical(lcContainerSchema) << objectName << "migrateIfNeeded"
                                      << "failed:" << outcome.error.text();
        return false;
    }
    return false;
}

} // namespace containerschema
