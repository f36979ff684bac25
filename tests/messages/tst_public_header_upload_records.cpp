#include "core/api/messages/messagesendreceiverstructsV2.h"
#include "test_registry.h"

#include <QtTest>

using namespace CoreApi::ApiV2;

// What a new public header leaves to the send and receive service in the upload record.
class TstPublicHeaderUploadRecords : public QObject
{
    Q_OBJECT

private slots:
    void fromAttributesNamesTheBlockDirectory()
    {
        MessageUploadAttributes attributes;
        attributes.mimeType = "text/plain";
        attributes.senderMessageId = 987654321012;
        attributes.editMessageId = 77;
        MessageDestinationInfo destination;
        destination.receivers = {"peer"};
        destination.mentionList = {"m1", "m2"};
        const auto upload = PendingUpload::fromAttributes(attributes, destination, QStringLiteral("/up"), 2);
        QCOMPARE(upload->blocksPath, QStringLiteral("/up/987654321012/2"));
        QCOMPARE(upload->editedServerMessageId, qint64(77));
        QCOMPARE(upload->mentionList, destination.mentionList);
        QCOMPARE(upload->state, PendingUpload::New);
        QCOMPARE(upload->certificatesInfo.chatId, qint64(-1));
    }

    void markCertsUpdateNeeded_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QByteArrayList>("receivers");
        QTest::addColumn<bool>("updateNeeded");
        QTest::newRow("own account alone") << false << QByteArrayList {"me"} << false;
        QTest::newRow("another user") << false << QByteArrayList {"peer"} << true;
        QTest::newRow("own account and another") << false << QByteArrayList {"me", "peer"} << true;
        QTest::newRow("group, own account alone") << true << QByteArrayList {"me"} << true;
        QTest::newRow("group") << true << QByteArrayList() << true;
    }

    void markCertsUpdateNeeded()
    {
        QFETCH(bool, group);
        QFETCH(QByteArrayList, receivers);
        QFETCH(bool, updateNeeded);
        PendingUpload upload;
        upload.attributes.isGroupChat = group;
        upload.destination.senderHash = "me";
        upload.destination.receivers = receivers;
        upload.certificatesInfo.updateNeeded = !updateNeeded;
        upload.markCertsUpdateNeeded();
        QCOMPARE(upload.certificatesInfo.updateNeeded, updateNeeded);
    }
};

ZORBEL_TEST(TstPublicHeaderUploadRecords)
#include "tst_public_header_upload_records.moc"
