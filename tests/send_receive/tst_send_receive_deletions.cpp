#include "deletions_fixture.h"
#include "test_registry.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace deletions_test;

namespace {

constexpr quint64 kDeletionsNotSignedIn = 0x4000001000000011ULL;
constexpr quint64 kServerCode = 0x4000002000000000ULL;

using Api = MessageSendReceiverApiInterface;

// A tag 12 row as another writer of the same form would store it.
QByteArray deletionRowBytes(bool deleteEverywhere, qint32 count, const QList<DeletedMessage> &messages)
{
    QByteArray row;
    QDataStream stream(&row, QIODevice::WriteOnly);
    stream.setVersion(16);
    stream << deleteEverywhere << count;
    for (const DeletedMessage &message : messages)
        stream << message.senderHash << message.senderMessageId;
    return row;
}

struct SentDeletion
{
    quint64 opaque = 0;
    QList<DeletedMessage> messages;
    bool deleteEverywhere = false;
};

QList<SentDeletion> sentDeletions(MessageSendReceiveFixture &f)
{
    QList<SentDeletion> sent;
    for (const QVariantList &call : f.connection->callsNamed(QStringLiteral("sendDeleteMessages")))
        sent.append({call.at(0).value<quint64>(), call.at(1).value<QList<DeletedMessage>>(), call.at(2).toBool()});
    return sent;
}

} // namespace

class TstSendReceiveDeletions : public QObject
{
    Q_OBJECT

private slots:
    void deletionRowLivesUntilTheServerConfirmsIt_data()
    {
        QTest::addColumn<quint64>("firstAnswer");
        QTest::addColumn<bool>("removedByIt");
        QTest::newRow("success") << quint64(0) << true;
        QTest::newRow("not signed in") << kDeletionsNotSignedIn << false;
        QTest::newRow("sent, no answer") << quint64(0x4000001000000007ULL) << false;
        QTest::newRow("server error") << (kServerCode + 0x1C) << false;
    }

    void deletionRowLivesUntilTheServerConfirmsIt()
    {
        QFETCH(quint64, firstAnswer);
        QFETCH(bool, removedByIt);
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        const QList<DeletedMessage> messages {deleted("bob", 11), deleted("alice", 12)};
        f.api->requestDeleteMessages(messages, true);

        // The row is there by the time the request leaves, under the id the request carries.
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendDeleteMessages")));
        QList<CachedRequest> stored = deletionRows(f);
        QCOMPARE(stored.size(), 1);
        const SentDeletion first = sentDeletions(f).at(0);
        QCOMPARE(first.opaque, quint64(stored.at(0).id));
        QCOMPARE(first.messages, messages);
        QVERIFY(first.deleteEverywhere);

        emit f.connection->callbackDeleteMessagesResult(first.opaque, firstAnswer);
        QTRY_COMPARE(deletionRows(f).isEmpty(), removedByIt);
        QTest::qWait(20);
        QCOMPARE(deletionRows(f).isEmpty(), removedByIt);
        if (removedByIt)
            return;

        // A restart on the same container keeps it; the next online edge sends it again as it was.
        f.api->deinitialize();
        QVERIFY(f.initialize());
        QCOMPARE(deletionRows(f).size(), 1);
        f.connection->clearCalls();
        goOnline(f);
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendDeleteMessages")));
        const SentDeletion again = sentDeletions(f).at(0);
        QCOMPARE(again.opaque, first.opaque);
        QCOMPARE(again.messages, messages);
        QVERIFY(again.deleteEverywhere);

        // Every online edge repeats it until a success removes it.
        goOffline(f);
        goOnline(f);
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendDeleteMessages"), 2));
        emit f.connection->callbackDeleteMessagesResult(again.opaque, 0);
        QTRY_VERIFY(deletionRows(f).isEmpty());
    }

    void storedDeletionsGoOutInRowOrderAndDamagedOnesEmpty()
    {
        MessageSendReceiveFixture f;
        auto &storage = *f.storages.cachedRequests;
        const QList<DeletedMessage> good {deleted("bob", 5)};
        const qint64 first = storage.addNewRequest(Tag::DeleteMessages, deletionRowBytes(false, 1, good));
        // Two entries announced, one present; a count far beyond the bytes; a row cut in the flag.
        const qint64 cut = storage.addNewRequest(Tag::DeleteMessages, deletionRowBytes(true, 2, good));
        const qint64 huge = storage.addNewRequest(Tag::DeleteMessages, deletionRowBytes(true, 0x7FFFFFFF, {}));
        const qint64 empty = storage.addNewRequest(Tag::DeleteMessages, QByteArray());
        const qint64 last = storage.addNewRequest(Tag::DeleteMessages, deletionRowBytes(true, 0, {}));
        // Another tag's row is not a deletion.
        storage.addNewRequest(Tag::ChatLastReadPointer, deletionRowBytes(false, 1, good));
        QVERIFY(f.initialize());
        goOnline(f);

        QVERIFY(f.connection->waitForCall(QStringLiteral("sendDeleteMessages"), 5));
        QTest::qWait(20);
        const QList<SentDeletion> sent = sentDeletions(f);
        QCOMPARE(sent.size(), 5);
        const QList<quint64> order {quint64(first), quint64(cut), quint64(huge), quint64(empty), quint64(last)};
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(sent.at(i).opaque, order.at(i));
        QCOMPARE(sent.at(0).messages, good);
        QVERIFY(!sent.at(0).deleteEverywhere);
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2(sent.at(i).messages.isEmpty(), qPrintable(QString::number(i)));
        QVERIFY(sent.at(4).deleteEverywhere);
        // Unreadable rows are still rows: only the server's success removes them.
        QCOMPARE(deletionRows(f).size(), 5);
    }

    void deletionWithoutAServerConnectionIsStillKept()
    {
        MessageSendReceiveFixture::Options options;
        options.withConnection = false;
        MessageSendReceiveFixture f(options);
        f.api->requestDeleteMessages({deleted("bob", 21)}, false);
        // Nothing else to ask without a connection; none of it may fail.
        f.api->requestPreviewForUrl(1, "https://example.test/", 10);
        f.api->requestIV(2, "https://example.test/", QByteArray());
        QCOMPARE(f.api->requestMiniBubbleInfo("zorbel:chat?chid=1&key=2"), quint64(0));
        const QList<CachedRequest> stored = deletionRows(f);
        QCOMPARE(stored.size(), 1);
        bool deleteEverywhere = true;
        QDataStream row(stored.at(0).request);
        row.setVersion(16);
        qint32 count = 0;
        DeletedMessage message;
        row >> deleteEverywhere >> count >> message.senderHash >> message.senderMessageId;
        QCOMPARE(row.status(), QDataStream::Ok);
        QVERIFY(row.atEnd());
        QVERIFY(!deleteEverywhere);
        QCOMPARE(count, 1);
        QCOMPARE(message, deleted("bob", 21));
        QCOMPARE(f.connection->calls().size(), 0);
    }

    void requestsReachTheServerConnectionUnchanged()
    {
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        const QByteArray url("https://example.test/a\0b", 24);
        f.api->requestPreviewForUrl(41, url, 10);
        f.api->requestIV(42, url, QByteArray());
        f.connection->resetOpaque(0x100);
        const quint64 bubbleOpaque = f.api->requestMiniBubbleInfo("zorbel:chat?chid=5&key=9");
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendGetChatInfoByChatUrl")));

        QCOMPARE(f.connection->lastCall(QStringLiteral("sendGetPreviewForUrl")),
                 QVariantList(
                     {QVariant::fromValue(quint64(41)), QVariant::fromValue(url), QVariant::fromValue(quint32(10))}));
        const QVariantList iv = f.connection->lastCall(QStringLiteral("sendWhichUrl"));
        QCOMPARE(iv.at(0).value<quint64>(), quint64(42));
        QCOMPARE(iv.at(1).toByteArray(), url);
        QVERIFY(iv.at(2).toByteArray().isNull());
        // A mini bubble takes a fresh opaque of the connection's and hands it to the caller.
        const QVariantList bubble = f.connection->lastCall(QStringLiteral("sendGetChatInfoByChatUrl"));
        QCOMPARE(bubble.at(0).value<quint64>(), quint64(0x101));
        QCOMPARE(bubbleOpaque, quint64(0x101));
        QCOMPARE(bubble.at(1).toByteArray(), QByteArray("zorbel:chat?chid=5&key=9"));
    }

    void previewInstantViewAndMiniBubbleResults_data()
    {
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("preview");
        QTest::addColumn<int>("miniBubble");
        QTest::newRow("success") << quint64(0) << 0 << 0;
        QTest::newRow("server 1") << kServerCode + 1 << 1 << 1;
        QTest::newRow("server 2") << kServerCode + 2 << 2 << 2;
        QTest::newRow("server 3") << kServerCode + 3 << 3 << 7;
        QTest::newRow("server 4") << kServerCode + 4 << 4 << 7;
        QTest::newRow("server 5") << kServerCode + 5 << 5 << 3;
        QTest::newRow("server 6") << kServerCode + 6 << 7 << 7;
        QTest::newRow("server 0x37") << kServerCode + 0x37 << 7 << 4;
        QTest::newRow("server base itself") << kServerCode << 7 << 7;
        QTest::newRow("not sent") << quint64(0x4000001000000004ULL) << 6 << 6;
        QTest::newRow("sent, no answer") << quint64(0x4000001000000007ULL) << 6 << 6;
        QTest::newRow("not signed in") << kDeletionsNotSignedIn << 6 << 6;
        QTest::newRow("same id waits") << quint64(0x4000001000000001ULL) << 7 << 7;
        QTest::newRow("all ones") << ~quint64(0) << 7 << 7;
    }

    void previewInstantViewAndMiniBubbleResults()
    {
        QFETCH(quint64, result);
        QFETCH(int, preview);
        QFETCH(int, miniBubble);
        const bool success = result == 0;
        MessageSendReceiveFixture f(onlineOptions());
        QVERIFY(startReady(f));
        QSignalSpy previews(f.api.get(), &Api::callbackPreviewForUrlResult);
        QSignalSpy views(f.api.get(), &Api::callbackIVResult);
        QSignalSpy bubbles(f.api.get(), &Api::callbackMiniBubbleInfoResult);

        requestWithPreview(f, 301);
        const quint64 previewOpaque = previewRequestOpaque(f);
        QVERIFY(previewOpaque != 0);
        const QByteArray previewBytes("\x01"
                                      "preview\0with zeros",
                                      19);
        emit f.connection->callbackGetPreviewForUrlResult(previewOpaque, result, previewBytes);
        QTRY_COMPARE(previews.count(), 1);
        QCOMPARE(previews.at(0).at(0).value<qulonglong>(), qulonglong(301));
        QCOMPARE(int(previews.at(0).at(1).value<Api::PreviewForUrlResult>()), preview);
        QCOMPARE(previews.at(0).at(2).toByteArray(), success ? previewBytes : QByteArray());

        const QByteArray url("https://iv.example.test/x\0junk", 30);
        emit f.connection->callbackWhichUrlResult(77, result, 3, url);
        QTRY_COMPARE(views.count(), 1);
        QCOMPARE(views.at(0).at(0).value<qulonglong>(), qulonglong(77));
        QCOMPARE(int(views.at(0).at(1).value<Api::IVResult>()), preview);
        const IVUrlInfo info = views.at(0).at(2).value<IVUrlInfo>();
        QVERIFY(info.originalUrl.isEmpty());
        QCOMPARE(info.url, success ? QStringLiteral("https://iv.example.test/x") : QString());
        QCOMPARE(info.type, success ? 3 : 0);

        const QByteArray avatar("\x89"
                                "PNG\0\0data",
                                10);
        emit f.connection->callbackGetChatInfoByChatUrlResult(88, result, QByteArray("zorbel:join\0tail", 16),
                                                              QByteArray("T\xc3\xa9"
                                                                         "am\0\0",
                                                                         7),
                                                              avatar);
        QTRY_COMPARE(bubbles.count(), 1);
        QCOMPARE(bubbles.at(0).at(0).value<qulonglong>(), qulonglong(88));
        QCOMPARE(int(bubbles.at(0).at(1).value<Api::MiniBubbleResult>()), miniBubble);
        QCOMPARE(bubbles.at(0).at(2).toString(), success ? QStringLiteral("zorbel:join") : QString());
        QCOMPARE(bubbles.at(0).at(3).toString(),
                 success ? QString::fromUtf8("T\xc3\xa9"
                                             "am")
                         : QString());
        QCOMPARE(bubbles.at(0).at(4).toByteArray(), success ? avatar : QByteArray());
    }

    void instantViewOfANullUrlIsEmpty()
    {
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        QSignalSpy views(f.api.get(), &Api::callbackIVResult);
        emit f.connection->callbackWhichUrlResult(5, 0, 2, QByteArray());
        QTRY_COMPARE(views.count(), 1);
        const IVUrlInfo info = views.at(0).at(2).value<IVUrlInfo>();
        QVERIFY(info.url.isEmpty());
        QCOMPARE(info.type, 2);
        QCOMPARE(views.at(0).at(1).value<Api::IVResult>(), Api::IVResult::Success);
    }

    void previewIsSentAsAnEditOnceBothItAndThePostAreKnown_data()
    {
        QTest::addColumn<bool>("previewFirst");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("mapped");
        QTest::newRow("preview, then post") << true << quint64(0) << 0;
        QTest::newRow("post, then preview") << false << quint64(0) << 0;
        QTest::newRow("refused before the post") << true << kServerCode + 3 << 3;
        QTest::newRow("refused after the post") << false << kServerCode + 3 << 3;
        QTest::newRow("connection lost after the post") << false << kDeletionsNotSignedIn << 6;
    }

    void previewIsSentAsAnEditOnceBothItAndThePostAreKnown()
    {
        QFETCH(bool, previewFirst);
        QFETCH(quint64, result);
        QFETCH(int, mapped);
        const bool success = result == 0;
        MessageSendReceiveFixture f(onlineOptions());
        QVERIFY(startReady(f));
        QSignalSpy previews(f.api.get(), &Api::callbackPreviewForUrlResult);
        QSignalSpy uploaded(f.api.get(), &Api::callbackUploadingComplete);

        requestWithPreview(f, 401);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendNonSecretMessage")));
        const quint64 opaque = previewRequestOpaque(f);
        QVERIFY(opaque != 0);
        QCOMPARE(f.connection->lastCall(QStringLiteral("sendGetPreviewForUrl")).at(1).toByteArray(), previewUrl());
        const QByteArray preview("\x02"
                                 "card-of-the-article\0\x07",
                                 22);

        // An answer nobody asked for is dropped.
        emit f.connection->callbackGetPreviewForUrlResult(opaque + 1000, 0, preview);
        const auto answerPreview = [&] {
            emit f.connection->callbackGetPreviewForUrlResult(opaque, result, preview);
            QTRY_COMPARE(previews.count(), 1);
        };
        if (previewFirst) {
            answerPreview();
            // Nothing to edit before the message has its server id.
            QTest::qWait(20);
            QCOMPARE(nonSecretPosts(f, 401).size(), 1);
            answerPost(f, 401, 9001);
        } else {
            answerPost(f, 401, 9001);
            QTRY_COMPARE(uploaded.count(), 1);
            answerPreview();
        }
        QCOMPARE(int(previews.at(0).at(1).value<Api::PreviewForUrlResult>()), mapped);
        QCOMPARE(previews.at(0).at(2).toByteArray(), success ? preview : QByteArray());

        if (success) {
            QTRY_COMPARE(nonSecretPosts(f, 401).size(), 2);
            // The edit carries the preview under the request's opaque, in decimal.
            const QByteArray edit = nonSecretPosts(f, 401).at(1);
            QVERIFY(edit.contains(preview));
            QVERIFY(edit.contains(QByteArray::number(opaque)));
            QVERIFY(edit.contains("com.zorbel.textmessagewithpreview"));
        } else {
            QTest::qWait(50);
            QCOMPARE(nonSecretPosts(f, 401).size(), 1);
        }
        // One request for the preview, whatever the order, and one answer handed on.
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetPreviewForUrl")), 1);
        QCOMPARE(previews.count(), 1);
    }

    void serviceMessagesAndTheirReadPointers_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("mapped");
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("renewals");
        QTest::addColumn<bool>("withPointers");
        QTest::newRow("success") << int(MessageServiceRequestResult::Success) << 0 << 2 << 0 << true;
        QTest::newRow("network problem") << int(MessageServiceRequestResult::NetworkProblem) << 1 << 0 << 0 << true;
        QTest::newRow("network problem, no pointers")
            << int(MessageServiceRequestResult::NetworkProblem) << 1 << 0 << 0 << false;
        QTest::newRow("token refused") << int(MessageServiceRequestResult::AuthorizationRequired) << 2 << 0 << 1
                                       << true;
        QTest::newRow("failed") << int(MessageServiceRequestResult::Failed) << 2 << 0 << 0 << true;
    }

    void serviceMessagesAndTheirReadPointers()
    {
        QFETCH(int, result);
        QFETCH(int, mapped);
        QFETCH(int, received);
        QFETCH(int, renewals);
        QFETCH(bool, withPointers);
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        QSignalSpy answers(f.api.get(), &Api::callbackGetServiceMessagesResult);

        ChatServiceMessagesQueryParam query;
        query.chatId = 700;
        query.lastServiceMessageId = QStringLiteral("00000000-0000-0001-0000-000000000002");
        ChatServiceMessagesQueryParam other;
        other.chatId = 800;
        f.api->requestServiceMessages({query, other});
        QVERIFY(f.client->waitForCall(QStringLiteral("requestServiceMessages")));
        QCOMPARE(f.client->lastCall(QStringLiteral("requestServiceMessages")).at(0).toList(),
                 QVariantList({QVariant::fromValue(qint64(700)), QVariant::fromValue(qint64(800))}));

        QList<std::shared_ptr<GetMessagesResultData>> records;
        for (int i = 0; i < 2; ++i) {
            auto record = std::make_shared<GetMessagesResultData>();
            record->chatId = 700 + 100 * i;
            record->messageId = 51 + i;
            record->senderMessageId = 61 + i;
            record->senderId = loginHash("bob");
            record->created = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, Qt::UTC);
            record->serviceMessageId = QStringLiteral("00000000-0000-0001-0000-00000000000%1").arg(3 + i);
            record->encrypted = false;
            PendingUpload sent;
            sent.attributes.mimeType = "com.zorbel.service.chat.join";
            sent.attributes.content = "joined " + QByteArray::number(i);
            sent.attributes.senderMessageId = record->senderMessageId;
            record->message = writeInlineMessage(sent);
            records.append(record);
        }
        QHash<qint64, QByteArray> pointers;
        if (withPointers)
            pointers = {{700, "00000000-0000-0001-0000-000000000004"}, {800, "svc-800"}};
        emit f.client->callbackGetServiceMessagesResult(MessageServiceRequestResult(result), records, pointers);

        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(int(answers.at(0).at(0).value<Api::ChatMessagesApiResult>()), mapped);
        const auto messages = answers.at(0).at(1).value<QList<std::shared_ptr<DownloadedMessage>>>();
        QCOMPARE(messages.size(), received);
        for (int i = 0; i < messages.size(); ++i) {
            QCOMPARE(messages.at(i)->chatId, records.at(i)->chatId);
            QCOMPARE(messages.at(i)->metaChatId, records.at(i)->chatId);
            QCOMPARE(messages.at(i)->serviceMessageId, records.at(i)->serviceMessageId);
            QCOMPARE(messages.at(i)->serverMessageId, records.at(i)->messageId);
            QCOMPARE(messages.at(i)->content, "joined " + QByteArray::number(i));
            QCOMPARE(messages.at(i)->mimeType, QByteArray("com.zorbel.service.chat.join"));
            QVERIFY(messages.at(i)->nonSecret);
        }
        // Nothing of a service message is downloaded.
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadFile")), 0);

        // The pointers are kept and sent whatever the result, an empty set included.
        QTRY_COMPARE(f.connection->callCount(QStringLiteral("sendSetChatsLastReadServiceMessageForDevice")), 1);
        const QList<CachedRequest> stored = rows(f, Tag::ServiceMessageReadPointer);
        QCOMPARE(stored.size(), 1);
        const QVariantList sent = f.connection->lastCall(QStringLiteral("sendSetChatsLastReadServiceMessageForDevice"));
        QCOMPARE(sent.at(0).value<quint64>(), quint64(stored.at(0).id));
        const auto sentPointers = sent.at(1).value<QList<QPair<qint64, QByteArray>>>();
        QCOMPARE(sentPointers.size(), pointers.size());
        for (const auto &pointer : sentPointers)
            QCOMPARE(pointers.value(pointer.first), pointer.second);

        QTest::qWait(20);
        QCOMPARE(f.connection->callCount(QStringLiteral("sendSMAPIRenewToken")), renewals);
        if (renewals)
            QVERIFY(f.connection->lastCall(QStringLiteral("sendSMAPIRenewToken")).at(0).value<quint64>()
                    > FakeFrontendConnection::kFirstOpaqueBase);
    }
};

ZORBEL_TEST(TstSendReceiveDeletions)
#include "tst_send_receive_deletions.moc"
