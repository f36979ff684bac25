/*
 * Drives a ChatRepository against a fake core and checks both ends of a request: the call that the
 * fake chats manager has on record, and the signal or log line that comes back. Each test builds
 * its kit first and its repositories after it, so the repositories are destroyed before the kit.
 * Replies and refusals are set on the fake before the request that meets them goes out. The work
 * crosses to the kit's thread, so results are awaited with the QTRY macros, which keep the event
 * loop running.
 */
#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/chat_repository.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace chat_repository_requests_test {

// How a clear request ends: the fake replies true, the fake replies false, or the root is released
// before the call runs, so that there is no reply at all.
enum ClearWay { Cleared, Refused, RootGone };

// A root of its own on the kit's worker, over the kit's chats area, released as the core releases
// its own: its object goes later on its thread, after what was posted to it.
std::shared_ptr<FakeApiRoot> ownRoot(FakeCoreKit &kit)
{
    // Made without a parent, because moveToThread() does not move an object that has one.
    auto *made = new FakeApiRoot;
    made->setChatsManager(kit.chatsManager());
    made->moveToThread(kit.thread());
    // The deleter runs on whichever thread drops the last reference. A plain delete there could
    // destroy the object while the worker is still delivering an event to it.
    return std::shared_ptr<FakeApiRoot>(made, [](QObject *doomed) { doomed->deleteLater(); });
}

// The arguments with each id list as a list of plain values, which QVariant compares.
QVariantList comparable(QVariantList arguments)
{
    for (QVariant &argument : arguments) {
        // canConvert() alone also accepts values that merely convert to an id list. The userType()
        // test limits the rewrite to real QList<qint64> values and leaves names, flags and byte
        // arrays as they are.
        if (argument.canConvert<QList<qint64>>() && argument.userType() == qMetaTypeId<QList<qint64>>()) {
            QVariantList ids;
            for (const qint64 id : argument.value<QList<qint64>>())
                ids.append(id);
            // Writes through the reference into the function's own copy, so the caller's list
            // keeps its typed value. The arguments {6, QList<qint64>{21, 22}} come back as {6,
            // QVariantList{21, 22}}.
            argument = ids;
        }
    }
    return arguments;
}

} // namespace chat_repository_requests_test

// Lets the enum travel in a QVariant, which addColumn() and QFETCH need. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(chat_repository_requests_test::ClearWay)

using namespace chat_repository_requests_test;

// The chat repository's requests over the fake core: the draft as the core stores it, the chat
// list and unread count answered on the GUI thread, the changes of a chat passed on as they are,
// the clear history, the join link and the instant view answered here.
class TstChatRepositoryRequests : public QObject
{
    Q_OBJECT

private slots:
    // The rows give the rule for the stored draft: no id gives type 0 and message 0, a reply id
    // gives type 1, an edit id gives type 2, and the message id is the one that decided the type.
    void draftAsTheCoreStoresIt_data()
    {
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<qint64>("editId");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("messageId");
        QTest::newRow("plain") << qint64(0) << qint64(0) << 0 << qint64(0);
        QTest::newRow("reply") << qint64(5) << qint64(0) << 1 << qint64(5);
        QTest::newRow("edit") << qint64(0) << qint64(6) << 2 << qint64(6);
        // With both ids set the reply wins: 5 and 6 are stored as type 1 with message 5, and the
        // edit id is not used.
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
        // The whole text is compared below, so a draft cut short anywhere on its way to the core
        // would fail.
        draft.text = QString(100000, QLatin1Char('x'));
        draft.textEntities = QByteArrayLiteral("[{\"type\":1}]");
        draft.replyId = replyId;
        draft.editId = editId;

        repository.requestUpdateDraftStruct(3, draft);
        // The request returns before the core has been called, so the recorded call may be read
        // only after this wait.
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
        // A Qt logging rule that turns the repository's category on. The capture is set up before
        // the request, as the refusal shows in this test only as a log line.
        LogCapture log(QStringLiteral("app.chatRepository=true"));
        repository.requestUpdateDraftStruct(0, Draft());
        // Written on the fake core's worker, while the draft's request runs there.
        kit.settle();
        QCOMPARE(log.lines, QStringList({QStringLiteral("Unable to update chat draft!")}));
    }

    void chatListReadOnTheCoreAnsweredHere()
    {
        FakeCoreKit kit;
        // The ids are added in descending order, so an answer sorted by id, {2, 9}, would not pass
        // for the expected {9, 2}.
        kit.chatsManager()->setChat(9, {});
        kit.chatsManager()->setChat(2, {});
        ChatRepository repository(kit.apiRoot());
        QList<QList<qint64>> answers;
        bool onGuiThread = false;
        // The direct connection runs the lambda on the thread that emits the signal. With a queued
        // one it would run on this object's thread whatever the emitter was, and the thread check
        // would prove nothing.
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
            // The inner block ends this repository's life, and its connection with it, before the
            // next part starts, so it can add nothing more to counts.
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
        // An answer that did slip through would be stored negated, as -1 or -2 depending on when
        // the worker read the count. It could then not be mistaken for the later repository's 2.
        connect(gone, &ChatRepository::totalUnreadMessageCountChanged, this, [&](int count) { counts.append(-count); });
        gone->requestTotalUnreadMessageCount();
        delete gone;
        kit.chatsManager()->setTotalUnreadMessagesCount(2);
        ChatRepository later(kit.apiRoot());
        connect(&later, &ChatRepository::totalUnreadMessageCountChanged, this,
                [&](int count) { counts.append(count); });
        later.requestTotalUnreadMessageCount();
        // Waiting for two entries and then comparing them catches a stray answer: counts would
        // hold {1, -1} instead of {1, 2}.
        QTRY_COMPARE(counts.size(), 2);
        QCOMPARE(counts, QList<int>({1, 2}));
    }

    // Each change reaches the core as asked, in order, checked by none: the core judges.
    void changesOfAChatReachTheCoreAsTheyAre()
    {
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        // Chat id 0, an empty member list, this long name and an empty name all have to arrive
        // unchanged; the expected arguments below hold the same values.
        const QString longName(10000, u'n');
        repository.requestDeleteChat(1);
        repository.requestCloseGroup(2);
        repository.requestLeaveGroup(3);
        repository.requestDeleteAndLeaveGroup(4);
        repository.requestDeleteAndCloseGroup(5);
        repository.requestChatInfoUpdate(0);
        repository.requestAddMembersToChat(6, {21, 22});
        repository.requestRemoveMembersFromChat(6, {});
        repository.requestSetChatAdmin(6, 21, true);
        repository.requestUpdateGroupName(6, longName);
        repository.requestUpdateGroupAvatar(6, "small", "big");
        repository.requestUpdateGroupNameAndAvatar(6, QString(), "small", "big");
        // Counts the calls of every name, one for each request above. The comparisons below go by
        // position, so the order of the requests matters as much as their content.
        QTRY_COMPARE(kit.chatsManager()->calls().size(), 12);
        QStringList names;
        QList<QVariantList> arguments;
        for (const FakeCoreObject::Call &call : kit.chatsManager()->calls()) {
            names.append(call.name);
            arguments.append(comparable(call.arguments));
        }
        // The core's names differ from the repository's: a request about a group becomes one about
        // a chat, as requestCloseGroup does with requestCloseChat, and the avatar calls go to the
        // V2 forms.
        QCOMPARE(names,
                 QStringList({"requestDeleteChat"_s, "requestCloseChat"_s, "requestLeaveChat"_s,
                              "requestDeleteAndLeaveChat"_s, "requestDeleteAndCloseChat"_s, "requestChatInfoUpdate"_s,
                              "requestAddMembersToChat"_s, "requestRemoveMembersFromChat"_s, "requestSetChatAdmin"_s,
                              "requestUpdateChatName"_s, "requestUpdateChatAvatarV2"_s,
                              "requestUpdateChatNameAndAvatarV2"_s}));
        // Passing the braces through a QVariantList parameter makes them one nested argument:
        // ids({}) is a single empty list, not a missing argument. The plain ints match the qint64
        // values from comparable(), since QVariant compares numbers by value.
        const auto ids = [](const QVariantList &list) { return list; };
        // The core takes the big image first.
        QCOMPARE(arguments,
                 QList<QVariantList>({{qint64(1)},
                                      {qint64(2)},
                                      {qint64(3)},
                                      {qint64(4)},
                                      {qint64(5)},
                                      {qint64(0)},
                                      {qint64(6), ids({21, 22})},
                                      {qint64(6), ids({})},
                                      {qint64(6), qint64(21), true},
                                      {qint64(6), longName},
                                      {qint64(6), QByteArray("big"), QByteArray("small")},
                                      {qint64(6), QString(), QByteArray("big"), QByteArray("small")}}));
    }

    void clearHistoryAlwaysAnswers_data()
    {
        QTest::addColumn<ClearWay>("way");
        QTest::addColumn<bool>("result");
        QTest::newRow("cleared") << Cleared << true;
        QTest::newRow("refused") << Refused << false;
        // The fake's reply is set to true for this row as well, but the call never runs, so the
        // repository has to answer false by itself.
        QTest::newRow("the core gone before it ran") << RootGone << false;
    }

    void clearHistoryAlwaysAnswers()
    {
        QFETCH(ClearWay, way);
        QFETCH(bool, result);
        FakeCoreKit kit;
        kit.chatsManager()->tell("clearChatMessages"_s, {way != Refused});
        // The test holds a root apart from the kit's, so it can let go of this one while the kit
        // and its worker live on.
        std::shared_ptr<FakeApiRoot> root = ownRoot(kit);
        ChatRepository repository(root);
        QList<QPair<QSharedPointer<Chat>, bool>> answers;
        connect(&repository, &ChatRepository::clearChatMessagesResult, this,
                [&](const QSharedPointer<Chat> &chat, bool cleared) {
                    answers.append({chat, cleared});
                });
        LogCapture log("*.debug=false"_s);
        {
            // The gate covers both the request and the release of the root. Without it the worker
            // could run the clear before the reset, and the RootGone row would see one call
            // instead of none.
            WorkerGate gate(kit);
            // Not cached: the answer carries a new ghost record, which stays.
            repository.requestClearChatMessages(44);
            if (way == RootGone)
                root.reset();
        }
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first().second, result);
        QVERIFY(answers.first().first);
        QCOMPARE(answers.first().first->getId(), 44LL);
        // Shared pointers compare by address, so this asks for the very record that was sent with
        // the answer, not an equal one.
        QCOMPARE(repository.findChat(44), answers.first().first);
        QCOMPARE(kit.chatsManager()->callCount("clearChatMessages"_s), way == RootGone ? 0 : 1);
        const QStringList warning {"handleClearChatMessages Failed to clear messages for chat# 44"_s};
        // Both failing rows leave the same single warning, whether the core refused or was gone,
        // and a success leaves no line.
        QCOMPARE(log.lines, result ? QStringList() : warning);
    }

    void clearHistoryOfChatZeroCarriesNoRecord()
    {
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        QList<QPair<QSharedPointer<Chat>, bool>> answers;
        connect(&repository, &ChatRepository::clearChatMessagesResult, this,
                [&](const QSharedPointer<Chat> &chat, bool cleared) {
                    answers.append({chat, cleared});
                });
        // Id 0 is answered too, but with a null record, so a receiver of this signal has to test
        // the pointer before using it. The flag is still true here.
        repository.requestClearChatMessages(0);
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(!answers.first().first);
        QVERIFY(answers.first().second);
    }

    void joinLinkAnsweredWhateverTheResult_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("url");
        QTest::newRow("link") << int(CoreApi::ChatJoinUrlResult::Ok) << "https://join.example/c/41/key"_s;
        QTest::newRow("not found") << int(CoreApi::ChatJoinUrlResult::ChatNotFound) << QString();
        // A failed result does not blank the link: the text that came with the error is passed on
        // together with it.
        QTest::newRow("refused, with what came") << int(CoreApi::ChatJoinUrlResult::RequestError) << "partial"_s;
    }

    void joinLinkAnsweredWhateverTheResult()
    {
        QFETCH(int, result);
        QFETCH(QString, url);
        FakeCoreKit kit;
        // The reply is a list of two values, the result and then the link, in the order in which
        // the signal carries them after the chat id.
        kit.chatsManager()->tell("requestChatJoinUrl"_s,
                                 {QVariant::fromValue(CoreApi::ChatJoinUrlResult(result)), url});
        ChatRepository repository(kit.apiRoot());
        QList<QVariantList> answers;
        bool onGuiThread = false;
        connect(
            &repository, &ChatRepository::chatJoinUrl, this,
            [&](qlonglong chatId, CoreApi::ChatJoinUrlResult answered, const QString &link) {
                // The result is kept as an int, like the table's column, so that the whole answer
                // compares as one list of plain values.
                answers.append({chatId, int(answered), link});
                onGuiThread = QThread::currentThread() == qApp->thread();
            },
            Qt::DirectConnection);
        repository.requestChatJoinUrl(41);
        QTRY_COMPARE(answers, QList<QVariantList>({{qint64(41), result, url}}));
        QVERIFY(onGuiThread);
        QCOMPARE(kit.chatsManager()->calls("requestChatJoinUrl"_s).first().arguments, QVariantList({qint64(41), true}));
    }

    void instantViewNamesItsFailure_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("warning");
        QTest::newRow("found") << 0 << QString();
        QTest::newRow("invalid id") << 1 << "InvalidId"_s;
        QTest::newRow("invalid referrer") << 2 << "InvalidReferrer"_s;
        QTest::newRow("network") << 3 << "NetworkError"_s;
        // 7 matches no enumerator, so there is no name to print and the warning shows the enum's
        // full type with an invalid mark.
        QTest::newRow("outside the enum") << 7 << "::CoreApi::IVForCommentsChatResult(<Invalid>)"_s;
    }

    void instantViewNamesItsFailure()
    {
        QFETCH(int, result);
        QFETCH(QString, warning);
        FakeCoreKit kit;
        CoreApi::IVUrlInfo info;
        info.originalUrl = "https://pages.example/a"_s;
        info.url = "https://view.example/a"_s;
        info.type = 1;
        // The failing rows get the same filled info as the good one, so it is the result alone
        // that decides whether chatIVInfoLoaded is emitted.
        kit.chatsManager()->tell(
            "requestIVForCommentsChat"_s,
            {QVariant::fromValue(CoreApi::IVForCommentsChatResult(result)), QVariant::fromValue(info)});
        ChatRepository repository(kit.apiRoot());
        QList<ResolvedUrlInfo> loaded;
        connect(&repository, &ChatRepository::chatIVInfoLoaded, this,
                [&](qlonglong chatId, const ResolvedUrlInfo &url) {
                    // On a mismatch QCOMPARE returns from the lambda only. Nothing is appended
                    // then, so the wait for one loaded entry fails as well.
                    QCOMPARE(chatId, 41LL);
                    loaded.append(url);
                });
        LogCapture log("app.chatRepository=true"_s);
        repository.requestChatIVInfo(41);
        if (warning.isEmpty()) {
            QTRY_COMPARE(loaded.size(), 1);
            // The info has both a view address and an original one, and the kind has to say so.
            QCOMPARE(loaded.first().kind, ResolvedUrlInfo::Kind::BothUrls);
            QCOMPARE(loaded.first().url, info.url);
            QCOMPARE(loaded.first().originalUrl, info.originalUrl);
            QVERIFY(log.lines.isEmpty());
        } else {
            // The two spaces before 41 are expected: the text ends with a space and QDebug adds
            // another between the values it writes.
            QTRY_COMPARE(log.lines, QStringList({"Unable to get IV info for  41 : "_s + warning}));
            QVERIFY(loaded.isEmpty());
        }
    }
};

ZORBEL_TEST(TstChatRepositoryRequests)
#include "tst_chat_repository_requests.moc"
