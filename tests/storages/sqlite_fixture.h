#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

// A real SQLite file in a temporary directory, opened under a connection name of its own.
class SqliteFixture
{
public:
    SqliteFixture() : path_(dir_.filePath(QStringLiteral("unencrypted_db_file"))) { open(); }
    ~SqliteFixture() { close(); }

    QSqlDatabase &database() { return database_; }
    const QString &path() const { return path_; }
    QString directory() const { return dir_.path(); }

    // Closes and opens the file again under a fresh connection, as a later start would.
    void reopen()
    {
        close();
        open();
    }

private:
    void open()
    {
        connectionName_ = QUuid::createUuid().toString();
        database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        database_.setDatabaseName(path_);
        database_.open();
    }

    void close()
    {
        database_.close();
        database_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    }

    QTemporaryDir dir_;
    QString path_;
    QString connectionName_;
    QSqlDatabase database_;
};
