#include "send_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace send_test;

// Texts queued before a restart and texts queued after it go out in the order they were made,
// whenever after the restart the new ones come: the upload in flight at the end was saved again
// after the others were queued, and a text may be requested before the queues are restored.
class TstSendReceiveRestartOrder : public QObject
{
    Q_OBJECT

    enum NewText { WhileOffline, BeforeTheRestore, OnceReady };

private slots:
    void restoredAndNewTextsArePostedInTheOrderTheyWereMade_data()
    {
        QTest::addColumn<int>("newText");
        QTest::newRow("new text queued while offline") << int(WhileOffline);
        QTest::newRow("new text requested before the queues are restored") << int(BeforeTheRestore);
        QTest::newRow("new text queued once ready and online") << int(OnceReady);
    }

    void restoredAndNewTextsArePostedInTheOrderTheyWereMade()
    {
        QFETCH(int, newText);
        SendFixture f;
        QVERIFY(f.start());
        for (const qint64 id : {1, 2, 3})
            f.requestText(id);
        // Text 1 is encrypted and posted; its answer never comes, as the process ends here.
        QVERIFY(f.answerCertificateRequest(1));
        QTRY_COMPARE(f.postCount(), 1);
        QCOMPARE(f.posts().at(0).second, qint64(1));
        QCOMPARE(f.uploadRows(), 3);

        f.remake();
        f.client->clearCalls();
        f.dispatcher->setOnlineState(false);
        if (NewText(newText) == BeforeTheRestore)
            f.requestText(4);
        QSet<qint64> queued;
        QVERIFY(!f.api->getQueuedUploadIds(queued));
        QVERIFY(f.initialize());
        // What the messages model asks at its start, to tell a send that lost its upload.
        QVERIFY(f.api->getQueuedUploadIds(queued));
        const QSet<qint64> restored {1, 2, 3};
        QCOMPARE(queued, NewText(newText) == BeforeTheRestore ? restored + QSet<qint64> {4} : restored);
        if (NewText(newText) == WhileOffline)
            f.requestText(4);
        QVERIFY(f.makeReady());
        f.dispatcher->setOnlineState(true);
        if (NewText(newText) == OnceReady)
            f.requestText(4);

        QVERIFY(f.answerCertificateRequest(2));
        const QList<qint64> made {1, 2, 3, 4};
        for (int i = 0; i < made.size(); ++i) {
            QTRY_COMPARE(f.postCount(), i + 1);
            QCOMPARE(f.posts().at(i).second, made.at(i));
            f.answerPost(made.at(i), MessageServiceRequestResult::Success, 1000 + made.at(i));
        }
        QTRY_COMPARE(f.uploadRows(), 0);
        QCOMPARE(f.postCount(), made.size());
    }

    // A pause for a failed post saves the upload in flight again before it is posted anew; across
    // a restart it still comes back first.
    void anUploadRetriedBeforeTheRestartComesBackFirst()
    {
        SendFixture f;
        QVERIFY(f.start());
        for (const qint64 id : {11, 12})
            f.requestText(id);
        QVERIFY(f.answerCertificateRequest(1));
        QTRY_COMPARE(f.postCount(), 1);
        f.answerPost(11, MessageServiceRequestResult::NetworkProblem);
        QTRY_COMPARE(f.postCount(), 2);
        QCOMPARE(f.posts().at(1).second, qint64(11));

        f.remake();
        f.client->clearCalls();
        QVERIFY(f.start());
        QVERIFY(f.answerCertificateRequest(2));
        QTRY_COMPARE(f.postCount(), 1);
        QCOMPARE(f.posts().at(0).second, qint64(11));
        f.answerPost(11, MessageServiceRequestResult::Success, 1011);
        QTRY_COMPARE(f.postCount(), 2);
        QCOMPARE(f.posts().at(1).second, qint64(12));
    }
};

ZORBEL_TEST(TstSendReceiveRestartOrder)
#include "tst_send_receive_restart_order.moc"
