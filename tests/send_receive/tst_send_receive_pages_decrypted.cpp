/*
 * Answers a history page with one clear and two really encrypted records and waits until
 * decryption releases the result. The bodies come from ReceiveFixture, and their headers are
 * cached before the page is asked for, so no header has to be downloaded. Unlike a test that ends
 * the items by hand, this one leaves the queue and the decryptor to finish them.
 */
#include "download_items_fixture.h"
#include "receive_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace receive_test;

namespace {

constexpr qint64 kPagesDecryptedCreatedMs = 1760000000123;
using Result = MessageSendReceiverApiInterface::ChatMessagesApiResult;

std::shared_ptr<GetMessagesResultData> encryptedRecord(qint64 messageId, qint64 createdMs, const QByteArray &body)
{
    return download_items_test::historyRecord(messageId, createdMs, true, body);
}

} // namespace

// Pages whose encrypted messages go through the real receive road: header cache, block files
// and the decryptor task.
class TstSendReceivePagesDecrypted : public QObject
{
    Q_OBJECT

private slots:
    void pageIsAnsweredOnceItsEncryptedMessagesAreDecrypted_data()
    {
        QTest::addColumn<bool>("secondReadable");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("both decrypt") << true << QList<qint64> {100, 101, 102};
        // Its body is not what its header was made for: it fails and is left out.
        QTest::newRow("second fails") << false << QList<qint64> {100, 101};
    }

    void pageIsAnsweredOnceItsEncryptedMessagesAreDecrypted()
    {
        QFETCH(bool, secondReadable);
        QFETCH(QList<qint64>, expected);
        ReceiveFixture f;
        QVERIFY(f.initialize());
        DownloadItemsProbe probe(*f.api);
        const EncryptedMessage first = f.encrypt("text/plain", "first secret");
        const EncryptedMessage second = f.encrypt("text/plain", "second secret");
        QVERIFY(first.isValid() && second.isValid());
        // Must come before the answer: with both headers cached, the downloadHeader count at the
        // end can be 0.
        QVERIFY(f.cacheHeader(first) && f.cacheHeader(second));
        QByteArray secondBody = second.body;
        // Flips one bit of the last byte. The length and the start of the body stay the same, so
        // the message fails in decryption and not earlier.
        if (!secondReadable)
            secondBody[secondBody.size() - 1] = char(secondBody.at(secondBody.size() - 1) ^ 0x01);
        QSignalSpy pages(f.api.get(), &MessageSendReceiverApiInterface::callbackGetChatMessagesResult);
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);

        auto params = std::make_shared<GetChatMessagesRequestParams>();
        params->opaque = 90;
        params->chatId = 31;
        params->count = 3;
        f.api->getChatMessages(params);
        // The answer has to carry the service's id, not the caller's 90.
        const quint64 id = probe.openPage(90)->opaque;
        emit f.client->callbackGetChatMessagesResult(
            qlonglong(id), MessageServiceRequestResult::Success,
            {download_items_test::clearHistoryRecord(100, kPagesDecryptedCreatedMs),
             encryptedRecord(101, kPagesDecryptedCreatedMs, first.body),
             encryptedRecord(102, kPagesDecryptedCreatedMs, secondBody)});
        // Both encrypted messages are still open, so the clear one waits with them.
        QCOMPARE(pages.count(), 0);

        // An upper limit for work done in background tasks, not a delay.
        QTRY_COMPARE_WITH_TIMEOUT(pages.count(), 1, 20000);
        QCOMPARE(pages.at(0).at(0).toULongLong(), 90ULL);
        QCOMPARE(pages.at(0).at(1).value<Result>(), Result::Success);
        const auto messages = pages.at(0).at(2).value<QList<std::shared_ptr<DownloadedMessage>>>();
        QList<qint64> ids;
        for (const auto &message : messages)
            ids.append(message->serverMessageIdOnServer);
        QCOMPARE(ids, expected);
        // Index 1 exists in both rows because 101 decrypts in each; index 2 exists only when the
        // second body is intact.
        QCOMPARE(messages.at(1)->content, QByteArray("first secret"));
        if (secondReadable)
            QCOMPARE(messages.at(2)->content, QByteArray("second secret"));
        // A page's messages leave only with the page.
        QCOMPARE(received.count(), 0);
        QCOMPARE(probe.openPages(), 0);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);
    }
};

// As Q_OBJECT is used in this .cpp file, its moc output is included below.
ZORBEL_TEST(TstSendReceivePagesDecrypted)
#include "tst_send_receive_pages_decrypted.moc"
