#include "send_fixture.h"
#include "test_registry.h"

#include <QFile>
#include <QtTest>

// While a text waits for its post's answer, the texts behind it are encrypted under the chat's
// stored key set; they are still posted one at a time, each once the one before is answered, in
// the order they were made.

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace send_test;

class TstSendReceiveSendAhead : public QObject
{
    Q_OBJECT

    static QString blocksOf(const SendFixture &f, qint64 senderMessageId)
    {
        return f.api->uploadsPath() + QLatin1Char('/') + QString::number(senderMessageId) + QStringLiteral("/0");
    }

    static bool encrypted(const SendFixture &f, qint64 senderMessageId)
    {
        return QFile::exists(blocksOf(f, senderMessageId) + QStringLiteral("/1"));
    }

    // The chat's first text asks for bob's certificates; once it is posted its key set is stored.
    static bool postFirstText(SendFixture &f)
    {
        f.requestText(10);
        if (!f.answerCertificateRequest(1) || !f.client->waitForCall(QStringLiteral("sendMessage"), 1))
            return false;
        f.answerPost(10, MessageServiceRequestResult::Success, 2010);
        return QTest::qWaitFor(
            [&] { return f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(kBobChat).isValid(); });
    }

    static QList<qint64> postedIds(const SendFixture &f)
    {
        QList<qint64> ids;
        for (const QVariantList &post : f.client->callsNamed(QStringLiteral("sendMessage")))
            ids.append(post.at(0).toLongLong());
        return ids;
    }

private slots:
    void encryptsTheTextsBehindTheOneInFlight()
    {
        SendFixture f;
        QVERIFY(f.start());
        QVERIFY(postFirstText(f));
        for (qint64 id = 11; id <= 13; ++id)
            f.requestText(id);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        QTRY_VERIFY(encrypted(f, 12) && encrypted(f, 13));
        QCOMPARE(postedIds(f), (QList<qint64> {10, 11}));

        for (qint64 id = 11; id <= 13; ++id) {
            f.answerPost(id, MessageServiceRequestResult::Success, 2000 + id);
            if (id < 13)
                QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), int(id) - 8));
        }
        QTRY_COMPARE(f.uploadRows(), 0);
        QCOMPARE(postedIds(f), (QList<qint64> {10, 11, 12, 13}));
        // Under the stored set: no header goes with them.
        for (const QVariantList &post : f.client->callsNamed(QStringLiteral("sendMessage")).mid(1))
            QVERIFY(post.at(4).toByteArray().isEmpty());
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetEncryptionCertsV4")), 1);
    }

    // The encryptor is done with the text behind, and has marked it encrypted, but its result has
    // not reached the service when the answer before it lets it go: it is posted once, by that
    // result, not at once and again by the result.
    void postsATextOnceWhoseResultIsOnTheWay()
    {
        SendFixture f;
        QVERIFY(f.start());
        QVERIFY(postFirstText(f));
        f.requestText(11);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        f.requestText(12);
        f.waitForCryptoThread();
        f.answerPost(11, MessageServiceRequestResult::Success, 2011);

        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 3));
        QTest::qWait(60);
        QCOMPARE(postedIds(f), (QList<qint64> {10, 11, 12}));
        f.answerPost(12, MessageServiceRequestResult::Success, 2012);
        QTRY_COMPARE(f.uploadRows(), 0);
        QCOMPARE(postedIds(f), (QList<qint64> {10, 11, 12}));
    }
};

ZORBEL_TEST(TstSendReceiveSendAhead)
#include "tst_send_receive_send_ahead.moc"
