#include "message_service_peer_fixture.h"
#include "serialization/uuid.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using CoreApi::GetMessagesResultData;
using CoreApi::ApiV2::ChatServiceMessagesQueryParam;
using CoreApi::ApiV2::MessageServiceClient;
using Messenger::Uuid;
using zorbel::test::TestMessageService;

namespace {

using Query = QList<ChatServiceMessagesQueryParam>;
using Pointers = QHash<qint64, QByteArray>;

const QString kServicePrefix = QStringLiteral("/chat_service_messages/");

// Two ids whose texts sort the other way round from the ids: the first word's low half leads the text.
const Uuid kEarlier(0x10000000ffffffffULL, 1);
const Uuid kLater(0x1000000100000000ULL, 1);
const Uuid kLatest(0x1000000100000001ULL, 1);

QString text(const Uuid &id)
{
    return QString::fromLatin1(id.toString());
}

QJsonObject scriptId(const Uuid &id)
{
    return {{QStringLiteral("t"), QString::number(id.timeWord())},
            {QStringLiteral("c"), QString::number(id.clockWord())}};
}

ChatServiceMessagesQueryParam entry(qint64 chatId, const QString &last = {}, const QString &first = {})
{
    ChatServiceMessagesQueryParam param;
    param.chatId = chatId;
    param.lastServiceMessageId = last;
    param.firstServiceMessageId = first;
    return param;
}

QJsonObject serviceMessage(const Uuid &id, qint64 textMessageId)
{
    return {{QStringLiteral("messageId"), scriptId(id)},
            {QStringLiteral("textMessageId"), QString::number(textMessageId)},
            {QStringLiteral("senderId"), QStringLiteral("sender")},
            {QStringLiteral("senderMessageId"), 3},
            {QStringLiteral("created"), QStringLiteral("1700000000000")},
            {QStringLiteral("message"), QStringLiteral("renamed")},
            {QStringLiteral("encrypted"), true},
            {QStringLiteral("fileList"),
             QJsonArray {QJsonObject {{QStringLiteral("url"), QStringLiteral("https://files.test/1")},
                                      {QStringLiteral("size"), 9}}}}};
}

} // namespace

// Service messages of many chats against the message service over TLS.
class TstServiceMessagesPeer : public MessageServicePeerFixture
{
    Q_OBJECT

    Result resultAt(int index) const { return results_->at(index).at(0).value<Result>(); }
    Messages messagesAt(int index) const { return results_->at(index).at(1).value<Messages>(); }
    Pointers pointersAt(int index) const { return results_->at(index).at(2).value<Pointers>(); }

    bool store(qint64 chatId, const QJsonArray &messages)
    {
        return !service_
                    .command({{QStringLiteral("op"), QStringLiteral("service_messages")},
                              {QStringLiteral("chat"), chatId},
                              {QStringLiteral("messages"), messages}})
                    .isEmpty();
    }

    QJsonObject takeQuery(int timeoutMs = TestMessageService::kDefaultTimeoutMs)
    {
        return service_.takeEvent(QStringLiteral("service_messages_query"), timeoutMs);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        qRegisterMetaType<Pointers>("QHash<qint64,QByteArray>");
        QVERIFY(startService());
    }

    void init() { QVERIFY(startClient(&MessageServiceClient::callbackGetServiceMessagesResult)); }

    void cleanup() { stopClient(); }

    void batchesOfTwentyFive_data()
    {
        QTest::addColumn<int>("chats");
        QTest::addColumn<qint64>("lateChat");
        QTest::addColumn<QList<int>>("answerSizes"); // in the order the answers arrive
        QTest::newRow("none") << 0 << qint64(0) << QList<int> {};
        QTest::newRow("one full batch") << 25 << qint64(0) << QList<int> {25};
        QTest::newRow("two batches, the first answered last") << 26 << qint64(1) << QList<int> {1, 25};
        QTest::newRow("two batches, the second answered last") << 26 << qint64(26) << QList<int> {25, 1};
    }

    void batchesOfTwentyFive()
    {
        QFETCH(int, chats);
        QFETCH(qint64, lateChat);
        QFETCH(QList<int>, answerSizes);
        Query query;
        for (qint64 chat = 1; chat <= chats; ++chat) {
            QVERIFY(store(chat, {serviceMessage(Uuid(0x1000000000000000ULL + chat, 0), 1000 + chat)}));
            query.append(entry(chat));
        }
        if (lateChat)
            QVERIFY(!service_
                         .command({{QStringLiteral("op"), QStringLiteral("service_messages")},
                                   {QStringLiteral("delay_ms"), QJsonObject {{QString::number(lateChat), 700}}}})
                         .isEmpty());
        client_->requestServiceMessages(query);

        for (int size : answerSizes) {
            Q_UNUSED(size)
            QVERIFY(!takeQuery().isEmpty());
        }
        QVERIFY(takeQuery(200).isEmpty());
        QTRY_COMPARE(results_->size(), answerSizes.size());
        QTest::qWait(50);
        QCOMPARE(results_->size(), answerSizes.size());
        for (int i = 0; i < answerSizes.size(); ++i) {
            QCOMPARE(resultAt(i), Result::Success);
            const Messages messages = messagesAt(i);
            const Pointers pointers = pointersAt(i);
            QCOMPARE(messages.size(), answerSizes.at(i));
            QCOMPARE(pointers.size(), answerSizes.at(i));
            // Each answer carries its own batch: chats 1 to 25, or chat 26 alone.
            const bool firstBatch = answerSizes.at(i) == 25;
            for (const auto &message : messages) {
                QCOMPARE(message->chatId <= 25, firstBatch);
                QCOMPARE(message->messageId, 1000 + message->chatId);
                QCOMPARE(pointers.value(message->chatId), Uuid(0x1000000000000000ULL + message->chatId, 0).toString());
            }
        }
    }

    void queryTravelsInThePath()
    {
        client_->requestServiceMessages({entry(7), entry(8, text(kEarlier), text(kLater)),
                                         entry(9, text(kLatest), text(kEarlier)),
                                         entry(10, QStringLiteral("nonsense"))});
        const QJsonObject query = takeQuery();
        QVERIFY(!query.isEmpty());
        QVERIFY(query.value(QStringLiteral("percent_encoded")).toBool());
        const QString path = query.value(QStringLiteral("path")).toString();
        QVERIFY2(path.contains(QLatin1String("%7B")) && path.contains(QLatin1String("%22")), qPrintable(path));
        QVERIFY2(path.endsWith(QLatin1String("/0")), qPrintable(path));
        // The chat list alone: a top-level "__data_version__" would be a fault of the list form.
        QCOMPARE(query.value(QStringLiteral("faults")).toArray(), QJsonArray());
        QCOMPARE(query.value(QStringLiteral("count")).toInt(), 0);
        const QJsonArray items = query.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 4);
        const QList<QPair<qint64, Uuid>> expected {{7, Uuid::Invalid}, {8, kLater}, {9, kLatest}, {10, Uuid::Invalid}};
        for (int i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            QCOMPARE(item.value(QStringLiteral("__data_version__")).toInt(), 1);
            QCOMPARE(item.value(QStringLiteral("chatId")).toString().toLongLong(), expected.at(i).first);
            QCOMPARE(item.value(QStringLiteral("fromMessageId")).toObject(), scriptId(expected.at(i).second));
        }
        QTRY_COMPARE(results_->size(), 1);
    }

    void readPointers_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<QByteArray>("pointer"); // of chat 5; empty: none
        QTest::newRow("no messages: the last id")
            << Query {entry(5, text(kEarlier), text(kLater))} << QJsonArray() << kEarlier.toString();
        QTest::newRow("no messages, no last id: the first")
            << Query {entry(5, QString(), text(kLater))} << QJsonArray() << kLater.toString();
        QTest::newRow("no messages, no ids: none") << Query {entry(5)} << QJsonArray() << QByteArray();
        QTest::newRow("a chat named twice: its first entry")
            << Query {entry(5, text(kEarlier)), entry(5, text(kLater))} << QJsonArray() << kEarlier.toString();
        QTest::newRow("two messages: the later id, not the greater text")
            << Query {entry(5)} << QJsonArray {serviceMessage(kLater, 41), serviceMessage(kEarlier, 40)}
            << kLater.toString();
    }

    void readPointers()
    {
        QFETCH(Query, query);
        QFETCH(QJsonArray, stored);
        QFETCH(QByteArray, pointer);
        QVERIFY(store(5, stored));
        client_->requestServiceMessages(query);
        QTRY_COMPARE(results_->size(), 1);
        QCOMPARE(resultAt(0), Result::Success);
        const Pointers pointers = pointersAt(0);
        QCOMPARE(pointers.contains(5), !pointer.isEmpty());
        QCOMPARE(pointers.value(5), pointer);
        const Messages messages = messagesAt(0);
        QCOMPARE(messages.size(), stored.size());
        for (const auto &message : messages) {
            QCOMPARE(message->chatId, 5LL);
            QVERIFY(message->messageId == 40 || message->messageId == 41);
            QCOMPARE(message->serviceMessageId, text(message->messageId == 40 ? kEarlier : kLater));
            QCOMPARE(message->senderId, QByteArray("sender"));
            QCOMPARE(message->senderMessageId, 3LL);
            QCOMPARE(message->message, QByteArray("renamed"));
            QCOMPARE(message->created.toMSecsSinceEpoch(), 1700000000000LL);
            QVERIFY(message->encrypted);
            // Files of service messages are not carried over.
            QVERIFY(message->files.isEmpty());
            QVERIFY(message->fileUrl.isEmpty());
            QVERIFY(!message->changed.isValid());
        }
    }

    void answers_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("report"); // its start; empty: none
        const QString answer = QStringLiteral("GetChatServiceMessagesResponseData_v1");
        QTest::newRow("no chats at all")
            << QJsonObject {{QStringLiteral("record"),
                             TestMessageService::record(answer, {{QStringLiteral("messagesByChat"), QJsonValue()}})}}
            << Result::Success << QString();
        QTest::newRow("an empty chat list")
            << QJsonObject {{QStringLiteral("record"),
                             TestMessageService::record(answer, {{QStringLiteral("messagesByChat"), QJsonArray()}})}}
            << Result::Success << QString();
        QTest::newRow("forbidden") << QJsonObject {{QStringLiteral("status"), 403}} << Result::AuthorizationRequired
                                   << QString();
        QTest::newRow("undecodable body")
            << QJsonObject {{QStringLiteral("body"), QStringLiteral("[1,2")}} << Result::Failed
            << QStringLiteral("requestServiceMessages serialize error data: ")
                + QString::fromLatin1(QByteArray("[1,2").toBase64());
        QTest::newRow("server failure") << QJsonObject {{QStringLiteral("status"), 500}} << Result::Failed
                                        << QStringLiteral("requestServiceMessages error string: ");
        QTest::newRow("connection reset: retried, not reported")
            << QJsonObject {{QStringLiteral("drop"), QStringLiteral("abort")}} << Result::NetworkProblem << QString();
    }

    void answers()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(Result, result);
        QFETCH(QString, report);
        QVERIFY(answerPrefix(kServicePrefix, rule));
        client_->requestServiceMessages({entry(5, text(kEarlier))});
        QTRY_COMPARE(results_->size(), 1);
        QCOMPARE(resultAt(0), result);
        QVERIFY(messagesAt(0).isEmpty());
        QVERIFY(pointersAt(0).isEmpty());
        QCoreApplication::processEvents();
        const QStringList reports = reportTexts();
        QCOMPARE(reports.size(), report.isEmpty() ? 0 : 1);
        if (!report.isEmpty()) {
            QVERIFY2(reports.at(0).startsWith(report), qPrintable(reports.at(0)));
            QVERIFY(reportsCarryNoMessage());
        }
    }

    // What the client posts comes back: the plain post in a page of its chat, the service post
    // among the chat's service messages.
    void postsAreFetchedBack()
    {
        QVERIFY(!service_.enableMessages({{QStringLiteral("first_id"), 300}}).isEmpty());
        QSignalSpy sent(client_.get(), &MessageServiceClient::callbackSendMessageResult);
        CoreApi::ApiV2::FileInfo info;
        info.chatId = 32;
        client_->sendNonSecretMessage(1, info, "hello");
        QTRY_COMPARE(sent.size(), 1);
        client_->sendServiceMessage(2, info, "member added");
        QTRY_COMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).at(1).value<Result>(), Result::Success);

        QSignalSpy pages(client_.get(), &MessageServiceClient::callbackGetChatMessagesResult);
        CoreApi::GetChatMessagesRequestData page;
        page.chatId = 32;
        page.count = 10;
        client_->getChatMessages(page);
        QTRY_COMPARE(pages.size(), 1);
        const Messages plain = pages.at(0).at(2).value<Messages>();
        QCOMPARE(plain.size(), 1);
        QCOMPARE(plain.at(0)->messageId, 300LL);
        QCOMPARE(plain.at(0)->message, QByteArray("hello"));
        QVERIFY(!plain.at(0)->encrypted);

        client_->requestServiceMessages({entry(32)});
        QTRY_COMPARE(results_->size(), 1);
        const Messages service = messagesAt(0);
        QCOMPARE(service.size(), 1);
        QCOMPARE(service.at(0)->messageId, sent.at(1).at(2).toLongLong());
        QCOMPARE(service.at(0)->message, QByteArray("member added"));
        QVERIFY(!service.at(0)->serviceMessageId.isEmpty());
        QCOMPARE(pointersAt(0).value(32), service.at(0)->serviceMessageId.toLatin1());
    }

    void withoutHostNothingIsSent()
    {
        stopClient();
        QVERIFY(startClient(&MessageServiceClient::callbackGetServiceMessagesResult, false));
        const int children = client_->children().size();
        client_->requestServiceMessages({entry(5), entry(6)});
        QCOMPARE(client_->children().size(), children);
        QVERIFY(service_.takeRequest(QString(), 200).isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(results_->size(), 0);
    }
};

ZORBEL_TEST(TstServiceMessagesPeer)
#include "tst_service_messages_peer.moc"
