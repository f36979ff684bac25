#include "core/storages/external_storage_manager.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Qt hands a connection out, and lets it be used, only on the thread that made it: the manager's
// connection is used on its core thread by the storages that share it, so it must be made there
// whatever thread builds the manager.

class TstExternalStorageManager : public QObject
{
    Q_OBJECT

    QStringList connections_;

    // A manager built on the test's thread for a core thread of a new pool: its connection must
    // belong to that thread, which Qt then hands it out on and lets it write on.
    void serveFromANewCoreThread(const QString &path, const QString &table)
    {
        CoreThreadPool pool;
        const auto thread = pool.thread(CoreThreadPool::CoreExecutionThread);
        ExternalStorageManager manager(thread, path);
        QSqlDatabase database = manager.getSqlDatabase();
        connections_.append(database.connectionName());
        QVERIFY(database.isValid());
        QCOMPARE(database.driver()->thread(), thread.get());
        QVERIFY(manager.initialize());
        bool handedOut = false;
        bool written = false;
        postSyncCall(&manager, [&] {
            handedOut = QSqlDatabase::database(database.connectionName(), false).isValid();
            written = QSqlQuery(database).exec(QStringLiteral("CREATE TABLE %1(v)").arg(table));
        });
        QVERIFY(handedOut);
        QVERIFY(written);
        manager.deinitialize();
    }

private slots:
    void cleanup()
    {
        for (const QString &name : qAsConst(connections_))
            QSqlDatabase::removeDatabase(name);
        connections_.clear();
    }

    void theConnectionIsMadeOnTheThreadThatUsesIt()
    {
        QTemporaryDir dir;
        serveFromANewCoreThread(dir.filePath(QStringLiteral("unencrypted_db_file")), QStringLiteral("t"));
    }

    // A core started after an earlier one on the same profile runs on new threads; the earlier
    // connection, made on a thread that is gone, cannot serve it, and is not asked for either:
    // Qt would warn that it belongs to another thread.
    void aLaterCoreOnTheSameFileGetsAConnectionOnItsOwnThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unencrypted_db_file"));
        serveFromANewCoreThread(path, QStringLiteral("first"));
        QVERIFY(!QTest::currentTestFailed());
        LogCapture log(QStringLiteral("*=true"));
        serveFromANewCoreThread(path, QStringLiteral("second"));
        QVERIFY(!QTest::currentTestFailed());
        for (const QString &line : qAsConst(log.lines))
            QVERIFY2(!line.contains(QLatin1String("does not belong to the calling thread")), qPrintable(line));
    }

    // Managers of one file on one thread share its connection.
    void aSecondManagerOnTheSameThreadSharesTheConnection()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unencrypted_db_file"));
        ExternalStorageManager first(nullptr, path);
        ExternalStorageManager second(nullptr, path);
        connections_.append(first.getSqlDatabase().connectionName());
        QCOMPARE(second.getSqlDatabase().connectionName(), first.getSqlDatabase().connectionName());
    }
};

ZORBEL_TEST(TstExternalStorageManager)
#include "tst_external_storage_manager.moc"
