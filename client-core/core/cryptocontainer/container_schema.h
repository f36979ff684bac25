#pragma once

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcContainerSchema)

// The tables of the container's file system and their step-by-step migrations. Everything runs on
// the container's main connection, on its thread.
namespace containerschema {

constexpr int kCurrentVersion = 4;
constexpr const char kVersionKey[] = "ContainerVersionKey";

// Makes a directory of the container's file system on the same connection.
using DirectoryMaker = std::function<bool(const QString &path)>;

// Makes the tables, indexes, version row and the directories "/" and "/.chats" when `create` is
// set, in one transaction that is rolled back unless its commit succeeds; then brings an older
// schema up to date. Each migration step commits on its own, so steps done before a failing one
// stay done. Needs a connection outside any transaction, since a step that rebuilds tables has to
// switch foreign-key enforcement off.
bool initDatabaseStructure(QSqlDatabase &database, bool create, const QString &objectName,
                           const DirectoryMaker &createDirectory);

// The steps from the stored version up to kCurrentVersion; false for a newer version, which is
// left untouched.
bool migrateIfNeeded(QSqlDatabase &database, const QString &objectName);

} // namespace containerschema
