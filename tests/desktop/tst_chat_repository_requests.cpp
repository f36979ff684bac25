#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/chat_repository.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

// The chat repository's requests over the fake core: the draft as the core stores it, and the
// chat list and unread count answered on the GUI thread.
class TstChatRepositoryRequests : public QObject
{
    Q_OBJECT

private slots:
    void draftAsTheCoreStoresIt_data()
    {
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<qint64>("editId");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("messageId");
        QTest::newRow("plain") << qint64(0) << qint64(0) << 0 << qint64(0);
        QTest::newRow("reply") << qint64(5) << qint64(0) << 1 << qint64(5);
        QTest::newRow("edit") << qint64(0) << qint64(6) << 2 << qint64(6);
        QTest::newRow("both: a reply") << qint64(5) << qint64(6) << 1 << qint64(5);
    }

    void draftAsTheCoreStoresIt()
    {
        QFETCH(qint64, replyId);
        QFETCH(qint64, editId);
        QFETCH(int, type);
        QFETCH(qint64, messageId);
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        Draft draft;
        draft.text = QString(100000, QLatin1Char('x'));
        draft.textEntities = QByteArrayLiteral("[{\"type\":1}]");
        draft.replyId = replyId;
        draft.editId = editId;

        repository.requestUpdateDraftStruct(3, draft);
        QTRY_COMPARE(kit.chatsManager()->callCount(QStringLiteral("updateChatDraftV2Struct")), 1);
        const FakeCoreObject::Call call = kit.chatsManager()->calls(QStringLiteral("updateChatDraftV2Struct")).first();
        QCOMPARE(call.arguments.at(0).toLongLong(), 3LL);
        const auto stored = call.arguments.at(1).value<CoreApi::ChatDraftV2>();
        QCOMPARE(stored.type, type);
        QCOMPARE(stored.messageId, messageId);
        QCOMPARE(stored.text, draft.text);
        QCOMPARE(stored.textEntities, draft.textEntities);
    }

    void aRefusedDraftIsLogged()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setStoresDrafts(false);
        ChatRepository repository(kit.apiRoot());
        LogCapture log(QStringLiteral("app.chatRepository=true"));
        repository.requestUpdateDraftStruct(0, Draft());
        QTRY_COMPARE(log.lines, QStringList({QStringLiteral("Unable to update chat draft!")}));
    }

    void chatListReadOnTheCoreAnsweredHere()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(9, {});
        kit.chatsManager()->setChat(2, {});
        ChatRepository repository(kit.apiRoot());
        QList<QList<qint64>> answers;
        bool onGuiThread = false;
        connect(
            &repository, &ChatRepository::chatListLoaded, this,
            [&](const QList<qint64> &chatIds) {
                answers.append(chatIds);
                onGuiThread = QThread::currentThread() == qApp->thread();
            },
            Qt::DirectConnection);

        repository.requestChatList();
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), QList<qint64>({9, 2}));
        QVERIFY(onGuiThread);
        QCOMPARE(kit.chatsManager()->calls(QStringLiteral("getChatsList")).first().arguments, QVariantList({true}));
    }

    void totalUnreadAnsweredHere()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setTotalUnreadMessagesCount(1);
        QList<int> counts;
        bool onGuiThread = false;
        {
            ChatRepository repository(kit.apiRoot());
            connect(
                &repository, &ChatRepository::totalUnreadMessageCountChanged, this,
                [&](int count) {
                    counts.append(count);
                    onGuiThread = QThread::currentThread() == qApp->thread();
                },
                Qt::DirectConnection);
            repository.requestTotalUnreadMessageCount();
            QTRY_COMPARE(counts, QList<int>({1}));
            QVERIFY(onGuiThread);
        }
        // An answer for a repository that is gone is dropped: the GUI thread deletes it before its
        // answer can arrive, and a later repository's answer comes after where that one would.
        auto *gone = new ChatRepository(kit.apiRoot());
        connect(gone, &ChatRepository::totalUnreadMessageCountChanged, this, [&](int count) { counts.append(-count); });
        gone->requestTotalUnreadMessageCount();
        delete gone;
        kit.chatsManager()->setTotalUnreadMessagesCount(2);
        ChatRepository later(kit.apiRoot());
        connect(&later, &ChatRepository::totalUnreadMessageCountChanged, this,
                [&](int count) { counts.append(count); });
        later.requestTotalUnreadMessageCount();
        QTRY_COMPARE(counts.size(), 2);
        QCOMPARE(counts, QList<int>({1, 2}));
    }
};

ZORBEL_TEST(TstChatRepositoryRequests)
#include "tst_chat_repository_requests.moc"
