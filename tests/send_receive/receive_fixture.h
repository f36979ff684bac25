#pragma once

// Incoming messages for the tests of the send and receive service: device_a's real writer makes
// a message for bob's device_b and device_c, and the service under test holds device_b's key.
//
//   ReceiveFixture f;                         the service with a container, device_b's key, an
//                                             error-reports fake (f.reports); online unless asked
//   f.initialize()                            initialized, the message-service client ready
//   auto m = f.encrypt("text/plain", "hi", content);   blocks "0", "1" and, with content, "2"
//   f.cacheHeader(m)                          the key of m's public header in the cache
//   f.notify(chatId, encryptedNotification(m, serverId, created, senderMessageId))
//   f.notify(chatId, clearNotification(attributes, serverId, created))
//   f.answerHeader(downloadId, result, bytes) the client's header answer
//   f.blockDir(id), f.blockFiles(id)          the block directory of a download and its digit files
//   downloadIdOf(created)                     the download id a message of that time gets first
//   f.restart(); f.initialize()               a new service over the same storages and files
//   f.holdQueuesBySendFailure(senderMessageId) a post that fails for the network pauses both queues
//                                             (with settings: the pause lasts some 20 to 30 ms)

#include "fake_errors_reports_api.h"
#include "login_hash.h"
#include "message_send_receive_fixture.h"

#include "core/api/messages/file_splitter.h"
#include "core/api/messages/messagesendreceiveapiv3_timings.h"
#include "core/api/messages/messagesendreceiverstructsV2.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/cryptocontainer/filesystem_interface.h"
#include "core/network/chat_message_notification_records.h"
#include "core/types/cached_certificates_types.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

namespace receive_test {

using namespace CoreApi;
using namespace CoreApi::ApiV2;

// device_b's private key by its subject key id, as the receiving account holds it.
inline QHash<QByteArray, QByteArray> receiverKeys()
{
    return {{message_crypto_test::subjectKeyId("device_b"), message_crypto_test::privateKeyPem("device_b")}};
}

// The download id of a message created at that time, when no other message holds it.
inline qint64 downloadIdOf(const QDateTime &created)
{
    return created.toMSecsSinceEpoch() * 1000;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One message as device_a's writer left it for the message service.
struct EncryptedMessage
{
    QByteArray publicHeader; // block "0": what the header download answers
    QByteArray body; // block "1": the notification's message data
    QByteArray encryptedContent; // block "2"; empty without content
    QByteArray headerHash; // SHA-256 of the public header, the first 32 bytes of the body
    QByteArray key;
    QByteArray aad;

    bool isValid() const { return !publicHeader.isEmpty() && body.startsWith(headerHash) && headerHash.size() == 32; }
    CachedPublicHeaderInfo cacheEntry() const
    {
        CachedPublicHeaderInfo info;
        info.headerHash = headerHash;
        info.key = key;
        info.aad = aad;
        info.timeStamp = QDateTime::currentMSecsSinceEpoch();
        return info;
    }
};

// Alice's message from device_a to bob's devices, written with the real writer through
// `container` (its content is stored there first); the blocks are made under `workDirectory`.
// An invalid message when the writer fails.
inline EncryptedMessage encryptMessage(const std::shared_ptr<FileSystemInterface> &container,
                                       const QString &workDirectory, const QByteArray &mimeType, const QByteArray &text,
                                       const QByteArray &content = QByteArray(),
                                       const QByteArray &fileName = QByteArray())
{
    static int serial = 0;
    const QString name = QString::number(++serial);
    const QString source = QStringLiteral("/outbox/") + name;
    if (!container->pathExist(QStringLiteral("/outbox")) && !container->createDirectory(QStringLiteral("/outbox")))
        return {};
    auto file = container->getFileDescriptor(source);
    if (file->open(FileOpenWrite) != FileSuccess || (!content.isEmpty() && file->write(content) != FileSuccess)
        || file->close() != FileSuccess)
        return {};

    auto upload = std::make_shared<PendingUpload>();
    upload->filePath = source;
    upload->blocksPath = workDirectory + QStringLiteral("/sent/") + name;
    upload->attributes.fileName = fileName;
    upload->attributes.mimeType = mimeType;
    upload->attributes.senderDisplayName = "Alice";
    upload->attributes.content = text;
    upload->attributes.localChatId = 7;
    upload->destination.senderHash = loginHash("alice");
    upload->destination.receivers = {loginHash("bob")};
    upload->destination.ownCerts = {makeSharedX509(message_crypto_test::certificatePem("device_a"))};
    upload->certificatesInfo.knownCertificates
        = {message_crypto_test::certificatePem("device_b"), message_crypto_test::certificatePem("device_c")};
    {
        const QAtomicInt running(0);
        FileSplitter splitter(container, upload, FileSplitter::ClearBlocks);
        if (!splitter.makePublicHeader() || !splitter.makeEncryptedHeader() || !splitter.makeBlocksFromFile(running))
            return {};
    }
    EncryptedMessage message;
    message.publicHeader = readFile(upload->blocksPath + QStringLiteral("/0"));
    message.body = readFile(upload->blocksPath + QStringLiteral("/1"));
    message.encryptedContent = readFile(upload->blocksPath + QStringLiteral("/2"));
    message.headerHash = QCryptographicHash::hash(message.publicHeader, QCryptographicHash::Sha256);
    message.key = upload->certificatesInfo.key;
    message.aad = upload->certificatesInfo.aad;
    return message;
}

// The server connection's notification of an encrypted message, with its files as (URL, size).
inline GetChatMessagesRawResult::MessageData encryptedNotification(const EncryptedMessage &message,
                                                                   qint64 serverMessageId, const QDateTime &created,
                                                                   qint64 senderMessageId,
                                                                   const QList<QPair<QByteArray, qint64>> &files = {})
{
    GetChatMessagesRawResult::MessageData data;
    data.messageId = serverMessageId;
    data.senderHash = loginHash("alice");
    data.serializedMessageData = message.body;
    data.sentTimestamp = created;
    data.senderMessageId = senderMessageId;
    data.secretChatMessage = true;
    data.files = files;
    return data;
}

// The notification of a message in clear: the inline body of these attributes, which names
// `bodySender`; the service's record names alice.
inline GetChatMessagesRawResult::MessageData clearNotification(const MessageUploadAttributes &attributes,
                                                               qint64 serverMessageId, const QDateTime &created,
                                                               const QByteArray &bodySender = loginHash("alice"))
{
    PendingUpload upload;
    upload.attributes = attributes;
    upload.destination.senderHash = bodySender;
    GetChatMessagesRawResult::MessageData data;
    data.messageId = serverMessageId;
    data.senderHash = loginHash("alice");
    data.serializedMessageData = writeInlineMessage(upload);
    data.sentTimestamp = created;
    data.senderMessageId = attributes.senderMessageId;
    data.secretChatMessage = false;
    return data;
}

class ReceiveFixture : public MessageSendReceiveFixture
{
public:
    static Options defaultOptions(bool withFileSystem = true)
    {
        Options options;
        options.online = true;
        options.withFileSystem = withFileSystem;
        options.initialEcKeys = receiverKeys();
        return options;
    }

    // Without a file system the decryptor task answers nothing, so a test can answer in its place.
    explicit ReceiveFixture(const Options &options = defaultOptions())
        : MessageSendReceiveFixture(options), reports(std::make_shared<FakeErrorsReportsApi>()), options_(options)
    {
        if (settings) {
            settings->setValue(QString::fromLatin1(MessageSendReceiveTimings::kRetryBaseKey), 20);
            settings->setValue(QString::fromLatin1(MessageSendReceiveTimings::kRetryJitterKey), 10);
        }
        makeApi();
    }

    // The service taken down with whatever it holds in memory, and a new one made over the same
    // storages and directories, as after a quit or a crash; initialize() starts it.
    void restart()
    {
        api->deinitialize();
        api.reset();
        makeApi();
    }

    // Initialized, with the message-service client set up: downloads wait for it.
    bool initialize()
    {
        if (!MessageSendReceiveFixture::initialize())
            return false;
        emit client->callbackReady();
        return true;
    }

    EncryptedMessage encrypt(const QByteArray &mimeType, const QByteArray &text,
                             const QByteArray &content = QByteArray(), const QByteArray &fileName = QByteArray())
    {
        return encryptMessage(container->container(), applicationDirectory(), mimeType, text, content, fileName);
    }

    bool cacheHeader(const EncryptedMessage &message)
    {
        return storages.cachedCertificates->updatePublicHeaderInfo(message.cacheEntry());
    }

    // Delivered on this thread, as the connection's signal reaches the service.
    void notify(qint64 chatId, const GetChatMessagesRawResult::MessageData &data)
    {
        emit connection->callbackChatMessageNotification(chatId, data);
    }

    void answerHeader(qint64 downloadId, MessageServiceRequestResult result, const QByteArray &header)
    {
        emit client->callbackHeaderDownloadResult(qulonglong(downloadId), result, header);
    }

    QString blockDir(qint64 downloadId) const
    {
        return api->downloadsPath() + QLatin1Char('/') + QString::number(downloadId);
    }
    QString blockPath(qint64 downloadId, int number) const
    {
        return blockDir(downloadId) + QLatin1Char('/') + QString::number(number);
    }
    // The block files of the download ("0", "1", ...), by name; empty when its directory is gone.
    QStringList blockFiles(qint64 downloadId) const
    {
        QStringList names;
        for (const QString &name : QDir(blockDir(downloadId)).entryList(QDir::Files, QDir::Name)) {
            bool number = false;
            name.toInt(&number);
            if (number)
                names << name;
        }
        return names;
    }
    bool blockDirExists(qint64 downloadId) const { return QDir(blockDir(downloadId)).exists(); }

    // The service ready to send, a service message posted and its post failed for the network,
    // which pauses both queues until the retry timer fires; false when nothing was posted.
    bool holdQueuesBySendFailure(qint64 senderMessageId)
    {
        QSignalSpy ready(api.get(), &MessageSendReceiverApiInterface::ready);
        emit client->callbackReady();
        emit connection->callbackOwnEncryptionCertsV4Result(1, 0, {}, false);
        if (ready.count() == 0 && !ready.wait(5000))
            return false;
        MessageUploadAttributes attributes;
        attributes.mimeType = "com.zorbel.service.test";
        attributes.content = "service";
        attributes.senderMessageId = senderMessageId;
        attributes.localChatId = 7;
        MessageDestinationInfo destination;
        destination.senderHash = loginHash("alice");
        destination.receivers = {loginHash("bob")};
        const QString post = QStringLiteral("sendServiceMessage");
        const int posted = client->callCount(post);
        api->requestSendMessage(attributes, destination, false);
        if (!client->waitForCall(post, posted + 1))
            return false;
        emit client->callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::NetworkProblem, 0,
                                               QDateTime());
        return true;
    }

    std::shared_ptr<FakeErrorsReportsApi> reports;

private:
    // The same service as the base fixture's, with an error-reports service to report to.
    void makeApi()
    {
        api = std::make_shared<MessageSendReceiveHttpApi>(
            nullptr, threads->thread(CoreThreadPool::CryptoServiceThread),
            threads->thread(CoreThreadPool::MessageServiceClientThread),
            std::make_shared<FakeMessagesPlatform>(applicationDirectory()), account,
            options_.withConnection ? connection : nullptr, storages.cachedRequests, storages.cachedCertificates,
            options_.withFileSystem ? container->container() : nullptr, serviceInfo, dispatcher, client,
            options_.initialEcKeys, reports, settings);
    }

    Options options_;
};

} // namespace receive_test
