/*
 * Table-driven check of the lookup from a service message's identifier bytes to its integer type:
 * each data row gives an identifier and the number expected for it, and the lookup is a static
 * call that needs no fixture.
 */
#include "test_registry.h"

#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include <QtTest>

class TstServiceMessageTypes : public QObject
{
    Q_OBJECT

private slots:
    void typeOfAnIdentifier_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        // 0 is the expected answer for identifiers that match no type, the empty one included.
        QTest::addColumn<int>("type");
        // The version suffix counts: matching on the shorter form alone would give 10 here instead
        // of 33.
        QTest::newRow("second edit form") << QByteArray("com.zorbel.service.editmessage.v2") << 33;
        QTest::newRow("first edit form") << QByteArray("com.zorbel.service.editmessage") << 10;
        QTest::newRow("joined by link") << QByteArray("com.zorbel.service.groupchat.joined") << 31;
        // Keep "signle" as it is: the next row expects the regular spelling to give 0.
        QTest::newRow("spelled as peers send it")
            << QByteArray("com.zorbel.service.chat.signlechatmessagesdeleted.v1") << 8;
        QTest::newRow("spelled otherwise") << QByteArray("com.zorbel.service.chat.singlechatmessagesdeleted.v1") << 0;
        QTest::newRow("without its version") << QByteArray("com.zorbel.service.groupchat.avatarchanged") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("not a service message") << QByteArray("com.zorbel.textmessage") << 0;
        QTest::newRow("prefix alone") << QByteArray("com.zorbel.service.") << 0;
        QTest::newRow("suffix alone") << QByteArray("editmessage") << 0;
        // The explicit length, 32 bytes of identifier plus 5 for the zero byte and "tail", keeps
        // the constructor from stopping at the zero byte; the lookup must still give 4.
        QTest::newRow("zero byte and a tail") << QByteArray("com.zorbel.service.sync.contacts\0tail", 37) << 4;
        QTest::newRow("capital letters") << QByteArray("COM.ZORBEL.SERVICE.MISSEDCALL") << 0;
        QTest::newRow("missed call") << QByteArray("com.zorbel.service.missedcall") << 27;
    }

    void typeOfAnIdentifier()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(int, type);
        QCOMPARE(UserMessagesModelServiceMessageHelper::getServiceMessageType(mimeType), type);
    }
};

ZORBEL_TEST(TstServiceMessageTypes)
#include "tst_service_message_types.moc"
