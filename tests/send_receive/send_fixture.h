#pragma once

// The send and receive service ready to send: online, the message-service client ready and the
// own devices' certificates answered, over a container file system (the encryptor needs it), with
// an errors-reports fake and the analytics events recorded, and retry pauses of a few
// milliseconds.
//
//   SendFixture f;                                     made, not started
//   QVERIFY(f.start());                                initialized and ready
//   f.initialize(); ...; f.makeReady()                 ready later
//   f.requestText(id) / f.requestFile(id, path) / f.requestImages(id, paths, name, total)
//   f.answerPost(id, result, serverId)                 the client's posting result
//   f.answerReceiverCertificates(opaque, certs)        the server connection's certificate answer
//   f.answerCertificateRequest(n, certs)               the same for the n-th request made
//   readPost(header, body, "device_c", attributes)     what a receiving device decrypts of a post
//   readInline(body)                                   what a receiver reads of an inline body
//   f.posts()                                          every post of any of the three kinds, in order
//   f.waitForCryptoThread()                            what the crypto thread was handed has run; its
//                                                      answers are queued here, not taken
//   CryptoThreadHold hold(f)                           the crypto thread kept busy until hold.release()
//                                                      or the hold's end
//   f.reports->callsNamed("reportUploadError"), f.analytics->events()
//
// Receivers: alice (this account, device_a) sends to bob (bobDevice(1) and (2), issued by the
// test root) in the single chat of local id kBobChat, or to her own chat kOwnChat.

#include "fake_errors_reports_api.h"
#include "login_hash.h"
#include "message_send_receive_fixture.h"
#include "send_devices.h"

#include "core/api/messages/header_processor.h"
#include "core/api/messages/messagesendreceiveapiv3_timings.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace send_test {

constexpr qint64 kBobChat = 7;
constexpr qint64 kOwnChat = 8;
constexpr qint64 kGroupChat = 9;
constexpr qint64 kGroupOnServer = 900;

inline QByteArray aliceHash()
{
    return loginHash("alice");
}

inline QByteArray bobHash()
{
    return loginHash("bob");
}

// A service message type: posted in clear, never encrypted.
inline const QByteArray kServiceType = QByteArrayLiteral("com.zorbel.service.user.joined.messenger");

// What a receiver reads from an inline body.
inline CoreApi::ApiV2::DownloadedMessage readInline(const QByteArray &body)
{
    QDataStream stream(body);
    stream.setVersion(16);
    CoreApi::ApiV2::DownloadedMessage message;
    stream >> message;
    return message;
}

// Bob's devices as the service issues them, signed by the root the client trusts.
inline Device bobDevice(int index)
{
    return device("bob", 0xb0b00 + quint64(index));
}

// The receivers' certificates as the server gives them for bob.
inline QList<QByteArray> bobCertificates()
{
    return {bobDevice(1).certificatePem, bobDevice(2).certificatePem};
}

// A text message from alice to bob.
inline CoreApi::ApiV2::MessageUploadAttributes textAttributes(qint64 senderMessageId, qint64 localChatId = kBobChat,
                                                              const QByteArray &mimeType
                                                              = QByteArrayLiteral("com.zorbel.textmessage"))
{
    CoreApi::ApiV2::MessageUploadAttributes attributes;
    attributes.mimeType = mimeType;
    attributes.senderDisplayName = "Alice";
    attributes.content = "hello " + QByteArray::number(senderMessageId);
    attributes.senderMessageId = senderMessageId;
    attributes.localChatId = localChatId;
    return attributes;
}

inline CoreApi::ApiV2::MessageDestinationInfo destinationTo(const QByteArray &receiver)
{
    CoreApi::ApiV2::MessageDestinationInfo destination;
    destination.senderHash = aliceHash();
    destination.receivers = {receiver};
    return destination;
}

// What a device reads from a post, as a receiver holding its public header and body as block
// files "0" and "1": "device_b" and "device_c" are bob's first and second device, "device_a"
// this one.
inline CoreApi::ApiV2::ParseResult readPost(const QByteArray &publicHeader, const QByteArray &body, const char *device,
                                            CoreApi::ApiV2::MessageDownloadAttributes &attributes)
{
    using namespace CoreApi::ApiV2;
    QTemporaryDir downloads;
    auto item = std::make_shared<FileForDeviceExInternal2>();
    item->downloadId = 1;
    const QString dir = downloads.filePath(QStringLiteral("1"));
    QDir().mkpath(dir);
    const auto write = [&dir](const char *name, const QByteArray &bytes) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (!write("0", publicHeader) || !write("1", body))
        return ResultIOFailed;
    MessageDecryptor decryptor;
    OwnEcKeys keys;
    if (qstrcmp(device, "device_a") == 0) {
        keys.insert(message_crypto_test::subjectKeyId(device), message_crypto_test::privateKeyPem(device));
    } else {
        const Device bob = bobDevice(qstrcmp(device, "device_b") == 0 ? 1 : 2);
        keys.insert(bob.subjectKeyId, bob.privateKeyPem);
    }
    return HeaderProcessor::parseEncryptedHeader(item, attributes, decryptor, keys, downloads.path(), nullptr);
}

// Records the analytics events the service adds.
class RecordingServiceInfoApi : public FakeServiceInfoApi
{
public:
    struct Event
    {
        CoreApi::AnalyticsEventType type;
        QString eventProperties;
        QString userProperties;
    };

    void addAnalyticsEvent(CoreApi::AnalyticsEventType type, const QString &eventProperties,
                           const QString &userProperties) override
    {
        QMutexLocker locker(&lock_);
        events_.append({type, eventProperties, userProperties});
    }
    QList<Event> events() const
    {
        QMutexLocker locker(&lock_);
        return events_;
    }

private:
    mutable QMutex lock_;
    QList<Event> events_;
};

class SendFixture : public MessageSendReceiveFixture
{
public:
    static Options sendOptions()
    {
        Options options;
        options.online = true;
        options.withFileSystem = true;
        options.withSettings = true;
        return options;
    }

    SendFixture() : SendFixture(sendOptions()) { }
    explicit SendFixture(const Options &options)
        : MessageSendReceiveFixture(options)
        , reports(std::make_shared<FakeErrorsReportsApi>())
        , analytics(std::make_shared<RecordingServiceInfoApi>())
    {
        serviceInfo = analytics;
        reports->initialize();
        if (settings) {
            settings->setValue(QString::fromLatin1(CoreApi::ApiV2::MessageSendReceiveTimings::kRetryBaseKey), 20);
            settings->setValue(QString::fromLatin1(CoreApi::ApiV2::MessageSendReceiveTimings::kRetryJitterKey), 10);
        }
        remake();
    }

    // A service of its own over the same neighbours and storages, not initialized: for a restart,
    // deinitialize the running one first.
    void remake()
    {
        if (api)
            api->deinitialize();
        api = std::make_shared<CoreApi::ApiV2::MessageSendReceiveHttpApi>(
            nullptr, threads->thread(CoreThreadPool::CryptoServiceThread),
            threads->thread(CoreThreadPool::MessageServiceClientThread),
            std::make_shared<FakeMessagesPlatform>(applicationDirectory()), account, connection,
            storages.cachedRequests, storages.cachedCertificates, container ? container->container() : nullptr,
            serviceInfo, dispatcher, client, QHash<QByteArray, QByteArray>(), reports, settings);
    }

    // Initialized, the client ready and the own devices answered (this device only, unless a list
    // is given); false when the service did not get ready.
    bool start(const QList<QByteArray> &ownDevices = {}) { return initialize() && makeReady(ownDevices); }

    // The two halves of readiness for a service initialized already.
    bool makeReady(const QList<QByteArray> &ownDevices = {})
    {
        QSignalSpy ready(api.get(), &CoreApi::ApiV2::MessageSendReceiverApiInterface::ready);
        emit client->callbackReady();
        emit connection->callbackOwnEncryptionCertsV4Result(1, 0, ownDevices, false);
        return ready.count() > 0 || ready.wait(5000);
    }

    void requestText(qint64 senderMessageId, bool priority = false, qint64 localChatId = kBobChat,
                     const QByteArray &receiver = bobHash())
    {
        api->requestSendMessage(send_test::textAttributes(senderMessageId, localChatId), destinationTo(receiver),
                                priority);
    }

    void requestService(qint64 senderMessageId, const QByteArray &mimeType, qint64 localChatId = kBobChat)
    {
        api->requestSendMessage(send_test::textAttributes(senderMessageId, localChatId, mimeType),
                                destinationTo(bobHash()), false);
    }

    // A file of the container; the upload reads it from there.
    bool writeContainerFile(const QString &path, const QByteArray &content)
    {
        if (!container)
            return false;
        auto file = container->container()->getFileDescriptor(path);
        return file && file->open(CoreApi::FileOpenWrite) == CoreApi::FileSuccess
            && (content.isEmpty() || file->write(content) == CoreApi::FileSuccess)
            && file->close() == CoreApi::FileSuccess;
    }

    void requestFile(qint64 senderMessageId, const QString &path,
                     const QByteArray &mimeType = QByteArrayLiteral("application/octet-stream"), bool priority = false)
    {
        CoreApi::ApiV2::MessageUploadAttributes attributes
            = send_test::textAttributes(senderMessageId, kBobChat, mimeType);
        attributes.fileName = "file.bin";
        api->requestSendFileMessage(attributes, destinationTo(bobHash()), path, priority);
    }

    void requestImages(qint64 senderMessageId, const QList<QString> &paths, const QString &fileName, qint64 totalSize)
    {
        api->requestSendImageMessage(send_test::textAttributes(senderMessageId, kBobChat, "image/png"),
                                     destinationTo(bobHash()), paths, fileName, totalSize);
    }

    void answerPost(qint64 senderMessageId, CoreApi::MessageServiceRequestResult result, qint64 serverMessageId = 0,
                    const QDateTime &created = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC))
    {
        emit client->callbackSendMessageResult(senderMessageId, result, serverMessageId, created);
    }

    void answerReceiverCertificates(quint64 opaque, const QList<QByteArray> &certificates, quint64 result = 0,
                                    int findResult = 0)
    {
        emit connection->callbackEncryptionCertsV4Result(opaque, result, certificates, findResult);
    }

    // Answers the count-th certificate request for a receiver; false when it was not asked for.
    bool answerCertificateRequest(int count = 1, const QList<QByteArray> &certificates = bobCertificates())
    {
        const QString name = QStringLiteral("sendGetEncryptionCertsV4");
        if (!connection->waitForCall(name, count))
            return false;
        answerReceiverCertificates(connection->callsNamed(name).at(count - 1).at(0).toULongLong(), certificates);
        return true;
    }

    // The posts of every kind, in the order asked: {name, sender message id}.
    QList<QPair<QString, qint64>> posts() const
    {
        static const QStringList kinds {QStringLiteral("sendMessage"), QStringLiteral("sendServiceMessage"),
                                        QStringLiteral("sendNonSecretMessage")};
        QList<QPair<QString, qint64>> result;
        for (const auto &call : client->calls()) {
            if (kinds.contains(call.name))
                result.append({call.name, call.arguments.at(0).toLongLong()});
        }
        return result;
    }

    int postCount() const { return posts().size(); }

    // Waits, without running this thread's events, until whatever was handed to the crypto thread
    // before has run: what the encryptor answered is then queued to the service, not taken.
    void waitForCryptoThread()
    {
        QSemaphore done;
        auto *marker = new QObject;
        marker->moveToThread(threads->thread(CoreThreadPool::CryptoServiceThread).get());
        QMetaObject::invokeMethod(marker, [&done, marker] {
            marker->deleteLater();
            done.release();
        });
        done.acquire();
    }

    // The upload rows the queues keep.
    int uploadRows() const
    {
        return storages.cachedRequests->getRequestsByTag(LocalCachedRequestsStorageInterface::PendingUpload).size();
    }

    std::shared_ptr<FakeErrorsReportsApi> reports;
    std::shared_ptr<RecordingServiceInfoApi> analytics;
};

// Keeps the crypto thread busy until released, so that whatever is handed to the encryptor task
// waits there.
class CryptoThreadHold
{
public:
    explicit CryptoThreadHold(SendFixture &f)
    {
        auto *blocker = new QObject;
        blocker->moveToThread(f.threads->thread(CoreThreadPool::CryptoServiceThread).get());
        QMetaObject::invokeMethod(blocker, [this, blocker] {
            held_.release();
            release_.acquire();
            blocker->deleteLater();
        });
        held_.acquire();
    }
    ~CryptoThreadHold() { release(); }

    void release()
    {
        if (!released_)
            release_.release();
        released_ = true;
    }

private:
    QSemaphore held_;
    QSemaphore release_;
    bool released_ = false;
};

} // namespace send_test
