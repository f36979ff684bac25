/*
 * Sends one message with three images and checks that a single certificate request and a single
 * key header serve all of them. The uploads are answered one by one, then the header in the final
 * post is compared with the encrypted files on disk.
 */
#include "certs_fixture.h"
#include "send_fixture.h"
#include "test_registry.h"

#include <QFile>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace certs_test;

namespace {

// The n-th file of the run prepared and transferred, each answered with success.
bool uploadFile(send_test::SendFixture &f, qint64 senderMessageId, int count)
{
    // Calls are counted over the whole run while the message id stays the same, so count starts at
    // 1 and has to rise by one per file.
    if (!f.client->waitForCall(QStringLiteral("sendPrepareFileUploadData"), count))
        return false;
    PrepareFileUploadData data;
    data.uploadUrl = "https://files.example/up/" + QByteArray::number(count);
    data.downloadUrl = "https://files.example/down/" + QByteArray::number(count);
    data.fileId = "file-" + QByteArray::number(count);
    emit f.client->callbackPrepareFileUploadDataResult(senderMessageId, MessageServiceRequestResult::Success, data);
    if (!f.client->waitForCall(QStringLiteral("beginFileUpload"), count))
        return false;
    // Must follow the recorded beginFileUpload, since it reports the end of that transfer.
    emit f.client->callbackSendFileResult(senderMessageId, MessageServiceRequestResult::Success);
    return true;
}

} // namespace

// The files of one message, each encrypted on its own.
class TstSendReceiveCertsFiles : public QObject
{
    Q_OBJECT

private slots:
    void filesOfOneMessageShareOneKeySet()
    {
        send_test::SendFixture f;
        QVERIFY(f.start());
        const QList<QString> paths {QStringLiteral("/a.png"), QStringLiteral("/b.png"), QStringLiteral("/c.png")};
        // The sizes are 1000, 1001 and 1002 bytes, which add up to the 3003 passed to
        // requestImages.
        for (int i = 0; i < paths.size(); ++i)
            QVERIFY(f.writeContainerFile(paths.at(i), QByteArray(1000 + i, char('a' + i))));
        f.requestImages(4, paths, QStringLiteral("pictures"), 3003);
        QVERIFY(f.answerCertificateRequest(1, bobIssued()));
        for (int i = 1; i <= paths.size(); ++i)
            QVERIFY(uploadFile(f, 4, i));
        QTRY_VERIFY(posted(*f.client, 4));
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetEncryptionCertsV4")), 1);
        QCOMPARE(
            f.client->lastCall(QStringLiteral("sendMessage")).at(2).value<QList<CoreApi::ApiV2::FileInfo>>().size(), 3);
        // Each file was encrypted under the first one's header, so one unwrap reads them all.
        const auto headerOf = [&f](int index) {
            // The path is built from message id 4 and the file's index. A file that cannot be
            // opened yields an empty array, which then fails the comparison with the header.
            QFile file(f.api->uploadsPath() + QStringLiteral("/4/%1/0").arg(index));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray header = postOf(*f.client, 4).first;
        QCOMPARE(sorted(headerKeyIds(header)),
                 sortedKeyIds(bobIssued() + QList<QByteArray> {f.account->ownCertificate}));
        for (int index = 0; index < paths.size(); ++index)
            QCOMPARE(headerOf(index), header);
    }
};

ZORBEL_TEST(TstSendReceiveCertsFiles)
#include "tst_send_receive_certs_files.moc"
