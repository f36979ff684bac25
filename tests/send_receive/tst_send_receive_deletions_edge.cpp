#include "deletions_fixture.h"
#include "test_registry.h"

#include "core/api/messages/queuemanager.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace deletions_test;

namespace {

// One list for both fakes, which share a thread here, so it holds the order the service asked in.
class Sequence
{
public:
    void add(const QString &kind)
    {
        QMutexLocker locker(&lock_);
        kinds_.append(kind);
    }
    QStringList kinds() const
    {
        QMutexLocker locker(&lock_);
        return kinds_;
    }
    void clear()
    {
        QMutexLocker locker(&lock_);
        kinds_.clear();
    }

private:
    mutable QMutex lock_;
    QStringList kinds_;
};

class SequencedConnection : public FakeFrontendConnection
{
public:
    explicit SequencedConnection(std::shared_ptr<Sequence> sequence) : sequence_(std::move(sequence)) { }

    void sendDeleteMessages(quint64 opaque, const QList<DeletedMessage> &messages, bool deleteEverywhere) override
    {
        sequence_->add(QStringLiteral("deletions"));
        FakeFrontendConnection::sendDeleteMessages(opaque, messages, deleteEverywhere);
    }
    void updateChatLastReadPtr(quint64 opaque, quint64 chatId, qint64 messageId) override
    {
        sequence_->add(QStringLiteral("read pointers"));
        FakeFrontendConnection::updateChatLastReadPtr(opaque, chatId, messageId);
    }
    void sendSetChatsLastReadServiceMessageForDevice(quint64 opaque,
                                                     const QList<QPair<qint64, QByteArray>> &pointers) override
    {
        sequence_->add(QStringLiteral("service read pointers"));
        FakeFrontendConnection::sendSetChatsLastReadServiceMessageForDevice(opaque, pointers);
    }

private:
    std::shared_ptr<Sequence> sequence_;
};

class SequencedClient : public FakeMessageServiceClient
{
public:
    explicit SequencedClient(std::shared_ptr<Sequence> sequence) : sequence_(std::move(sequence)) { }

    void sendNonSecretMessage(qint64 senderMessageId, const CoreApi::ApiV2::FileInfo &info,
                              const QByteArray &data) override
    {
        sequence_->add(QStringLiteral("uploads"));
        FakeMessageServiceClient::sendNonSecretMessage(senderMessageId, info, data);
    }
    void downloadHeader(GetHeaderRequestData data) override
    {
        sequence_->add(QStringLiteral("downloads"));
        FakeMessageServiceClient::downloadHeader(data);
    }
    void getChatMessages(GetChatMessagesRequestData request) override
    {
        sequence_->add(QStringLiteral("pages"));
        FakeMessageServiceClient::getChatMessages(request);
    }

private:
    std::shared_ptr<Sequence> sequence_;
};

// A message of bob's waiting for its header, as an earlier run left it in the queue's rows.
void storePendingDownload(MessageSendReceiveFixture &f)
{
    QueueManager queue(f.storages.cachedRequests, f.storages.cachedCertificates, QueueManager::MessageQueue);
    queue.init(nullptr);
    auto item = std::make_shared<FileForDeviceExInternal2>();
    item->serverMessageId = 5001;
    item->chatId = 700;
    item->downloadId = 1700000000000000;
    item->blockDir = f.applicationDirectory() + QStringLiteral("/downloads/1700000000000000");
    item->headerHash = QByteArray(32, '\x5a');
    item->senderHash = loginHash("bob");
    item->senderMessageId = 61;
    item->origin = 1;
    queue.save(item);
}

} // namespace

class TstSendReceiveDeletionsEdge : public QObject
{
    Q_OBJECT

private slots:
    void onlineEdgeResumesEveryKindOfPendingWorkInOrder()
    {
        auto sequence = std::make_shared<Sequence>();
        MessageSendReceiveFixture f;
        auto connection = std::make_shared<SequencedConnection>(sequence);
        auto client = std::make_shared<SequencedClient>(sequence);
        // Both fakes on one thread: the order the calls arrive in is the order they were queued in.
        QThread *shared = connection->thread();
        QMetaObject::invokeMethod(
            client.get(), [&client, shared] { client->moveToThread(shared); }, Qt::BlockingQueuedConnection);
        QVERIFY(connection->setInitialized(true));
        QVERIFY(client->initialize());
        f.connection = connection;
        f.client = client;
        f.api = std::make_shared<MessageSendReceiveHttpApi>(
            nullptr, f.threads->thread(CoreThreadPool::CryptoServiceThread),
            f.threads->thread(CoreThreadPool::MessageServiceClientThread),
            std::make_shared<FakeMessagesPlatform>(f.applicationDirectory()), f.account, connection,
            f.storages.cachedRequests, f.storages.cachedCertificates, nullptr, f.serviceInfo, f.dispatcher, client,
            QHash<QByteArray, QByteArray>(), nullptr, nullptr);
        storePendingDownload(f);
        QVERIFY(startReady(f));

        // One of each, asked for while offline.
        CoreApi::ApiV2::MessageUploadAttributes attributes;
        attributes.mimeType = "com.zorbel.textmessage";
        attributes.content = "while offline";
        attributes.senderMessageId = 801;
        attributes.chatId = 700;
        attributes.secretChat = false;
        CoreApi::ApiV2::MessageDestinationInfo destination;
        destination.senderHash = loginHash("alice");
        destination.receivers = {loginHash("bob")};
        f.api->requestSendMessage(attributes, destination, false);
        auto page = std::make_shared<GetChatMessagesRequestParams>();
        page->opaque = 31;
        page->chatId = 700;
        page->fromMessageId = 1;
        page->count = 20;
        page->offset = 0;
        f.api->getChatMessages(page);
        f.api->requestDeleteMessages({deleted("bob", 61)}, false);
        f.api->updateChatLastReadPtr(700, 5001);
        f.api->updateServiceMessageReadPointers({{700, "svc-700"}});
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendSetChatsLastReadServiceMessageForDevice")));
        QTest::qWait(50);
        sequence->clear();

        goOnline(f);
        const QStringList expected {QStringLiteral("uploads"),       QStringLiteral("downloads"),
                                    QStringLiteral("pages"),         QStringLiteral("deletions"),
                                    QStringLiteral("read pointers"), QStringLiteral("service read pointers")};
        QTRY_COMPARE(sequence->kinds().size(), expected.size());
        QTest::qWait(50);
        QCOMPARE(sequence->kinds(), expected);
    }
};

ZORBEL_TEST(TstSendReceiveDeletionsEdge)
#include "tst_send_receive_deletions_edge.moc"
