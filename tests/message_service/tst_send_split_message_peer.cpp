#include "core/api/messages/file_splitter.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/network/http/messageserviceclient.h"
#include "core/utils/crypto/x509_utils.h"
#include "fake_errors_reports_api.h"
#include "test_message_service.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using zorbel::test::TestMessageService;

namespace {

QByteArray sendSplitMessagePeerReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray certificate(const char *name)
{
    return sendSplitMessagePeerReadFile(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/certs/")
                                        + QLatin1String(name));
}

} // namespace

// The road of an outgoing message from its content to the service: the file writer turns a
// content file of the container into its block files, and the client posts file "1" with the
// public header "0" over real TLS.
class TstSendSplitMessagePeer : public QObject
{
    Q_OBJECT

private slots:
    void splitMessageIsPostedAndKeptWithItsHeader()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QTemporaryDir dir;
        const QString containerPath = dir.filePath(QStringLiteral("container.bin"));
        auto container = std::make_shared<CryptoContainer>(nullptr, nullptr, containerPath);
        container->createContainer(containerPath, QStringLiteral("pw"), 4 << 20);
        QVERIFY(container->isOpen());
        QVERIFY(container->createDirectory(QStringLiteral("/chat")));
        {
            auto file = container->getFileDescriptor(QStringLiteral("/chat/photo.bin"));
            QVERIFY(file->open(FileOpenWrite) == FileSuccess);
            QVERIFY(file->write(QByteArray(200000, 'p')) == FileSuccess);
            QVERIFY(file->close() == FileSuccess);
        }

        auto upload = std::make_shared<PendingUpload>();
        upload->filePath = QStringLiteral("/chat/photo.bin");
        upload->blocksPath = dir.filePath(QStringLiteral("uploads/1"));
        upload->attributes.fileName = "photo.bin";
        upload->attributes.mimeType = "application/octet-stream";
        upload->attributes.content = "a photo";
        upload->attributes.localChatId = 7;
        upload->destination.senderHash = QCryptographicHash::hash("alice", QCryptographicHash::Sha256);
        upload->destination.receivers = {QCryptographicHash::hash("bob", QCryptographicHash::Sha256)};
        upload->destination.ownCerts = {makeSharedX509(certificate("device_a_cert.pem"))};
        upload->certificatesInfo.knownCertificates
            = {certificate("device_b_cert.pem"), certificate("device_c_cert.pem")};
        QAtomicInt running {0};
        {
            FileSplitter splitter(container, upload, FileSplitter::ClearBlocks);
            QVERIFY(splitter.makePublicHeader() && splitter.makeEncryptedHeader()
                    && splitter.makeBlocksFromFile(running));
        }
        const QByteArray header = sendSplitMessagePeerReadFile(upload->blocksPath + QStringLiteral("/0"));
        const QByteArray body = sendSplitMessagePeerReadFile(upload->blocksPath + QStringLiteral("/1"));
        QVERIFY(!header.isEmpty() && !body.isEmpty());

        TestMessageService service;
        QVERIFY2(service.start(), qPrintable(service.errorText()));
        QVERIFY(!service.enableMessages({{QStringLiteral("first_id"), 900}}).isEmpty());
        auto reports = std::make_shared<FakeErrorsReportsApi>();
        MessageServiceClient client(nullptr, reports, QStringLiteral("client"));
        QVERIFY(client.initialize());
        QSignalSpy results(&client, &MessageServiceClient::callbackSendMessageResult);
        client.setApiEndpointInfo(
            ApiEndpointInfo(QString::fromLatin1(service.baseUrl(TestMessageService::Listener::Test))));
        client.setSmapiAccessToken("peer-token");

        ApiV2::FileInfo info;
        info.chatId = 31;
        info.headerHash = QCryptographicHash::hash(header, QCryptographicHash::Sha256);
        client.sendMessage(21, info, {}, body, header);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);
        QCOMPARE(results.at(0).at(2).toLongLong(), 900LL);

        const QJsonObject request = service.takeRequest(QStringLiteral("/encrypted_chat_message_v2"));
        QCOMPARE(TestMessageService::bytes(
                     request.value(QStringLiteral("record")).toObject().value(QStringLiteral("encryptedData"))),
                 body);
        const QJsonObject kept = service.messagesState().value(QStringLiteral("headers")).toObject();
        QCOMPARE(TestMessageService::bytes(kept.value(QString::fromLatin1(info.headerHash.toHex()))), header);
        client.deinitialize();
        container->closeDB();
    }
};

ZORBEL_TEST(TstSendSplitMessagePeer)
#include "tst_send_split_message_peer.moc"
