#include "send_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace send_test;

namespace {

const QByteArray kPreviewUrl = QByteArrayLiteral("https://example.test/page");
const QByteArray kPreview = QByteArrayLiteral("signed card of the page");

} // namespace

// The link preview of a secret chat's text: the encryptor reads the text's preview fields on its
// own thread, so an answer goes into the text only before the text is handed to it and travels in
// the text's own post; an answer that comes later follows the post in an edit.
class TstSendReceiveSendPreview : public QObject
{
    Q_OBJECT

private slots:
    void thePreviewTravelsWithTheTextOrInTheEditAfterIt_data()
    {
        QTest::addColumn<int>("answered"); // 0 before the certificates, 1 while encrypting, 2 after the post
        QTest::newRow("before the text is encrypted: in its post") << 0;
        QTest::newRow("while the encryptor holds the text: in the edit") << 1;
        QTest::newRow("after the post: in the edit") << 2;
    }

    void thePreviewTravelsWithTheTextOrInTheEditAfterIt()
    {
        QFETCH(int, answered);
        SendFixture f;
        QVERIFY(f.start());
        MessageUploadAttributes attributes = textAttributes(211);
        attributes.secretChat = true;
        attributes.previewUrl = kPreviewUrl;
        f.api->requestSendMessage(attributes, destinationTo(bobHash()), false);
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendGetPreviewForUrl")));
        const quint64 opaque = f.connection->lastCall(QStringLiteral("sendGetPreviewForUrl")).at(0).toULongLong();
        QSignalSpy previews(f.api.get(), &MessageSendReceiverApiInterface::callbackPreviewForUrlResult);
        const auto answerPreview = [&] {
            emit f.connection->callbackGetPreviewForUrlResult(opaque, 0, kPreview);
            QTRY_COMPARE(previews.size(), 1);
        };

        if (answered == 0)
            answerPreview();
        {
            CryptoThreadHold hold(f);
            QVERIFY(f.answerCertificateRequest(1));
            // The text is on its way to the encryptor, which has not read it yet.
            if (answered == 1)
                answerPreview();
        }
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        const QVariantList post = f.client->lastCall(QStringLiteral("sendMessage"));
        const QByteArray header = post.at(4).toByteArray();
        MessageDownloadAttributes read;
        QCOMPARE(readPost(header, post.at(3).toByteArray(), "device_b", read), ResultSuccess);
        QCOMPARE(read.content, attributes.content);
        QCOMPARE(read.previewData, answered == 0 ? kPreview : QByteArray());

        f.answerPost(211, MessageServiceRequestResult::Success, 7211);
        if (answered == 0) {
            // Nothing follows a post that carried its preview: the text's row goes, no edit's comes.
            QTRY_COMPARE(f.uploadRows(), 0);
            QCOMPARE(f.postCount(), 1);
            return;
        }
        if (answered == 2)
            answerPreview();
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        const QVariantList edit = f.client->lastCall(QStringLiteral("sendMessage"));
        QCOMPARE(edit.at(0).toLongLong(), qint64(211));
        QCOMPARE(edit.at(1).value<ApiV2::FileInfo>().editMessageId, qint64(7211));
        MessageDownloadAttributes carried;
        // The edit goes under the key set of the post, whose header it need not repeat.
        QCOMPARE(readPost(header, edit.at(3).toByteArray(), "device_b", carried), ResultSuccess);
        QCOMPARE(carried.mimeType, QByteArray("com.zorbel.textmessagewithpreview"));
        QCOMPARE(carried.previewData, kPreview);
        QCOMPARE(carried.content, attributes.content);
        f.answerPost(211, MessageServiceRequestResult::Success, 7211);
        QTRY_COMPARE(f.uploadRows(), 0);
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetPreviewForUrl")), 1);
    }
};

ZORBEL_TEST(TstSendReceiveSendPreview)
#include "tst_send_receive_send_preview.moc"
