#include "../messages/message_crypto_fixture.h"
#include "../messages/message_task_fixture.h"
#include "container_files.h"
#include "fake_errors_reports_api.h"
#include "test_message_service.h"
#include "test_registry.h"

#include "core/api/messages/message_decryptor_task.h"
#include "core/api/messages/message_encryptor_task.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/network/http/messageserviceclient.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace message_task_test;
using zorbel::test::TestMessageService;

namespace {

constexpr qint64 kSenderMessageId = 21;
constexpr qint64 kServerChatId = 31;
constexpr qint64 kDownloadId = 5;
constexpr quint64 kFileNumber = 77;
const QString kContentPath = QStringLiteral("/chat/photo.bin");
// Transfers of a megabyte over loopback with TLS, on a loaded machine.
constexpr int kStepTimeoutMs = 30000;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A new container of a device, open on the test's thread; null when it could not be made.
std::shared_ptr<CryptoContainer> makeContainer(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("container.bin"));
    auto container = std::make_shared<CryptoContainer>(nullptr, nullptr, path);
    container->createContainer(path, QStringLiteral("pw"), 4 << 20);
    return container->isOpen() ? container : nullptr;
}

// Runs `call` on the object's thread, as the send and receive service queues its requests.
template<typename T, typename Call> void queueOn(T *object, Call call)
{
    QMetaObject::invokeMethod(object, [object, call] { call(object); });
}

} // namespace

// The whole road of an attachment on the threads the core runs it on: the encryptor task splits
// it, one message-service client prepares, uploads and posts it, a second client fetches its
// header and content file, and the decryptor task joins it into the receiver's container.
class TstAttachmentRoadPeer : public QObject
{
    Q_OBJECT

private slots:
    void attachmentArrivesByteForByte()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        CoreThreadPool pool;
        const std::shared_ptr<CoreThread> cryptoThread = pool.thread(CoreThreadPool::CryptoServiceThread);
        const std::shared_ptr<CoreThread> clientThread = pool.thread(CoreThreadPool::MessageServiceClientThread);
        QVERIFY(cryptoThread && clientThread);
        const QByteArray content = pattern(1 << 20);
        auto reports = std::make_shared<FakeErrorsReportsApi>();

        // The sender's device: its container holds the attachment.
        QTemporaryDir senderDir;
        const std::shared_ptr<CryptoContainer> senderContainer = makeContainer(senderDir);
        QVERIFY(senderContainer);
        QVERIFY(senderContainer->createDirectory(QStringLiteral("/chat")));
        {
            auto file = senderContainer->getFileDescriptor(kContentPath);
            QVERIFY(file->open(FileOpenWrite) == FileSuccess);
            QVERIFY(file->write(content) == FileSuccess);
            QVERIFY(file->close() == FileSuccess);
        }
        MessageUploadAttributes attributes;
        attributes.fileName = "photo.bin";
        attributes.mimeType = "application/octet-stream";
        attributes.senderDisplayName = "Alice";
        attributes.content = "a photo";
        attributes.chatId = kServerChatId;
        attributes.senderMessageId = kSenderMessageId;
        attributes.localChatId = 7;
        MessageDestinationInfo destination;
        destination.senderHash = QCryptographicHash::hash("alice", QCryptographicHash::Sha256);
        destination.receivers = {QCryptographicHash::hash("bob", QCryptographicHash::Sha256)};
        destination.ownCerts = {makeSharedX509(message_crypto_test::certificatePem("device_a"))};
        const QString uploads = senderDir.filePath(QStringLiteral("uploads"));
        auto upload = PendingUpload::fromAttributes(attributes, destination, uploads, 0);
        upload->filePath = kContentPath;
        upload->certificatesInfo.knownCertificates = {message_crypto_test::certificatePem("device_b")};

        auto encryptor
            = make_shared_delete_later<MessageEncryptorTask>(cryptoThread, senderContainer, uploads, nullptr, reports);
        QList<int> splitResults;
        connect(
            encryptor.get(), &MessageEncryptorTask::callbackSplitResult, this,
            [&splitResults](MessageSendReceiverApiInterface::Result result) { splitResults.append(int(result)); },
            Qt::QueuedConnection);
        encryptor->setStopped(false);
        queueOn(encryptor.get(), [upload](MessageEncryptorTask *task) { task->splitFileIntoBlocks(upload); });
        QTRY_COMPARE_WITH_TIMEOUT(splitResults.size(), 1, kStepTimeoutMs);
        QCOMPARE(splitResults.first(), int(MessageSendReceiverApiInterface::Success));
        const QString blockTwo = upload->blocksPath + QStringLiteral("/2");
        const QByteArray encryptedContent = readFile(blockTwo);
        QCOMPARE(encryptedContent.size(), content.size() + 32);

        TestMessageService service;
        QVERIFY2(service.start(), qPrintable(service.errorText()));
        QVERIFY(!service.enableMessages({{QStringLiteral("first_id"), 900}}).isEmpty());
        const ApiEndpointInfo endpoint(QString::fromLatin1(service.baseUrl(TestMessageService::Listener::Test)));
        auto sending = make_shared_delete_later<MessageServiceClient>(clientThread, reports, QStringLiteral("sending"));
        auto receiving
            = make_shared_delete_later<MessageServiceClient>(clientThread, reports, QStringLiteral("receiving"));
        for (const auto &client : {sending, receiving}) {
            QVERIFY(client->initialize());
            queueOn(client.get(), [endpoint](MessageServiceClient *c) { c->setApiEndpointInfo(endpoint); });
            client->setSmapiAccessToken("peer-token");
        }

        // Prepared and uploaded as the service does it: the file writer's hash, the file kept open.
        QList<QPair<int, PrepareFileUploadData>> prepared;
        connect(
            sending.get(), &MessageServiceClient::callbackPrepareFileUploadDataResult, this,
            [&prepared](qlonglong, MessageServiceRequestResult result, PrepareFileUploadData data) {
                prepared.append({int(result), data});
            },
            Qt::QueuedConnection);
        const QByteArray fileHash = upload->fileHash;
        const qint64 fileSize = encryptedContent.size();
        queueOn(sending.get(), [fileHash, fileSize](MessageServiceClient *c) {
            c->sendPrepareFileUploadData(kSenderMessageId, fileHash, fileSize);
        });
        QTRY_COMPARE_WITH_TIMEOUT(prepared.size(), 1, kStepTimeoutMs);
        QCOMPARE(prepared.first().first, int(MessageServiceRequestResult::Success));
        const PrepareFileUploadData answer = prepared.first().second;
        upload->uploadUrl = answer.uploadUrl;
        upload->downloadUrl = answer.downloadUrl;
        upload->fileId = answer.fileId;

        QList<int> sent;
        connect(
            sending.get(), &MessageServiceClient::callbackSendFileResult, this,
            [&sent](qlonglong, MessageServiceRequestResult result) { sent.append(int(result)); }, Qt::QueuedConnection);
        QFile device(blockTwo);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QFile *devicePointer = &device;
        queueOn(sending.get(), [answer, devicePointer](MessageServiceClient *c) {
            c->beginFileUpload(kSenderMessageId, answer, devicePointer);
        });
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kStepTimeoutMs);
        QCOMPARE(sent.first(), int(MessageServiceRequestResult::Success));
        device.close();
        const QJsonObject stored = service.command({{QStringLiteral("op"), QStringLiteral("file_host")}})
                                       .value(QStringLiteral("files"))
                                       .toObject()
                                       .value(QString::fromLatin1(answer.fileId))
                                       .toObject();
        QCOMPARE(stored.value(QStringLiteral("sha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(encryptedContent, QCryptographicHash::Sha256).toHex()));

        QList<QPair<int, qlonglong>> posted;
        connect(
            sending.get(), &MessageServiceClient::callbackSendMessageResult, this,
            [&posted](qlonglong, MessageServiceRequestResult result, qlonglong serverMessageId) {
                posted.append({int(result), serverMessageId});
            },
            Qt::QueuedConnection);
        const ApiV2::FileInfo info = upload->getFileInfo({});
        const QByteArray header = readFile(upload->blocksPath + QStringLiteral("/0"));
        const QByteArray body = readFile(upload->blocksPath + QStringLiteral("/1"));
        queueOn(sending.get(), [info, header, body](MessageServiceClient *c) {
            c->sendMessage(kSenderMessageId, info, {info}, body, header);
        });
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 1, kStepTimeoutMs);
        QCOMPARE(posted.first().first, int(MessageServiceRequestResult::Success));
        const qlonglong serverMessageId = posted.first().second;
        const QByteArray postedBody
            = TestMessageService::bytes(service.takeRequest(QStringLiteral("/encrypted_chat_message_v2"))
                                            .value(QStringLiteral("record"))
                                            .toObject()
                                            .value(QStringLiteral("encryptedData")));
        QCOMPARE(postedBody, body);

        // The receiving device has nothing but what the service hands out.
        QTemporaryDir receiverDir;
        const std::shared_ptr<CryptoContainer> receiverContainer = makeContainer(receiverDir);
        QVERIFY(receiverContainer);
        auto certificates
            = std::make_shared<LocalCachedCertificatesStorage>(nullptr, receiverContainer->getSqlDatabase());
        QVERIFY(certificates->initialize());
        const QString downloads = receiverDir.filePath(QStringLiteral("downloads"));
        const QString blocks = downloads + QLatin1Char('/') + QString::number(kDownloadId);
        QVERIFY(QDir().mkpath(blocks));

        QList<QPair<int, QByteArray>> headers;
        connect(
            receiving.get(), &MessageServiceClient::callbackHeaderDownloadResult, this,
            [&headers](qulonglong, MessageServiceRequestResult result, QByteArray data) {
                headers.append({int(result), data});
            },
            Qt::QueuedConnection);
        GetHeaderRequestData headerRequest;
        headerRequest.chatId = kServerChatId;
        headerRequest.serverMessageId = quint64(serverMessageId);
        headerRequest.hash = info.headerHash;
        queueOn(receiving.get(), [headerRequest](MessageServiceClient *c) { c->downloadHeader(headerRequest); });
        QTRY_COMPARE_WITH_TIMEOUT(headers.size(), 1, kStepTimeoutMs);
        QCOMPARE(headers.first().first, int(MessageServiceRequestResult::Success));
        QCOMPARE(headers.first().second, header);
        QVERIFY(writeFile(blocks + QStringLiteral("/0"), headers.first().second));

        QList<int> downloaded;
        connect(
            receiving.get(), &MessageServiceClient::callbackFileDownloadResult, this,
            [&downloaded](qulonglong, signed char, MessageServiceRequestResult result) {
                downloaded.append(int(result));
            },
            Qt::QueuedConnection);
        const QString url = QString::fromLatin1(info.downloadUrl);
        const QString target = blocks + QStringLiteral("/2");
        // The size the sender declared in its file list bounds the block: padding included, it fits.
        const qint64 declaredSize = info.fileSize;
        queueOn(receiving.get(), [url, target, declaredSize](MessageServiceClient *c) {
            c->downloadFile(kFileNumber, -1, url, target, declaredSize);
        });
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, kStepTimeoutMs);
        QCOMPARE(downloaded.first(), int(MessageServiceRequestResult::Success));
        QCOMPARE(readFile(target), encryptedContent);
        // The posted body becomes block "1", as the send and receive service places it.
        QVERIFY(writeFile(blocks + QStringLiteral("/1"), postedBody));

        auto record = std::make_shared<FileForDeviceExInternal2>();
        record->downloadId = kDownloadId;
        record->serverMessageId = serverMessageId;
        record->chatId = kServerChatId;
        record->senderMessageId = kSenderMessageId;
        record->headerHash = info.headerHash;
        record->fullAtDecryption = true;
        record->blocksCount = info.blocksCount;
        record->downloadedBlocks = info.blocksCount;
        auto decryptor = make_shared_delete_later<MessageDecryptorTask>(
            cryptoThread, receiverContainer, QString(), downloads, QStringLiteral("/.chats/"), certificates);
        QList<QPair<ParseResult, QString>> joined;
        MessageDownloadAttributes received;
        connect(
            decryptor.get(), &MessageDecryptorTask::callbackProcessAllMessageResult, this,
            [&joined, &received](std::shared_ptr<FileForDeviceExInternal2>, ParseResult result,
                                 MessageDownloadAttributes messageAttributes, QString filePath) {
                joined.append({result, filePath});
                received = messageAttributes;
            },
            Qt::QueuedConnection);
        decryptor->setStopped(false);
        decryptor->setECKeys(
            {{message_crypto_test::subjectKeyId("device_b"), message_crypto_test::privateKeyPem("device_b")}});
        queueOn(decryptor.get(), [record](MessageDecryptorTask *task) { task->onProcessAllMessage(record); });
        QTRY_COMPARE_WITH_TIMEOUT(joined.size(), 1, kStepTimeoutMs);
        QCOMPARE(int(joined.first().first), int(ResultSuccess));
        QCOMPARE(received.fileName, QByteArray("photo.bin"));
        QCOMPARE(received.content, QByteArray("a photo"));
        QCOMPARE(readContainerFile(*receiverContainer, joined.first().second), content);
        QVERIFY(reports->calls().isEmpty());

        for (const auto &client : {sending, receiving})
            client->deinitialize();
        certificates->deinitialize();
        receiverContainer->closeDB();
        senderContainer->closeDB();
    }
};

ZORBEL_TEST(TstAttachmentRoadPeer)
#include "tst_attachment_road_peer.moc"
