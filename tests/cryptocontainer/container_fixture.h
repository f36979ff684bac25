#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// Opens databases on the encrypted layer in a temporary directory. Argon2 costs are kept small
// unless a test asks otherwise.
class ContainerFixture
{
public:
    QString path(const QString &name = QStringLiteral("container.bin")) const { return dir_.filePath(name); }

    static QByteArray uri(const QString &file, const QList<QPair<QString, QString>> &parameters)
    {
        QByteArray result = "file:" + QUrl::toPercentEncoding(file, "/") + '?';
        for (const auto &parameter : parameters)
            result += parameter.first.toUtf8() + '=' + QUrl::toPercentEncoding(parameter.second) + '&';
        result.chop(1);
        return result;
    }

    static QList<QPair<QString, QString>> cheap(const QString &password)
    {
        return {{QStringLiteral("sfs_pass"), password},
                {QStringLiteral("sfs_2t"), QStringLiteral("1")},
                {QStringLiteral("sfs_2m"), QStringLiteral("64")},
                {QStringLiteral("sfs_checksums"), QStringLiteral("1")}};
    }

    // SQLite's result; the handle is closed on failure.
    static int open(const QByteArray &uri, sqlite3 **db)
    {
        const int rc = sqlite3_open_v2(uri.constData(), db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, "securefs");
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(*db);
            *db = nullptr;
        }
        return rc;
    }

    // The first statement on a new database: the page checksums need 16 bytes of every page.
    static int reserveChecksumBytes(sqlite3 *db)
    {
        int reserve = 16;
        return sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    }

    static int exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // The first column of the first row, as text; null when there is none.
    static QByteArray scalar(sqlite3 *db, const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        QByteArray result;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            result = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return result;
    }

    QByteArray fileBytes(const QString &name = QStringLiteral("container.bin")) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};
