#include "test_registry.h"

#include "core/cryptocontainer/qsqlite_driver.h"
#include "messages_model_fixture.h"

#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

// A sent text's row and the upload record the service writes for it are one transaction: a
// process killed between the two would keep a message that never goes out.
class TstMessagesModelSendTransaction : public QObject
{
    Q_OBJECT

    static bool inTransaction(QSqlDatabase &database)
    {
        return !sqlite3_get_autocommit(database.driver()->handle().value<sqlite3 *>());
    }

private slots:
    void theUploadIsAskedForInsideTheMessagesTransaction()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        QVERIFY(!inTransaction(f.database()));
        int askedInTransaction = -1;
        f.api->onSendRequested = [&] { askedInTransaction = inTransaction(f.database()) ? 1 : 0; };

        qint64 id = 0;
        QCOMPARE(f.model->sendChatMessage(5, QStringLiteral("hello"), QStringLiteral("com.zorbel.textmessage"),
                                          CoreApi::SendOptions(), &id),
                 0);
        QCOMPARE(askedInTransaction, 1);
        // Committed once the service has it.
        QVERIFY(!inTransaction(f.database()));
        QVERIFY(f.readStored(id));
        QCOMPARE(f.api->sentMessages().size(), 1);
    }
};

ZORBEL_TEST(TstMessagesModelSendTransaction)
#include "tst_messages_model_send_transaction.moc"
