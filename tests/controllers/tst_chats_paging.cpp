#include "test_registry.h"
#include "tst_chats_manage_support.h"

#include "core/controllers/chatscontroller.h"
#include "core/models/messages/usermessagesmodel.h"

#include <QtTest>

#include <atomic>

using CoreApi::GetChatMessagesResult;
using CoreApi::MessagesIdsResultV2;
using CoreApi::RelativeMessageType;
using zorbel::test::ChatsSession;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

using PageDelegate = CoreApi::ChatsGeneratedInterface::ChatMessagesResultDelegateV4;

// One page request's answers, made on the core thread and read on the test thread.
struct PageAnswers
{
    QMutex mutex;
    QList<MessagesIdsResultV2> pages;

    PageDelegate delegate()
    {
        return PageDelegate::direct([this](const MessagesIdsResultV2 &page) {
            QMutexLocker locker(&mutex);
            pages.append(page);
        });
    }
    bool await()
    {
        return QTest::qWaitFor([this] { return count() > 0; }, kStallMs);
    }
    int count()
    {
        QMutexLocker locker(&mutex);
        return pages.size();
    }
    MessagesIdsResultV2 first()
    {
        QMutexLocker locker(&mutex);
        return pages.value(0);
    }
};

QJsonObject messagesRule(bool on)
{
    QJsonObject rule {{QStringLiteral("service"), QStringLiteral("messages")},
                      {QStringLiteral("op"), on ? QStringLiteral("on") : QStringLiteral("off")},
                      {QStringLiteral("path"), QStringLiteral("/encrypted_chat_message_v2")},
                      {QStringLiteral("method"), QStringLiteral("POST")}};
    if (on)
        rule.insert(QStringLiteral("silence"), true);
    return rule;
}

// The creation time the message service gives posts; 0: its own clock.
QJsonObject messagesClock(qint64 ms)
{
    return {{QStringLiteral("service"), QStringLiteral("messages")},
            {QStringLiteral("op"), QStringLiteral("messages")},
            {QStringLiteral("clock_ms"), ms == 0 ? QJsonValue() : QJsonValue(QString::number(ms))}};
}

} // namespace

// Pages, the messages still being sent, the first unread message and the search, through alice's
// chats API.
class TstChatsPaging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
        for (const QString &text : {QStringLiteral("Page one"), QStringLiteral("Page two"),
                                    QStringLiteral("Page three"), QStringLiteral("Marker zeta")}) {
            const ChatsSession::Sent sent = session_->sendText(session_->privateChat(), text);
            QCOMPARE(int(sent.result), int(CoreApi::SendMessageResult::Ok));
            zetaMessage_ = sent.messageId;
        }
        QVERIFY2(QTest::qWaitFor([&] { return sendingOf(session_->privateChat()).isEmpty(); }, kStallMs),
                 "the private chat's notes were not sent");
    }

    void newestPageIgnoresTheOffset()
    {
        PageAnswers answers;
        session_->onCore([&] {
            chats_->requestChatMessagesFromMessageV4(41, session_->privateChat(), 0, 5, 3, answers.delegate());
        });
        QVERIFY(answers.await());
        CoreApi::MessagesIdsResult newest;
        session_->onCore([&] { newest = chats_->getChatMessagesIds(session_->privateChat(), 0, 3); });
        const MessagesIdsResultV2 page = answers.first();
        QCOMPARE(page.result, int(GetChatMessagesResult::Ok));
        QCOMPARE(page.requestId, qint64(41));
        QCOMPARE(page.messagesIds, newest.messagesIds);
        QCOMPARE(page.messagesIds.constLast(), zetaMessage_);
        QCOMPARE(answers.count(), 1);
    }

    void refusedAtOnce_data()
    {
        QTest::addColumn<bool>("unknownChat");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("requestId");
        QTest::newRow("unknown chat") << true << int(RelativeMessageType::LastMessage) << 10 << qint64(0);
        QTest::newRow("anchor past the last") << false << 4 << 10 << qint64(52);
        QTest::newRow("negative count") << false << int(RelativeMessageType::LastMessage) << -1 << qint64(52);
    }

    void refusedAtOnce()
    {
        QFETCH(bool, unknownChat);
        QFETCH(int, anchor);
        QFETCH(int, count);
        QFETCH(qint64, requestId);
        PageAnswers answers;
        const qint64 chatId = unknownChat ? 987654 : session_->privateChat();
        session_->onCore([&] {
            chats_->requestChatMessagesFromMessageV5(52, chatId, RelativeMessageType(anchor), 0, 0, count,
                                                     answers.delegate());
        });
        // Within the call.
        QCOMPARE(answers.count(), 1);
        const MessagesIdsResultV2 page = answers.first();
        QCOMPARE(page.result, int(GetChatMessagesResult::InvalidId));
        QCOMPARE(page.requestId, requestId);
        QCOMPARE(page.position, 0);
        QVERIFY(page.messagesIds.isEmpty());
        QVERIFY(!page.hasMoreBefore && !page.hasMoreAfter);
    }

    // Texts whose upload the service leaves unanswered end the page, in sending order, after a
    // newer text of bob's; and the page from the first unread message holds bob's.
    void sendingMessagesComeLast()
    {
        // bob's text is dated an hour ahead, so that alice's later texts are older than his.
        const qint64 later = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
        QVERIFY(!session_->fixture().service().command(messagesClock(later)).isEmpty());
        const QList<qint64> known = session_->messagesOf(session_->aliceChat());
        const QJsonObject sent = session_->bob().command(op("send",
                                                            {{QStringLiteral("chat"), double(session_->bobChat())},
                                                             {QStringLiteral("text"), QStringLiteral("Dated ahead")}}));
        const qint64 fromBob = sent.isEmpty() ? 0 : session_->awaitNewMessage(session_->aliceChat(), known);
        session_->fixture().service().command(messagesClock(0));
        QVERIFY(fromBob);
        QVERIFY(!session_->fixture().service().command(messagesRule(true)).isEmpty());
        const ChatsSession::Sent first = session_->sendText(session_->aliceChat(), QStringLiteral("Still going 1"));
        const ChatsSession::Sent second = session_->sendText(session_->aliceChat(), QStringLiteral("Still going 2"));
        QCOMPARE(int(second.result), int(CoreApi::SendMessageResult::Ok));
        const QList<qint64> sending = sendingOf(session_->aliceChat());
        PageAnswers newest;
        PageAnswers unread;
        session_->onCore(
            [&] { chats_->requestChatMessagesFromMessageV4(61, session_->aliceChat(), 0, 0, 3, newest.delegate()); });
        const bool answered = newest.await();
        session_->fixture().service().command(messagesRule(false));
        QVERIFY(answered);
        QCOMPARE(sending, (QList<qint64> {first.messageId, second.messageId}));
        QCOMPARE(newest.first().messagesIds, (QList<qint64> {fromBob, first.messageId, second.messageId}));
        // By date the two come before bob's.
        const QList<qint64> byDate = session_->messagesOf(session_->aliceChat());
        QCOMPARE(byDate.mid(byDate.size() - 3), (QList<qint64> {first.messageId, second.messageId, fromBob}));

        CoreApi::OptionalInt64Result firstUnread;
        session_->onCore([&] {
            firstUnread = chats_->getChatFirstUnreadMessage(session_->aliceChat());
            chats_->requestChatMessagesFromMessageV4(62, session_->aliceChat(), -1, 0, 5, unread.delegate());
        });
        QVERIFY(firstUnread.hasValue);
        QVERIFY(unread.await());
        const MessagesIdsResultV2 page = unread.first();
        QCOMPARE(page.result, int(GetChatMessagesResult::Ok));
        QVERIFY(page.position >= 0);
        QCOMPARE(page.messagesIds.value(page.position), firstUnread.value);
        QVERIFY(page.messagesIds.contains(fromBob));
    }

    void search_data()
    {
        QTest::addColumn<bool>("unknownChat");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("findsZeta");
        QTest::newRow("text wins over kind")
            << false << QStringLiteral("zeta") << int(CoreApi::MessageMimeType::ImageMessage) << 0 << true;
        QTest::newRow("no text, any file")
            << false << QString() << int(CoreApi::MessageMimeType::FileMessage) << 0 << false;
        QTest::newRow("no text, images") << false << QString() << int(CoreApi::MessageMimeType::ImageMessage) << 0
                                         << false;
        QTest::newRow("unknown chat") << true << QStringLiteral("zeta") << int(CoreApi::MessageMimeType::TextMessage)
                                      << 1 << false;
    }

    void search()
    {
        QFETCH(bool, unknownChat);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, result);
        QFETCH(bool, findsZeta);
        const qint64 chatId = unknownChat ? 987654 : session_->privateChat();
        CoreApi::IntResult count;
        QList<qint64> found;
        qint64 answeredChat = 0;
        session_->onCore([&] {
            chats_->requestSearchChatMessagesV2(chatId, {text, CoreApi::MessageMimeType(kind)}, 0, 100,
                                                CoreApi::ChatsGeneratedInterface::SearchChatMessagesDelegate::direct(
                                                    [&](const CoreApi::IntResult &r, long long chat, long long,
                                                        long long, const QList<long long> &ids) {
                                                        count = r;
                                                        answeredChat = chat;
                                                        found = ids;
                                                    }));
        });
        QCOMPARE(int(count.result), result);
        QCOMPARE(answeredChat, chatId);
        QCOMPARE(count.value, found.size());
        QCOMPARE(found.contains(zetaMessage_), findsZeta);
        if (kind == int(CoreApi::MessageMimeType::FileMessage))
            QVERIFY(found.isEmpty());
    }

    void cancelAndModes()
    {
        CoreApi::BoolResult cancelled;
        CoreApi::BoolResult all;
        qlonglong interval = 0;
        int total = -1;
        int modelTotal = -2;
        session_->onCore([&] {
            cancelled = chats_->cancelChatMessagesRequest(777777);
            all = chats_->cancelAllChatMessagesRequests();
            interval = chats_->getRetryGetMessagesTimerValue();
            total = chats_->getTotalUnreadMessagesCount();
            modelTotal = session_->chatsModel()->getTotalUnreadMessagesCount();
        });
        QCOMPARE(cancelled, (CoreApi::BoolResult {CoreApi::APIResult::Ok, true}));
        QCOMPARE(all, (CoreApi::BoolResult {CoreApi::APIResult::Ok, true}));
        QCOMPARE(interval, qlonglong(10000));
        QCOMPARE(total, modelTotal);
    }

private:
    // The chat's messages still being sent, as requestChatSendingMessagesV2 answers within its call.
    QList<qint64> sendingOf(qint64 chatId)
    {
        QList<qint64> ids;
        int answers = 0;
        session_->onCore([&] {
            chats_->requestChatSendingMessagesV2(
                chatId,
                CoreApi::ChatsGeneratedInterface::ChatSendingMessagesResultDelegate::direct(
                    [&](const CoreApi::IntResult &count, long long chat, const QList<long long> &found) {
                        if (count.result == CoreApi::APIResult::Ok && chat == chatId && count.value == found.size())
                            ids = found;
                        ++answers;
                    }));
        });
        return answers == 1 ? ids : QList<qint64> {-1};
    }

    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    qint64 zetaMessage_ = 0;
};

ZORBEL_TEST(TstChatsPaging)
#include "tst_chats_paging.moc"
